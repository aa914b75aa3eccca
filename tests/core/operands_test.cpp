/*
 * Resolves operands, each a type letter plus a 32-bit reference, into value descriptors and checks
 * the type, size, text and error boxes that come out. The fixture builds a small program in
 * memory, makes it current and replaces the expression hooks, so the resolver's calls into
 * expression code return prepared fields. Fields, constants and pointers are laid out byte by byte
 * with the builder, then handed to the resolver, the name lookup or the typed accessors. Errors
 * show up as a dialog box, so a test scripts the answer to a box before it causes one.
 */
#include "core/vm/operands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/expression_hooks.h"
#include "platform/bytes.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::ProgramBuilder;

// Expression code at any offset yields the field `result`; any text compiles to `compiled`.
class FakeExpressions : public ExpressionHooks {
public:
    std::optional<int32_t> EvalExprCode(TPrgData&, uint32_t) override { return result; }
    Operand CompileExpression(TPrgData&, std::string_view text) override
    {
        // Kept exactly as passed, so a test can check both how often the compiler was asked and
        // whether padding blanks reached it.
        texts.emplace_back(text);
        return compiled;
    }
    // The fake runs no code and makes no calls, so there is no call state to save, restore or
    // discard.
    void SaveCallState(TPrgData&) override { }
    void RestoreCallState(TPrgData&) override { }
    void DiscardCallStates(TPrgData&) override { }

    // A field reference, not a value: with RESULT's reference here, operand X reads the 99 stored
    // in that field.
    int32_t result = 0;
    Operand compiled;
    std::vector<std::string> texts;
};

class OperandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The @ stands for the field's name: resolving the undefined field UNDEF must show "Field
        // UNDEF is not defined".
        errors_.Set(19, "Field @ is not defined");
        errors_.Set(26, "Value must be alpha");
        errors_.Set(28, "Not a field reference or pointer");
        errors_.Set(31, "Array element out of range");
        errors_.Set(400, "Extra memory area missing");
        SetCurrentProgram(&b_.program());
        Services().expressionHooks = &expressions_;
    }
    void TearDown() override
    {
        // The hooks pointer refers to a member of this fixture, so it must go back to the default
        // before the fixture is destroyed.
        Services().expressionHooks = &DefaultExpressionHooks();
        SetCurrentProgram(nullptr);
    }

    TPrgData& p() { return b_.program(); }
    AddressSpace& mem() { return ProgramMemory(); }
    // Creates an 'R' field and stores the values as consecutive 4-byte integers, so element i
    // (from 0) sits at data + 4 * i.
    int32_t LongField(std::string_view name, std::vector<int32_t> values)
    {
        const auto n = static_cast<int32_t>(values.size());
        // A single value gives dimension 0, which makes a plain field instead of an array of one
        // element.
        const int32_t ref = b_.Field(name, 'R', 10, 0, n > 1 ? n : 0);
        for (int32_t i = 0; i < n; ++i)
            mem().writeI32(b_.Entry(ref).data + static_cast<uint32_t>(4 * i), values[i]);
        return ref;
    }
    // Stores the operand's packed form, the letter and then the reference, as the field's own
    // data. M operands later read it back from there and follow it.
    void WriteOperand(int32_t fieldRef, Operand op)
    {
        mem().writeBytes(b_.Entry(fieldRef).data, op.Bytes());
    }
    // A P value pointing at a 4-byte R value.
    void WritePointer(int32_t fieldRef, VAddr target)
    {
        // Pointer layout: target address at 0, type letter at 4, size at 6, display length at 10.
        // Byte 5 stays zero from the initializer.
        std::array<uint8_t, kPointerSize> b{};
        storeLE<uint32_t>(b.data(), target);
        b[4] = 'R';
        storeLE<int32_t>(b.data() + 6, 4);
        storeLE<int32_t>(b.data() + 10, 10);
        mem().writeBytes(b_.Entry(fieldRef).data, b);
    }
    // Places both operands back to back in the constant pool; the Y operand's reference is the
    // offset of the first. The order matters: array first, then element number. The q cases take
    // only the .ref of the result and put their own letter before it.
    Operand Pair(Operand array, Operand element)
    {
        std::vector<uint8_t> bytes;
        for (const auto& op : {array, element}) {
            const auto b = op.Bytes();
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        return {'Y', b_.RawConst(bytes)};
    }

    ScopedErrorMessages errors_;
    ProgramBuilder b_;
    FakeExpressions expressions_;
};

