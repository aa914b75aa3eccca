/*
 * Runs expression code against a small in-memory program and checks the values, the error dialogs
 * and the program state left behind. Tests either encode records by hand through the fixture's
 * Code helper or compile source text, then evaluate the resulting constant with Resolve or
 * EvalExprCode. Built-in calls land in FnTest, which reports through globals, while a user
 * function runs as a nested program whose one statement is a test opcode. The function table,
 * command table and services are shared state, so the fixture installs its own entries before a
 * test and puts neutral ones back afterwards.
 */
#include "core/vm/evaluator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/program/expr_code.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/bytes.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::ProgramBuilder;

// Indexes the command table slot that a test fills with its own handler; TearDown empties the slot
// again.
constexpr uint16_t kTestOpcode = 250;

// The tests address temporaries 0, 1 and 3, so the count must stay above 3.
EmptyProgramOptions Options()
{
    EmptyProgramOptions o = ProgramBuilder::Defaults();
    o.temporaries = 16;
    o.tempMemory = 8 * 1024;
    return o;
}

// The stack's side of a nested run, refusing when asked to.
class FakeLoopServices : public LoopServices {
public:
    // Returning false here makes the nested run of a user function fail before its body starts.
    bool PushNestedMarkers(TPrgData&) override { return push; }
    bool TrapIgnored(TPrgData&, int) override { return true; }
    bool TrapIsSet(TPrgData&, int) override { return false; }
    void RaisePendingTrap(TPrgData&) override { }
    bool push = true;
};

// What the test function saw.
struct Seen {
    std::vector<Operand> args;
    int32_t resultRef = 0;
    int index = 0;
};
// A handler receives just the program, so a test steers FnTest and reads what it saw through these
// globals.
Seen gSeen;
// A negative value keeps the result field the evaluator chose; 0 or more is the reference of the
// field to use instead.
int32_t gReplacementRef = -1;
bool gLoadsAStatement = false;

// Reports its arguments and returns the sum of the first two as a 16-bit integer.
void FnTest(TPrgData& p)
{
    // Starts afresh so that arguments of an earlier call do not pile up in the vector.
    gSeen = {};
    // Argument slots count from 1, while the vector that collects them counts from 0.
    for (int i = 1; i <= kFunctionArgSlots; ++i) gSeen.args.push_back(FunctionArg(p, i));
    gSeen.resultRef = FunctionResultRef(p);
    gSeen.index = p.expr.functionIndex;
    if (gLoadsAStatement) {
        // As a handler that runs statements of its own would leave them.
        p.run.operands.fill(0x5A);
        // Differs from the counter of 3 that the calling test sets, so a missing restore shows up.
        p.run.programCounter = 7;
    }
    int32_t ref = FunctionResultRef(p);
    if (gReplacementRef >= 0) {
        ref = gReplacementRef;
        // The new field must be announced as well as written: the evaluator returns the reference
        // named here, and the value goes to the same field below.
        SetFunctionResultRef(p, ref);
    }
    SetIntResult(p, ValueInt(p, FunctionArg(p, 1)) + ValueInt(p, FunctionArg(p, 2)), ref);
}

class EvaluatorTest : public ::testing::Test {
protected:
    EvaluatorTest() : b_(Options()) { }
    void SetUp() override
    {
        // The tests compare dialog texts, so the two messages they provoke need known wording.
        errors_.Set(31, "Array element out of range");
        errors_.Set(121, "Invalid pointer operation");
        SetCurrentProgram(&p());
        InitFunctionTable();
        InstallExpressionLayer();
        Services().loopServices = &loop_;
        // Comes after InitFunctionTable, so that FnTest is what the slot holds when a test
        // compiles and runs TRIM.
        FunctionTable()[14] = FnTest;  // in the slot of TRIM
        gReplacementRef = -1;
        gLoadsAStatement = false;
    }
    // The loop services and the current program point into this fixture's members, which are
    // destroyed after TearDown. Both are redirected here so that no pointer to them outlives the
    // test.
    void TearDown() override
    {
        FunctionTable().fill(nullptr);
        CommandTable()[kTestOpcode] = nullptr;
        Services().loopServices = &StackLoopServices();
        Services().expressionHooks = &DefaultExpressionHooks();
        SetCurrentProgram(nullptr);
    }

