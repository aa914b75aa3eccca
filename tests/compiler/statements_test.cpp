// Statements into instructions: the operand bytes that options and defaults leave, the
// messages for options that do not fit, user-command calls and the line bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/language_tables.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

// These tests look at the raw operand bytes of each instruction. Offsets in the cases count from
// the start of an instruction's operand record, and an operand takes five bytes: a type letter and
// a 32-bit reference.
class StatementsTest : public test::CompileFixture {
protected:
    // The instruction `n` of what the last compile appended.
    Instruction At(int n) const
    {
        return program_->RunCode().at(static_cast<std::size_t>(start_ + n));
    }
    int Emitted() const { return program_->InstructionCount() - start_; }
    // The operand records of all instructions lie in one shared spec code; specOffset and
    // operandLength cut out the part of instruction n. The result is a copy, so later compiles do
    // not change it.
    std::vector<uint8_t> Spec(int n) const
    {
        const Instruction i = At(n);
        const auto code = program_->SpecCode();
        return {code.begin() + i.specOffset, code.begin() + i.specOffset + i.operandLength};
    }
    Operand OperandAt(int n, std::size_t offset) const
    {
        const std::vector<uint8_t> spec = Spec(n);
        return Operand::FromBytes(std::span(spec).subspan(offset));
    }
    int32_t DwordAt(int n, std::size_t offset) const
    {
        // The vector returned by Spec is a temporary that lives until the end of this full
        // expression, long enough for loadLE to read from it. A pointer kept beyond this line
        // would dangle.
        return loadLE<int32_t>(Spec(n).data() + offset);
    }
    // The text of the A constant a C operand names.
    std::string ConstText(Operand op) const
    {
        // An A constant has a four-byte head, with the letter A at byte 0 and the text length as
        // 16 bits at byte 2; the text follows at byte 4. Since the length is stored, the text may
        // contain zero bytes.
        std::array<uint8_t, 4> head{};
        program_->ReadConst(op.ref, head);
        EXPECT_EQ(head[0], 'A');
        std::string text(loadLE<uint16_t>(head.data() + 2), '\0');
        program_->ReadConst(op.ref + 4,
                            std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
        return text;
    }
    // The first instruction of `statement`, compiled after the field definitions a test
    // needs and followed by the labels it names.
    std::vector<uint8_t> SpecOf(std::string_view statement)
    {
        // DEFINE and the labels emit no instructions, so the statement under test is instruction
        // 0. DONE and HELP are there for the jumps in the TRAP cases to resolve.
        Compile({"DEFINE X,Y TYPE R", statement, "DONE:", "HELP:"});
        EXPECT_EQ(compiler().ErrorCount(), 0) << statement;
        return Spec(0);
    }
};

TEST_F(StatementsTest, TrapOptionsAndDefaults)
{
    struct Case {
        std::string_view statement;
        char action;
    };
    // A TRAP without an action and one with DFLT both give D, and GOSUB is stored as S.
    const Case cases[] = {
        {"TRAP F1 GOTO DONE", 'G'},  {"TRAP F1 GOSUB HELP", 'S'}, {"TRAP F1", 'D'},
        {"TRAP F1 RET_FALSE", 'F'},  {"TRAP F1 RET_TRUE", 'T'},   {"TRAP F1 IGNR X", 'I'},
        {"TRAP F1,ESC DFLT X", 'D'},
    };
    for (const Case& c : cases) {
        NewProgram();
        const std::vector<uint8_t> spec = SpecOf(c.statement);
        ASSERT_EQ(At(0).opcode, 55) << c.statement;
        // Five bytes for the key list operand, one for the action letter and four for the label
        // number make 10.
        ASSERT_EQ(spec.size(), 10u);
        EXPECT_EQ(spec[5], c.action) << c.statement;
        const Operand keys = OperandAt(0, 0);
        EXPECT_EQ(keys.type, 'C');
        // The key list is one byte for each key and a closing 0: F1 is 1 and ESC is 0x0B. The
        // explicit lengths keep that 0, at which a plain C string would end.
        const std::string expected = c.statement.find("ESC") != std::string_view::npos
                                         ? std::string("\x01\x0B\0", 3)
                                         : std::string("\x01\0", 2);
        EXPECT_EQ(ConstText(keys), expected) << c.statement;
        if (c.action == 'G' || c.action == 'S') {
            const char* label = c.action == 'G' ? "DONE" : "HELP";
            EXPECT_EQ(DwordAt(0, 6), program().LabelNumber(label)) << c.statement;
        } else {
            EXPECT_EQ(DwordAt(0, 6), 0) << c.statement;
        }
        EXPECT_TRUE(Boxes().empty()) << c.statement;
    }
}

TEST_F(StatementsTest, CompiledTrapsReachTheTrapTable)
{
    // The first QUIT ends the run before DONE, so the trap table is checked as the three TRAP
    // statements left it. F1 to F3 are traps 1 to 3, and a trap's target is a label number, not a
    // position.
    Compile({"TRAP F1 GOTO DONE", "TRAP F2 IGNR X", "TRAP F3 RET_TRUE", "QUIT", "DONE:", "QUIT"});
    ASSERT_EQ(compiler().ErrorCount(), 0);
    Run();
    EXPECT_EQ(GetTrap(program(), 1).kind, kTrapGoto);
    EXPECT_EQ(GetTrap(program(), 1).target, program().LabelNumber("DONE"));
    EXPECT_EQ(GetTrap(program(), 2).kind, kTrapIgnore);
    EXPECT_EQ(GetTrap(program(), 3).kind, kTrapReturnTrue);
}

TEST_F(StatementsTest, LetterDefaultsFillOnlyBytesLeftEmpty)
{
    struct Case {
        std::string_view statement;
        std::size_t offset;
        char letter;
    };
    // An option that names a letter wins over the default: CLR CUST gives B, CLR CUST REC gives R.
    // NOCLR sets byte 32 to Y only when another word comes before it; directly after FIND the byte
    // gets its default N.
    const Case cases[] = {
        {"FIND", 15, 'M'},       {"FIND X", 15, 'M'},       {"FIND G", 15, 'G'},
        {"FIND LN", 15, 'L'},    {"FIND NOCLR", 32, 'N'},   {"FIND G NOCLR", 32, 'Y'},
        {"CLR CUST", 5, 'B'},    {"CLR CUST BUFF", 5, 'B'}, {"CLR CUST REC", 5, 'R'},
        {"KBDUP", 0, 'N'},       {"KBDUP ON", 0, 'Y'},      {"CURSOR", 10, 'Y'},
        {"CURSOR OFF", 10, 'N'},
    };
    for (const Case& c : cases) {
        NewProgram();
        const std::vector<uint8_t> spec = SpecOf(c.statement);
        ASSERT_GT(spec.size(), c.offset) << c.statement;
        EXPECT_EQ(spec[c.offset], c.letter) << c.statement;
    }
}

TEST_F(StatementsTest, ConstantDefaultsAreOneCharacterOperands)
{
    const std::vector<uint8_t> spec = SpecOf("MENU");
    for (const auto& [offset, letter] : {std::pair{35u, 'S'}, std::pair{30u, 'L'}}) {
        const Operand op = Operand::FromBytes(std::span(spec).subspan(offset));
        EXPECT_EQ(op.type, 's');
        uint8_t stored = 0;
        // The reference of an s operand leads straight to the character, without the four-byte
        // head that ConstText reads for an A constant.
        program().ReadConst(op.ref, std::span(&stored, 1));
        EXPECT_EQ(stored, letter);
    }
}

TEST_F(StatementsTest, AssignmentIsOpcode15WithTargetAndValue)
{
    Compile({"DEFINE X TYPE R", "X = 5", "QUIT"});
    ASSERT_EQ(compiler().ErrorCount(), 0);
    EXPECT_EQ(At(0).opcode, 15);
    EXPECT_EQ(At(0).operandLength, 10);
    const Operand target = OperandAt(0, 0);
    EXPECT_EQ(target.type, 'F');
    // A field operand refers to its field by byte offset in the field table, which is the field
    // index times the size of one entry.
    EXPECT_EQ(target.ref,
              static_cast<uint32_t>(program().FindFieldIndex("X") * program().FieldEntrySize()));
    // The number comes back as right-aligned text: nine blanks, then the 5 at index 9.
    EXPECT_EQ(ValueToText(Resolve(program(), OperandAt(0, 5))).find_first_not_of(' '), 9u);
    EXPECT_EQ(ValueToText(Resolve(program(), OperandAt(0, 5))).back(), '5');
}

TEST_F(StatementsTest, LineBytesFollowEachOperandRecordInDebugMode)
{
    Compile({"DEFINE X TYPE R", "", "X = 5"});
    const Instruction i = At(0);
    const auto code = program().SpecCode();
    // Four line bytes follow the 10 operand bytes: two for the source line and two for the program
    // name. operandLength does not include them, so code that steps through the spec code by that
    // length alone would land on them.
    ASSERT_EQ(code.size(), i.specOffset + 10u + 4u);
    EXPECT_EQ(loadLE<uint16_t>(code.data() + i.specOffset + 10), 3);  // the source line
    // The main source, as its entry in the program-name list: error boxes name it.
    const uint16_t slot = loadLE<uint16_t>(code.data() + i.specOffset + 12);
    ASSERT_LT(slot, program().ProgramNames().size());
    EXPECT_EQ(program().ProgramNames()[slot], "TEST");

    NewProgram();
    // Line bytes are switched off in the header of the new program, which has to happen before the
    // compile. The spec code then grows by just the 10 operand bytes.
    program().header.lineInfo = 0;
    const std::size_t before = program().SpecCode().size();
    Compile({"DEFINE X TYPE R", "X = 5"});
    EXPECT_EQ(program().SpecCode().size(), before + 10);
}

TEST_F(StatementsTest, CommentsAndDirectivesEmitNothing)
{
    Compile({"#UDC", "; remark", "* remark"});
    EXPECT_EQ(Emitted(), 0);
    // A real statement afterwards shows that the count of 0 above comes from the lines themselves
    // and not from a compile that emits nothing.
    Compile({"NOP"});
    EXPECT_EQ(Emitted(), 1);
}

TEST_F(StatementsTest, UnknownWordCallsTheUserCommandOfThatName)
{
    Compile({"DEFINE A,B TYPE R", "DOIT A,B", "QUIT", "DOIT:", "RET"});
    ASSERT_EQ(compiler().ErrorCount(), 0);
    EXPECT_EQ(At(0).opcode, 75);
    // Four bytes of label number and a five-byte operand that refers to the argument list. The
    // label is defined after the call, so its number must also work for forward references.
    EXPECT_EQ(At(0).operandLength, 9);
    EXPECT_EQ(DwordAt(0, 0), program().LabelNumber("DOIT"));
    const Operand list = OperandAt(0, 4);
    ASSERT_EQ(list.type, 'C');
    const std::string bytes = ConstText(list);
    ASSERT_EQ(bytes.size(), 11u);  // two operands and the closing 0
    EXPECT_EQ(bytes[0], 'F');
    EXPECT_EQ(bytes[5], 'F');
    EXPECT_EQ(bytes[10], '\0');
}

TEST_F(StatementsTest, OptionErrorsSkipTheWordAndItsValue)
{
    struct Case {
        std::string_view statement;
        std::string_view message;
        char letter;  // spec byte 5 of CLR afterwards
    };
    // CLR fills byte 5 with B by default, so an R shows that REC was still read after the rejected
    // word. In the second case 'x' is skipped along with TTL; in the third REC is not taken for
    // the value of TTL.
    const Case cases[] = {
        {"CLR CUST FOO REC", "This is not an allowed Option: FOO", 'R'},
        {"CLR CUST TTL 'x' REC", "This Option is not part of the command: TTL", 'R'},
        // A word without a value of its own leaves the next word alone.
        {"CLR CUST TTL REC", "This Option is not part of the command: TTL", 'R'},
    };
    std::size_t boxes = 0;
    for (const Case& c : cases) {
        NewProgram();
        dialogs_->answer(IDOK);
        Compile({c.statement});
        EXPECT_EQ(compiler().ErrorCount(), 1) << c.statement;
        // The list of boxes is not emptied by NewProgram, so the expected count rises by one with
        // each case.
        ASSERT_EQ(Boxes().size(), ++boxes) << c.statement;
        EXPECT_EQ(Boxes().back(), c.message);
        EXPECT_EQ(Spec(0)[5], c.letter) << c.statement;
    }
}

TEST_F(StatementsTest, MissingFileAndFindTypeAreReported)
{
    dialogs_->answer(IDOK);
    Compile({"CLR"});
    EXPECT_TRUE(Shown("You must have the FD in this command."));

    NewProgram();
    dialogs_->answer(IDOK);
    Compile({"FINDV"});
    EXPECT_EQ(compiler().ErrorCount(), 0);
    // A missing find type is only a warning: the instruction is still emitted, with the default M
    // in byte 15.
    EXPECT_EQ(compiler().WarningCount(), 1);
    EXPECT_TRUE(Shown("A Find Type has not been specified in this FINDV command."));
    EXPECT_EQ(Spec(0)[15], 'M');
}

TEST_F(StatementsTest, EveryNamedStatementCompilesWithoutAValue)
{
    // A statement given with nothing after its keyword must never throw or leave an operand
    // record outside the spec code; what it reports (an unclosed block, a missing file) is
    // answered.
    for (int n = 0; n < kNamedCommandCount; ++n) {
        const CommandKeywordRecord& r = CommandRecord(n);
        // These two stand between operands, as in X = 5 or P -> Q, and do not begin a statement.
        if (r.keyword == "=" || r.keyword == "->") continue;
        NewProgram();
        for (int i = 0; i < 4; ++i) dialogs_->answer(IDOK);
        EXPECT_TRUE(Compile({std::string(r.keyword)})) << r.keyword;
        for (int i = 0; i < Emitted(); ++i)
            EXPECT_LE(At(i).specOffset + At(i).operandLength, program().SpecCode().size());
    }
}

}  // namespace
}  // namespace qel
