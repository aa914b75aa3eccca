// Event runs: a label run as an event returns its value and leaves the program as it found
// it, however the run ends; a user-defined function runs inside an event of a form program.
#include "core/vm/event_runs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/stack.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/flow_commands.h"
#include "core/program/stack.h"
#include "core/vm/command_table.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;

// Passed to AddOpcode together with the size of the operand block, so a test can build a RET with
// a value at offset 0 or leave that operand empty.
constexpr uint16_t kQUIT = 87, kRET = 32;

// Runs events against a form program and keeps a list of the programs for which a delayed quit was
// reported.
class EventRunsTest : public AssignmentTest {
protected:
    void SetUp() override
    {
        AssignmentTest::SetUp();
        InitFunctionTable();
        InstallExpressionLayer();
        p().formProgram = true;
        // The callback captures this fixture, so TearDown has to take it out again; a call after
        // that would write to a destroyed quits_.
        SetQuitAfterEvent([this](TPrgData& q) { quits_.push_back(&q); });
    }
    void TearDown() override
    {
        SetQuitAfterEvent(nullptr);
        AssignmentTest::TearDown();
    }
    TPrgData& p() { return b_.program(); }
    // Turns an index counted from the test's first instruction into a code position. The numbers
    // in the trailing comments of the tests are such indexes, so instruction 2 lies at Start() +
    // 2.
    int32_t At(int index) const { return b_.Start() + index; }
    int32_t Int(int32_t ref) { return ProgramMemory().readI32(b_.Entry(ref).data); }
    void SetInt(int32_t ref, int32_t v) { ProgramMemory().writeI32(b_.Entry(ref).data, v); }

    // The state an event run must give back.
    struct State {
        // Compared member by member. The stop and quit flags are not part of it, so tests that
        // care about them check them separately.
        int32_t counter, stack, tempUsed, tempMark;
        uint16_t opcode;
        friend bool operator==(const State&, const State&) = default;
    };
    // The const_cast is needed because p() is not const; the program is only read here.
    State Now() const
    {
        const TPrgData& q = const_cast<EventRunsTest*>(this)->p();
        return {q.run.programCounter, q.stack.Pointer(), q.tempUsed, q.tempMark,
                q.run.currentInstruction.opcode};
    }

    std::vector<TPrgData*> quits_;
};

TEST_F(EventRunsTest, LabelReturnsItsValueAndTheProgramIsAsBefore)
{
    const int32_t x = b_.Field("X", 'R', 6);
    b_.Add("=").At(0, b_.F(x)).At(5, b_.Long(5));  // 0
    b_.AddOpcode(kRET, 5).At(0, b_.Long(0));       // 1: RET 0
    b_.Add("=").At(0, b_.F(x)).At(5, b_.Long(6));  // 2
    b_.AddOpcode(kRET, 5);                         // 3: RET
    // An absolute position, not an index through At(). It stands for the place where the program
    // was interrupted, and both runs below must bring it back.
    p().run.programCounter = 3;
    p().stack.PushInt(1234);  // a frame of the interrupted program
    const State before = Now();

    // A RET of 0 gives the value 0, which differs from the empty optional of a run that never
    // started.
    EXPECT_EQ(RunEventLabel(At(0)), 0);
    EXPECT_EQ(EventResult(), 0);
    EXPECT_EQ(Int(x), 5);
    EXPECT_EQ(Now(), before);
    EXPECT_FALSE(p().run.eventReturn);

    EXPECT_EQ(RunEventLabel(At(2)), 1);  // no value: 1
    EXPECT_EQ(EventResult(), 1);
    EXPECT_EQ(Int(x), 6);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(EventRunDepth(), 0);
    EXPECT_TRUE(quits_.empty());
}

TEST_F(EventRunsTest, NothingRunsForANegativeLocationOrWithoutAProgram)
{
    const int32_t x = b_.Field("X", 'R', 6);
    b_.Add("=").At(0, b_.F(x)).At(5, b_.Long(5));
    b_.AddOpcode(kRET, 5);
    EXPECT_EQ(RunEventLabel(-1), std::nullopt);
    SetCurrentProgram(nullptr);
    EXPECT_EQ(RunEventLabel(At(0)), std::nullopt);
    SetCurrentProgram(&p());
    // X still has its initial 0, so neither call reached the assignment of 5.
    EXPECT_EQ(Int(x), 0);
}

