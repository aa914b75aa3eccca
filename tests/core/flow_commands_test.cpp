// Small programs per statement family: jumps and calls, IF kinds, loops in both program
// kinds, SELECT/CASE, ON, GETLBL/GOTOL, CO, SORTA, and FUNC/CMD argument binding.
#include "core/vm/flow_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

using test::AssignmentTest;
using test::ProgramBuilder;

// Assembles short programs by opcode number and reads the path they took from a list of marks.
// Handlers put into the shared command table append to gMarks, either a number written in the
// statement or the value of a loop counter, and stop a program that reaches gMarkLimit. Jump
// targets are instruction positions counted from the program's start, while labels are passed by
// their one-based number. SetUp installs the function table and expression layer that compiled
// conditions need and empties the marks; TearDown refills the command table. Tests that build
// further programs make the fixture's program current again at the end.
constexpr uint16_t kMark = 240, kQUIT = 87;
// Global because a command handler is a plain function that receives the program and nothing else;
// SetUp resets both.
std::vector<int32_t> gMarks;
std::size_t gMarkLimit = 100;

// Records its number; stops the program once the limit is reached, so a loop that would
// never end by itself still ends the test.
void Mark(TPrgData& p)
{
    gMarks.push_back(static_cast<int32_t>(OperandDword(p, 0)));
    if (gMarks.size() >= gMarkLimit) p.run.stopFlag = true;
}

class FlowTest : public AssignmentTest {
protected:
    void SetUp() override
    {
        AssignmentTest::SetUp();
        InitFunctionTable();
        InstallExpressionLayer();
        CommandTable()[kMark] = Mark;
        gMarks.clear();
        gMarkLimit = 100;
    }
    void TearDown() override
    {
        AssignmentTest::TearDown();
        // The table outlives the test, so the handlers placed in its slots are replaced by the
        // regular ones here.
        InitCommandTable();
    }
    TPrgData& p() { return b_.program(); }
    // Turns a statement's number within the test, counted from 0, into its position in the
    // program; the trailing numbers on the statements below are these counts.
    int32_t At(int index) const { return b_.Start() + index; }
    int32_t Label(int32_t position)
    {
        LabelEntry l;
        l.name = "L" + std::to_string(p().Labels().size());
        l.position = position;
        // AddLabel returns an index from 0, whereas statements name a label by a number from 1.
        return p().AddLabel(l) + 1;
    }
    void AddMark(int32_t n) { b_.AddOpcode(kMark, 4).Dword(0, static_cast<uint32_t>(n)); }
    void AddQuit() { b_.AddOpcode(kQUIT); }
    // Compiles against the fixture's program, so a field the text names must have been defined
    // before.
    Operand Expr(std::string_view text) { return CompileExpression(p(), text); }
    // Reads four raw bytes, which suits the R fields it is used on.
    int32_t Int(int32_t ref) { return ProgramMemory().readI32(b_.Entry(ref).data); }
    void SetInt(int32_t ref, int32_t v) { ProgramMemory().writeI32(b_.Entry(ref).data, v); }
};

using Marks = std::vector<int32_t>;

TEST_F(FlowTest, GosubReturnsAndGotoJumps)
{
    // Labels are placed before the statements exist, so these positions are counted by hand and
    // must follow when a statement is added or removed.
    const int32_t sub = Label(At(4));
    const int32_t end = Label(At(6));
    b_.AddOpcode(21, 4).Dword(0, sub);  // 0
    AddMark(1);                         // 1
    b_.AddOpcode(22, 4).Dword(0, end);  // 2
    AddMark(99);                        // 3
    AddMark(2);                         // 4: sub
    b_.AddOpcode(32, 5);                // 5: RET
    AddMark(3);                         // 6: end
    AddQuit();
    Run();
    // Statement 0 calls 4, which marks 2; the RET at 5 goes back to 1, which marks 1; the jump at
    // 2 passes over 99 to 6, which marks 3.
    EXPECT_EQ(gMarks, (Marks{2, 1, 3}));
    // The return took off what the call had pushed.
    EXPECT_EQ(p().stack.Pointer(), 0);
}