    TPrgData& p() { return b_.program(); }
    // Makes a field of type R, writes v into its storage as a 32-bit integer and returns the
    // field's reference.
    int32_t Long(std::string_view name, int32_t v)
    {
        const int32_t ref = b_.Field(name, 'R', 10);
        ProgramMemory().writeI32(b_.Entry(ref).data, v);
        return ref;
    }
    // Builds the constant that an X operand refers to: the letter A, a zero byte, a 16-bit
    // little-endian length, then the records. The length leaves out these four bytes but includes
    // the header record put in front and the end record put behind.
    Operand Code(const std::vector<ExprRecord>& records)
    {
        std::vector<uint8_t> code;
        EncodeExprRecord(SkipRecord{kRecordHeader, 0}, LayoutOf(p()), code);
        // Checked here so that a record that cannot be encoded fails at its source rather than as
        // a puzzling result later.
        for (const ExprRecord& r : records) EXPECT_TRUE(EncodeExprRecord(r, LayoutOf(p()), code));
        EncodeExprRecord(EndRecord{}, LayoutOf(p()), code);
        std::vector<uint8_t> c{'A', 0, 0, 0};
        storeLE<uint16_t>(c.data() + 2, static_cast<uint16_t>(code.size()));
        c.insert(c.end(), code.begin(), code.end());
        return {'X', b_.RawConst(c)};
    }
    Operand Real(double v) { return b_.Const(RealConst(v, 1, 8)); }

    ScopedErrorMessages errors_;
    ProgramBuilder b_;
    FakeLoopServices loop_;
};

// The flag after each operand asks for its negation. With reals, 5 - (-3) gives 8 and -5 - 3 gives
// -8; with integers the flag is ignored, so 5 - 3 stays 2.
TEST_F(EvaluatorTest, NegationMarkActsOnRealsOnly)
{
    const int32_t t = b_.Temporary(0);
    const TFldDesc real =
        Resolve(p(), Code({BinaryRecord{kOpSubtract, Real(5), false, Real(3), true, t}}));
    EXPECT_EQ(real.type, 'N');
    EXPECT_DOUBLE_EQ(ValueToFloat(real), 8.0);
    const TFldDesc left =
        Resolve(p(), Code({BinaryRecord{kOpSubtract, Real(5), true, Real(3), false, t}}));
    EXPECT_DOUBLE_EQ(ValueToFloat(left), -8.0);
    const TFldDesc integer =
        Resolve(p(), Code({BinaryRecord{kOpSubtract, b_.Long(5), false, b_.Long(3), true, t}}));
    EXPECT_EQ(integer.type, 'R');
    EXPECT_EQ(ValueToInt(integer), 2);
}

// The left text keeps its trailing blanks, so the two blanks in the result come from it and the
// one before X is gone.
TEST_F(EvaluatorTest, ConcatenationDropsTheRightTextsLeadingBlanks)
{
    const TFldDesc d = Resolve(p(), Code({BinaryRecord{kOpConcat, b_.Alpha("AB  "), false,
                                                       b_.Alpha(" X"), false, b_.Temporary(0)}}));
    EXPECT_EQ(ValueToText(d), "AB  X");
}

TEST_F(EvaluatorTest, PointerArithmeticMovesTheAddressAndRefusesOtherOperators)
{
    const int32_t ptr = b_.Field("PTR", 'P', 14);
    std::array<uint8_t, kPointerSize> bytes{};
    // A pointer holds a little-endian 32-bit address followed by a type letter. Adding 8 must give
    // 1008: the offset counts bytes and is not scaled by the size of the type.
    storeLE<uint32_t>(bytes.data(), 1000);
    bytes[4] = 'R';
    ProgramMemory().writeBytes(b_.Entry(ptr).data, bytes);
    const TFldDesc moved = Resolve(
        p(), Code({BinaryRecord{kOpAdd, b_.F(ptr), false, b_.Long(8), false, b_.Temporary(0)}}));
    ASSERT_EQ(moved.type, 'P');
    EXPECT_EQ(ProgramMemory().readU32(moved.data), 1008u);

    ScopedDialogs dialogs;
    // The answer is queued before evaluating, because the error opens its dialog during the call.
    dialogs->answer(IDOK);
    p().MarkTemp();
    EXPECT_EQ(EvalExprCode(p(), Code({BinaryRecord{kOpMultiply, b_.F(ptr), false, b_.Long(2), false,
                                                   b_.Temporary(0)}})
                                    .ref),
              std::nullopt);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Invalid pointer operation");
}

