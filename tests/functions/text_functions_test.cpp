// What the text functions' source program (programs/text.qel) cannot show: the calls in a
// program of the "QEL32" format, which the run-time compiler cannot make, and the texts that
// come from a file's record buffer or an extra memory area.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/program/language_tables.h"
#include "core/shared/runtime_services.h"
#include "core/vm/command_table.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/core/assignment_test_support.h"

namespace qel {
namespace {

class Qel32TextTest : public test::CompileFixture {
protected:
    // The result of `name`(fields...) as a call in a "QEL32" program gives it.
    TFldDesc CallOnFields(std::string_view name, std::initializer_list<std::string_view> fields)
    {
        std::vector<Operand> args;
        for (const std::string_view field : fields) {
            GridFieldRecord record;
            const int32_t ref = FindField(program(), field, record);
            EXPECT_GT(ref, 0);
            args.push_back(Operand{'F', static_cast<uint32_t>(ref)});
        }
        const int32_t resultRef = 0;
        program().qel32 = true;
        {
            FunctionCallFrame frame(program(), args, resultRef, false);
            FunctionTable()[static_cast<std::size_t>(FunctionSlot(name))](program());
        }
        program().qel32 = false;
        return Resolve(program(), Operand{'F', resultRef});
    }

    // The bytes of `name`(field) as a call in a "QEL32" program gives them.
    std::string CallOnField(std::string_view name, std::string_view field)
    {
        const TFldDesc d = CallOnFields(name, {field});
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

// "Y" ends the wrapped text where the field's blanks turned into NULs, although a "QEL32"
// program reads a text without its trailing NULs.
TEST_F(Qel32TextTest, WrapWithYLeavesTheTrailingBlanksOut)
{
    ASSERT_TRUE(Compile({"DEFINE S TYPE A SIZE 12", "DEFINE Y TYPE A SIZE 1",
                         "DEFINE N,ONE TYPE I SIZE 5", "S = 'AB CD'", "Y = 'Y'", "N = 20",
                         "ONE = 1", "QUIT"}));
    Run();
    EXPECT_EQ(ValueToInt(CallOnFields("WRAP", {"S", "N", "Y"})), 1);
    EXPECT_EQ(ValueToInt(CallOnFields("WRAPS", {"ONE"})), 5);
}

class TextSourcesTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        const std::string record = "ID,'Smith, J',42";
        block_ = ProgramMemory().allocate(record.size());
        ProgramMemory().writeBytes(
            block_, std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
        hooks_.buffers[5] = RecordBufferView{block_, static_cast<uint32_t>(record.size()), 0};
        services_->assignmentHooks = &hooks_;
        services_->extraAreas = &areas_;
    }
    void TearDown() override
    {
        CompileFixture::TearDown();
        ProgramMemory().free(block_);
    }

    TFldDesc Field(std::string_view name)
    {
        return Resolve(program(), CompileExpression(program(), name));
    }

    ServicesScope services_;
    RecordingHooks hooks_;
    FakeAreas areas_;
    VAddr block_ = kNil;
};

TEST_F(TextSourcesTest, ItemsOfARecordAndTextsOfAnArea)
{
    ASSERT_TRUE(Compile({"DEFINE W1,W2,W3 TYPE A SIZE 20", "DEFINE C1 TYPE I SIZE 5",
                         "W1 = GFLD(2, 5)", "C1 = LOC('..', , 3, 0, 'N', 2)",
                         "W2 = '[' + MID(, 15, 5, 2) + ']'", "W3 = GFLD(1, 9)", "W3 = 'after'",
                         "QUIT"}));
    Run();
    EXPECT_EQ(ValueToText(Field("W1")), "Smith, J            ");
    EXPECT_EQ(ValueToInt(Field("C1")), 3);
    EXPECT_EQ(ValueToText(Field("W2")), "[..]                ");
    // A file that is not open stops the program.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "You have tried to access a file that has not been previously opened, or the "
              "file number value (FNUM) passed was 0.");
    EXPECT_TRUE(program().run.stopFlag);
}

}  // namespace
}  // namespace qel
