// The compile functions: an expression compiled at run time and evaluated later through an F
// field, and source compiled into the running program, then called; a compile that reports
// an error answers failure under the name the call gave.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

class CompileFunctionsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        Services().compiler = &compiler();
    }
    void TearDown() override
    {
        Services().compiler = nullptr;
        CompileFixture::TearDown();
    }

    // Compiles the program, puts `text` into its field SRC when given, and runs it.
    void CompileAndRun(std::initializer_list<std::string_view> lines, std::string_view text = {})
    {
        ASSERT_TRUE(Compile(lines));
        ASSERT_EQ(compiler().ErrorCount(), 0);
        constSizeBeforeRun_ = program().header.constSize;
        if (!text.empty()) {
            const TFldDesc src = Field("SRC");
            ASSERT_GE(src.size, static_cast<int32_t>(text.size()));
            ProgramMemory().writeBytes(
                src.data, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        }
        Run();
    }
    TFldDesc Field(std::string_view name)
    {
        program().run.stopFlag = false;
        return Resolve(program(), CompileExpression(program(), name));
    }
    std::string Text(std::string_view name) { return test::TrimBlanks(ValueToText(Field(name))); }
    // The operand an F field holds.
    Operand HeldOperand(std::string_view name)
    {
        std::array<uint8_t, kOperandSize> bytes{};
        ProgramMemory().readBytes(Field(name).data, bytes);
        return Operand::FromBytes(bytes);
    }
    // The captions of the boxes shown so far.
    bool CaptionShown(std::string_view part) const
    {
        for (const BoxRequest& box : dialogs_->boxes())
            if (box.caption.find(part) != std::string::npos) return true;
        return false;
    }

    uint32_t constSizeBeforeRun_ = 0;
};

TEST_F(CompileFunctionsTest, CompileExprGivesAnOperandToEvaluateLater)
{
    CompileAndRun({"DEFINE A,R1,R2 TYPE R", "DEFINE E0,EA,EX TYPE F", "A = 1",
                   "E0 = COMPILE_EXPR('')", "EA = COMPILE_EXPR('A')", "EX = COMPILE_EXPR('A + 1')",
                   "R1 = &EX", "A = 41", "R2 = &EX", "QUIT"});
    EXPECT_EQ(Field("E0").type, kTypeFieldRef);
    EXPECT_EQ(HeldOperand("E0"), Operand{});
    EXPECT_EQ(HeldOperand("EA"), CompileExpression(program(), "A"));
    EXPECT_EQ(HeldOperand("EX").type, 'X');
    EXPECT_EQ(Text("R1"), "2");
    EXPECT_EQ(Text("R2"), "42");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CompileFunctionsTest, ASingleOperandStoresNoConstant)
{
    CompileAndRun({"DEFINE A TYPE R", "DEFINE E TYPE F", "E = COMPILE_EXPR('A')", "QUIT"});
    EXPECT_EQ(HeldOperand("E"), CompileExpression(program(), "A"));
    EXPECT_EQ(program().header.constSize, constSizeBeforeRun_);
}

