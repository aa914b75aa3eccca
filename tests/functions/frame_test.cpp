// The calling frame as the library's handlers see it: which slots the library fills, the
// shapes of results and of the last result that RETVAL gives back, each call's own view of
// its arguments, the empty result temporary, and an error thrown inside a handler.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/program/expr_code.h"
#include "core/program/language_tables.h"
#include "core/values/values.h"
#include "core/vm/command_table.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

class FrameTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        ASSERT_TRUE(Compile({"DEFINE Q TYPE I SIZE 5", "DEFINE X TYPE N SIZE 10 DEC 4", "Q = 16",
                             "X = 2.345", "QUIT"}));
        Run();
        program().run.stopFlag = false;
        trim_ = FunctionTable()[static_cast<std::size_t>(FunctionSlot("TRIM"))];
    }
    void TearDown() override
    {
        FunctionTable()[static_cast<std::size_t>(FunctionSlot("TRIM"))] = trim_;
        CompileFixture::TearDown();
    }

    TFldDesc Eval(std::string_view text)
    {
        return Resolve(program(), CompileExpression(program(), text));
    }

    FunctionHandler trim_ = nullptr;
};

// The slots each family fills, by number as the language numbers them.
TEST_F(FrameTest, TheLibraryFillsItsSlotsByName)
{
    std::set<std::string_view> names;
    for (const FunctionFamily& family : FunctionFamilies())
        for (const FunctionEntry& entry : family.functions) {
            EXPECT_GT(FunctionSlot(entry.name), 0) << entry.name;
            EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " in two families";
        }
    const std::vector<int> numbers = {7,   45,  74,  75,  86,  97,  104, 105, 106, 107, 108,
                                      109, 110, 111, 112, 113, 114, 122, 127, 128, 159};
    const std::vector<int> conversions = {1,   36,  40,  41,  42,  43,  44,  56,  57,
                                          58,  59,  60,  62,  77,  79,  87,  88,  134,
                                          135, 136, 137, 147, 156, 167, 185, 269, 184};
    const std::vector<int> texts = {12, 13, 14,  15,  16,  17,  18,  19,  28,  29,
                                    37, 38, 39,  72,  78,  96,  102, 103, 123, 131,
                                    141, 142, 143, 145, 160, 165, 175, 265};
    const std::vector<int> dates = {2,  10, 23, 24, 25,  26,  27,  32,  33,  34,  35,  82,  83,
                                    84, 85, 89, 90, 117, 118, 124, 150, 181, 182, 283, 284, 285};
    const std::vector<int> ciphers = {251, 280, 281, 286};
    const std::vector<int> compiles = {257, 258};
    const std::vector<int> fields = {21,  22,  30,  31,  66,  91,  92,  95,
                                     119, 120, 129, 130, 139, 144, 164, 168};
    const std::vector<int> programs = {138, 148, 151, 152, 153, 154, 155, 162, 163, 166, 183, 282};
    const std::vector<int> system = {8,   11,  67,  115, 116, 121, 126,
                                     177, 192, 195, 270, 271, 276, 277};
    const std::vector<int> dllAndSerial = {254, 255, 256, 173};
    const std::vector<int> databases = {273};
    const std::vector<int> dataFiles = {48,  49,  51,  54,  63,  64,  73,  81,  100, 125,
                                        149, 174, 176, 260, 261, 264, 267, 268, 272, 287,
                                        221, 229, 231, 241, 242, 247, 252, 253};
    const std::vector<int> disks = {47, 61, 71, 76, 93, 98, 99, 101, 140, 186, 188, 189, 274};
    const std::vector<int> paths = {210, 222, 225, 226, 227, 228, 230,
                                    236, 237, 238, 239, 240, 243, 275};
    const std::vector<int> creations = {213, 214, 246, 278};
    const std::vector<int> printing = {5, 6, 20, 55, 65, 80, 94, 178, 179, 193, 198, 201, 263};
    const std::vector<int> lists = {50, 69, 171};
    const std::vector<int> questions = {68};
    const std::vector<int> services = {244, 266, 279};  // EMAIL, FAX, X_CHARGE
    const std::vector<int> libraries = {215, 216, 217, 218, 219, 223};
    const std::vector<int> operations = {146, 212};  // SYSOPS, STRINGS
    const std::vector<int> screen = {3,   4,   9,   46,  52,  53,  70,  132, 133, 157, 158, 169,
                                     170, 172, 187, 191, 194, 196, 197, 199, 200, 203, 262};
    const std::vector<int> formFiles = {248, 249};
    const std::vector<int> formObjects = {206, 207, 209, 211, 220, 224, 232, 233, 234, 235, 250};
    const std::vector<const std::vector<int>*> families = {
        &numbers, &conversions, &texts,     &dates,        &ciphers,   &compiles,
        &fields,  &programs,    &system,    &dllAndSerial, &databases, &dataFiles,
        &disks,   &paths,       &creations, &printing,     &questions, &screen,
        &lists,   &services,    &libraries,    &operations, &formFiles,   &formObjects};
    std::size_t count = 0;
    for (const std::vector<int>* slots : families) {
        count += slots->size();
        for (const int slot : *slots) {
            EXPECT_NE(FunctionTable()[static_cast<std::size_t>(slot)], nullptr) << slot;
            EXPECT_TRUE(names.contains(FunctionName(slot))) << slot;
        }
    }
    EXPECT_EQ(names.size(), count);
}

