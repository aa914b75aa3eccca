// Control structures: the instructions each block statement leaves and the positions patched
// into them when the block closes; the loops and branches themselves run in the source test
// programs (tests/programs).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

class StructuresTest : public test::CompileFixture {
protected:
    // Compiles the body after a DEFINE of the fields A, I, X and N (which emits nothing), so
    // instruction 0 is the body's first.
    void CompileBody(std::vector<std::string> body)
    {
        body.insert(body.begin(), "DEFINE A,I,X,N TYPE R");
        Compile(std::move(body));
    }
    std::vector<uint16_t> Opcodes() const
    {
        std::vector<uint16_t> codes;
        for (int32_t i = start_; i < program_->InstructionCount(); ++i)
            codes.push_back(program_->RunCode()[static_cast<std::size_t>(i)].opcode);
        return codes;
    }
    // Position of instruction n of the body, as jumps name it.
    int32_t Pos(int n) const { return start_ + n; }
    int32_t Dword(int n, std::size_t offset) const
    {
        const Instruction i = program_->RunCode().at(static_cast<std::size_t>(start_ + n));
        return loadLE<int32_t>(program_->SpecCode().data() + i.specOffset + offset);
    }
    uint8_t Byte(int n, std::size_t offset) const
    {
        const Instruction i = program_->RunCode().at(static_cast<std::size_t>(start_ + n));
        return program_->SpecCode()[i.specOffset + offset];
    }
    // The target of an indirect jump: the cell its spec 0 names.
    int32_t Through(int n) const
    {
        return loadLE<int32_t>(program_->SpecCode().data() + Dword(n, 0));
    }
};

TEST_F(StructuresTest, IfBlockPatchesBothCellsPastTheEndJump)
{
    CompileBody({"IF A DO", "X = 1", "ENDIF"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{59, 15, 66}));
    EXPECT_EQ(Byte(0, 15), 'D');
    EXPECT_EQ(Dword(0, 0), Pos(3));
    EXPECT_EQ(Dword(0, 6), Pos(3));
    EXPECT_EQ(Through(2), Pos(3));
    EXPECT_TRUE(compiler().structures.empty());
}

TEST_F(StructuresTest, ElseSplitsTheBlock)
{
    CompileBody({"IF A", "X = 1", "ELSE", "X = 2", "ENDIF"});
    // IF, X = 1, jump of ELSE, X = 2, jump of ENDIF
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{59, 15, 66, 15, 66}));
    EXPECT_EQ(Dword(0, 0), Pos(3));  // false: the else part
    EXPECT_EQ(Through(2), Pos(5));   // the then part ends past the ENDIF's jump
    EXPECT_EQ(Through(4), Pos(5));
}

TEST_F(StructuresTest, ElseIfChainsItsTests)
{
    CompileBody({"IF A = 1", "X = 1", "ELSE_IF A = 2 DO", "X = 2", "ENDIF"});
    // IF, X = 1, jump, ELSE_IF's IF, X = 2, jump of ENDIF
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{59, 15, 66, 59, 15, 66}));
    EXPECT_EQ(Dword(0, 0), Pos(3));
    EXPECT_EQ(Dword(3, 0), Pos(6));
    EXPECT_EQ(Through(2), Pos(6));
}

TEST_F(StructuresTest, OneLineIfOpensNothing)
{
    CompileBody({"IF A THEN X = 1", "IF A GOTO DONE", "IF A GOSUB DONE", "IF A RET", "IF A REENT",
                 "DONE:"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{59, 15, 59, 59, 59, 59}));
    EXPECT_EQ(Byte(0, 15), 'T');
    EXPECT_EQ(Byte(2, 15), 'G');
    EXPECT_EQ(Byte(3, 15), 'S');
    EXPECT_EQ(Byte(4, 15), 'E');
    EXPECT_EQ(Byte(5, 15), 'R');
    EXPECT_EQ(Dword(2, 16), program().LabelNumber("DONE"));
    EXPECT_EQ(Dword(3, 16), program().LabelNumber("DONE"));
    EXPECT_TRUE(compiler().structures.empty());
    EXPECT_EQ(compiler().ErrorCount(), 0);
}