TEST_F(CompileFunctionsTest, CompileSrcAddsLabelsTheProgramThenCalls)
{
    CompileAndRun({"DEFINE SRC TYPE A SIZE 200", "DEFINE OK TYPE L", "DEFINE R1 TYPE R",
                   "DEFINE E TYPE F", "OK = COMPILE_SRC(0, SRC)", "E = COMPILE_EXPR('TRIPLE(14)')",
                   "R1 = &E", "QUIT"},
                  "DEFINE TY TYPE R\r\nFUNC TRIPLE TY\nRET TY * 3\r");
    EXPECT_EQ(Text("OK"), ".T.");
    EXPECT_EQ(Text("R1"), "42");
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(CompileFunctionsTest, CompileSrcReadsASourceFile)
{
    test::TempFolder folder("qel-compile-src");
    const std::string file = (folder.path / "EXTRA.SRC").string();
    std::ofstream(file, std::ios::binary) << "DEFINE TY TYPE R\nFUNC TWICE TY\nRET TY * 2\n";
    const std::string call = "OK = COMPILE_SRC(1, '" + file + "')";
    CompileAndRun({"DEFINE OK,GONE TYPE L", "DEFINE R1 TYPE R", "DEFINE E TYPE F", call,
                   "E = COMPILE_EXPR('TWICE(21)')", "R1 = &E",
                   // An unreadable file is a warning, and the program goes on.
                   "GONE = COMPILE_SRC(1, 'NO-SUCH-FILE.SRC')", "QUIT"});
    EXPECT_EQ(Text("OK"), ".T.");
    EXPECT_EQ(Text("R1"), "42");
    EXPECT_EQ(Text("GONE"), ".F.");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Shown("NO-SUCH-FILE.SRC cannot be read: it does not exist"));
}

// A source file saved as UTF-8 with its byte order mark is read as such; text that a program
// gives is compiled as it stands, so the same mark before it is no statement.
TEST_F(CompileFunctionsTest, OnlyASourceFileHasItsByteOrderMarkRead)
{
    const std::string bom = "\xEF\xBB\xBF";
    test::TempFolder folder("qel-compile-bom");
    const std::string file = (folder.path / "MARKED.SRC").string();
    std::ofstream(file, std::ios::binary)
        << bom << "DEFINE TY TYPE A SIZE 8\nFUNC CAFE TY\nRET 'Caf\xC3\xA9'\n";
    const std::string call = "OK = COMPILE_SRC(1, '" + file + "')";
    CompileAndRun({"DEFINE SRC TYPE A SIZE 200", "DEFINE OK TYPE L", "DEFINE R1 TYPE A SIZE 8",
                   "DEFINE E TYPE F", call, "E = COMPILE_EXPR('CAFE(\"x\")')", "R1 = &E",
                   "OK = COMPILE_SRC(2, SRC, 'Given')", "QUIT"},
                  bom + "DEFINE TZ TYPE R\n");
    EXPECT_EQ(Text("R1"), "Caf\xE9");
    EXPECT_TRUE(CaptionShown("File: Given Line: 1")) << ::testing::PrintToString(Boxes());
}

// A compile error stops the program, so the statement stores nothing; the call's answer is
// the last result.
TEST_F(CompileFunctionsTest, ACompileErrorAnswersFalseUnderTheGivenName)
{
    struct Case {
        const char* call;
        const char* caption;
    };
    for (const Case& c :
         {Case{"OK = COMPILE_SRC(2, 'NOSUCHWORD 1', 'Orders')", "File: Orders Line: 1"},
          Case{"OK = COMPILE_SRC(0, 'NOSUCHWORD 2')", "File: NOSUCHWORD 2 Line: 1"}}) {
        NewProgram();
        Services().compiler = &compiler();
        CompileAndRun({"DEFINE OK TYPE L", c.call, "QUIT"});
        const LastResult last = LastFunctionResult(program());
        EXPECT_EQ(last.type, kTypeLogical) << c.call;
        ASSERT_EQ(last.bytes.size(), 1u);
        EXPECT_EQ(last.bytes[0], 0) << c.call;
        EXPECT_TRUE(CaptionShown(c.caption)) << c.call;
    }
}

TEST_F(CompileFunctionsTest, CompileSrcWithoutACompilerWarns)
{
    CompileAndRun({"DEFINE OK TYPE L", "QUIT"});
    Services().compiler = nullptr;
    program().run.stopFlag = false;
    EXPECT_EQ(ValueToText(Resolve(
                  program(), CompileExpression(program(), "COMPILE_SRC(0, 'DEFINE Q TYPE R')"))),
              ".F.");
    EXPECT_TRUE(Shown("there is no run-time compiler"));
}

}  // namespace
}  // namespace qel
