// Source lines into statements and statements into tokens: the tokenizer's table of cases,
// remarks and comments, the error cases, constants replacement, and the line pass checked
// through the instructions and line numbers it leaves in the program.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/vm/expr_compiler.h"
#include "platform/address_space.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

using Tokens = std::vector<std::string>;

// Token tests hand one statement straight to the tokenizer through TokensOf; line tests compile
// whole sources and use Statements to read back the instructions left in the program.
class SourceLinesTest : public test::CompileFixture {
protected:
    // TokensOf calls Tokenize with no compile before it, so the compiler gets its program and a
    // reset here. start_ marks where the code already present ends, and Statements begins reading
    // there.
    void SetUp() override
    {
        CompileFixture::SetUp();
        compiler().program = &program();
        compiler().Reset();
        start_ = program().InstructionCount();
    }
    // The tokens of one statement, upper-cased as the line pass does.
    Tokens TokensOf(std::string_view statement)
    {
        // Just the token list is emptied. Other compiler state, such as an open block comment or
        // the error count, carries over between calls, and some tests below build on that.
        compiler().tokens.clear();
        compiler().Tokenize(UpperOutsideQuotes(statement));
        return compiler().tokens;
    }
    // (opcode, source line) of every instruction the last compile added.
    std::vector<std::pair<int, int>> Statements()
    {
        std::vector<std::pair<int, int>> out;
        for (int32_t i = start(); i < program().InstructionCount(); ++i) {
            const Instruction ins = program().RunCode()[static_cast<std::size_t>(i)];
            // Needed for its side effect: loading an instruction's operands also sets
            // run.sourceLine, which the next line reads. Without it each entry would show a stale
            // line number.
            EXPECT_TRUE(program().LoadOperands(ins.specOffset, ins.operandLength));
            out.emplace_back(ins.opcode, program().run.sourceLine);
        }
        return out;
    }
};

constexpr int kCLRSCR = 2, kNOP = 0;