TEST_F(FrameTest, AnUnnamedSlotWarnsAndSetsNoResult)
{
    dialogs_->answer(IDOK);
    const int32_t temp = 0;
    std::vector<uint8_t> code;
    const ExprLayout layout = LayoutOf(program());
    EncodeExprRecord(SkipRecord{kRecordHeader, temp}, layout, code);
    EncodeExprRecord(BuiltinCallRecord{179, {}, temp}, layout, code);
    EncodeExprRecord(EndRecord{}, layout, code);
    std::vector<uint8_t> constant{'A', 0, 0, 0};
    storeLE<uint16_t>(constant.data() + 2, static_cast<uint16_t>(code.size()));
    constant.insert(constant.end(), code.begin(), code.end());
    const int32_t at = program().AddConst(constant);
    ASSERT_GE(at, 0);
    const TFldDesc d = Resolve(program(), Operand{'X', static_cast<uint32_t>(at)});
    EXPECT_EQ(d.type, kTypeNone);
    EXPECT_FALSE(program().run.stopFlag);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Function 180 is not available");
}

TEST_F(FrameTest, RealResultsTakeTheFormatTheLastNumericFunctionLeft)
{
    struct Case {
        std::string_view call;
        int32_t dispLen;
        uint8_t decimals;
    } cases[] = {
        {"SQRT(Q)", 5, 0},  // the argument's
        {"SIGN(X)", 5, 0},  // as SQRT left it
        {"PI()", 0, 0},     // cleared
        {"SIGN(X)", 0, 0},  // as PI left it
        {"ROUND(X, 2)", 10, 4}, {"INT(X)", 10, 0}, {"LOG10(X)", 0, 0}, {"VAL(Q)", 5, 0},
    };
    for (const Case& c : cases) {
        const TFldDesc d = Eval(c.call);
        EXPECT_EQ(d.type, kTypeReal) << c.call;
        EXPECT_EQ(d.dispLen, c.dispLen) << c.call;
        EXPECT_EQ(d.decimals, c.decimals) << c.call;
    }
}