TEST_F(FlowTest, UnplacedLabelMakesNoJumpAndPushesNothing)
{
    // The label exists but has position -1, so a jump, a call and both label kinds of IF fall
    // through to the next statement without a message.
    const int32_t nowhere = Label(-1);
    b_.AddOpcode(22, 4).Dword(0, nowhere);
    b_.AddOpcode(21, 4).Dword(0, nowhere);
    b_.AddOpcode(59, 20).At(10, Expr("1=1")).Byte(15, 'G').Dword(16, nowhere);
    b_.AddOpcode(59, 20).At(10, Expr("1=1")).Byte(15, 'S').Dword(16, nowhere);
    AddMark(1);
    AddQuit();
    Run();
    EXPECT_EQ(gMarks, (Marks{1}));
    EXPECT_EQ(p().stack.Pointer(), 0);
    EXPECT_TRUE(dialogs_->boxes().empty());
}

TEST_F(FlowTest, LabelNumberTheProgramLacksIsFatal)
{
    dialogs_->answer(IDOK);
    // Unlike an unplaced label, a number with no label behind it ends the program, and the box
    // names that number.
    b_.AddOpcode(21, 4).Dword(0, 777);
    AddMark(1);
    Run();
    EXPECT_EQ(p().stack.Pointer(), 0);  // nothing pushed for a call that cannot go
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("777"), std::string::npos);
}

TEST_F(FlowTest, OnTakesTheLastEntryOutsideTheRange)
{
    const struct {
        int32_t value;
        int32_t mark;
    } cases[] = {{0, 3}, {-4, 3}, {9, 3}, {2, 2}, {1, 1}};
    for (const auto& c : cases) {
        // Each value gets a fresh program, so no state is carried from one case to the next.
        ProgramBuilder b;
        SetCurrentProgram(&b.program());
        auto label = [&](int32_t pos) {
            LabelEntry l;
            l.name = "L" + std::to_string(b.program().Labels().size());
            l.position = b.Start() + pos;
            return b.program().AddLabel(l) + 1;
        };
        // The three targets are the mark and quit pairs at 1, 3 and 5, so exactly one mark tells
        // which entry was taken.
        const int32_t a = label(1), bb = label(3), cc = label(5);
        // The record holds the value, the kind, the number of entries and then four bytes per
        // label number from offset 7: three entries make 7 + 12 = 19 bytes.
        b.AddOpcode(30, 19)
            .At(0, b.Long(c.value))
            .Byte(5, '1')
            .Byte(6, 3)
            .Dword(7, a)
            .Dword(11, bb)
            .Dword(15, cc);
        for (int m = 1; m <= 3; ++m) {
            b.AddOpcode(kMark, 4).Dword(0, m);
            b.AddOpcode(kQUIT);
        }
        gMarks.clear();
        RunProgram(b);
        EXPECT_EQ(gMarks, (Marks{c.mark})) << c.value;
    }
    // The last program of the loop is gone by now, so the fixture's program must be made current
    // before anything uses it.
    SetCurrentProgram(&p());
}

TEST_F(FlowTest, OnGosubReturnsAndAFullStackMakesNoCall)
{
    const int32_t sub = Label(At(3));
    // Kind 2 calls where kind 1 jumps, so the sub at 3 comes back to statement 1. One entry makes
    // the record 7 + 4 = 11 bytes.
    b_.AddOpcode(30, 11).At(0, b_.Long(1)).Byte(5, '2').Byte(6, 1).Dword(7, sub);  // 0
    AddMark(1);                                                                    // 1
    AddQuit();                                                                     // 2
    AddMark(2);                                                                    // 3
    b_.AddOpcode(32, 5);                                                           // 4
    Run();
    EXPECT_EQ(gMarks, (Marks{2, 1}));

    // A full stack: one box, and ON goes on with the next statement.
    dialogs_->answer(IDOK);
    // Leaves less room than a call needs. The call is dropped after the box, so 1 is marked and
    // the sub's 2 is not.
    p().stack.MovePointer(kStackSize - 4, true);
    gMarks.clear();
    Run();
    EXPECT_EQ(gMarks, (Marks{1}));
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
    // The stack was filled by hand, so no return will empty it.
    p().stack.Clear();
}

