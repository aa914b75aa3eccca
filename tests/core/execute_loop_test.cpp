/*
 * Drives RunProgramLoop over small programs built opcode by opcode and checks which statements
 * ran, in what order and how the run ended. The fixture puts its own handlers into the command
 * table; they add their opcode to gRan before they stop, fault, nest or return, so the list is a
 * trace of the run. The table, the current program and the posted messages outlive a test, so
 * TearDown resets them. Other tests swap in a scripted key source or read back the trace file
 * written during a run.
 */
#include "core/vm/execute_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/vm/default_loop_platform.h"
#include "core/vm/traps.h"
#include "platform/message_queue.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::ProgramBuilder;

// Opcodes no statement uses, for the test's own handlers.
constexpr uint16_t kRecord = 240, kStop = 241, kFault = 242, kUseTemp = 243, kNested = 244,
                   kReturn = 245;

// Shared by the handlers, which are plain functions without access to the fixture.
std::vector<uint16_t> gRan;
int32_t gNestedAt = 0;

// Reads the opcode from the current instruction, not from the table slot, so a statement that the
// loop renumbers is recorded under its new number.
void Record(TPrgData& p)
{
    gRan.push_back(p.run.currentInstruction.opcode);
}
void Stop(TPrgData& p)
{
    Record(p);
    p.run.stopFlag = true;
}
// The opcode is recorded first, so gRan shows that the statement was started even though it never
// finishes.
void Fault(TPrgData& p)
{
    Record(p);
    ProgramMemory().readU8(1);  // below the first valid address
}
// Only raises the counter, which is enough to see whether the loop sets it back after the
// statement.
void UseTemp(TPrgData& p)
{
    Record(p);
    p.tempUsed += 100;
}
// Records itself before the nested run, so its opcode comes ahead of those the nested statements
// add.
void Nested(TPrgData& p)
{
    Record(p);
    RunNestedAt(gNestedAt);
}
// Ends the innermost nested run; the caller then goes on after its own statement.
void Return(TPrgData& p)
{
    Record(p);
    p.run.nestedReturn = true;
}

class ExecuteLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRan.clear();
        InitCommandTable();
        auto& table = CommandTable();
        // Real statements are replaced too, so that dispatch can be observed without their
        // effects. Both 14 and 33 are recorded, which makes a swap of the two visible.
        for (uint16_t op : {kRecord, uint16_t{2}, uint16_t{14}, uint16_t{33}, kOpcodeOPENV})
            table[op] = Record;
        table[kStop] = Stop;
        table[kFault] = Fault;
        table[kUseTemp] = UseTemp;
        table[kNested] = Nested;
        table[kReturn] = Return;
        SetCurrentProgram(&b_.program());
        b_.program().run.programCounter = b_.Start();
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        InitCommandTable();
        PostedMessages().clear();
    }

    // Returns what has run since gRan was last cleared. A test that runs twice must clear the
    // list, the stop flag and the counter itself.
    std::vector<uint16_t> Run()
    {
        RunProgramLoop();
        return gRan;
    }

    ScopedDialogs dialogs_;
    ProgramBuilder b_;
};

using Ops = std::vector<uint16_t>;

TEST_F(ExecuteLoopTest, RunsInOrderAndEndsAfterTheLastInstruction)
{
    b_.AddOpcode(kRecord);
    b_.AddOpcode(kUseTemp);
    b_.AddOpcode(2);
    EXPECT_EQ(Run(), (Ops{kRecord, kUseTemp, 2}));
    EXPECT_TRUE(b_.program().run.stopFlag);
    // The statement's temporaries were released after it.
    EXPECT_EQ(b_.program().tempUsed, 0);
}

TEST_F(ExecuteLoopTest, EndConditions)
{
    // The first statement stops or ends the run in each way; the second must not run.
    b_.AddOpcode(kStop);
    b_.AddOpcode(kRecord);
    EXPECT_EQ(Run(), (Ops{kStop}));

    // The second run starts at the kRecord skipped by the first, so it meets QUIT next and never
    // reaches the kRecord behind it.
    gRan.clear();
    b_.program().run.stopFlag = false;
    b_.program().run.programCounter = b_.Start() + 1;
    b_.AddOpcode(kOpcodeQUIT);
    b_.AddOpcode(kRecord);
    // kRecord, QUIT (no handler), then nothing.
    EXPECT_EQ(Run(), (Ops{kRecord}));
    EXPECT_TRUE(b_.program().run.stopFlag);

    gRan.clear();
    b_.program().run.stopFlag = false;
    // Starts at the same kRecord again. The pending chain ends the loop after that one statement,
    // before QUIT could set the stop flag.
    b_.program().run.chainPending = true;
    b_.program().run.programCounter = b_.Start() + 1;
    EXPECT_EQ(Run(), (Ops{kRecord}));
    EXPECT_FALSE(b_.program().run.stopFlag);  // a chain is not the end of the program
}