// QUIT at index 0 does not cut the event short: index 1 sets X to 6 and index 2 returns 7. Only
// then is the quit callback called, once, with the program's state already checked for return
// afterwards.
TEST_F(EventRunsTest, QuitInsideTheEventTakesEffectAfterItsReturn)
{
    const int32_t x = b_.Field("X", 'R', 6);
    b_.AddOpcode(kQUIT);                           // 0
    b_.Add("=").At(0, b_.F(x)).At(5, b_.Long(6));  // 1: still runs
    b_.AddOpcode(kRET, 5).At(0, b_.Long(7));       // 2
    const State before = Now();
    // Replaces the recording callback of SetUp and still records, so the single entry in quits_
    // proves one call. The run it attempts itself must be refused with an empty optional.
    SetQuitAfterEvent([this](TPrgData& q) {
        quits_.push_back(&q);
        EXPECT_TRUE(q.run.stopFlag) << "the stop is back for the form layer";
        EXPECT_EQ(RunEventLabel(At(1)), std::nullopt) << "no event starts while it stops";
    });
    EXPECT_EQ(RunEventLabel(At(0)), 7);
    EXPECT_EQ(Int(x), 6);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(quits_, (std::vector<TPrgData*>{&p()}));
    EXPECT_FALSE(p().run.quitInEvent);
}

// The full number is returned and stored, but success looks at the low byte only: 256 is 0x100
// with low byte 0 and fails, 257 is 0x101 with low byte 1 and succeeds.
TEST_F(EventRunsTest, TheResultCountsByItsLowByte)
{
    const int32_t y = b_.Field("Y", 'A', 1);
    ProgramMemory().writeU8(b_.Entry(y).data, 'Y');
    const struct {
        Operand value;
        int32_t result;
        bool succeeded;
    } cases[] = {
        {{}, 1, true},
        {b_.Long(0), 0, false},
        {b_.Long(256), 256, false},
        {b_.Long(257), 257, true},
        {b_.F(y), 0, false},  // an alpha Y reads as the whole number 0
    };
    for (const auto& c : cases) {
        // Taken before the RET is added, so it is the position that RET will get; each case thus
        // runs its own instruction.
        const int32_t at = p().InstructionCount();
        b_.AddOpcode(kRET, 5).At(0, c.value);
        EXPECT_EQ(RunEventLabel(at), c.result);
        EXPECT_EQ(EventResult(), c.result);
        EXPECT_EQ(EventSucceeded(EventResult()), c.succeeded);
    }
}

// An opcode of no statement, for handlers the tests put in.
constexpr uint16_t kTestOpcode = 254;

// Lends tests one slot of the command table. The table is shared by the whole process, so the old
// handler is saved and put back, or a test's handler would stay for later tests.
class EventRunsWithHandlerTest : public EventRunsTest {
protected:
    void SetUp() override
    {
        EventRunsTest::SetUp();
        saved_ = CommandTable()[kTestOpcode];
    }
    void TearDown() override
    {
        CommandTable()[kTestOpcode] = saved_;
        EventRunsTest::TearDown();
    }
    CommandHandler saved_ = nullptr;
};

// The handler below captures nothing, so its counter and the label it runs again live outside the
// test, which sets both before use.
int gRuns = 0;
int32_t gLocation = 0;

// Each level counts itself before it starts the next, so gRuns ends at kMaxEventRuns. The one call
// beyond the limit is refused with a single box, and the levels then continue to their RET and
// unwind.
TEST_F(EventRunsWithHandlerTest, NestingIsBoundedAndEveryRunUnwinds)
{
    // A label whose statement runs the label again, as events arriving faster than their
    // labels end would.
    gRuns = 0;
    gLocation = At(0);
    CommandTable()[kTestOpcode] = [](TPrgData&) {
        ++gRuns;
        RunEventLabel(gLocation);
    };
    b_.AddOpcode(kTestOpcode);
    b_.AddOpcode(kRET, 5);
    const State before = Now();
    dialogs_->answer(IDOK);
    EXPECT_EQ(RunEventLabel(At(0)), 1);
    EXPECT_EQ(gRuns, kMaxEventRuns);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("Too many events"), std::string::npos);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(EventRunDepth(), 0);
    EXPECT_EQ(p().run.eventNesting, 0);
}