TEST_F(FlowTest, IfKinds)
{
    const struct {
        const char* condition;
        char kind;
        Marks marks;
    } cases[] = {
        {"1=1", 'D', {1, 2, 3}},  // block runs
        {"1=2", 'D', {3}},        // to the jump target
        {"1=2", 'T', {2, 3}},     // exactly one statement skipped
        {"1=1", 'T', {1, 2, 3}},  //
        {"1=1", 'G', {3}},        // to the label
        {"1=1", 'S', {4, 1, 2, 3}}, {"1=2", 'G', {1, 2, 3}},
    };
    for (const auto& c : cases) {
        ProgramBuilder b;
        SetCurrentProgram(&b.program());
        LabelEntry l;
        l.name = "SUB";
        l.position = b.Start() + 5;
        // The label entry l is used for both labels; AddLabel has to take the first before the
        // name and position change.
        const int32_t sub = b.program().AddLabel(l) + 1;
        l.name = "THREE";
        l.position = b.Start() + 3;
        const int32_t three = b.program().AddLabel(l) + 1;
        // The dword at 0 is where kind D goes when the condition fails, the label at 16 is where G
        // jumps and S calls when it holds. Kind T uses neither: when false it passes over
        // statement 1 and goes on with 2.
        b.AddOpcode(59, 20)
            .At(10, CompileExpression(b.program(), c.condition))
            .Byte(15, static_cast<uint8_t>(c.kind))
            .Dword(16, c.kind == 'G' ? three : sub)
            .Dword(0, b.Start() + 3);
        b.AddOpcode(kMark, 4).Dword(0, 1);  // 1
        b.AddOpcode(kMark, 4).Dword(0, 2);  // 2
        b.AddOpcode(kMark, 4).Dword(0, 3);  // 3
        b.AddOpcode(kQUIT);                 // 4
        b.AddOpcode(kMark, 4).Dword(0, 4);  // 5: SUB
        b.AddOpcode(32, 5);                 // 6
        gMarks.clear();
        RunProgram(b);
        // For kind S the sub at 5 marks 4 first and returns to statement 1, hence 4, 1, 2, 3.
        EXPECT_EQ(gMarks, c.marks) << c.condition << " " << c.kind;
    }
    SetCurrentProgram(&p());
}

TEST_F(FlowTest, IfReturnKindAndReentry)
{
    // Kind R goes back to the last entry statement; with none recorded it does nothing.
    b_.AddOpcode(59, 20).At(10, Expr("1=1")).Byte(15, 'R');  // 0
    AddMark(1);                                              // 1
    AddQuit();                                               // 2
    AddMark(2);                                              // 3: "entry"
    AddQuit();
    Run();
    EXPECT_EQ(gMarks, (Marks{1}));
    gMarks.clear();
    // With an entry statement recorded, the same IF at 0 now goes to 3 and marks 2; the first run
    // passed it and marked 1.
    p().entry.reentryPosition = At(3);
    Run();
    EXPECT_EQ(gMarks, (Marks{2}));

    // Any other kind returns from the subroutine.
    ProgramBuilder b;
    SetCurrentProgram(&b.program());
    LabelEntry l;
    l.name = "SUB";
    l.position = b.Start() + 3;
    const int32_t sub = b.program().AddLabel(l) + 1;
    // The IF at 3 is reached by a call, so its return leads to statement 1, and the 9 behind it
    // must not be marked.
    b.AddOpcode(21, 4).Dword(0, sub);                                                 // 0
    b.AddOpcode(kMark, 4).Dword(0, 1);                                                // 1
    b.AddOpcode(kQUIT);                                                               // 2
    b.AddOpcode(59, 20).At(10, CompileExpression(b.program(), "1=1")).Byte(15, 'X');  // 3
    b.AddOpcode(kMark, 4).Dword(0, 9);                                                // 4
    gMarks.clear();
    RunProgram(b);
    EXPECT_EQ(gMarks, (Marks{1}));
    // The return by IF has to take the call's frame off the stack just as RET does.
    EXPECT_EQ(b.program().stack.Pointer(), 0);
    SetCurrentProgram(&p());
}