TEST_F(EvaluatorTest, BrokenCodeIsAFatalErrorNotAWildRead)
{
    // Two broken constants are evaluated, each ending in one dialog, hence two answers.
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    // A binary record cut short, with no end record.
    const uint8_t bytes[] = {'A', 0, 8, 0, kRecordHeader, 0, 0, 0, 0, kRecordBinary, 1, 'C'};
    // The length of 8 matches the bytes present, so it is the binary record, ending after its
    // third byte, that must be caught.
    EXPECT_EQ(EvalExprCode(p(), b_.RawConst(bytes)), std::nullopt);
    // A length beyond the constant pool.
    const uint8_t longer[] = {'A', 0, 0xFF, 0x7F, kRecordEnd};
    // The length bytes FF 7F claim 32767 bytes of code, though one follows.
    EXPECT_EQ(EvalExprCode(p(), b_.RawConst(longer)), std::nullopt);
    ASSERT_EQ(dialogs->boxes().size(), 2u);
    EXPECT_TRUE(dialogs->boxes()[0].text.starts_with("Invalid expression code"));
    EXPECT_TRUE(p().run.stopFlag);
}

// The same code runs twice while X goes from 5 to 41. A remembered value would give 6 again
// instead of 42.
TEST_F(EvaluatorTest, DecodedCodeIsKeptButValuesAreReadEachTime)
{
    const int32_t x = Long("X", 5);
    const Operand code =
        Code({BinaryRecord{kOpAdd, b_.F(x), false, b_.Long(1), false, b_.Temporary(0)}});
    EXPECT_EQ(ValueToInt(Resolve(p(), code)), 6);
    ProgramMemory().writeI32(b_.Entry(x).data, 41);
    EXPECT_EQ(ValueToInt(Resolve(p(), code)), 42);
}

// The product 42 must reach temporary 1 before the broken record is reported, on the second run as
// on the first, so a failed decode may not be remembered as simply nothing to run.
TEST_F(EvaluatorTest, BrokenCodeRunsItsGoodRecordsFirstEveryTime)
{
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    // 7 * 6 into temporary 1, then a binary record cut short.
    std::vector<uint8_t> code;
    EncodeExprRecord(SkipRecord{kRecordHeader, 0}, LayoutOf(p()), code);
    EncodeExprRecord(
        BinaryRecord{kOpMultiply, b_.Long(7), false, b_.Long(6), false, b_.Temporary(1)},
        LayoutOf(p()), code);
    code.insert(code.end(), {kRecordBinary, 1, 'C'});
    std::vector<uint8_t> constant{'A', 0, 0, 0};
    storeLE<uint16_t>(constant.data() + 2, static_cast<uint16_t>(code.size()));
    constant.insert(constant.end(), code.begin(), code.end());
    const uint32_t at = b_.RawConst(constant);
    const VAddr zero = b_.Entry(Long("ZERO", 0)).data;
    for (int run = 0; run < 2; ++run) {
        // The fatal error of the previous round sets the flag, so it is cleared to give both
        // rounds the same start.
        p().run.stopFlag = false;
        // The temporary reads 0 unless the good record runs again.
        p().SetFieldInfo(b_.Temporary(1), 'R', zero, 10, 4, 0);
        EXPECT_EQ(EvalExprCode(p(), at), std::nullopt);
        EXPECT_EQ(ValueToInt(Resolve(p(), b_.F(b_.Temporary(1)))), 42) << "run " << run;
    }
    ASSERT_EQ(dialogs->boxes().size(), 2u);
    EXPECT_TRUE(dialogs->boxes()[1].text.starts_with("Invalid expression code"));
}

// The array has 2 elements, so index 3 lies outside it and must raise the message set up for
// number 31.
TEST_F(EvaluatorTest, ArrayIndexBeyondTheArrayGivesNoValue)
{
    const int32_t arr = b_.Field("ARR", 'R', 10, 0, 2);
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    EXPECT_EQ(EvalExprCode(p(), Code({ArrayRecord{0, b_.Long(3), arr, b_.Temporary(0)}}).ref),
              std::nullopt);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Array element out of range");
}