TEST_F(StructuresTest, ForTakesTheShapeOfTheProgramKind)
{
    // A character-screen program: FOR steps and tests, the first pass jumps past it.
    CompileBody({"FOR(I;1;10;1)", "X = I", "NEXT"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{15, 69, 72, 15, 69}));
    EXPECT_EQ(Dword(1, 0), Pos(3));
    EXPECT_EQ(Dword(2, 0), Pos(5));
    EXPECT_EQ(Dword(4, 0), Pos(2));

    // A form program: FOR only tests, NEXT steps.
    EmptyProgramOptions options = DefaultOptions();
    options.formProgram = true;
    NewProgram(options);
    CompileBody({"FOR(I;1;10;1)", "X = I", "NEXT"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{15, 72, 15, 220, 69}));
    EXPECT_EQ(Dword(1, 0), Pos(5));
    EXPECT_EQ(Dword(4, 0), Pos(1));
    for (std::size_t offset = 4; offset < 25; ++offset)
        EXPECT_EQ(Byte(3, offset), Byte(1, offset)) << offset;
}

TEST_F(StructuresTest, WhileLoopsAndExits)
{
    CompileBody({"WHILE A < 3", "LOOP_IF A = 1", "EXIT_IF A = 2", "IF A DO", "LOOP", "ENDIF",
                 "EXIT", "ENDW"});
    // WHILE, LOOP_IF, EXIT_IF, IF, LOOP's jump, ENDIF's jump, EXIT's jump, ENDW's jump
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{67, 70, 71, 59, 69, 66, 66, 69}));
    EXPECT_EQ(Dword(0, 0), Pos(8));
    EXPECT_EQ(Dword(1, 0), Pos(0));
    EXPECT_EQ(Through(2), Pos(8));
    EXPECT_EQ(Dword(4, 0), Pos(0));  // a LOOP inside an IF goes to the WHILE
    EXPECT_EQ(Through(6), Pos(8));
    EXPECT_EQ(Dword(7, 0), Pos(0));
}

TEST_F(StructuresTest, SelectChainsItsCases)
{
    CompileBody(
        {"SELECT A", "CASE 1", "X = 1", "CASE 2 DO", "X = 2", "OTHERWISE", "X = 3", "ENDC"});
    // SELECT, CASE, X, jump, CASE, X, jump of OTHERWISE, X
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{68, 147, 15, 66, 147, 15, 66, 15}));
    EXPECT_EQ(Dword(1, 12), 1);  // an N operand at 11 carries the value
    EXPECT_EQ(Byte(1, 11), 'N');
    EXPECT_EQ(Dword(4, 12), 2);
    EXPECT_EQ(Dword(1, 0), Pos(4));
    EXPECT_EQ(Dword(4, 0), Pos(7));
    EXPECT_EQ(Through(3), Pos(8));
    EXPECT_EQ(Through(6), Pos(8));
}

TEST_F(StructuresTest, BracesJumpToTheirClosingInstruction)
{
    CompileBody({"{", "X = 1", "}"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{192, 15, 193}));
    EXPECT_EQ(Dword(0, 0), Pos(2));
}

TEST_F(StructuresTest, ScanLoopsThroughItsContinuation)
{
    CompileBody({"SCAN CUST", "SLOOP", "SEXIT", "ENDS"});
    // the SCAN's end record, SCAN, SLOOP, SEXIT's jump, ENDS
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{185, 137, 138, 66, 138}));
    EXPECT_EQ(Dword(1, 0), Pos(5));
    EXPECT_EQ(Byte(1, 35), 'N');  // the defaults of its options
    EXPECT_EQ(Dword(2, 0), Pos(1));
    EXPECT_EQ(Through(3), Pos(5));
    EXPECT_EQ(Dword(4, 0), Pos(1));
}