TEST_F(FlowTest, ElseJumpsThroughItsSpecCellAndWhileLoops)
{
    const int32_t i = b_.Field("I", 'R', 4);
    const Operand cond = Expr("I < 3");
    // 0 WHILE I<3 (exit to 4); 1 INC I; 2 MARK; 3 ENDW to 0; 4 ELSE via cell to 6; 5 MARK 99
    b_.AddOpcode(67, 9).At(4, cond).Dword(0, At(4));
    b_.Add("INC").At(0, b_.F(i));
    b_.AddOpcode(kMark, 4).Dword(0, 7);
    b_.AddOpcode(69, 4).Dword(0, At(0));
    const uint32_t target = static_cast<uint32_t>(At(6));
    // Read before the statement is added, because adding it makes the spec code longer. The record
    // starts at this offset and its second dword, 4 bytes on, is the cell that holds the target.
    const uint32_t cellOffset = static_cast<uint32_t>(p().SpecCode().size());
    b_.AddOpcode(66, 8).Dword(0, cellOffset + 4).Dword(4, target);  // its own record holds the cell
    AddMark(99);
    AddMark(8);
    AddQuit();
    // Set by hand to stand for an earlier loop that left the flag on.
    p().run.loopAgain = true;
    Run();
    EXPECT_EQ(gMarks, (Marks{7, 7, 7, 8}));
    EXPECT_FALSE(p().run.loopAgain);  // WHILE clears a flag left by an earlier loop
}

// The loop body records the counter, so each case shows every pass.
void CounterMark(TPrgData& p)
{
    gMarks.push_back(ValueInt(p, GetOperand(p, 0)));
    if (gMarks.size() >= gMarkLimit) p.run.stopFlag = true;
}

TEST_F(FlowTest, ForLoopsInBothProgramKinds)
{
    CommandTable()[241] = CounterMark;
    const struct {
        bool form;
        bool qel32;
        int32_t from, to;
        uint32_t step;
        Marks marks;
    } cases[] = {
        {false, false, 1, 3, 1, {1, 2, 3}},
        {true, false, 1, 3, 1, {1, 2, 3}},
        {false, false, 3, 1, static_cast<uint32_t>(-1), {3, 2, 1}},
        {true, false, 3, 1, static_cast<uint32_t>(-1), {3, 2, 1}},
        {false, true, 3, 1, 0xFFFF, {3, 2, 1}},  // a 16-bit step
        {true, false, 1, 3, 0, {1, 1, 1, 1}},    // step 0 does not end by itself
        {true, false, 5, 3, 1, {}},
    };
    for (const auto& c : cases) {
        ProgramBuilder b;
        TPrgData& q = b.program();
        q.formProgram = c.form;
        SetCurrentProgram(&q);
        const int32_t i = b.Field("I", 'R', 4);
        const Operand limit = b.Long(c.to);
        // The step is kept as 32 bits. The case with 0xFFFF is 65535 unless its low 16 bits are
        // read as signed, which makes it -1 and lets the loop count down from 3 to 1.
        const Operand step = {'N', c.step};
        // With qel32 set, targets are stored as seven times the instruction position, so position
        // 4 is stored as 28; jump below scales in the same way.
        auto forStatement = [&](uint16_t opcode, int32_t exit) {
            b.AddOpcode(opcode, 25)
                .At(4, limit)
                .At(9, step)
                .At(14, b.F(i))
                .Dword(0, static_cast<uint32_t>(exit * (c.qel32 ? 7 : 1)));
        };
        const int32_t s = b.Start();
        const auto jump = [&](int32_t to) {
            b.AddOpcode(69, 4).Dword(0, static_cast<uint32_t>(to * (c.qel32 ? 7 : 1)));
        };
        // The start value is written directly, as no statement here sets the counter.
        ProgramMemory().writeI32(b.Entry(i).data, c.from);
        if (c.form) {
            // In this layout a start beyond the limit leaves at once, so 5 to 3 marks nothing.
            // NEXT steps the counter and the jump behind it returns to the test.
            forStatement(72, s + 4);            // 0 FOR tests only
            b.AddOpcode(241, 5).At(0, b.F(i));  // 1
            forStatement(220, s + 4);           // 2 NEXT steps
            jump(s);                            // 3
        } else {
            // FOR steps before it tests here, so going through it first would lose the start
            // value. The body therefore runs once before the limit is looked at.
            jump(s + 2);                        // 0 the first pass skips FOR
            forStatement(72, s + 4);            // 1 FOR steps and tests
            b.AddOpcode(241, 5).At(0, b.F(i));  // 2
            jump(s + 1);                        // 3
        }
        b.AddOpcode(kQUIT);  // 4
        q.qel32 = c.qel32;
        gMarks.clear();
        // Four lets the three-pass loops end by themselves and still cuts off the loop whose step
        // is 0.
        gMarkLimit = 4;
        RunProgram(b);
        EXPECT_EQ(gMarks, c.marks) << c.form << c.from << c.to;
    }
    SetCurrentProgram(&p());
}

