// The file statements through compiled programs on both engines: files named by name, by
// definition and by "@" field, records added, found, updated, deleted and walked under
// record locks, the data files read back afterwards (tables also by an outside reader).
#include <cstdio>
#include <fstream>

#include "data/commands/file_commands.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

// Options with " Q " standing for the engine's quantity field.
std::string WithQuantity(std::string options, const Engine& e)
{
    if (const auto q = options.find(" Q "); q != std::string::npos)
        options.replace(q + 1, 1, e.qty);
    return options;
}

class FileCommands : public FindFixture {
protected:
    // As the dictionary makes them: a deleted record leaves the tags.
    std::string TagFilter() const override { return ".NOT. DELETED()"; }
    bool RunProgram(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        Run();
        return true;
    }
    // The records of a file in key order as "id:qty" items, read by a fresh program.
    std::string Records(const Engine& e)
    {
        Fresh();
        EXPECT_TRUE(
            RunProgram({"DEFINE H TYPE R", "DEFINE T TYPE A SIZE 200",
                        "OPENV \"" + std::string(e.file) + "\" FNUM H ADDALLFLDS", "SCAN @H KEY @1",
                        "T = TRIM(T) + \" \" + TRIM(" + std::string(e.id) + ") + \":\" + STR(" +
                            e.qty + ",2,0)",
                        "ENDS", "H = 0"}));
        return TrimRight(Text("T")).substr(TrimRight(Text("T")).empty() ? 0 : 1);
    }
    // The records of PARTS.DBF as the outside reader sees them: "id:qty" items, deleted ones
    // left out.
    std::string TableByReader()
    {
        const std::string script = (folder() / "read.py").string();
        std::ofstream(script) << "import dbfread, sys\n"
                                 "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                 "print(' '.join('%s:%d' % (r['PARTNO'], r['PQTY']) "
                                 "for r in t.records))\n";
        std::string out =
            RunCommand("/usr/bin/python3 " + script + " " + (folder() / "PARTS.DBF").string());
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
};

class FileCommandsOn : public FileCommands, public ::testing::WithParamInterface<Engine> { };

TEST_P(FileCommandsOn, AddFindUpdateDeleteAndScanUnderRecordLocks)
{
    const Engine& e = GetParam();
    const std::string id = e.id, qty = e.qty;
    // A field in no key: a record-manager key field may not change.
    const bool table = std::string_view(e.id) == kTable.id;
    const std::string name = table ? "PNAME" : "SNAME";
    Fresh();
    ASSERT_TRUE(RunProgram({
        "DEFINE H,N,S,HELD TYPE R",
        "DEFINE A TYPE A SIZE 12",
        "OPENV \"" + std::string(e.file) + "\" LOCK R FNUM H ADDALLFLDS",
        "CLR @H",
        id + " = \"P00009\"",
        qty + " = 71",
        name + " = \"pin\"",
        "SAVE @H NOCNF",
        "FINDV M FNUM H KEY @1 VAL \"P00009\"",
        name + " = \"clip\"",
        "SAVE @H NOCNF NOCLR",
        "FINDV M FNUM H KEY @1 VAL \"P00001\"",
        "FINDV M FNUM H KEY @1 VAL \"P00009\"",
        "A = " + name,
        "FINDV M FNUM H KEY @1 VAL \"P00003\"",
        "DEL @H NOCNF",
        "SCAN @H KEY @1",
        "N = N + 1",
        "S = S + " + qty,
        "ENDS",
        "HELD = 0",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(TrimRight(Text("A")), "clip");
    EXPECT_EQ(Int("N"), 5);
    EXPECT_EQ(Int("S"), 10 + 20 + 40 + 50 + 71);
    // The walk ends with no record held.
    EXPECT_FALSE(manager().FileState(3, Int("H")));
    const std::string expected = "P00001:10 P00002:20 P00004:40 P00005:50 P00009:71";
    EXPECT_EQ(Records(e), expected);
    if (table) {
        program_.reset();
        EXPECT_EQ(TableByReader(), expected);
    }
}

// DALL deletes what its scan finds, counts it in CNTR and leaves the buffer cleared.
struct DallCase {
    const char* options;  // "Q" stands for the quantity field
    int deleted;
    const char* left;
};
constexpr DallCase kDallCases[] = {
    {"KEY @2 START 20 WHILE Q <= 40", 3, "P00001:10 P00005:50"},
    {"KEY @1 SCOPE F 2", 2, "P00003:20 P00004:40 P00005:50"},
    {"KEY @1 FOR Q = 20", 2, "P00001:10 P00004:40 P00005:50"},
};

class Dall : public FileCommands,
             public ::testing::WithParamInterface<std::tuple<Engine, DallCase>> { };

TEST_P(Dall, DeletesTheRecordsOfItsScan)
{
    const auto& [e, c] = GetParam();
    const std::string options = WithQuantity(c.options, e);
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE H,C TYPE R",
                            "OPENV \"" + std::string(e.file) + "\" LOCK R FNUM H ADDALLFLDS",
                            "DALL @H " + options + " CNTR C"}))
        << options;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("C"), c.deleted);
    EXPECT_EQ(TrimRight(Id(e)), "");
    EXPECT_FALSE(manager().FileState(2, Int("H")));
    EXPECT_EQ(Records(e), c.left);
}

INSTANTIATE_TEST_SUITE_P(Engines, Dall,
                         ::testing::Combine(::testing::Values(kTable, kRecman),
                                            ::testing::ValuesIn(kDallCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(info.index);
                         });

// A counter must count in whole numbers: any other field stops the program before a record
// goes.
TEST_F(FileCommands, ACounterThatIsNoWholeNumberIsFatal)
{
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE H,AFTER TYPE R", "DEFINE T TYPE A SIZE 5",
                            "OPENV \"STOCK.B\" FNUM H ADDALLFLDS", "DALL @H CNTR T", "AFTER = 1"}));
    EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("AFTER"), 0);
    EXPECT_EQ(Records(kRecman), "P00001:10 P00002:20 P00003:20 P00004:40 P00005:50");
}