TEST_F(EvaluatorTest, BuiltinCallsFillTheAreaAndRetvalSeesThePreviousResult)
{
    const int32_t a = Long("A", 40000);
    const Operand x = CompileExpression(p(), "TRIM(A, 30000)");
    ASSERT_EQ(x.type, 'X');
    // Fills the area with a nonzero pattern, so that type 0 in the unused slots proves the call
    // cleared them.
    std::fill(p().expr.functionArgArea.begin(), p().expr.functionArgArea.end(), 0xEE);
    const TFldDesc sum = Resolve(p(), x);
    ASSERT_EQ(gSeen.args.size(), 20u);
    EXPECT_EQ(gSeen.args[0], b_.F(a));
    EXPECT_EQ(gSeen.args[1].type, 'C');
    for (std::size_t i = 2; i < gSeen.args.size(); ++i) EXPECT_EQ(gSeen.args[i].type, 0);
    // The recorded index is one less than 14, the table slot in which FnTest was placed.
    EXPECT_EQ(gSeen.index, 13);
    // 70000 keeps its low 16 bits as an I result.
    EXPECT_EQ(sum.type, 'I');
    EXPECT_EQ(sum.dispLen, 5);
    // 40000 + 30000 is 70000, and 70000 - 65536 leaves 4464.
    EXPECT_EQ(ValueToInt(sum), 4464);

    // RETVAL neither clears nor fills the area, and gives the last result again.
    const Operand retval = CompileExpression(p(), "RETVAL()");
    const TFldDesc again = Resolve(p(), retval);
    EXPECT_EQ(again.type, 'I');
    EXPECT_EQ(ValueToInt(again), 4464);
    // The first argument of the earlier TRIM call is still in place, which shows that RETVAL left
    // the area alone.
    EXPECT_EQ(FunctionArg(p(), 1), b_.F(a));

    // A handler that names another result field is honoured.
    const int32_t other = Long("OTHER", 0);
    gReplacementRef = other;
    EXPECT_EQ(EvalExprCode(p(), x.ref), other);
    EXPECT_EQ(ProgramMemory().readI32(b_.Entry(other).data), 4464);
}

TEST_F(EvaluatorTest, CallsLeaveTheStatementBeingEvaluatedAsItWas)
{
    const int32_t a = Long("A", 2);
    const Operand call = CompileExpression(p(), "TRIM(A, 3) + 1");
    const Operand sum = CompileExpression(p(), "A + 1");
    // Gives neighbouring bytes different values, so that the 0x5A fill from FnTest, or a shifted
    // restore, is noticed.
    for (std::size_t i = 0; i < p().run.operands.size(); ++i)
        p().run.operands[i] = static_cast<uint8_t>(i);
    const auto operands = p().run.operands;
    p().run.programCounter = 3;
    gLoadsAStatement = true;
    // TRIM yields 2 + 3 through FnTest, and the addition after the call makes 6. The operands and
    // the counter must then hold what they held before, although the handler overwrote both.
    EXPECT_EQ(ValueToInt(Resolve(p(), call)), 6);
    EXPECT_EQ(p().run.operands, operands);
    EXPECT_EQ(p().run.programCounter, 3);
    EXPECT_EQ(ValueToInt(Resolve(p(), sum)), 3);
    EXPECT_EQ(p().run.operands, operands);
    EXPECT_EQ(ValueToInt(Resolve(p(), b_.F(a))), 2);
}