// Type 0 means that nothing was resolved, and then display length, size and value are not
// compared. A box text also requires that the program was stopped.
struct Expect {
    char type = 0;
    int32_t dispLen = 0;
    int32_t size = 0;
    std::string value;  // ValueToText of the result; unchecked when empty
    std::string box;    // the one box shown; none when empty
};
Expect Ok(char type, int32_t dispLen, int32_t size, std::string value = {})
{
    return {type, dispLen, size, std::move(value), {}};
}
// Unresolved but silent: type 0 and no box, unlike Error(), which has type 0 together with a box.
Expect Empty()
{
    return {};
}
Expect Error(std::string box)
{
    return {0, 0, 0, {}, std::move(box)};
}

// Runs one table of operands through ResolveOperand. The fields are prepared first because the
// cases contain their references and addresses, and the expected texts are built from the same
// values.
TEST_F(OperandsTest, OperandResolvesToDescriptorOrError)
{
    const int32_t qty = LongField("QTY", {7});
    const int32_t arr = LongField("ARR", {10, 20, 30});
    const int32_t undef = b_.Field("UNDEF", 'R', 10);
    // The entry is edited as a copy, so the change takes effect only when PutEntry writes it back.
    TFieldEntry u = b_.Entry(undef);
    u.defined = 0;
    b_.PutEntry(undef, u);
    const int32_t text = b_.Field("TEXT", 'A', 8);
    mem().writeBytes(b_.Entry(text).data,
                     std::span(reinterpret_cast<const uint8_t*>("QTY     "), 8));
    const int32_t fref = b_.Field("FREF", 'F', 5);
    WriteOperand(fref, b_.F(qty));
    const int32_t ptr = b_.Field("PTR", 'P', 14);
    WritePointer(ptr, b_.Entry(arr).data);
    // A field whose content is an M operand on itself. Following it would never end, so the
    // resolver has to give up with the "not a field reference" error.
    const int32_t self = b_.Field("SELF", 'F', 5);
    WriteOperand(self, {'M', static_cast<uint32_t>(self)});
    // Pointers at 4 bytes of TEXT: as their own width, and as values that go past its block.
    const auto textPointer = [&](std::string_view name, uint32_t offset, char type, int32_t size,
                                 int32_t dispLen) {
        const int32_t ref = b_.Field(name, 'P', 14);
        std::array<uint8_t, kPointerSize> b{};
        storeLE<uint32_t>(b.data(), b_.Entry(text).data + offset);
        b[4] = static_cast<uint8_t>(type);
        storeLE<int32_t>(b.data() + 6, size);
        storeLE<int32_t>(b.data() + 10, dispLen);
        mem().writeBytes(b_.Entry(ref).data, b);
        return ref;
    };
    const int32_t textPtr = textPointer("TEXTPTR", 0, 'A', 4, 4);
    // Four bytes of data but a claimed display length of 4096, far beyond the 8 bytes of TEXT, so
    // it must be refused although its address is valid.
    const int32_t widePtr = textPointer("WIDEPTR", 0, 'A', 4, 4096);
    // Starts 4 bytes into the 8-byte TEXT, which leaves only 4 bytes for the real; the error must
    // name that shifted address.
    const int32_t realPtr = textPointer("REALPTR", 4, 'N', 4, 10);
    const int32_t onResolve = b_.Field("ONRES", 'A', 2);
    TFieldEntry o = b_.Entry(onResolve);
    // Resolving this field gives the constant "XY" that its resolve reference names; nothing is
    // ever written to the field's own data.
    o.resolveType = 'C';
    o.resolveRef = b_.Alpha("XY").ref;
    b_.PutEntry(onResolve, o);
    const int32_t result = LongField("RESULT", {99});
    expressions_.result = result;
    // Differs from QTY's 7 on purpose: "M over text" must give 42, which shows that the value came
    // from the compile hook and not from a lookup of the name QTY.
    expressions_.compiled = b_.Long(42);

    // A constant is a type byte followed by its value, low byte first. The operand's reference is
    // the pool offset of that type byte.
    const auto longConst = [&](char type, uint32_t v) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(type), 0, 0, 0, 0};
        storeLE<uint32_t>(bytes.data() + 1, v);
        return Operand{'C', b_.RawConst(bytes)};
    };
    const uint8_t q = 'Q';
    // Points at a bare character with no type byte before it, so the letter s alone has to imply
    // an alpha value of length 1.
    const Operand sOperand{'s', b_.RawConst(std::span(&q, 1))};
    const auto M = [](int32_t ref) { return Operand{'M', static_cast<uint32_t>(ref)}; };

    struct Case {
        const char* name;
        Operand op;
        Expect expect;
    };
    // Bytes FB FF read low byte first as 0xFFFB, which is -5 as a signed 16-bit value. The offset
    // 1 << 30 is 1073741824 and the field reference 1 << 24 is 16777216, the numbers their
    // messages quote. ARR has three elements: numbers 0 and 1 both mean the first, 3 is the last,
    // and 4 and -1 are out of range.
    const std::vector<Case> cases = {
        {"C -1", {'C', 0xFFFFFFFF}, Empty()},
        {"C byte", {'C', b_.RawConst(std::vector<uint8_t>{'B', 7})}, Ok('B', 3, 1, "7")},
        {"C short", {'C', b_.RawConst(std::vector<uint8_t>{'I', 0xFB, 0xFF})}, Ok('I', 5, 2, "-5")},
        {"C logical", {'C', b_.RawConst(std::vector<uint8_t>{'L', 1})}, Ok('L', 3, 1)},
        {"C long", longConst('R', 123456), Ok('R', 10, 4, "123456")},
        {"C unsigned", longConst('U', 9), Ok('U', 10, 4, "9")},
        {"C header form", b_.Alpha("HELLO"), Ok('A', 5, 5, "HELLO")},
        {"C past the pool",
         {'C', 1u << 30},
         Error("Invalid constant offset in the program: 1073741824")},
        {"N", {'N', 70000}, Ok('R', 10, 4, "70000")},
        {"F", b_.F(qty), Ok('R', 10, 4, "7")},
        {"F undefined", b_.F(undef), Error("Field UNDEF is not defined")},
        {"F bad reference",
         {'F', 1u << 24},
         Error("Invalid field reference in the program: 16777216")},
        {"F on-resolve", b_.F(onResolve), Ok('A', 2, 2, "XY")},
        {"X", {'X', 0}, Ok('R', 10, 4, "99")},
        {"M over text", M(text), Ok('R', 10, 4, "42")},
        {"M over F", M(fref), Ok('R', 10, 4, "7")},
        {"M over P", M(ptr), Ok('R', 10, 4, "10")},
        {"M over an alpha P", M(textPtr), Ok('A', 4, 4, "QTY ")},
        {"M over an alpha P wider than its block", M(widePtr),
         Error("The pointer does not point at a value: address " +
               std::to_string(b_.Entry(text).data))},
        {"M over a real P of 4 bytes", M(realPtr),
         Error("The pointer does not point at a value: address " +
               std::to_string(b_.Entry(text).data + 4))},
        {"M over R", M(qty), Error("Not a field reference or pointer")},
        {"M chain to itself", M(self), Error("Not a field reference or pointer")},
        {"Y 0 is the first", Pair(b_.F(arr), b_.Long(0)), Ok('R', 10, 4, "10")},
        {"Y 2", Pair(b_.F(arr), b_.Long(2)), Ok('R', 10, 4, "20")},
        {"Y count", Pair(b_.F(arr), b_.Long(3)), Ok('R', 10, 4, "30")},
        {"Y count + 1", Pair(b_.F(arr), b_.Long(4)), Error("Array element out of range")},
        {"Y negative", Pair(b_.F(arr), b_.Long(-1)), Error("Array element out of range")},
        {"Y past the pool",
         {'Y', 1u << 30},
         Error("Invalid constant offset in the program: 1073741824")},
        {"q over a pointer", {'q', Pair(M(ptr), b_.Long(3)).ref}, Ok('R', 10, 4, "30")},
        {"s", sOperand, Ok('A', 1, 1, "Q")},
        {"unknown letter", {'Z', 5}, Empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog script for each case, so a box shown by one case is not counted in the
        // next.
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        // An error case leaves the flag set; without this reset, a later error case would pass
        // even if it did not stop the program.
        p().run.stopFlag = false;
        TFldDesc d{};
        ResolveOperand(p(), c.op, d);
        EXPECT_EQ(d.type, c.expect.type);
        if (c.expect.type != 0) {
            EXPECT_EQ(d.dispLen, c.expect.dispLen);
            EXPECT_EQ(d.size, c.expect.size);
            if (!c.expect.value.empty()) {
                // Numbers are shown right-aligned in their width.
                const std::string shown = ValueToText(d);
                // Only leading blanks are cut, so the trailing blank of "QTY " still has to match.
                EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), c.expect.value);
            }
        }
        const auto boxes = dialogs->boxes();
        if (c.expect.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            // Asserted, not just expected, because the next line reads the first box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.expect.box);
            EXPECT_TRUE(p().run.stopFlag);
        }
    }
    // Out of all the cases just one compiles text, and it passes the full 8 characters of the
    // field, padding included.
    EXPECT_EQ(expressions_.texts, std::vector<std::string>{"QTY     "});
}

