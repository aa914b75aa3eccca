// Constants, labels, fields, data files, DEFINE and field allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

// Calls the compiler's symbol routines directly, mostly without compiling source, and checks what
// they leave in the program and which message boxes appear. A test fills the tables through
// Define, DefineOrFindLabel, FieldNumber or FileNumber, then reads them back through Field,
// UsedFields and ConstBytes. Checks on stored values come after AllocateFields, since that step
// gives fields their storage and INIT values. The program's tables and the list of boxes build up
// within a test, so a test compares counts before and after a call or uses new names.
class SymbolsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because Attach uses the compiler and program of the fixture.
        CompileFixture::SetUp();
        Attach();
    }
    // The compiler pointed at the program as a compile's start would, without compiling.
    void Attach()
    {
        // A compiler that replaces the fixture's own has to go through here again, as the warnings
        // test does, because the program pointer belongs to the compiler object.
        compiler().program = &program();
        compiler().Reset();
    }
    // Runs DEFINE with these tokens (the keyword first) as the statement pass would.
    void Define(std::vector<std::string> tokens)
    {
        compiler().tokens = std::move(tokens);
        // Defining a label with its colon leaves labelOffset at 1, so it is cleared here to make
        // DEFINE read its tokens from the keyword on.
        compiler().labelOffset = 0;
        compiler().CompileDefine();
    }
    // Returns a copy of the entry, so a result taken before AllocateFields does not show what
    // allocation changes; call it again afterwards. Scope 0 finds global fields, and a procedure's
    // number finds its local ones. An unknown name gives nullopt.
    std::optional<TFieldEntry> Field(std::string_view name, int scope = 0)
    {
        const int32_t index = compiler().FindNewField(name, scope);
        TFieldEntry e;
        if (index < 0 || !program().GetFieldEntryAt(index, e)) return std::nullopt;
        return e;
    }
    // Entries that are not spare: what definitions have taken.
    long UsedFields()
    {
        return std::count_if(program().Fields().begin(), program().Fields().end(),
                             [](const TFieldEntry& f) { return !f.IsSpare(); });
    }
    std::vector<uint8_t> ConstBytes(int32_t offset, std::size_t n)
    {
        std::vector<uint8_t> out(n);
        program().ReadConst(static_cast<uint32_t>(offset), out);
        return out;
    }
};

// Appends one constant of each type and compares the raw bytes. Most types are a type byte
// followed by the data, so 'I' with {1, 2} is stored as I, 1, 2. The 'A' entry has three more
// bytes before its text, and 's' has no type byte at all.
TEST_F(SymbolsTest, ConstantsInEveryPoolLayout)
{
    using B = std::vector<uint8_t>;
    const B text{'h', 'i'}, one{7}, two{1, 2}, four{1, 2, 3, 4};
    std::vector<uint8_t> real(8);
    storeLE<double>(real.data(), 2.5);
    struct Case {
        char type;
        B data;
        uint8_t decimals;
        // Zero in every row, yet the text entry holds a 2 for its two characters, so the stored
        // count comes from the data and not from this argument.
        int32_t length;
        B stored;
    } cases[] = {
        {'A', text, 0, 0, {'A', 0, 2, 0, 'h', 'i'}},
        {'B', one, 0, 0, {'B', 7}},
        {'L', one, 0, 0, {'L', 7}},
        {'I', two, 0, 0, {'I', 1, 2}},
        {'R', four, 0, 0, {'R', 1, 2, 3, 4}},
        {'U', four, 0, 0, {'U', 1, 2, 3, 4}},
        {'s', one, 0, 0, {7}},
    };
    for (const Case& c : cases) {
        const uint32_t before = program().header.constSize;
        const int32_t at = compiler().AddConstant(c.type, c.data, c.decimals, c.length);
        // The returned offset is the pool size before the call, so constants are appended without
        // a gap. The size check below adds that nothing follows the entry: the text takes exactly
        // 6 bytes.
        EXPECT_EQ(static_cast<uint32_t>(at), before) << c.type;
        EXPECT_EQ(ConstBytes(at, c.stored.size()), c.stored) << c.type;
        EXPECT_EQ(program().header.constSize, before + c.stored.size()) << c.type;
    }
    // The numeric constant is read back through Resolve instead of byte by byte, which shows that
    // its decimals and display length reach the descriptor along with the value 2.5. The operand's
    // number is the pool offset that AddConstant returned.
    const int32_t n = compiler().AddConstant('N', real, 2, 6);
    const TFldDesc d = Resolve(program(), Operand{'C', static_cast<uint32_t>(n)});
    EXPECT_EQ(d.type, 'N');
    EXPECT_EQ(d.decimals, 2);
    EXPECT_EQ(d.dispLen, 6);
    EXPECT_EQ(ValueToFloat(d), 2.5);
    EXPECT_EQ(ValueToText(Resolve(program(),
                                  {'C', static_cast<uint32_t>(compiler().AddTextConstant("abc"))})),
              "abc");
}