// The exception must not leave RunEventLabel: it becomes one box with the exception's text and an
// empty optional. The pushed 99 makes the stack pointer differ from its starting value, so a wrong
// reset would show.
TEST_F(EventRunsWithHandlerTest, AThrowingHandlerLeavesTheProgramAsItWas)
{
    CommandTable()[kTestOpcode] = [](TPrgData&) { throw std::runtime_error("broken"); };
    b_.AddOpcode(kTestOpcode);
    b_.AddOpcode(kRET, 5);
    p().stack.PushInt(99);
    const State before = Now();
    dialogs_->answer(IDOK);
    EXPECT_EQ(RunEventLabel(At(0)), std::nullopt);
    EXPECT_EQ(Now(), before);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("broken"), std::string::npos);
}

// The value of the run is left unchecked; what matters is that the state is restored and that the
// error is reported once.
TEST_F(EventRunsTest, FatalErrorInsideTheEventLeavesNoFrameBehind)
{
    dialogs_->answer(IDOK);
    b_.AddOpcode(22, 4).Dword(0, 999);  // GOTO a label the program lacks
    b_.AddOpcode(kRET, 5);
    const State before = Now();
    RunEventLabel(At(0));
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
}

// GOSUB goes to index 3, where INC makes X 41; the RET at 4 goes back to index 1, whose RET X ends
// the event with 41. The two RETs differ only in whether a GOSUB frame lies above the event's.
TEST_F(EventRunsTest, EventsNestAndGosubInsideAnEventReturnsInside)
{
    const int32_t x = b_.Field("X", 'R', 6);
    LabelEntry l;
    l.name = "SUB";
    l.position = At(3);
    // The GOSUB operand is one more than the index AddLabel returns.
    const int32_t sub = p().AddLabel(l) + 1;
    b_.AddOpcode(21, 4).Dword(0, sub);     // 0 GOSUB SUB
    b_.AddOpcode(kRET, 5).At(0, b_.F(x));  // 1 RET X
    b_.AddOpcode(kQUIT);                   // 2
    b_.Add("INC").At(0, b_.F(x));          // 3 SUB
    b_.AddOpcode(kRET, 5);                 // 4
    SetInt(x, 40);
    EXPECT_EQ(RunEventLabel(At(0)), 41);
    EXPECT_EQ(p().stack.Pointer(), 0);
}

// TWICE(4) gives 8 and TWICE(1) gives 2, so R and the event's result are 10. Each RET of the
// function must end just that call and not the event around it.
TEST_F(EventRunsTest, UserFunctionCalledInAFormProgramEvent)
{
    const int32_t x = b_.Field("X", 'R', 6);
    const int32_t r = b_.Field("R", 'R', 6);
    LabelEntry l;
    l.name = "TWICE";
    l.position = At(0);
    // The label must exist before the event's expression is compiled, since only then does TWICE(
    // compile as a call of a user function.
    p().AddLabel(l);
    b_.AddOpcode(73, 9).At(4, List({b_.F(x)}));                                     // 0 FUNC X
    b_.AddOpcode(kRET, 5).At(0, CompileExpression(p(), "X*2"));                     // 1
    b_.Add("=").At(0, b_.F(r)).At(5, CompileExpression(p(), "TWICE(4)+TWICE(1)"));  // 2 event
    b_.AddOpcode(kRET, 5).At(0, b_.F(r));                                           // 3
    const State before = Now();
    EXPECT_EQ(RunEventLabel(At(2)), 10);
    EXPECT_EQ(Int(r), 10);
    EXPECT_EQ(Now(), before);
    EXPECT_TRUE(p().expr.callStates.empty());
}

// The code ends in QUIT and has no RET. The statement before it still runs, no frame remains, and
// the quit is reported once.
TEST_F(EventRunsTest, ResumeRunsFromAPositionToItsReturn)
{
    const int32_t x = b_.Field("X", 'R', 6);
    b_.Add("=").At(0, b_.F(x)).At(5, b_.Long(3));
    b_.AddOpcode(kQUIT);
    ResumeAtLocation(At(0));
    EXPECT_EQ(Int(x), 3);
    EXPECT_EQ(p().stack.Pointer(), 0);
    EXPECT_EQ(quits_.size(), 1u);
}

}  // namespace
}  // namespace qel