TEST_F(SourceLinesTest, StatementsSplitIntoTokens)
{
    const std::string ne(1, static_cast<char>(0xA3)), has(1, static_cast<char>(0xA4));
    // A blank ends a token unless an operator joins its two sides: "TRIM (Y)" gives two tokens, "A
    // - B" one. The first = after a target is split off, so X = Y = Z keeps "Y = Z" whole, while
    // in an IF the = stays inside the condition. Within an expression # and $ become the single
    // bytes 0xA3 and 0xA4, but the # that starts #UDC is kept.
    const struct {
        std::string statement;
        Tokens tokens;
    } cases[] = {
        {"X = A - B", {"X", "=", "A - B"}},
        {"X=A-B", {"X", "=", "A-B"}},
        {"IF A = B", {"IF", "A = B"}},
        {"IF A THEN X = 5", {"IF", "A", "THEN", "X", "=", "5"}},
        {"X = Y = Z", {"X", "=", "Y = Z"}},
        {"X = .NOT. Y", {"X", "=", ".NOT. Y"}},
        {"IF .N. A", {"IF", ".N. A"}},
        {"IF A .AND. B .OR. C", {"IF", "A .AND. B .OR. C"}},
        {"IF A + .NOT. B", {"IF", "A + .NOT. B"}},
        {"IF A # B", {"IF", "A " + ne + " B"}},
        {"IF A $ B", {"IF", "A " + has + " B"}},
        {"IF A #B", {"IF", "A " + ne + "B"}},
        {"#UDC", {"#UDC"}},
        // After a label the assignment split still applies.
        {"L1: X = 5", {"L1:", "X", "=", "5"}},
        {"LOOP1: CLRSCR", {"LOOP1:", "CLRSCR"}},
        {"P -> Q", {"P", "->", "Q"}},
        {"P ->     Q", {"P", "->", "Q"}},
        {"DEFINE A, B TYPE N", {"DEFINE", "A, B", "TYPE", "N"}},
        {"X = TRIM (Y)", {"X", "=", "TRIM", "(Y)"}},
        {"X = TRIM(Y) + 1", {"X", "=", "TRIM(Y) + 1"}},
        {"DISP (A) B", {"DISP", "(A)", "B"}},
        {"DISP X[I + 1] Y", {"DISP", "X[I + 1]", "Y"}},
        {"FOR(I;1;10;1)", {"FOR(I;1;10;1)"}},
        {"disp \"Hello\" 'x'", {"DISP", "\"Hello\"", "'x'"}},
        {"X = \"a\" + 'b'", {"X", "=", "\"a\" + 'b'"}},
        {"DISP \"A;B && C // D\"", {"DISP", "\"A;B && C // D\""}},
        {"DISP X ; remark", {"DISP", "X"}},
        {"DISP X && remark", {"DISP", "X"}},
        {"DISP X // remark", {"DISP", "X"}},
        {"DISP X;remark", {"DISP", "X"}},
        {"DISP (* note *) X", {"DISP", "X"}},
        {"DISP\tX", {"DISP", "X"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TokensOf(c.statement), c.tokens) << c.statement;
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SourceLinesTest, BlockCommentLastsAcrossStatements)
{
    EXPECT_EQ(TokensOf("DISP X (* opened"), (Tokens{"DISP", "X"}));
    // The comment is still open from the call before, so the whole statement is swallowed and
    // gives no tokens at all.
    EXPECT_EQ(TokensOf("DISP Y"), Tokens{});
    EXPECT_EQ(TokensOf("still *) DISP Z"), (Tokens{"DISP", "Z"}));
    compiler().Reset();
    EXPECT_FALSE(compiler().commentOpen);
}

TEST_F(SourceLinesTest, UnbalancedGroupsAreReportedAndKeepWhatCameBefore)
{
    // An unclosed quote drops the token it stands in, even when a parenthesis opened first: X = (A
    // + "B) leaves just X and =. An unclosed parenthesis or bracket keeps the token up to the end
    // of the statement.
    const struct {
        std::string statement;
        Tokens tokens;
        std::string message;
    } cases[] = {
        {"DISP X \"ABC", {"DISP", "X"}, "The quote marks are unbalanced in this expression: "},
        {"X = (A + B",
         {"X", "=", "(A + B"},
         "The parentheses are unbalanced in this expression: (A + B"},
        {"X = (A + \"B)", {"X", "="}, "The quote marks are unbalanced in this expression: "},
        {"X = A[1", {"X", "=", "A[1"}, "The array brackets ([]) are not matched.[1"},
    };
    for (const auto& c : cases) {
        // Boxes pile up over the cases, so each case is measured against the count before it and
        // must add exactly one.
        const std::size_t before = Boxes().size();
        EXPECT_EQ(TokensOf(c.statement), c.tokens) << c.statement;
        ASSERT_EQ(Boxes().size(), before + 1) << c.statement;
        EXPECT_TRUE(Boxes().back().starts_with(c.message)) << Boxes().back();
    }
    EXPECT_EQ(compiler().ErrorCount(), 4);
}

TEST_F(SourceLinesTest, ConstantsReplaceWholeNames)
{
    // The key "Max" is in mixed case on purpose: TokensOf upper-cases the statement, so MAX can
    // match it only if the comparison ignores case.
    compiler().constants = {{"MAXROWS", "25"}, {"Max", "9"}};
    // What counts is the name a token starts with. MAX(MAXROWS, "MAX", MAX) starts with MAX, so
    // both unquoted MAX become 9 and MAXROWS stays, although it is a constant too. "1 + MAX"
    // starts with a number and is left as it is.
    const struct {
        std::string statement;
        Tokens tokens;
    } cases[] = {
        {"X = MAXROWS", {"X", "=", "25"}},
        {"X = maxrows", {"X", "=", "25"}},
        {"DISP MAXROWS(1) MAXROWSX", {"DISP", "25(1)", "MAXROWSX"}},
        // Only the key itself is replaced, never part of a longer name or quoted text.
        {"DISP MAX(MAXROWS, \"MAX\", MAX)", {"DISP", "9(MAXROWS, \"MAX\", 9)"}},
        {"DISP 1 + MAX", {"DISP", "1 + MAX"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TokensOf(c.statement), c.tokens) << c.statement;
}

TEST_F(SourceLinesTest, StatementOfMoreThanFiftyTokensIsRefused)
{
    // DISP and 49 times A make exactly 50 tokens, the largest statement accepted; one more A below
    // goes over the limit.
    std::string fifty = "DISP";
    for (int i = 0; i < 49; ++i) fifty += " A";
    EXPECT_EQ(TokensOf(fifty).size(), 50u);

    ASSERT_TRUE(Compile({fifty + " A", "CLRSCR"}));
    EXPECT_EQ(Statements(), (std::vector<std::pair<int, int>>{{kCLRSCR, 2}}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].starts_with("This statement has more than 50 parts")) << Boxes()[0];
}

TEST_F(SourceLinesTest, LinePassFindsStatementsAndTheirLines)
{
    using Code = std::vector<std::pair<int, int>>;
    const struct {
        std::vector<std::string> lines;
        Code code;
    } cases[] = {
        {{"CLRSCR", "", "   NOP"}, {{kCLRSCR, 1}, {kNOP, 3}}},
        {{"CLR\\", "  SCR", "NOP"}, {{kCLRSCR, 2}, {kNOP, 3}}},
        {{"CLRSCR || NOP||CLRSCR"}, {{kCLRSCR, 1}, {kNOP, 1}, {kCLRSCR, 1}}},
        {{"CLRSCR ||", "NOP"}, {{kCLRSCR, 1}, {kNOP, 2}}},
        {{"; remark", "* star", "&& and", "// slash", "CLRSCR ; trailing"}, {{kCLRSCR, 5}}},
        {{"CLRSCR (* opened", "NOP", "still *) NOP", "(* x *) CLRSCR"},
         {{kCLRSCR, 1}, {kNOP, 3}, {kCLRSCR, 4}}},
        // "(*" in quotes is text, so the statement after it is still compiled.
        {{"X = \"(*\"", "NOP"}, {{15, 1}, {kNOP, 2}}},
        // A remark's apostrophe is no quote: the comment it holds still opens.
        {{"CLRSCR ; don't (* from here", "NOP", "*) NOP"}, {{kCLRSCR, 1}, {kNOP, 3}}},
        // A last line that continues into nothing is compiled all the same.
        {{"NOP", "CLRSCR \\"}, {{kNOP, 1}, {kCLRSCR, 2}}},
    };
    for (const auto& c : cases) {
        NewProgram();
        ASSERT_TRUE(Compile(c.lines)) << c.lines[0];
        EXPECT_EQ(Statements(), c.code) << c.lines[0];
    }
}

TEST_F(SourceLinesTest, FormatSectionsAreStoredNotCompiled)
{
    // Stored lines begin at entry 1, so 20 entries hold 19 lines. The buffer is sized here, before
    // the compile that fills it.
    compiler().formatLines.assign(20, {});
    compiler().CompileSource(
        {"CLRSCR", "\\s myform  ", "   Name: ____\x7f", "", "\\\\", "NOP", "\\R LIST", "\\\\"},
        true);
    const auto& c = compiler();
    ASSERT_EQ(c.formatSections.size(), 2u);
    EXPECT_EQ(c.formatSections[0].kind, 'S');
    EXPECT_EQ(c.formatSections[0].name, "MYFORM");
    // Each section takes its header, its body and its closing line: the first fills entries 1 to
    // 4, which puts the second at 5.
    EXPECT_EQ(c.formatSections[0].firstLine, 1);
    EXPECT_EQ(c.formatSections[1].kind, 'R');
    EXPECT_EQ(c.formatSections[1].firstLine, 5);
    const std::vector<std::string> stored(c.formatLines.begin() + 1, c.formatLines.begin() + 7);
    // Trailing blanks and the final 0x7F byte are gone and an empty line is stored as one blank.
    // The header keeps its lower case here; only the name and kind in formatSections are
    // upper-cased.
    EXPECT_EQ(stored, (std::vector<std::string>{"\\s myform", "   Name: ____", " ", "\\\\",
                                                "\\R LIST", "\\\\"}));
    EXPECT_EQ(c.nextFormatLine, 7);
    EXPECT_EQ(Statements(), (std::vector<std::pair<int, int>>{{kCLRSCR, 1}, {kNOP, 6}}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SourceLinesTest, UnclosedFormatSectionIsRefused)
{
    compiler().formatLines.assign(20, {});
    compiler().CompileSource({"NOP", "\\S FORM", "CLRSCR", "CLRSCR"}, true);
    EXPECT_TRUE(compiler().formatSections.empty());
    // A refused section takes no room in the buffer: the next free entry is still the first. Both
    // CLRSCR lines were read as its body, so neither is compiled.
    EXPECT_EQ(compiler().nextFormatLine, 1);
    EXPECT_EQ(Statements(), (std::vector<std::pair<int, int>>{{kNOP, 1}}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "This format section is not closed by a \\\\ line: FORM");
}

TEST_F(SourceLinesTest, FullFormatBufferAbortsTheCompile)
{
    compiler().formatLines.assign(3, {});  // room for two lines
    // The section needs three entries, for header, body and closing line, and only two are free.
    // The NOP after it is not compiled either, because the abort ends the whole compile.
    compiler().CompileSource({"\\S FORM", "line", "\\\\", "NOP"}, true);
    EXPECT_TRUE(compiler().abort);
    EXPECT_TRUE(Statements().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].starts_with("The compiler has used then entire Screen Buffer."));
}

TEST_F(SourceLinesTest, StructureOpenAtTheEndIsReported)
{
    ASSERT_TRUE(Compile({"IF A = 1", "NOP"}));
    EXPECT_TRUE(Shown("You have reached the end of the source file and a structure is still "
                      "open.  You have forgoten a(n): ENDIF"));
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// These tests go on to labels and results: a source is compiled, its label positions are compared
// and the program is run to see what its fields hold.
class CompiledSourceTest : public test::CompileFixture {
protected:
    int32_t Int(std::string_view name)
    {
        TFieldEntry e;
        EXPECT_TRUE(program().GetFieldEntryAt(program().FindFieldIndex(name), e)) << name;
        // The field entry holds an address in program memory, not the value, so the number is read
        // from there as 32 bits.
        return ProgramMemory().readI32(e.data);
    }
    int32_t LabelPosition(std::string_view name)
    {
        LabelEntry e;
        EXPECT_TRUE(program().GetLabel(program().LabelNumber(name), e)) << name;
        // Label positions count from the start of the program's code; taking off start() gives the
        // index among the instructions of this compile.
        return e.position - start();
    }
};

TEST_F(CompiledSourceTest, LabelTokenDefinesAndTheStatementAfterItRuns)
{
    ASSERT_TRUE(Compile({"DEFINE X TYPE R", "X = 1", "LOOP1: X = X + 1", "DONE:", "IF X < 5",
                         "GOTO LOOP1", "ENDIF", "QUIT"}));
    ASSERT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    // DEFINE emits nothing here: X = 1 is instruction 0.
    EXPECT_EQ(LabelPosition("LOOP1"), 1);
    // The label DONE emits nothing itself, so it names the IF, instruction 2, right after the one
    // addition at 1.
    EXPECT_EQ(LabelPosition("DONE"), LabelPosition("LOOP1") + 1);
    Run();
    // X starts at 1 and the loop adds 1 on each of four passes; at 5 the test X < 5 fails and QUIT
    // is reached.
    EXPECT_EQ(Int("X"), 5);
}

TEST_F(CompiledSourceTest, ShortLineEndingInBackslashIsAStatementOfItsOwn)
{
    // Joined, the two lines would make NOP. A line of two characters is not continued, so each
    // line is taken as a call of a user command and neither label exists. "CLR\" in the line pass
    // test is long enough to be joined.
    ASSERT_TRUE(Compile({"N\\", "OP"}));
    EXPECT_TRUE(Shown("Label not found within code: N\\")) << testing::PrintToString(Boxes());
    EXPECT_TRUE(Shown("Label not found within code: OP")) << testing::PrintToString(Boxes());
}

}  // namespace
}  // namespace qel