// 70000 - 65536 = 4464. The same literal keeps its full value in the table above, where qel32 is
// not set.
TEST_F(OperandsTest, LiteralNumberKeepsLow16BitsInQel32)
{
    p().qel32 = true;
    EXPECT_EQ(ValueInt(p(), Operand{'N', 70000}), 4464);
}

// Resolves two literals through the same descriptor variable. The copy of the first must still
// read 12 afterwards, so each literal needs its own place in temporary memory, inside the area the
// program reserves for it. The memory is given back by the release that matches MarkTemp.
TEST_F(OperandsTest, LiteralsLiveInTemporaryMemoryNotInTheDescriptor)
{
    p().MarkTemp();
    TFldDesc n = Resolve(p(), {'N', 12});
    const TFldDesc copy = n;
    n = Resolve(p(), {'N', 34});
    EXPECT_EQ(ValueToInt(copy), 12);
    EXPECT_GE(copy.data, p().TempArea());
    EXPECT_LT(copy.data, p().TempArea() + static_cast<uint32_t>(p().tempSize));
    p().ReleaseTemp();
    EXPECT_EQ(p().tempUsed, 0);
}

TEST_F(OperandsTest, YRecordsTheLastElementOperandsAndQDoesNot)
{
    const int32_t arr = LongField("ARR", {1, 2});
    const Operand two = b_.Long(2);
    // The descriptor is thrown away at the end of the statement; only the operands recorded on the
    // way matter here.
    ResolveOperand(p(), Pair(b_.F(arr), two), *std::make_unique<TFldDesc>());
    EXPECT_EQ(LastElement(p()).array, b_.F(arr));
    EXPECT_EQ(LastElement(p()).element, two);
    // Clears what the Y operand recorded; otherwise the last check could not tell whether q had
    // left the record alone.
    LastElement(p()) = {};
    const int32_t ptr = b_.Field("PTR", 'P', 14);
    WritePointer(ptr, b_.Entry(arr).data);
    // Reuses the pool offset of the pair under the letter q. The pointer written above holds no
    // element count, yet the descriptor must report two elements.
    TFldDesc d = Resolve(p(), {'q', Pair({'M', static_cast<uint32_t>(ptr)}, two).ref});
    EXPECT_EQ(d.elemCount, 2);
    EXPECT_EQ(d.elemIndex, 2);
    EXPECT_EQ(LastElement(p()).array, Operand{});
}