TEST_F(FlowTest, LoopIfInAFormProgramStepsOnce)
{
    p().formProgram = true;
    const int32_t i = b_.Field("I", 'R', 4);
    SetInt(i, 1);
    CommandTable()[241] = CounterMark;
    const Operand limit = b_.Long(5);
    const Operand step = {'N', 1};
    // 0 FOR; 1 mark I; 2 LOOP_IF I<3 to 0; 3 QUIT
    b_.AddOpcode(72, 25).At(4, limit).At(9, step).At(14, b_.F(i)).Dword(0, At(3));
    b_.AddOpcode(241, 5).At(0, b_.F(i));
    // In a form program FOR by itself just tests, and there is no NEXT here, so the way back
    // through LOOP_IF has to bring the one step with it.
    b_.AddOpcode(70, 9).At(4, Expr("I < 3")).Dword(0, At(0));
    AddQuit();
    Run();
    EXPECT_EQ(gMarks, (Marks{1, 2, 3}));
    EXPECT_FALSE(p().run.loopAgain);
}

TEST_F(FlowTest, NestedSelectsShareOneSelector)
{
    // SELECT 2; CASE 1 -> skip; CASE 2: SELECT 5 ... ; the outer CASE 5 then matches too.
    b_.AddOpcode(68, 5).At(0, b_.Long(2));                   // 0
    // The value to match is at 11 and the dword at 0 is where a CASE goes when it does not match,
    // here the next CASE.
    b_.AddOpcode(147, 20).At(11, {'N', 1}).Dword(0, At(3));  // 1
    AddMark(1);                                              // 2
    b_.AddOpcode(147, 20).At(11, {'N', 2}).Dword(0, At(6));  // 3
    AddMark(2);                                              // 4
    // There is a single selector, so this replaces the outer 2 with 5 and nothing brings the 2
    // back; the CASE at 6 then compares with 5.
    b_.AddOpcode(68, 5).At(0, b_.Long(5));                   // 5 (inner SELECT)
    b_.AddOpcode(147, 20).At(11, {'N', 5}).Dword(0, At(8));  // 6
    AddMark(5);                                              // 7
    AddQuit();
    Run();
    EXPECT_EQ(gMarks, (Marks{2, 5}));
    EXPECT_EQ(p().run.selector, 5);
}

TEST_F(FlowTest, GetLabelAndGotoStoredLocation)
{
    const int32_t loc = b_.Field("LOC", 'R', 10);
    const int32_t text = b_.Field("TXT", 'A', 4);
    const int32_t target = Label(At(4));
    // Takes a label number but stores the label's position, which is what the jump through LOC at
    // statement 2 needs.
    b_.AddOpcode(151, 9).Dword(0, target).At(4, b_.F(loc));   // 0
    // An alpha field cannot hold a position. The box does not end the program, so the jump behind
    // it is still reached.
    b_.AddOpcode(151, 9).Dword(0, target).At(4, b_.F(text));  // 1: box, nothing stored
    b_.AddOpcode(124, 5).At(0, b_.F(loc));                    // 2
    AddMark(9);                                               // 3
    AddMark(4);                                               // 4
    AddQuit();
    dialogs_->answer(IDOK);
    SetAlpha(text, "abcd");
    Run();
    EXPECT_EQ(Int(loc), At(4));
    EXPECT_EQ(AlphaOf(text), "abcd");
    EXPECT_EQ(gMarks, (Marks{4}));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "This field must be of R type");
}