TEST_P(FileCommandsOn, ScanWalksForwardAndBackwardWithinItsScope)
{
    const Engine& e = GetParam();
    struct Case {
        const char* options;
        int order;  // the tens of the quantities, one digit a record, in the order walked;
                    // "Q" stands for the quantity field
    };
    const Case cases[] = {
        {"KEY @1", 12245},
        {"KEY @1 REV", 54221},
        {"KEY @1 SCOPE F 2", 12},
        {"KEY @1 REV SCOPE F 3", 542},
        {"KEY @1 SCOPE F 3 REV", 542},
        {"KEY @2 START 20", 2245},
        // Backwards from the last record of the range, on past its start unless WHILE ends it.
        {"KEY @2 START 20 REV", 54221},
        {"KEY @2 START 20 REV WHILE Q >= 20", 5422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string options = WithQuantity(c.options, e);
        Fresh();
        ASSERT_TRUE(RunProgram({"DEFINE H,V TYPE R",
                                "OPENV \"" + std::string(e.file) + "\" FNUM H ADDALLFLDS",
                                "SCAN @H " + options,
                                "V = V * 10 + " + std::string(e.qty) + " / 10", "ENDS", "H = H"}));
        EXPECT_EQ(Int("V"), c.order);
    }
}

// SLOOP_IF goes round at once, SEXIT_IF leaves; a loop left early starts afresh next time.
TEST_P(FileCommandsOn, ScanLoopFormsGoRoundAndLeave)
{
    const Engine& e = GetParam();
    const std::string qty = e.qty;
    Fresh();
    ASSERT_TRUE(RunProgram({
        "DEFINE H,V,W,I TYPE R",
        "OPENV \"" + std::string(e.file) + "\" FNUM H ADDALLFLDS",
        "SCAN @H KEY @1",
        "SLOOP_IF " + qty + " = 20",
        "V = V * 10 + " + qty + " / 10",
        "SEXIT_IF " + qty + " >= 40",
        "ENDS",
        "FOR(I;1;2;1)",
        "SCAN @H KEY @1 SCOPE F 2",
        "W = W + 1",
        "SEXIT_IF W = 1",
        "ENDS",
        "NEXT",
        "I = 0",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("V"), 14);
    EXPECT_EQ(Int("W"), 3);
}

// F8 past the last record warns and keeps the last record; F7 before the first likewise.
TEST_P(FileCommandsOn, FileKeysStopAtTheEndsWithTheRecordThere)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    program().files.searchFile = h;
    program().files.searchKey = 1;
    FileKeyActions& keys = files::FileKeyDefaults();
    keys.TrapFindLast(program());
    EXPECT_EQ(TrimRight(Id(e)), "P00005");
    keys.TrapFindNext(program());
    EXPECT_TRUE(Shown("At end of file"));
    EXPECT_EQ(TrimRight(Id(e)), "P00005");
    EXPECT_TRUE(manager().FileState(2, h));
    keys.TrapFindFirst(program());
    keys.TrapFindNext(program());
    EXPECT_EQ(TrimRight(Id(e)), "P00002");
    keys.TrapFindPrev(program());
    keys.TrapFindPrev(program());
    EXPECT_TRUE(Shown("At beginning of file"));
    EXPECT_EQ(TrimRight(Id(e)), "P00001");
    // With the lock trap set the keys say nothing.
    SetTrap(program(), kTrapRLCK, TrapEntry{1, kTrapGoto});
    const std::size_t shown = Boxes().size();
    keys.TrapFindPrev(program());
    EXPECT_EQ(Boxes().size(), shown);
}

// An entered field knows its file and the key the dictionary makes it a segment of; the
// entry's search reads the first record at or after the key the fields give, and only
// while no record is current.
TEST_P(FileCommandsOn, EntryFieldsKnowTheirKeyAndTheEntrySearchFinds)
{
    const Engine& e = GetParam();
    const int32_t h = Open(e);
    ASSERT_TRUE(RunLines({"DEFINE LOOSE TYPE A SIZE 4"}));
    FileKeyActions& keys = files::FileKeyDefaults();
    const auto fileOf = [&](std::string_view name) {
        TFldDesc d{};
        ResolveOperand(program(), Field(name), d);
        const FileKeyActions::EntryFile f = keys.EntryFileOf(program(), d);
        return std::pair(f.handle, f.key);
    };
    EXPECT_EQ(fileOf(e.id), std::pair(h, 1));
    EXPECT_EQ(fileOf(e.qty), std::pair(h, 2));
    EXPECT_EQ(fileOf(e.price), std::pair(h, 5));
    EXPECT_EQ(fileOf("LOOSE"), std::pair(0, 0));

    manager().ClearRecord(h, false, true);
    ASSERT_TRUE(RunLines({std::string(e.qty) + " = 30"}));
    EXPECT_TRUE(keys.FindFromEntry(program(), h, 2));
    EXPECT_EQ(TrimRight(Id(e)), "P00004");
    ASSERT_TRUE(RunLines({std::string(e.qty) + " = 10"}));
    EXPECT_FALSE(keys.FindFromEntry(program(), h, 2));  // a record is current: no find
    EXPECT_EQ(TrimRight(Id(e)), "P00004");
}

INSTANTIATE_TEST_SUITE_P(Engines, FileCommandsOn, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// Statements name their files by the name opened, by definition and by "@" field; each
// reaches its own file while the program switches between two.
TEST_F(FileCommands, CompiledFileOperandsReachTheFileOpenedUnderThatName)
{
    Fresh();
    ASSERT_TRUE(RunProgram({
        "DEFINE HS TYPE R",
        "OPEN PARTS EXT \"C\" LOCK R",
        "OPENV \"STOCK.B\" LOCK R FNUM HS",
        "FINDV M FNUM HS KEY @1 VAL \"P00004\"",
        "PARTNO = \"P00002\"",
        "FIND M SRCH PARTKEY",
        "PNAME = \"table\"",
        "SNAME = \"manager\"",
        "SAVE @HS NOCNF",
        "SAVE PARTS NOCNF NOCLR",
        "PQTY = 21",
        "SAVE PART NOCNF",
        "SKU = \"P00001\"",
        "FIND M SRCH SKUKEY",
        "DEL STOCK NOCNF",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Records(kTable), "P00001:10 P00002:21 P00003:20 P00004:40 P00005:50");
    EXPECT_EQ(Records(kRecman), "P00002:20 P00003:20 P00004:40 P00005:50");
    Fresh();
    ASSERT_TRUE(RunProgram(
        {"DEFINE HP,HS TYPE R", "DEFINE A,B TYPE A SIZE 12", "OPENV \"PARTS.C\" FNUM HP ADDALLFLDS",
         "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS", "FINDV M FNUM HP KEY @1 VAL \"P00002\"",
         "A = PNAME", "FINDV M FNUM HS KEY @1 VAL \"P00004\"", "B = SNAME"}));
    EXPECT_EQ(TrimRight(Text("A")), "table");
    EXPECT_EQ(TrimRight(Text("B")), "manager");
}

// A stored program of the older form counts its shared-buffer entries from 0; a handle value
// is a handle in both forms.
TEST_F(FileCommands, AFileOperandIsAnEntryInBothProgramFormsAndAHandleValueIsAHandle)
{
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE HP,HS TYPE R", "OPENV \"PARTS.C\" FNUM HP",
                            "OPENV \"STOCK.B\" FNUM HS", "CLR PARTS", "CLR PART", "CLR STOCK"}));
    const int32_t hp = Int("HP"), hs = Int("HS");
    const auto entryOf = [&](std::string_view name) {
        std::string padded(name);
        padded.resize(8, ' ');
        for (std::size_t i = 0; i < program().files.fileTable.size(); ++i) {
            const auto& n = program().files.fileTable[i].name;
            if (std::string(n.begin(), n.end()) == padded) return static_cast<int32_t>(i) + 1;
        }
        return 0;
    };
    files::TBtrv& m = manager();
    const auto entry = [](int32_t n) { return Operand{'N', static_cast<uint32_t>(n)}; };
    struct Case {
        const char* name;  // as the statement named the file
        int32_t handle;
    };
    for (const Case& c : {Case{"PARTS", hp}, Case{"PART", hp}, Case{"STOCK", hs}}) {
        SCOPED_TRACE(c.name);
        const int32_t n = entryOf(c.name);
        ASSERT_NE(n, 0);
        EXPECT_EQ(m.ResolveFileOperand(entry(n), false, false), c.handle);
        program().qel32 = true;
        EXPECT_EQ(m.ResolveFileOperand(entry(n - 1), false, false), c.handle);
        program().qel32 = false;
    }
    EXPECT_EQ(m.ResolveFileOperand(Field("HS"), false, false), hs);
    EXPECT_EQ(m.ResolveHandle('N', static_cast<uint32_t>(hs), false, false), hs);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// A write the engine refuses goes to the statement's ERR label, or is reported once.
TEST_F(FileCommands, ARefusedWriteGoesToItsErrLabelOrIsReportedOnce)
{
    Fresh();
    ASSERT_TRUE(
        RunProgram({"DEFINE H,X TYPE R", "OPENV \"STOCK.B\" FNUM H ADDALLFLDS", "CLR @H",
                    "SKU = \"P00001\"", "SAVE @H NOCNF ERR DUP", "X = 1", "DUP:", "X = X + 10"}));
    EXPECT_EQ(Int("X"), 10);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(RunProgram({"CLR @H", "SKU = \"P00002\"", "SAVE @H NOCNF"}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("STOCK.B"), std::string::npos) << Boxes()[0];
    // With no record current a delete says so, and only that.
    ASSERT_TRUE(RunProgram({"CLR @H", "DEL @H NOCNF"}));
    EXPECT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Records(kRecman), "P00001:10 P00002:20 P00003:20 P00004:40 P00005:50");
}

// A related child follows its master's reads: the child's record of the master's key, or an
// empty one when there is none.
TEST_F(FileCommands, RelatedChildFollowsItsMastersReads)
{
    Fresh();
    ASSERT_TRUE(RunProgram({
        "DEFINE HP,HS TYPE R",
        "DEFINE A,B TYPE A SIZE 12",
        "OPENV \"PARTS.C\" FNUM HP ADDALLFLDS",
        "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS",
        "FINDV M FNUM HS KEY @1 VAL \"P00005\"",
        "DEL @HS NOCNF",
        "REL @HS KEY @1 MSTR @HP FLDLST PARTNO",
        "FINDV M FNUM HP KEY @1 VAL \"P00003\"",
        "A = SKU",
        "FINDV M FNUM HP KEY @1 VAL \"P00005\"",
        "B = SKU",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(TrimRight(Text("A")), "P00003");
    EXPECT_EQ(TrimRight(Text("B")), "");
    // The master's find is still the program's last: its file is current.
    EXPECT_EQ(program().files.lastFile, Int("HP"));
    // Removing the relation stops it.
    ASSERT_TRUE(RunProgram({"REL @HS KEY @1", "FINDV M FNUM HP KEY @1 VAL \"P00002\"", "A = SKU"}));
    EXPECT_FALSE(program().files.relationsActive);
    EXPECT_EQ(TrimRight(Text("A")), "");
}

// Closing either file of a relation ends it: the handle the closed file had may come back
// for another open, which must not be read as the master's child.
TEST_F(FileCommands, ClosingEitherFileEndsItsRelations)
{
    for (const char* closed : {"HS", "HP"}) {
        SCOPED_TRACE(closed);
        Fresh();
        ASSERT_TRUE(RunProgram({
            "DEFINE HP,HS,H2 TYPE R",
            "DEFINE A TYPE A SIZE 12",
            "OPENV \"PARTS.C\" FNUM HP ADDALLFLDS",
            "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS",
            "REL @HS KEY @1 MSTR @HP FLDLST PARTNO",
            std::string("CLOSE @") + closed,
        })) << ::testing::PrintToString(Boxes());
        EXPECT_FALSE(program().files.relationsActive);
        for (const RecordRelation& r : program().files.relations) EXPECT_EQ(r.masterHandle, 0);
    }
    // The child's handle, reused by a new open of the file, stays where its own find left it.
    ASSERT_TRUE(RunProgram({
        "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS",
        "REL @HS KEY @1 MSTR @HP FLDLST PARTNO",
        "CLOSE @HS",
        "OPENV \"STOCK.B\" FNUM H2 ADDALLFLDS",
        "FINDV M FNUM H2 KEY @1 VAL \"P00001\"",
        "OPENV \"PARTS.C\" FNUM HP ADDALLFLDS",
        "FINDV M FNUM HP KEY @1 VAL \"P00003\"",
        "A = SKU",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("H2"), Int("HS"));
    EXPECT_EQ(TrimRight(Text("A")), "P00001");
}

TEST_F(FileCommands, RelationsStandOnceAndAThirtyThirdIsFatal)
{
    Fresh();
    const auto inUse = [&] {
        int n = 0;
        for (const RecordRelation& r : program().files.relations) n += r.masterHandle != 0;
        return n;
    };
    ASSERT_TRUE(RunProgram({"DEFINE HP,HS,K TYPE R", "OPENV \"PARTS.C\" FNUM HP",
                            "OPENV \"STOCK.B\" FNUM HS", "REL @HS KEY @1 MSTR @HP FLDLST PARTNO",
                            "REL @HS KEY @2 MSTR @HP FLDLST PARTNO",
                            "REL @HS KEY @1 MSTR @HP FLDLST PARTNO"}));
    EXPECT_EQ(inUse(), 2);
    // A repeat behind a freed entry is still found.
    ASSERT_TRUE(RunProgram({"REL @HS KEY @1", "REL @HS KEY @2 MSTR @HP FLDLST PARTNO"}));
    EXPECT_EQ(inUse(), 1);
    ASSERT_TRUE(
        RunProgram({"FOR(K;3;33;1)", "REL @HS KEY @K MSTR @HP FLDLST PARTNO", "NEXT", "K = 0"}));
    EXPECT_EQ(inUse(), 32);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(
        RunProgram({"DEFINE AFTER TYPE R", "REL @HS KEY @40 MSTR @HP FLDLST PARTNO", "AFTER = 1"}));
    EXPECT_EQ(inUse(), 32);
    EXPECT_FALSE(Boxes().empty());
    EXPECT_EQ(Int("AFTER"), 0);
}

// A SCAN run again by a routine its own body calls keeps its own scope: the outer loop still
// takes its three records after the inner one took three of the other file.
TEST_F(FileCommands, AReenteredScanKeepsItsOwnScope)
{
    Fresh();
    ASSERT_TRUE(RunProgram({
        "DEFINE HP,HS,F,N,INNER TYPE R",
        "OPENV \"PARTS.C\" FNUM HP ADDALLFLDS",
        "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS",
        "F = HP",
        "GOSUB WALK",
        "QUIT",
        "WALK:",
        "SCAN @F KEY @1 SCOPE F 3",
        "N = N + 1",
        "IF F = HP .AND. N = 1 DO",
        "F = HS",
        "GOSUB WALK",
        "F = HP",
        "ENDIF",
        "IF F = HS DO",
        "INNER = INNER + 1",
        "ENDIF",
        "ENDS",
        "RET",
    })) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("INNER"), 3);
    EXPECT_EQ(Int("N"), 6);
}

// CLOSE in a program that borrowed a file gives it back; its owner still reads it.
TEST_F(FileCommands, CloseOfABorrowedFileLeavesItOpenForItsOwner)
{
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE H TYPE R", "OPENV \"STOCK.B\" FNUM H ADDALLFLDS"}));
    const int32_t h = Int("H");
    std::unique_ptr<TPrgData> called = BuildEmptyProgram(DefaultOptions());
    called->parent = &program();
    RunIn(*called, {"ROPEN " + std::to_string(h), "CLOSE STOCK"});
    ASSERT_NE(manager().Slot(h), nullptr);
    called.reset();
    SetCurrentProgram(&program());
    ASSERT_TRUE(
        RunProgram({"DEFINE A TYPE A SIZE 12", "FINDV M FNUM H KEY @1 VAL \"P00004\"", "A = SKU"}));
    EXPECT_EQ(TrimRight(Text("A")), "P00004");
    // The owner's own CLOSE closes it.
    ASSERT_TRUE(RunProgram({"CLOSE STOCK"}));
    EXPECT_EQ(manager().Slot(h), nullptr);
}

}  // namespace
}  // namespace qel::test
