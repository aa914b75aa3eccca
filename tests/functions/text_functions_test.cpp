// What the text functions do differently in a program of the "QEL32" format, which the
// run-time compiler cannot make: the family's source program (programs/text.qel) covers the
// rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/language_tables.h"
#include "core/vm/command_table.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

class Qel32TextTest : public test::CompileFixture {
protected:
    // The bytes of `name`(field) as a call in a "QEL32" program gives them.
    std::string CallOnField(std::string_view name, std::string_view field)
    {
        GridFieldRecord record;
        const int32_t ref = FindField(program(), field, record);
        EXPECT_GT(ref, 0);
        const int32_t resultRef = 0;
        program().qel32 = true;
        {
            const std::vector<Operand> args = {Operand{'F', static_cast<uint32_t>(ref)}};
            FunctionCallFrame frame(program(), args, resultRef, false);
            FunctionTable()[static_cast<std::size_t>(FunctionSlot(name))](program());
        }
        program().qel32 = false;
        const TFldDesc d = Resolve(program(), Operand{'F', resultRef});
        EXPECT_EQ(d.type, kTypeAlpha);
        std::string bytes(static_cast<std::size_t>(d.dispLen), '\0');
        ProgramMemory().readBytes(d.data,
                                  std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        return bytes;
    }
};

TEST_F(Qel32TextTest, TrimAppendsOneNul)
{
    ASSERT_TRUE(Compile({"DEFINE S TYPE A SIZE 6", "S = 'ABC'", "QUIT"}));
    Run();
    EXPECT_EQ(CallOnField("TRIM", "S"), std::string("ABC\0", 4));
}

}  // namespace
}  // namespace qel