TEST_F(SymbolsTest, AFullPoolEndsTheCompileAfterItsReport)
{
    // One byte over the limit, so the constant cannot fit even if the pool is empty.
    const std::vector<uint8_t> huge(kMaxConstPool + 1);
    // The abort is an exception, so nothing after the failing call runs in the compiler; the box
    // and the error count must therefore be in place before the throw.
    EXPECT_THROW(compiler().AddConstant('X', huge), CompileAbort);
    EXPECT_TRUE(Shown("The size of the constant buffer has exceeded the size defined"));
    EXPECT_EQ(compiler().ErrorCount(), 1);
}

// Follows one name through its life: a reference creates an entry without a position, the first
// definition fills that same entry, and a second definition adds a new one. References already
// compiled hold the label's number, which is why the number must stay the same when the definition
// arrives.
TEST_F(SymbolsTest, ForwardReferencesAndSecondDefinitions)
{
    const int32_t first = compiler().firstNewLabel;
    const int32_t ref = compiler().DefineOrFindLabel("SUB1", false);
    EXPECT_EQ(ref, first);
    EXPECT_EQ(compiler().DefineOrFindLabel("SUB1", false), ref);
    LabelEntry e;
    ASSERT_TRUE(program().GetLabel(ref, e));
    // A position of -1 marks a label that is referenced but not yet defined; 0 would not do, as it
    // can be a real instruction position.
    EXPECT_EQ(e.position, -1);
    EXPECT_EQ(e.sourceLine, 0);

    compiler().currentLine = 12;
    const int32_t at = program().InstructionCount();
    EXPECT_EQ(compiler().DefineOrFindLabel("SUB1:", true), ref);  // filled in place
    // The colon is not part of the name, since "SUB1:" found the entry of "SUB1".
    EXPECT_EQ(compiler().labelOffset, 1);
    ASSERT_TRUE(program().GetLabel(ref, e));
    EXPECT_EQ(e.position, at);
    EXPECT_EQ(e.sourceLine, 12);

    // A second definition: later references get it, the first keeps its own target.
    const int32_t again = compiler().DefineOrFindLabel("SUB1", true);
    EXPECT_EQ(again, ref + 1);
    EXPECT_EQ(compiler().DefineOrFindLabel("SUB1", false), again);
    ASSERT_TRUE(program().GetLabel(again, e));
    // The new entry links back to the one it hides from lookups by name, while the old number
    // keeps working for jumps that already use it.
    EXPECT_EQ(e.backLink, ref);
    EXPECT_EQ(program().LabelTarget(ref), at);

    // An empty name, with or without a colon, gives 0 and not a label's number.
    EXPECT_EQ(compiler().DefineOrFindLabel("", true), 0);
    EXPECT_EQ(compiler().DefineOrFindLabel(":", true), 0);
}

TEST_F(SymbolsTest, FileNumbersAndTheFullTable)
{
    // File numbers start at 1, which leaves 0 free to report that the table is full.
    const int cust = compiler().FileNumber("CUST");
    EXPECT_GE(cust, 1);
    EXPECT_EQ(compiler().FileNumber("CUST"), cust);
    EXPECT_NE(compiler().FileNumber("ORDERS"), cust);
    // 98 more names fill the table; the next one finds no room.
    for (int i = 0; i < 98; ++i) EXPECT_GT(compiler().FileNumber("F" + std::to_string(i)), 0);
    // CUST, ORDERS and the 98 names of the loop make 100, and all of them fit without a message;
    // ONEMORE is the 101st.
    EXPECT_FALSE(Shown("You have used too many different files."));
    const int last = compiler().FileNumber("ONEMORE");
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(Shown("You have used too many different files."));
    EXPECT_EQ(compiler().FileNumber("CUST"), cust);  // known names still answer
}