// Each setter must give the field its type, display length and size, and also record the value for
// LastFunctionResult.
TEST_F(EvaluatorTest, ResultSettersShapeAndRememberTheirValues)
{
    const int32_t t = b_.Temporary(3);
    struct Case {
        std::function<void()> set;
        char type;
        int32_t dispLen;
        int32_t size;
        char lastType;
    } cases[] = {
        {[&] { SetLongResult(p(), 70000, t); }, 'R', 12, 4, 'R'},
        {[&] { SetLogicalResult(p(), 1, t); }, 'L', 3, 1, 'L'},
        {[&] { SetAlphaResult(p(), "abc", t); }, 'A', 3, 3, 'A'},
        {[&] { SetDateResult(p(), PackedDate::Of(2021, 3, 1), t); }, 'D', 8, 4, 'D'},
        {[&] { SetTimeResult(p(), PackedTime::Of(1, 2, 3, 0), t); }, 'T', 10, 4, 'T'},
        {[&] { SetEmptyResult(p(), t); }, 'A', 1, 1, 'A'},
    };
    // Unusual numbers that must leave the setters in the table unaffected and appear in the
    // SetNumResult check at the end.
    NumResultFormat().dispLen = 9;
    NumResultFormat().decimals = 3;
    for (const Case& c : cases) {
        p().MarkTemp();
        c.set();
        const TFldDesc d = Resolve(p(), b_.F(t));
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.dispLen, c.dispLen);
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(LastFunctionResult(p()).type, c.lastType);
    }
    SetLogicalResult(p(), 1, t);
    // The two copies of a logical differ: the field stores 1, while the remembered result holds
    // 0xFF.
    EXPECT_EQ(ProgramMemory().readU8(Resolve(p(), b_.F(t)).data), 1);
    EXPECT_EQ(LastFunctionResult(p()).bytes[0], 0xFF);
    SetNumResult(p(), t, 2.5);
    EXPECT_EQ(Resolve(p(), b_.F(t)).dispLen, 9);
    EXPECT_EQ(Resolve(p(), b_.F(t)).decimals, 3);
}

// The function body: one statement that changes a temporary's definition, stores into a
// field and returns that field's value, as RET will.
int32_t gStored = 0;
// Handler of the test opcode. Setting nestedReturn ends the nested run, and the value placed in
// returnValue beforehand becomes the result of the call.
void CmdReturnStored(TPrgData& p)
{
    TFieldEntry e;
    p.GetFieldEntry(0, e);
    e.type = 'Z';
    p.PutFieldEntry(0, e);
    ProgramMemory().writeI32(
        p.Fields()[static_cast<std::size_t>(gStored / p.FieldEntrySize())].data, 99);
    ResolveOperand(p, 'F', static_cast<uint32_t>(gStored), p.expr.returnValue);
    p.run.nestedReturn = true;
}

// The body stores 99 and returns it, and the + 1 after the call gives 100. Stored data must
// survive the return, while field definitions, the program counter and the call stack go back to
// their state before the call.
TEST_F(EvaluatorTest, UserFunctionRunsNestedAndReturnsItsValue)
{
    gStored = Long("STORED", 0);
    CommandTable()[kTestOpcode] = CmdReturnStored;
    b_.AddOpcode(kTestOpcode);
    LabelEntry label;
    label.name = "GIVE";
    label.position = b_.Start();
    p().AddLabel(label);
    const Operand x = CompileExpression(p(), "GIVE(1)+1");
    ASSERT_EQ(x.type, 'X');
    TFieldEntry before;
    p().GetFieldEntry(0, before);
    const int32_t counter = p().run.programCounter = 3;

    const TFldDesc d = Resolve(p(), x);
    EXPECT_EQ(ValueToInt(d), 100);
    EXPECT_EQ(ProgramMemory().readI32(b_.Entry(gStored).data), 99);  // the store outlives it
    TFieldEntry after;
    p().GetFieldEntry(0, after);
    EXPECT_NE(after.type, 'Z');  // the definition does not
    EXPECT_EQ(p().run.programCounter, counter);
    EXPECT_TRUE(p().expr.callStates.empty());
}

TEST_F(EvaluatorTest, FunctionThatCannotStartGivesNoValue)
{
    LabelEntry label;
    label.name = "GIVE";
    label.position = b_.Start();
    // No handler is installed for this opcode, since the call has to fail before the body runs.
    b_.AddOpcode(kTestOpcode);
    p().AddLabel(label);
    const Operand x = CompileExpression(p(), "GIVE()");
    loop_.push = false;
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    EXPECT_EQ(EvalExprCode(p(), x.ref), std::nullopt);
    EXPECT_EQ(dialogs->boxes().size(), 1u);
    // A refused start must also undo its own preparation, or the next call would find a stale call
    // state or a pending call.
    EXPECT_TRUE(p().expr.callStates.empty());
    EXPECT_FALSE(p().expr.pendingCall);
}

}  // namespace
}  // namespace qel