TEST_F(FlowTest, StoredLocationOutsideTheCodeIsFatal)
{
    const int32_t loc = b_.Field("LOC", 'R', 10);
    // One position before the code and one far past its end.
    for (const int32_t bad : {-1, 1000000}) {
        SetInt(loc, bad);
        gMarks.clear();
        dialogs_->answer(IDOK);
        p().stack.Clear();
        // Each round appends its statements to the same program, so the run must start at the
        // first new one and not at the program's beginning.
        const int32_t s = static_cast<int32_t>(p().InstructionCount());
        b_.AddOpcode(150, 5).At(0, b_.F(loc));
        AddMark(1);
        // The fatal message of the round before left the program stopped.
        p().run.stopFlag = false;
        p().run.programCounter = s;
        RunProgramLoop();
        // The location must be checked before anything is pushed, or the stack would not be empty
        // here.
        EXPECT_EQ(p().stack.Pointer(), 0) << bad;
    }
    EXPECT_EQ(dialogs_->boxes().size(), 2u);
}

TEST_F(FlowTest, CompanyCode)
{
    const int32_t f = b_.Field("CO", 'A', 4);
    // The company code is a setting shared by the whole process, so the test puts it back at the
    // end.
    const std::string saved = Settings().companyCode;
    SetAlpha(f, "XYZW");
    b_.AddOpcode(43, 6).At(0, b_.F(f)).Byte(5, 'S');
    b_.AddOpcode(43, 6).At(0, b_.Alpha("")).Byte(5, 'S');
    Run();
    EXPECT_EQ(Settings().companyCode, "  ");

    ProgramBuilder b;
    const int32_t g = b.Field("G", 'A', 4);
    // Setting takes the first two characters, Q1 of Q1zz. Getting writes the code back over the
    // whole field with blanks behind it, which clears the zz, and the last set shows that the
    // padded text gives the same code.
    b.AddOpcode(43, 6).At(0, b.F(g)).Byte(5, 'S');
    b.AddOpcode(43, 6).At(0, b.F(g)).Byte(5, 'G');
    b.AddOpcode(43, 6).At(0, b.F(g)).Byte(5, 'S');
    // Writes exactly four characters, without the literal's closing zero byte, which would not fit
    // the field.
    ProgramMemory().writeBytes(b.Entry(g).data,
                               std::span(reinterpret_cast<const uint8_t*>("Q1zz"), 4));
    RunProgram(b);
    EXPECT_EQ(Settings().companyCode, "Q1");
    EXPECT_EQ(ReadText(b.Entry(g).data, 4), "Q1  ");

    // Not alpha: warning 26, the code stays.
    dialogs_->answer(IDOK);
    ProgramBuilder c;
    // An R field is refused before the setting is touched, so Q1 from the program before remains.
    const int32_t m = c.Field("N", 'R', 4);
    c.AddOpcode(43, 6).At(0, c.F(m)).Byte(5, 'S');
    RunProgram(c);
    EXPECT_EQ(Settings().companyCode, "Q1");
    EXPECT_EQ(messages_.asked(), (std::vector<int>{26}));
    Settings().companyCode = saved;
    SetCurrentProgram(&p());
}

TEST_F(FlowTest, KbdupSetsTheRuntimesCapsState)
{
    b_.AddOpcode(159, 1).Byte(0, 'Y');
    Run();
    EXPECT_TRUE(CapsLockState());
    // Switching off is tried after switching on, so the second check cannot pass just because the
    // state was off from the start.
    ProgramBuilder b;
    b.AddOpcode(159, 1).Byte(0, 'N');
    RunProgram(b);
    EXPECT_FALSE(CapsLockState());
    SetCurrentProgram(&p());
}