// Runs each DEFINE against the same program, so every row needs field names not used by an earlier
// row, or the warning about a second definition would appear. Some messages leave the field
// defined with a corrected or default option, while others reject the whole statement; an empty
// name in the row marks the second kind.
TEST_F(SymbolsTest, DefineOptionsDefaultsAndChecks)
{
    struct Case {
        std::vector<std::string> tokens;
        std::string name;  // the field to look at; empty when nothing may be defined
        char type;
        int32_t dispLen, storage;
        // Zero elements means a field without ARRAY, not an array of one.
        int decimals, elements;
        std::string box;  // part of the message shown, empty for none
    } cases[] = {
        {{"DEFINE", "A,B", "TYPE", "N", "SIZE", "10", "DEC", "2"}, "B", 'N', 10, 8, 2, 0, ""},
        {{"DEFINE", "C", "SIZE", "12", "TYPE", "I"}, "C", 'I', 12, 2, 0, 0, ""},
        {{"DEFINE", "D", "TYPE", "A", "SIZE", "6", "ARRAY", "3", "UP"}, "D", 'A', 6, 6, 0, 3, ""},
        {{"DEFINE", "E"}, "E", 'N', 20, 8, 2, 0, ""},
        {{"DEFINE", "E2", "SIZE", "5"}, "E2", 'N', 20, 8, 2, 0, "SIZE and DEC are not used"},
        {{"DEFINE", "X1", "TYPE", "O", "DEC", "2"}, "X1", 'N', 10, 8, 2, 0, "from O to N"},
        {{"DEFINE", "X2", "TYPE", "O"}, "X2", 'R', 10, 4, 0, 0, "from O to R"},
        {{"DEFINE", "X3", "TYPE", "A"}, "X3", 'A', 0, 0, 0, 0, "needs a SIZE"},
        {{"DEFINE", "G", "TYPE", "R", "SIZE", "X"}, "G", 'R', 10, 4, 0, 0, "Size error: X"},
        {{"DEFINE", "H", "FROG"}, "H", 'N', 20, 8, 2, 0, "This is not an allowed Option: FROG"},
        {{"DEFINE", "H2", "KEY"}, "H2", 'N', 20, 8, 2, 0, "not part of the command: KEY"},
        {{"DEFINE", "1X"}, "", 0, 0, 0, 0, 0, "must be alpha (A to Z): 1X"},
        {{"DEFINE", "ABCDEFGHIJKLMNOP"}, "", 0, 0, 0, 0, 0, "Maximum field name length"},
        {{"DEFINE", "I1", "TYPE", "Q"}, "", 0, 0, 0, 0, 0, "must be one of"},
        {{"DEFINE", "I2", "TYPE", "N", "DEC", "9"}, "", 0, 0, 0, 0, 0, "dec characters is 8: 9"},
        {{"DEFINE", "I3", "INIT", "5"},
         "",
         0,
         0,
         0,
         0,
         0,
         "You cannot put the Init value before the field type.INIT 5"},
        {{"DEFINE", "I4", "TYPE", "A", "INIT", "\"Y\""},
         "",
         0,
         0,
         0,
         0,
         0,
         "you must specify size before the Init value.INIT \"Y\""},
        {{"DEFINE", "I5", "TYPE", "D", "INIT", "1"},
         "",
         0,
         0,
         0,
         0,
         0,
         "Init value for a type D field."},
        {{"DEFINE", "V1,V2", "TYPE", "R", "VALUE", "A+1"},
         "",
         0,
         0,
         0,
         0,
         0,
         "cannot have a Value option"},
        {{"DEFINE", "V3", "TYPE", "R", "ARRAY", "2", "VALUE", "1"},
         "",
         0,
         0,
         0,
         0,
         0,
         "cannot have a Value option"},
        {{"DEFINE", ""}, "", 0, 0, 0, 0, 0, "without any field names"},
    };
    for (const Case& c : cases) {
        const std::size_t boxes = Boxes().size();
        const long fields = UsedFields();
        Define(c.tokens);
        const std::string what = testing::PrintToString(c.tokens);
        const auto all = Boxes();
        if (c.box.empty()) {
            EXPECT_EQ(all.size(), boxes) << what;
        } else {
            // Exactly one box per faulty statement, so a single mistake must not set off further
            // messages. The assert also makes the call to back() below valid.
            ASSERT_EQ(all.size(), boxes + 1) << what;
            EXPECT_NE(all.back().find(c.box), std::string::npos) << what << all.back();
        }
        if (c.name.empty()) {
            // A rejected statement must not leave an entry behind, not even for the first name of
            // a list such as "V1,V2".
            EXPECT_EQ(UsedFields(), fields) << what;
            continue;
        }
        const auto e = Field(c.name);
        ASSERT_TRUE(e) << what;
        EXPECT_EQ(e->type, c.type) << what;
        EXPECT_EQ(e->dispLen, c.dispLen) << what;
        EXPECT_EQ(e->storageSize, c.storage) << what;
        EXPECT_EQ(e->decimals, c.decimals) << what;
        EXPECT_EQ(e->elemCount, c.elements) << what;
    }
    // The first row looked only at B; this shows that the other name of its list was defined too.
    EXPECT_TRUE(Field("A"));
    EXPECT_EQ(Field("D")->upperCase, 1);

    // Defined again: a warning, and the field stays as it was.
    const std::size_t boxes = Boxes().size();
    Define({"DEFINE", "A", "TYPE", "R"});
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(Boxes().back().find("It cannot be defined again: A"), std::string::npos);
    EXPECT_EQ(Field("A")->type, 'N');
}