// FindField needs the exact case, while FindFieldEntry also finds "qty". LookupField accepts
// surrounding blanks and an index in brackets, and reports a bad index with a box and -1.
TEST_F(OperandsTest, FieldsByName)
{
    b_.Field("QTY", 'R', 10, 0, 2);
    b_.Field("IDX", 'R', 10);
    GridFieldRecord r;
    EXPECT_EQ(FindField(p(), "qty", r), -1);
    TFieldEntry e;
    EXPECT_TRUE(FindFieldEntry(p(), "qty", e));
    EXPECT_EQ(e.Name(), "QTY");

    struct Case {
        const char* name;
        int elementType;
        // Counted from 0, so QTY[2] gives 1. For an index that is itself a field, the element type
        // is 'F' and this stays 0.
        int32_t elementNumber;
        std::string box;  // text, then caption
        std::string caption;
    };
    // The array has two elements. Index 0, an index above the maximum and an index that is not a
    // number each have their own message, and index 0 has its own caption too.
    const std::vector<Case> cases = {
        {" QTY ", 0, 0, "", ""},
        {"QTY[2]", 0, 1, "", ""},
        {"QTY[IDX]", 'F', 0, "", ""},
        {"QTY[0]", 0, 0, "Array Spec: 0", "Array Element Error - Name Not Found"},
        {"QTY[3]", 0, 0, "Array element number exceeds max: QTY[3]", "Array Element Error"},
        {"QTY[2x]", 0, 0, "Array element number error: QTY[2x]", "Array Element Error"},
    };
    const int32_t qty = FindField(p(), "QTY", r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        GridFieldRecord rec;
        const int32_t got = LookupField(p(), c.name, rec);
        const auto boxes = dialogs->boxes();
        if (c.box.empty()) {
            EXPECT_EQ(got, qty);
            EXPECT_EQ(rec.elementType, c.elementType);
            EXPECT_EQ(rec.elementNumber, c.elementNumber);
            EXPECT_EQ(rec.desc.elemCount, 2);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(got, -1);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, c.caption);
        }
    }
}