TEST_F(ExecuteLoopTest, AFaultInAStatementIsAFatalErrorAndEndsTheRun)
{
    dialogs_->answer(IDOK);
    b_.AddOpcode(kFault);
    b_.AddOpcode(kRecord);
    EXPECT_EQ(Run(), (Ops{kFault}));
    EXPECT_TRUE(b_.program().run.stopFlag);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    // rfind with position 0 matches only at the start of the text, so details after this prefix
    // may vary.
    EXPECT_EQ(dialogs_->boxes()[0].text.rfind("Invalid memory access", 0), 0u);
}

TEST_F(ExecuteLoopTest, OnlyApplicationMessagesRunBetweenStatements)
{
    std::vector<uint32_t> handled;
    PostedMessages().setHandler(7, [&](const PostedMessage& m) { handled.push_back(m.message); });
    // The message that may run lies between two that may not, so the loop has to take it from
    // behind an earlier one and leave the others in their order.
    PostedMessages().post(7, UM_RUNLABEL);
    PostedMessages().post(7, 0xB001);
    PostedMessages().post(7, UM_RUNTRAP);
    b_.AddOpcode(kRecord);
    b_.AddOpcode(kRecord);
    Run();
    EXPECT_EQ(handled, std::vector<uint32_t>{0xB001});
    ASSERT_EQ(PostedMessages().size(), 2u);
    EXPECT_EQ(PostedMessages().take()->message, UM_RUNLABEL);
    EXPECT_EQ(PostedMessages().take()->message, UM_RUNTRAP);
    // The handler refers to the local list above, so it must be gone before the test returns.
    PostedMessages().removeHandler(7);
}

TEST_F(ExecuteLoopTest, DispatchByOpcode)
{
    // With destination P the OPENV statement is passed over; with S, in the second run, its
    // handler is called.
    b_.program().print.destination = 'P';
    b_.AddOpcode(kOpcodeOPENV);
    b_.AddOpcode(kRecord);
    EXPECT_EQ(Run(), (Ops{kRecord}));

    gRan.clear();
    b_.program().run.stopFlag = false;
    b_.program().print.destination = 'S';
    b_.program().run.programCounter = b_.Start();
    b_.program().qel32 = true;  // the old form numbers MENU and ENTER the other way round
    b_.AddOpcode(33);
    EXPECT_EQ(Run(), (Ops{kOpcodeOPENV, kRecord, 14}));
}

// The nested run starts at Start + 3 and its kReturn leads back to Start + 1. The kStop at Start +
// 2 keeps the outer run from falling into the label's code a second time.
TEST_F(ExecuteLoopTest, NestedRunReturnsToTheCaller)
{
    b_.AddOpcode(kNested);  // Start
    b_.AddOpcode(kRecord);  // Start + 1
    b_.AddOpcode(kStop);    // Start + 2
    b_.AddOpcode(2);        // Start + 3: the label
    b_.AddOpcode(kReturn);  // Start + 4
    gNestedAt = b_.Start() + 3;
    EXPECT_EQ(Run(), (Ops{kNested, 2, kReturn, kRecord, kStop}));
}

TEST_F(ExecuteLoopTest, JumpToOperandIsChecked)
{
    dialogs_->answer(IDOK);
    b_.AddOpcode(kRecord, 8).Dword(0, 0).Dword(4, 99);
    TPrgData& p = b_.program();
    // The instruction has to be fetched first, because JumpToOperand reads the operands of the
    // current one. Its second argument is a byte offset: 0 holds position 0, 4 holds position 99.
    ASSERT_TRUE(FetchInstruction(p));
    JumpToOperand(p, 0);
    EXPECT_EQ(p.run.programCounter, 0);
    JumpToOperand(p, 4);
    // The refused jump leaves the counter where the valid one put it.
    EXPECT_EQ(p.run.programCounter, 0);
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Invalid code position: 99");
}

// Keys the test queues, and an INT trap of a chosen kind.
class KeyPlatform : public LoopPlatform, public LoopServices {
public:
    // Reports a waiting key for as long as the test's keys last; the other kinds of input are
    // never reported.
    QueueStatus LookAtQueue() override { return {!keys.empty(), false, false, false}; }
    std::optional<KeyMessage> TakeKeyMessage() override
    {
        if (keys.empty()) return std::nullopt;
        KeyMessage k = keys.front();
        keys.pop_front();
        return k;
    }
    void PumpScreen() override { }
    void DispatchSystemCommands() override { }
    void DispatchApplicationMessages() override { }
    void EndLook() override { }