// Turning warnings off removes the box but not the correction: TYPE O without DEC still becomes R.
TEST_F(SymbolsTest, WarningsAreLeftOutWhenTheSettingSaysSo)
{
    CompilerSettings quiet;
    quiet.includeWarningErrors = false;
    // The setting is passed at construction, so the test needs a new compiler, which then has to
    // be attached to the program.
    compiler_ = std::make_unique<TRTCompilerFull>(quiet);
    Attach();
    Define({"DEFINE", "X", "TYPE", "O"});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Field("X")->type, 'R');
}

// The same name can stand for two entries, kept apart by the procedure number. FindNewField is
// told which scope to search, while FieldNumber chooses by the compiler's current state.
TEST_F(SymbolsTest, ProcLocalFieldsShareNamesWithGlobalOnes)
{
    Define({"DEFINE", "X", "TYPE", "R"});
    compiler().procLocal = true;
    compiler().procedureNumber = 3;
    Define({"DEFINE", "X", "TYPE", "A", "SIZE", "4", "LOCAL"});
    ASSERT_TRUE(Field("X", 3));
    EXPECT_EQ(Field("X", 3)->type, 'A');
    EXPECT_EQ(Field("X", 0)->type, 'R');
    EXPECT_NE(compiler().FindNewField("X", 3), compiler().FindNewField("X", 0));
    // Inside the procedure a name finds its local field first.
    EXPECT_EQ(compiler().FieldNumber("X"), compiler().FindNewField("X", 3));
    // procedureNumber is still 3 here, so it is procLocal that decides whether the local field is
    // found.
    compiler().procLocal = false;
    EXPECT_EQ(compiler().FieldNumber("X"), compiler().FindNewField("X", 0));
}

// Knows only CUSTNO, as a field and as a key, and answers nullopt for other names. The offset,
// table field number and key number all differ, so the test can tell which value ended up in which
// member of the entry.
class OneFieldDictionary : public CompilerDictionary {
public:
    std::optional<Field> DictField(std::string_view name) override
    {
        if (name != "CUSTNO") return std::nullopt;
        Field f;
        f.name = "CUSTNO";
        f.fdName = "CUST";
        f.type = 'A';
        f.offset = 12;
        f.dispLen = 8;
        f.storageSize = 8;
        f.tableField = true;
        f.tableFieldNumber = 3;
        return f;
    }
    std::optional<Key> DictKey(std::string_view name) override
    {
        if (name != "CUSTNO") return std::nullopt;
        return Key{"CUST", 2};
    }
};