// Builds one SORTA statement over two arrays that move together. The key is an expression on the
// counter field J, so the counter is what selects the element whose key is read. Values reads VAL
// back to show that it was reordered along with KEY.
class SortaTest : public FlowTest {
protected:
    // KEY[5] (alpha 2), VAL[3] (R): SORTA of 5 elements sorts 3.
    void Build(char order, char counterType)
    {
        key_ = b_.Field("KEY", 'A', 2, 0, 5);
        val_ = b_.Field("VAL", 'R', 4, 0, 3);
        ctr_ = b_.Field("J", counterType, counterType == 'A' ? 2 : 4);
        // The key is KEY[J].
        std::vector<uint8_t> bytes;
        // An element expression is the array operand followed by the index operand, stored as ten
        // bytes of constant and named by a Y operand.
        for (const Operand op : {b_.F(key_), b_.F(ctr_)}) {
            const auto o = op.Bytes();
            bytes.insert(bytes.end(), o.begin(), o.end());
        }
        const Operand element{'Y', b_.RawConst(bytes)};
        // Operands in order: the key, the number of elements, the list of arrays to reorder, the
        // counter, and the direction.
        b_.AddOpcode(52, 21)
            .At(0, element)
            .At(5, b_.Long(5))
            .At(10, List({b_.F(key_), b_.F(val_)}))
            .At(15, b_.F(ctr_))
            .Byte(20, static_cast<uint8_t>(order));
        // The pieces join into ten characters, five elements of two. The last two lie past the
        // length of VAL and must stay put, although 00 would sort first.
        SetAlpha(key_, "cc"
                       "aa"
                       "bb"
                       "00"
                       "zz");
        // VAL becomes 10, 20, 30, so the result tells which key each value came with.
        for (int k = 0; k < 3; ++k)
            ProgramMemory().writeI32(b_.Entry(val_).data + 4 * k, 10 * (k + 1));
    }
    std::vector<int32_t> Values()
    {
        std::vector<int32_t> v;
        for (int k = 0; k < 3; ++k)
            v.push_back(ProgramMemory().readI32(b_.Entry(val_).data + 4 * k));
        return v;
    }
    int32_t key_ = 0, val_ = 0, ctr_ = 0;
};

TEST_F(SortaTest, SortsTheSmallestArrayLengthAndLeavesTheCounterPastIt)
{
    Build('A', 'R');
    Run();
    EXPECT_EQ(AlphaOf(key_, 10), "aabbcc00zz");
    // The keys cc, aa, bb had 10, 20, 30; sorted to aa, bb, cc they bring 20, 30, 10.
    EXPECT_EQ(Values(), (std::vector<int32_t>{20, 30, 10}));
    // Three elements were sorted, so the counter ends at 3 + 1.
    EXPECT_EQ(Int(ctr_), 4);
}

TEST_F(SortaTest, Descending)
{
    Build('D', 'R');
    Run();
    EXPECT_EQ(AlphaOf(key_, 10), "ccbbaa00zz");
    // cc is already in front, so bb and aa change places and take 30 and 20 with them.
    EXPECT_EQ(Values(), (std::vector<int32_t>{10, 30, 20}));
}

TEST_F(SortaTest, CounterNeitherIntegerNorLongIsWarning24)
{
    dialogs_->answer(IDOK);
    Build('A', 'A');
    Run();
    EXPECT_EQ(messages_.asked(), (std::vector<int>{24}));
    // The statement is given up before any element moves, so both the keys and their order are as
    // Build set them.
    EXPECT_EQ(AlphaOf(key_, 10), "ccaabb00zz");
}