    bool PushNestedMarkers(TPrgData&) override { return true; }
    // Kinds 0 and 3 count as ignored and 1 and 2 as set, whatever trap is asked for. Kind 4 is
    // neither, which is the case where Esc stays an ordinary key.
    bool TrapIgnored(TPrgData&, int) override { return intKind == 0 || intKind == 3; }
    bool TrapIsSet(TPrgData&, int) override { return intKind == 1 || intKind == 2; }
    // Clears the pending trap as well as counting it, so that one Esc is not raised again.
    void RaisePendingTrap(TPrgData& p) override
    {
        ++raised;
        p.run.trapPending = false;
        p.run.pendingTrap = 0;
    }

    std::deque<KeyMessage> keys;
    int intKind = 0;
    int raised = 0;
};

// The keys are A, Esc, B. When INT jumps, A is dropped, Esc raises the trap and B stays in the
// platform, hence one key left; for kind 4 all three move to the queued keys in order.
TEST_F(ExecuteLoopTest, EscRaisesIntOnlyWhileIntJumps)
{
    const KeyMessage a{WM_KEYDOWN, 'A', 0}, esc{WM_KEYDOWN, VK_ESCAPE, 0}, b{WM_KEYDOWN, 'B', 0};
    struct Case {
        int intKind;
        int raised;
        std::size_t leftInPlatform;
        std::vector<KeyMessage> queued;
    };
    const std::vector<Case> cases = {
        {0, 0, 3, {}},           // unset: no key is touched
        {3, 0, 3, {}},           // ignore
        {1, 1, 1, {}},           // goto: raised once, keys before it dropped
        {2, 1, 1, {}},           // gosub
        {4, 0, 0, {a, esc, b}},  // return false: Esc is a key like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intKind);
        KeyPlatform platform;
        platform.intKind = c.intKind;
        platform.keys = {a, esc, b};
        Services().loopPlatform = &platform;
        Services().loopServices = &platform;
        QueuedKeyMessages().clear();
        b_.program().run.stopFlag = false;
        // The position of the kRecord added next, so each case runs just its own statement and not
        // those of earlier cases.
        b_.program().run.programCounter = b_.program().InstructionCount();
        b_.AddOpcode(kRecord);
        RunProgramLoop();
        // The platform is local to this pass of the loop, so the services must stop pointing to it
        // before it is destroyed.
        Services().loopPlatform = &DefaultLoopPlatform();
        Services().loopServices = &StackLoopServices();
        EXPECT_EQ(platform.raised, c.raised);
        EXPECT_EQ(platform.keys.size(), c.leftInPlatform);
        EXPECT_EQ(QueuedKeyMessages(), c.queued);
    }
    QueuedKeyMessages().clear();
}

// Runs with a trace file open. The process id in its name keeps test processes that run at the
// same time from sharing a file.
class TraceLinesTest : public ExecuteLoopTest {
protected:
    void SetUp() override
    {
        ExecuteLoopTest::SetUp();
        path_ = (fs::temp_directory_path() / ("loop_trace_" + std::to_string(::getpid()) + ".trc"))
                    .string();
        ASSERT_TRUE(OpenTrace(path_, false));
    }
    void TearDown() override
    {
        CloseTrace();
        fs::remove(path_);
        ExecuteLoopTest::TearDown();
    }
    std::vector<std::string> Lines()
    {
        // The trace is closed before reading so that the file is complete. TearDown closes it once
        // more.
        CloseTrace();
        std::ifstream in(path_, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // The file is read in binary mode, so a carriage return before the line feed is still
            // there and is cut off here.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::string path_;
};

TEST_F(TraceLinesTest, StatementLinesAndTheEndOfTheCode)
{
    b_.Add("CLRSCR", 12);
    b_.AddOpcode(239, 0, 13);  // no statement has it
    Run();
    const auto lines = Lines();
    // Guards the iterator arithmetic below, which needs three lines. Lines before the last three
    // are not compared.
    ASSERT_GE(lines.size(), 3u);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{" CLRSCR PrgLineNum: 12 MAIN",
                                              " ABSJMP PrgLineNum: 13 MAIN",
                                              " End of program code: QUIT @ PrgLineNum: 13 MAIN"}));
}

}  // namespace
}  // namespace qel