// A name not yet in the field table is taken from the dictionary on first use, and a second lookup
// returns the same entry. The field's data is its offset of 12 in the file's record and not an
// address, so allocation must leave it alone.
TEST_F(SymbolsTest, DictionaryFieldsStayBoundToTheirFile)
{
    OneFieldDictionary dictionary;
    compiler().SetDictionary(&dictionary);
    const int32_t index = compiler().FieldNumber("CUSTNO");
    EXPECT_EQ(compiler().FieldNumber("CUSTNO"), index);
    TFieldEntry e;
    ASSERT_TRUE(program().GetFieldEntryAt(index, e));
    EXPECT_EQ(e.type, 'A');
    EXPECT_EQ(e.data, 12u);
    EXPECT_EQ(e.fileBound, 1);
    EXPECT_EQ(e.FdName(), "CUST");
    // The entry holds the file number plus 10, so code that compares it with FileNumber must allow
    // for that difference.
    EXPECT_EQ(e.fileNumber, compiler().FileNumber("CUST") + 10);
    EXPECT_EQ(e.tableFieldPos, 3);
    EXPECT_EQ(compiler().fieldExtras[index].keyNumber, 2);

    ASSERT_TRUE(compiler().IsDictKey("CUSTNO", false));
    // The second argument decides whether a missing key shows a message: true keeps it silent,
    // false reports it.
    EXPECT_FALSE(compiler().IsDictKey("NAME", true));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(compiler().IsDictKey("NAME", false));
    EXPECT_TRUE(Shown("This key was not found in the data dictionary: NAME"));

    Define({"DEFINE", "COPY", "DUP", "CUSTNO"});
    EXPECT_EQ(Field("COPY")->type, 'A');
    EXPECT_EQ(Field("COPY")->dispLen, 8);
    // DUP copies the description but not the tie to the file, so COPY gets storage of its own in
    // AllocateFields below.
    EXPECT_EQ(Field("COPY")->fileBound, 0);

    compiler().AllocateFields();
    ASSERT_TRUE(program().GetFieldEntryAt(index, e));
    EXPECT_EQ(e.defined, 0);  // OPEN binds it
    EXPECT_EQ(e.data, 12u);
    EXPECT_EQ(Field("COPY")->defined, 1);
    // The compiler holds a pointer to a local object of this test and outlives it, so the pointer
    // is cleared before the object goes.
    compiler().SetDictionary(nullptr);
}

// Defines one field of each kind and allocates them together. NOSUCH is entered between two good
// fields on purpose of the last check: an undefined field is reported and skipped, and LAST must
// still get its storage and its 9.
TEST_F(SymbolsTest, AllocationGivesStorageAndInitValues)
{
    Define({"DEFINE", "ARR", "TYPE", "R", "ARRAY", "5"});
    Define({"DEFINE", "TX", "TYPE", "A", "SIZE", "5", "INIT", "'ab'"});
    Define({"DEFINE", "NX", "TYPE", "N", "SIZE", "8", "DEC", "2", "INIT", "12.5"});
    Define({"DEFINE", "IX", "TYPE", "I", "INIT", "-3"});
    Define({"DEFINE", "BX", "TYPE", "B", "INIT", "200"});
    Define({"DEFINE", "LX", "TYPE", "L", "INIT", ".T."});
    // Using an unknown name only makes an entry; the report waits until AllocateFields, so a
    // DEFINE may still follow the use.
    const int32_t unknown = compiler().FieldNumber("NOSUCH");
    Define({"DEFINE", "LAST", "TYPE", "R", "INIT", "9"});
    ASSERT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
    ASSERT_TRUE(Field("TX")->hasInit);

    compiler().AllocateFields();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Shown("It must be either DEFINEd or in the Data Dictionary: NOSUCH         "));
    TFieldEntry undefined;
    program().GetFieldEntryAt(unknown, undefined);
    EXPECT_EQ(undefined.defined, 0);

    const TFieldEntry arr = *Field("ARR");
    EXPECT_EQ(arr.defined, 1);
    EXPECT_EQ(arr.runTimeAlloc, 1);
    // The size is that of one element, so ARR takes 5 * 4 = 20 bytes, the length read below.
    EXPECT_EQ(arr.storageSize, 4);
    // Filled with 0xEE first, so the zeros compared below must have come from the field's memory.
    std::vector<uint8_t> bytes(20, 0xEE);
    ProgramMemory().readBytes(arr.data, bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(20, 0));

    // A field operand carries a byte offset into the field table, not an index, hence the
    // multiplication by the entry size.
    auto value = [&](std::string_view name) {
        return Resolve(program(),
                       Operand{'F', static_cast<uint32_t>(compiler().FindNewField(name, 0) *
                                                          program().FieldEntrySize())});
    };
    // The two characters are padded with blanks to the field's SIZE of 5; the untrimmed read is
    // needed to see them.
    EXPECT_EQ(ValueToTextUntrimmed(value("TX")), "ab   ");
    EXPECT_DOUBLE_EQ(ValueToFloat(value("NX")), 12.5);
    EXPECT_EQ(ValueToInt(value("IX")), -3);
    // A one-byte field reads as unsigned: 200 would be -56 if the byte were signed.
    EXPECT_EQ(ValueToInt(value("BX")), 200);
    EXPECT_TRUE(ValueToBool(value("LX")));
    EXPECT_EQ(ValueToInt(value("LAST")), 9);  // past the undefined field
}