TEST_F(SortaTest, Qel32ListNamingArraysByElementsSortsTheWholeArrays)
{
    // The list holds KEY[IDX[1]] and VAL[2]: each stands for its whole array, and the index
    // array IDX, met while resolving the first, is left alone.
    Build('A', 'R');
    const int32_t idx = b_.Field("IDX", 'R', 4, 0, 2);
    // With IDX[1] = 3 the first list entry means KEY[3], a single element, unless it is widened to
    // the whole array.
    ProgramMemory().writeI32(b_.Entry(idx).data, 3);
    ProgramMemory().writeI32(b_.Entry(idx).data + 4, 1);
    std::vector<uint8_t> bytes;
    for (const Operand op : {b_.F(key_), ElementOperand(b_, idx, 1)}) {
        const auto o = op.Bytes();
        bytes.insert(bytes.end(), o.begin(), o.end());
    }
    const Operand keyByElement{'Y', b_.RawConst(bytes)};
    // Build has already added a SORTA of its own; starting here leaves that one out of the run.
    const int32_t start = p().InstructionCount();
    std::vector<uint8_t> element;
    for (const Operand op : {b_.F(key_), b_.F(ctr_)}) {
        const auto o = op.Bytes();
        element.insert(element.end(), o.begin(), o.end());
    }
    b_.AddOpcode(52, 21)
        .At(0, {'Y', b_.RawConst(element)})
        .At(5, b_.Long(5))
        .At(10, List({keyByElement, ElementOperand(b_, val_, 2)}))
        .At(15, b_.F(ctr_))
        .Byte(20, 'A');
    b_.AddOpcode(kQUIT);
    p().qel32 = true;
    p().run.stopFlag = false;
    p().run.programCounter = start;
    RunProgramLoop();
    EXPECT_EQ(AlphaOf(key_, 10), "aabbcc00zz");
    EXPECT_EQ(Values(), (std::vector<int32_t>{20, 30, 10}));
    // Sorting IDX as well would disturb its 3 and 1, and its length of 2 would cut the sort to two
    // elements.
    EXPECT_EQ(ProgramMemory().readI32(b_.Entry(idx).data), 3);
    EXPECT_EQ(ProgramMemory().readI32(b_.Entry(idx).data + 4), 1);
    EXPECT_EQ(Int(ctr_), 4);
}

// ---- FUNC and CMD --------------------------------------------------------------------------

TEST_F(FlowTest, UserFunctionBindsItsArgumentsAndReturnsAValue)
{
    const int32_t x = b_.Field("X", 'R', 6);
    const int32_t y = b_.Field("Y", 'R', 6);
    const int32_t r = b_.Field("R", 'R', 6);
    // S is argument and parameter at once, so binding copies it onto itself and its 7 must
    // survive.
    const int32_t same = b_.Field("S", 'R', 6);
    SetInt(same, 7);
    // DOUBLE: FUNC X, S; RET X*2+S
    LabelEntry l;
    l.name = "DOUBLE";
    // The function body comes first in the program and its label is added before the expression
    // that calls it by name is compiled.
    l.position = At(0);
    p().AddLabel(l);
    b_.AddOpcode(73, 9).At(4, List({b_.F(x), b_.F(same)}));
    b_.AddOpcode(32, 5).At(0, Expr("X*2+S"));
    const int32_t start = p().InstructionCount();
    b_.Add("=").At(0, b_.F(r)).At(5, Expr("DOUBLE(Y+1, S)"));
    AddQuit();
    SetInt(y, 20);
    p().run.stopFlag = false;
    // The run starts at the assignment; from the program's beginning it would enter the function
    // body without a call.
    p().run.programCounter = start;
    RunProgramLoop();
    EXPECT_EQ(Int(x), 21);
    // Y + 1 binds 21 to X, and 21 * 2 + 7 returns 49.
    EXPECT_EQ(Int(r), 49);
    EXPECT_EQ(Int(same), 7);
    EXPECT_EQ(p().stack.Pointer(), 0);
}

TEST_F(FlowTest, UserCommandBindsTheRememberedArguments)
{
    const int32_t a = b_.Field("A", 'R', 6);
    const int32_t b = b_.Field("B", 'A', 4);
    const int32_t cmd = Label(At(3));
    // The call carries three arguments and jumps to the label; they wait until the statement at 3
    // names the fields that receive them.
    b_.AddOpcode(75, 9).Dword(0, cmd).At(4, List({b_.Long(42), b_.Alpha("hey"), b_.Long(9)}));  // 0
    AddMark(1);                                                                                 // 1
    AddQuit();                                                                                  // 2
    // Takes two of the three arguments in order, 42 into A and hey into B; the 9 has no field and
    // is left over.
    b_.AddOpcode(74, 9).At(4, List({b_.F(a), b_.F(b)}));                                        // 3
    AddMark(2);                                                                                 // 4
    b_.AddOpcode(32, 5);                                                                        // 5
    Run();
    EXPECT_EQ(gMarks, (Marks{2, 1}));
    EXPECT_EQ(Int(a), 42);
    // The text is padded with a blank to the four characters of B.
    EXPECT_EQ(AlphaOf(b), "hey ");
}

}  // namespace
}  // namespace qel