// Free space must come out as 0, both when the area is exactly full and when usage is 10 past the
// end, where a plain subtraction would give -10. Asking for it must not change the usage count.
TEST_F(OperandsTest, TemporaryMemoryNeverWraps)
{
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    p().tempUsed = p().tempSize;  // exactly full
    EXPECT_EQ(p().TempFree(), 0);
    EXPECT_EQ(p().tempUsed, p().tempSize);
    // A literal needs temporary memory, so with none left it stays unresolved and shows a box.
    // TempFree was called before this without showing one.
    TFldDesc d = Resolve(p(), {'N', 5});
    EXPECT_EQ(d.type, 0);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "No temp memory remaining");
    p().tempUsed = p().tempSize + 10;  // overfull
    EXPECT_EQ(p().TempFree(), 0);
    EXPECT_EQ(p().tempUsed, p().tempSize + 10);
}

class TwoAreas : public ExtraAreas {
public:
    // Only area 2 exists. Each request allocates a new 64-byte block, so whoever receives it has
    // to free it.
    std::optional<ExtraAreaView> Area(int n) override
    {
        if (n != 2) return std::nullopt;
        return ExtraAreaView{ProgramMemory().allocate(64), 64};
    }
};

TEST_F(OperandsTest, ExtraMemoryAreas)
{
    TwoAreas areas;
    Services().extraAreas = &areas;
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    TFldDesc d{};
    // The second operand selects the area. The descriptor then covers all 64 bytes of it as one
    // alpha value.
    ASSERT_TRUE(ResolveAreaDesc(p(), b_.Long(1), b_.Long(2), d));
    EXPECT_EQ(d.type, 'A');
    EXPECT_EQ(d.size, 64);
    ProgramMemory().free(d.data);
    EXPECT_FALSE(ResolveAreaDesc(p(), b_.Long(1), b_.Long(3), d));
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Extra memory area missing");
    // No area operand: the operand itself.
    EXPECT_TRUE(ResolveAreaDesc(p(), b_.Long(7), {}, d));
    EXPECT_EQ(ValueToInt(d), 7);
    // The service points at a local object, so it must be cleared before the test returns.
    Services().extraAreas = nullptr;
}