// VALUE stores an expression that is worked out when the field is read, so TWICE gives 4 * 2 = 8
// though nothing was assigned to it. BASE has its 4 only after AllocateFields, so the read has to
// come last.
TEST_F(SymbolsTest, ValuePictureAndResetGoIntoTheField)
{
    Define({"DEFINE", "BASE", "TYPE", "R", "INIT", "4"});
    Define({"DEFINE", "TWICE", "TYPE", "R", "VALUE", "BASE*2"});
    Define({"DEFINE", "PRICE", "TYPE", "N", "SIZE", "8", "DEC", "2", "PICT", "'999.99'", "RESET"});
    ASSERT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
    EXPECT_EQ(Field("TWICE")->resolveType, 'X');
    EXPECT_EQ(Field("PRICE")->fmtKind, 'C');
    // The reset mark is kept in the compiler's fieldExtras under the field's index, not in the
    // program's field entry.
    EXPECT_TRUE(compiler().fieldExtras[compiler().FindNewField("PRICE", 0)].reset);
    compiler().AllocateFields();
    const int32_t twice = compiler().FindNewField("TWICE", 0) * program().FieldEntrySize();
    EXPECT_EQ(ValueToInt(Resolve(program(), Operand{'F', static_cast<uint32_t>(twice)})), 8);
}

TEST_F(SymbolsTest, AllocationFailureIsFatalNine)
{
    messages_.Set(9, "Out of memory for field");
    // 100,000,000 elements of 8 bytes ask for 800,000,000 bytes, which allocation is expected to
    // refuse.
    Define({"DEFINE", "BIG", "TYPE", "N", "ARRAY", "100000000"});
    compiler().AllocateFields();
    EXPECT_TRUE(Shown("Out of memory for field"));
    // The entry stays in the table but is not marked defined, so it does not pass for a field with
    // storage.
    EXPECT_EQ(Field("BIG")->defined, 0);
}

// End to end: a compiled program's fields, a use of an undefined one, labels in the code.
TEST_F(SymbolsTest, CompiledSourceDefinesAllocatesAndReports)
{
    // Compile still returns true with an undefined field in the source, so callers have to look at
    // ErrorCount as well.
    ASSERT_TRUE(Compile({"DEFINE N TYPE R INIT 40", "DEFINE K TYPE R", "GOSUB ADD2", "GOSUB ADD2",
                         "K = MISSING", "QUIT", "ADD2:", "N = N + 1", "RET"}));
    EXPECT_TRUE(Shown("It must be either DEFINEd or in the Data Dictionary: MISSING"))
        << testing::PrintToString(Boxes());
    EXPECT_EQ(compiler().ErrorCount(), 1);
    NewProgram();
    ASSERT_TRUE(Compile({"DEFINE N TYPE R INIT 40", "GOSUB ADD2", "GOSUB ADD2", "QUIT",
                         "ADD2:", "N = N + 1", "RET"}));
    ASSERT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    Run();
    // 40 plus one for each of the two GOSUBs gives 42. The name is compiled into an operand after
    // the run, so Resolve reads the value the program left behind.
    EXPECT_EQ(ValueToInt(Resolve(program(), compiler().CompileExpr("N"))), 42);

    // A second compile into the same program uses the fields of the first.
    const long fields = UsedFields();
    // This source has no DEFINE, so N must come from the first compile. The unchanged field count
    // shows that no second entry was made, and 42 * 2 = 84 shows that the stored value survived
    // and was not set back to its INIT of 40.
    ASSERT_TRUE(Compile({"N = N * 2", "QUIT"}));
    ASSERT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    EXPECT_EQ(UsedFields(), fields);
    Run();
    EXPECT_EQ(ValueToInt(Resolve(program(), compiler().CompileExpr("N"))), 84);
}

}  // namespace
}  // namespace qel
