// Widths, lengths and counts that a program gives far beyond any value: every function that
// makes a text of them keeps it within the widest value the language can show (65535), and
// none asks for more memory than that.
#include <gtest/gtest.h>

#include <string>

#include "core/program/fld_desc.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

class WidthsTest : public test::CompileFixture {};

TEST_F(WidthsTest, TextsOfAWidthAProgramGivesStayWithinTheWidestValue)
{
    constexpr int32_t kWidest = kMaxValueDisplayLength;
    const struct {
        const char* call;
        int32_t width;
    } cases[] = {
        {"STR(12345, 8)", 8},
        {"STR(12345, 70000)", kWidest},
        {"STR(12345, 2000000000)", kWidest},
        {"STR(1.5, 2000000000, 2)", kWidest},
        {"STR('AB', 2000000000)", kWidest},
        {"STR(12345, -2000000000)", 5},
        {"FILL(2000000000, '*')", kWidest},
        {"FILL(-2000000000, '*')", 0},
        {"CRLF(2000000000)", kWidest - 1},
        {"TTOC(12345, 2000000000)", 20},
        {"DTOC(DATE(), 2000000000)", 7},
        {"MID('ABC', 2, 2000000000)", 2},
        {"MID('ABC', 2000000000, 2)", 0},
        {"GFLD(2000000000, , ',', 'A,B')", 1},
        {"GET_REC('A', 2000000000)", 1},
        {"MAKE_PATH('C:\\DATA', 2000000000)", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Room for two of the widest texts (STR pads a text in a temporary of its own), so
        // that only the bound decides.
        EmptyProgramOptions options = DefaultOptions();
        options.tempMemory = 1u << 20;
        NewProgram(options);
        const std::size_t boxes = Boxes().size();
        ASSERT_TRUE(Compile({"DEFINE N TYPE R", std::string("N = SIZE(") + c.call + ", 'D')",
                             "QUIT"}));
        Run();
        EXPECT_EQ(Boxes().size(), boxes) << testing::PrintToString(Boxes());
        EXPECT_EQ(ValueToInt(Resolve(program(), CompileExpression(program(), "N"))), c.width);
    }
}

}  // namespace
}  // namespace qel