TEST_F(FrameTest, RetvalGivesTheLastSetterResultInItsOwnShape)
{
    // Before any setter in this program: no result.
    EXPECT_EQ(Eval("RETVAL()").type, kTypeNone);

    // The text outlives the handler's own buffer.
    Eval("HEX(255)");
    TFldDesc d = Eval("RETVAL()");
    EXPECT_EQ(d.type, kTypeAlpha);
    EXPECT_EQ(ValueToText(d), "000000FF");

    // IIF, MAX and MIN store a descriptor directly and leave the last result alone.
    Eval("MAX(Q, X)");
    Eval("IIF(Q > 1, X, Q)");
    EXPECT_EQ(ValueToText(Eval("RETVAL()")), "000000FF");

    // A logical holds the byte as given; the last result holds 0xFF.
    d = Eval("TEST(3, 1)");
    EXPECT_EQ(ProgramMemory().readU8(d.data), 1);
    d = Eval("RETVAL()");
    EXPECT_EQ(d.type, kTypeLogical);
    EXPECT_EQ(d.dispLen, 3);
    EXPECT_EQ(ProgramMemory().readU8(d.data), 0xFF);

    // RETVAL's own widths: R 10 where the setter gave 12, N 16.4 whatever the format.
    EXPECT_EQ(Eval("CREC(70000)").dispLen, 12);
    d = Eval("RETVAL()");
    EXPECT_EQ(d.type, kTypeLong);
    EXPECT_EQ(d.dispLen, 10);
    EXPECT_EQ(ValueToInt(d), 70000);
    EXPECT_EQ(Eval("PI()").dispLen, 0);
    d = Eval("RETVAL()");
    EXPECT_EQ(d.dispLen, 16);
    EXPECT_EQ(d.decimals, 4);
}

// Evaluates a call of its own before it reads its arguments, as a handler that formats a line
// of fields would; answers argument 1 + 1 as an R value.
void FnNestsACall(TPrgData& p)
{
    const int32_t resultRef = FunctionResultRef(p);
    const TFldDesc inner = Resolve(p, CompileExpression(p, "ABS(-3)"));
    EXPECT_EQ(ValueToInt(inner), 3);
    // The program's area holds the nested call as the evaluator filled it.
    EXPECT_EQ(Operand::FromBytes(p.expr.functionArgArea).type, 'C');
    EXPECT_EQ(FunctionResultRef(p), resultRef);
    SetLongResult(p, ValueInt(p, FunctionArg(p, 1)) + 1, resultRef);
}

TEST_F(FrameTest, ANestedCallLeavesTheHandlersArgumentsAsTheyWere)
{
    FunctionTable()[static_cast<std::size_t>(FunctionSlot("TRIM"))] = FnNestsACall;
    const TFldDesc d = Eval("TRIM(Q) * 2");
    EXPECT_EQ(ValueToInt(d), 34);
    EXPECT_EQ(program().expr.callArgs, nullptr);
}

TEST_F(FrameTest, ACallWithoutAResultLeavesItsTemporaryEmpty)
{
    // Both calls are the first of their expression: they share a temporary.
    EXPECT_EQ(ValueToInt(Eval("ABS(-3)")), 3);
    const TFldDesc d = Eval("NOP()");
    EXPECT_EQ(d.type, kTypeNone);
}

void FnThrows(TPrgData&)
{
    throw std::runtime_error("the disk is on fire");
}

TEST_F(FrameTest, AnErrorThrownInAHandlerIsAFatalErrorOfTheProgram)
{
    FunctionTable()[static_cast<std::size_t>(FunctionSlot("TRIM"))] = FnThrows;
    dialogs_->answer(IDOK);
    ASSERT_TRUE(Compile({"DEFINE R TYPE R", "R = 1", "R = TRIM(Q)", "R = 2", "QUIT"}));
    Run();
    EXPECT_TRUE(program().run.stopFlag);
    EXPECT_EQ(program().expr.callArgs, nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "TRIM: the disk is on fire");
    program().run.stopFlag = false;
    EXPECT_EQ(ValueToInt(Eval("R")), 1);
}

}  // namespace
}  // namespace qel