TEST_F(StructuresTest, OnListsItsLabels)
{
    CompileBody({"ON A GOTO L1,L2,L3", "L1:", "L2:", "L3:"});
    ASSERT_EQ(Opcodes(), (std::vector<uint16_t>{30}));
    const Instruction on = program().RunCode().at(static_cast<std::size_t>(start()));
    EXPECT_EQ(on.operandLength, 19);
    EXPECT_EQ(Byte(0, 5), '1');
    EXPECT_EQ(Byte(0, 6), 3);
    EXPECT_EQ(Dword(0, 7), program().LabelNumber("L1"));
    EXPECT_EQ(Dword(0, 15), program().LabelNumber("L3"));
}

TEST_F(StructuresTest, FuncHeadsWithAndWithoutColon)
{
    for (const char* head : {"FUNC TWICE: A", "FUNC TWICE A", "FUNC TWICE : A", "CMD TWICE A"}) {
        NewProgram();
        CompileBody({"QUIT", head, "RET A * 2"});
        ASSERT_EQ(compiler().ErrorCount(), 0) << head;
        EXPECT_EQ(program().LabelTarget(program().LabelNumber("TWICE")), Pos(1)) << head;
        EXPECT_EQ(Dword(1, 0), program().LabelNumber("TWICE")) << head;
        EXPECT_EQ(Byte(1, 4), 'C') << head;  // the parameter list
    }
}

TEST_F(StructuresTest, StructureErrors)
{
    struct Case {
        std::vector<std::string> body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"ENDW"},
         "You have an End Structure type command without a corresponding Begin type "
         "command.ENDW"},
        {{"WHILE A", "ENDIF"}, "ENDIF command without an active IF command"},
        {{"IF A", "ENDW", "ENDIF"},
         "You have used a ENDW structure ending command when the program expected a ENDIF"},
        {{"WHILE A", "ELSE", "ENDW"}, "You have used an ELSE command without first using an IF"},
        {{"LOOP"}, "LOOP command without active WHILE"},
        {{"FEXIT_IF A"}, "FEXIT_IF command without active FOR"},
        {{"SEXIT"}, "SEXIT command without active SCAN"},
        {{"ENDS"}, "ENDS command without active SCAN"},
        {{"CASE 1"}, "CASE command without active SELECT command"},
        {{"SELECT A", "OTHERWISE", "ENDC"},
         "A SELECT command must have a CASE before its OTHERWISE or ENDC"},
        {{"SELECT A", "CASE 1.5", "CASE 1", "ENDC"}, "A CASE value must be a whole number: 1.5"},
        {{"SELECT A", "CASE 1", "OTHERWISE", "CASE 2", "ENDC"},
         "A CASE command cannot follow the OTHERWISE of its SELECT: 2"},
        {{"IF A", "ELSE_IF A THEN X = 1", "ENDIF"},
         "An ELSE_IF command must open a block (DO), not end in: THEN"},
        {{"IF A", "ELSE", "ELSE_IF A", "ENDIF"},
         "You have used an ELSE_IF command after the ELSE of its IF"},
        {{"ON A FOO L1", "L1:"}, "An unknown command modifier was found: FOO"},
        {{"FOR(I;1;10)", "NEXT"}, "No step value in FOR/NEXT loop"},
        {{"MOUNT SCR1"}, "You have a MOUNT command without a corresponding format: SCR1"},
    };
    for (const Case& c : cases) {
        NewProgram();
        dialogs_->answer(IDOK);
        dialogs_->answer(IDOK);
        const std::size_t before = Boxes().size();
        CompileBody(c.body);
        const std::vector<std::string> boxes = Boxes();
        EXPECT_NE(
            std::find(boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end(), c.message),
            boxes.end())
            << c.message;
        EXPECT_GE(compiler().ErrorCount(), 1) << c.message;
    }
}

TEST_F(StructuresTest, TheFiftyFirstStructureIsNotOpened)
{
    std::vector<std::string> body(51, "WHILE A");
    body.insert(body.end(), 50, "ENDW");
    dialogs_->answer(IDOK);
    CompileBody(body);
    EXPECT_EQ(compiler().ErrorCount(), 1);
    EXPECT_TRUE(Shown("You have stacked more than 50 control structures."));
    EXPECT_TRUE(compiler().structures.empty());
}

}  // namespace
}  // namespace qel