TEST_F(OperandsTest, ResolveAlphaStoresFalseIntoTheResult)
{
    const int32_t flag = b_.Field("FLAG", 'L', 3);
    // Set to true first, so the 0 read later can only come from the failed call.
    mem().writeU8(b_.Entry(flag).data, 1);
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    TFldDesc d{};
    EXPECT_TRUE(ResolveAlpha(p(), b_.Alpha("AB"), d));
    EXPECT_FALSE(ResolveAlpha(p(), b_.Long(1), d, flag));
    EXPECT_EQ(mem().readU8(b_.Entry(flag).data), 0);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Value must be alpha");
}

TEST_F(OperandsTest, StoreToOperandAndTypedAccessors)
{
    const int32_t qty = LongField("QTY", {0});
    // The alpha text "321" is converted to the type of the target field, so QTY reads back as a
    // number.
    StoreToOperand(p(), 'F', static_cast<uint32_t>(qty), Resolve(p(), b_.Alpha("321")));
    EXPECT_EQ(ValueInt(p(), b_.F(qty)), 321);
    // A temporary takes the value's shape.
    const int32_t t = b_.Temporary(1);
    StoreToOperand(p(), 'F', static_cast<uint32_t>(t), Resolve(p(), b_.Alpha("HELLO")));
    EXPECT_EQ(ValueText(p(), b_.F(t)), "HELLO");

    // Operands lie 5 bytes apart in the buffer, so 0, 5 and 10 are three neighbours.
    // OperandIntPair at 0 reads the ones at 0 and 5.
    SetOperand(p(), 0, b_.F(qty));
    SetOperand(p(), 5, b_.Long(9));
    SetOperand(p(), 10, b_.Alpha("Z"));
    EXPECT_EQ(OperandInt(p(), 0), 321);
    EXPECT_EQ((OperandIntPair(p(), 0)), (std::array<int32_t, 2>{321, 9}));
    EXPECT_EQ(OperandText(p(), 10), "Z");
    EXPECT_EQ(OperandChar(p(), 10), 'Z');
    // The operand at 0 is numeric, and a character read of it gives 0 rather than a digit.
    EXPECT_EQ(OperandChar(p(), 0), 0);
    EXPECT_DOUBLE_EQ(OperandFloat(p(), 5), 9.0);
    EXPECT_EQ(ValueDate(p(), Operand{}).value, 0u);
    // An operand that does not fit the buffer reads as not given.
    EXPECT_EQ(GetOperand(p(), kOperandBufferSize - 4), Operand{});
}

// Every statement that takes a list reads it one way: up to the first operand of type 0, never
// past the end of the list's value, and never more than kMaxListOperands operands.
TEST_F(OperandsTest, OperandListStopsAtItsEndMarkItsValueOrTheLimit)
{
    // The operands are numbered from 1, so the value of the last one read also tells how many were
    // read. The end mark is a whole operand of zero bytes, whose type is therefore 0.
    const auto listOf = [](int n, bool endMark) {
        std::string bytes;
        for (int i = 1; i <= n; ++i) {
            const auto b = Operand{'N', static_cast<uint32_t>(i)}.Bytes();
            bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        }
        if (endMark) bytes.append(kOperandSize, '\0');
        return bytes;
    };
    struct Case {
        int operands;
        bool endMark;
        std::size_t read;
    };
    // Three operands end at the mark, two without a mark end with the value's size, a mark alone
    // gives none, and 300 are cut at the limit.
    for (const Case c : {Case{3, true, 3}, Case{2, false, 2}, Case{0, true, 0},
                         Case{300, false, kMaxListOperands}}) {
        SCOPED_TRACE(c.operands);
        SetOperand(p(), 4, b_.Alpha(listOf(c.operands, c.endMark)));
        // A value after the list's own, which a reader that ignores its size would take.
        b_.Alpha(listOf(1, true));
        const std::vector<Operand> list = OperandList(p(), 4);
        ASSERT_EQ(list.size(), c.read);
        if (c.read > 0) {
            EXPECT_EQ(list.back(), (Operand{'N', static_cast<uint32_t>(c.read)}));
        }
    }
    // An operand that is not given at all reads as an empty list.
    SetOperand(p(), 4, Operand{});
    EXPECT_TRUE(OperandList(p(), 4).empty());
}

}  // namespace
}  // namespace qel
