// Expressions and operands of source statements: compiled with the compiler's hooks, then run
// through the core's evaluator.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/expr_code.h"
#include "core/program/program.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

// Turns expression texts into operands and checks them in two ways: Value() resolves an operand to
// its result, and Records() decodes the code behind it. SetUp() compiles a few field definitions
// and writes their values straight into program memory, so most tests need no run. A text that
// cannot be compiled gives an operand of type 0, one more error and a box. NewBoxes() shows only
// the boxes after boxesBefore_, which SetUp() sets and a test may move forward.
class ExpressionsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        // The base must go first: it makes the program and the compiler that the lines below use.
        CompileFixture::SetUp();
        ASSERT_TRUE(Compile({"DEFINE A,B,NEG TYPE R", "DEFINE N1 TYPE N SIZE 10 DEC 2",
                             "DEFINE T1 TYPE A SIZE 4", "DEFINE ARR TYPE R ARRAY 3", "QUIT"}));
        ASSERT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
        Long("A", 7);
        Long("B", 2);
        Long("NEG", -7);
        ProgramMemory().writeReal(Entry("N1").data, 0.5);
        // The field is four characters wide, so the text is padded with blanks to fill it. Tests
        // of trailing blanks rely on them.
        ProgramMemory().writeBytes(Entry("T1").data,
                                   std::span(reinterpret_cast<const uint8_t*>("AB  "), 4));
        // Elements lie four bytes apart and get 10, 20 and 30. Source indexes count from 1, so
        // ARR[3] is 30.
        for (int i = 0; i < 3; ++i)
            ProgramMemory().writeI32(Entry("ARR").data + 4 * i, 10 * (i + 1));
        boxesBefore_ = Boxes().size();
    }

    TFieldEntry Entry(std::string_view name)
    {
        TFieldEntry e;
        program().GetFieldEntryAt(program().FindFieldIndex(name), e);
        return e;
    }
    void Long(std::string_view name, int32_t v) { ProgramMemory().writeI32(Entry(name).data, v); }
    int32_t Ref(std::string_view name)
    {
        // Field operands hold a byte offset into the field table, not an index, hence the
        // multiplication by the entry size.
        return program().FindFieldIndex(name) * program().FieldEntrySize();
    }

    TFldDesc Value(Operand op)
    {
        program().MarkTemp();
        return Resolve(program(), op);
    }
    static std::string Text(const TFldDesc& d)
    {
        std::string text = ValueToText(d);
        // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole text is erased. The next line then works on an empty string without harm.
        text.erase(text.find_last_not_of(' ') + 1);
        text.erase(0, text.find_first_not_of(' '));
        return text;
    }
    // The records of an X operand's code, the header's temporary first.
    std::pair<int32_t, std::vector<ExprRecord>> Records(Operand x)
    {
        // The constant starts with a four-byte header whose last two bytes give the length of the
        // code that follows. The code has to be read in a second step, once that length is known.
        std::vector<uint8_t> head(4);
        program().ReadConst(x.ref, head);
        std::vector<uint8_t> code(loadLE<uint16_t>(head.data() + 2));
        program().ReadConst(x.ref + 4, code);
        std::vector<ExprRecord> out;
        // The first five bytes of the code are one byte and the four-byte reference of the last
        // temporary, so records start at 5. They differ in length, and each decoded one tells
        // where the next begins. The end record, or one that does not decode, stops the loop.
        for (std::size_t at = 5; at < code.size();) {
            auto r = DecodeExprRecord(code, at, LayoutOf(program()));
            if (!r || std::holds_alternative<EndRecord>(r->record)) break;
            out.push_back(r->record);
            at += r->length;
        }
        return {loadLE<int32_t>(code.data() + 1), out};
    }
    std::vector<std::string> NewBoxes() const
    {
        const auto all = Boxes();
        return {all.begin() + static_cast<std::ptrdiff_t>(boxesBefore_), all.end()};
    }

    std::size_t boxesBefore_ = 0;
};

TEST_F(ExpressionsTest, CompiledTextsEvaluate)
{
    compiler().constants = {{"MAXROWS", "25"}};
    struct Case {
        std::string_view text;
        char type;
        std::string value;
    } cases[] = {
        {"A+B*3", 'R', "13"},
        {"(A+B)*3", 'R', "27"},
        {"A-B-1", 'R', "4"},
        {"-A", 'R', "-7"},  // a sign before a name is 0 - A
        {"-(A+B)*2", 'R', "-18"},
        {"B+(-A)", 'R', "-5"},
        {"NEG/B", 'R', "-3"},
        {"A*N1", 'N', "3.5000"},
        {"A>=7 .AND. B<=1", 'L', ".F."},
        {"B>A .AND. B>A .OR. A=7", 'L', ".T."},  // .AND. and .OR. are one class
        {"A=7 .AND. .NOT. B=3", 'L', ".T."},
        {"A # B", 'L', ".T."},
        {"'B' $ T1", 'L', ".T."},
        {"T1-'C'", 'A', "ABC"},
        {"ARR[B+1]", 'R', "30"},
        {"ARR[1]+ARR[B]", 'R', "30"},
        {"MAXROWS+1", 'R', "26"},
        {"%65", 'A', "A"},
        {"((A))", 'R', "7"},
    };
    // Some cases pin down finer rules. NEG/B is -7 / 2 and is cut towards zero to -3. T1-'C' drops
    // the blanks of "AB  " before joining. In B>A .AND. B>A .OR. A=7 the work goes from the left:
    // false and false is false, or true is true; starting from the right would give false.
    for (const Case& c : cases) {
        const TFldDesc d = Value(compiler().CompileExpr(c.text));
        EXPECT_EQ(d.type, c.type) << c.text;
        EXPECT_EQ(Text(d), c.value) << c.text;
    }
    EXPECT_TRUE(NewBoxes().empty()) << testing::PrintToString(NewBoxes());
    EXPECT_EQ(compiler().ErrorCount(), 0);
}

TEST_F(ExpressionsTest, LiteralsBecomeConstantsOfTheirType)
{
    struct Case {
        std::string_view token;
        char constType;
        int decimals;  // N only
    } cases[] = {{"5", 'R', 0},   {"-5", 'N', 0},    {"5.25", 'N', 2},
                 {"7!", 'I', 0},  {"200B", 'B', 0},  {"70000R", 'R', 0},
                 {".T.", 'L', 0}, {"FALSE", 'L', 0}, {"'x'", 'A', 0}};
    // A whole number without a sign becomes an R constant, but the same number with a minus
    // becomes N with no decimals. The first byte of a constant is its type letter, and for N the
    // second is the number of decimals.
    for (const Case& c : cases) {
        const Operand op = compiler().CompileExpr(c.token);
        ASSERT_EQ(op.type, 'C') << c.token;
        std::vector<uint8_t> head(2);
        program().ReadConst(op.ref, head);
        EXPECT_EQ(static_cast<char>(head[0]), c.constType) << c.token;
        if (c.constType == 'N') {
            EXPECT_EQ(head[1], c.decimals) << c.token;
        }
    }
    EXPECT_EQ(compiler().CompileExpr("%65").type, 's');
    // Parentheses around a lone field leave no trace: the result is the plain field operand, with
    // no code to evaluate.
    EXPECT_EQ(compiler().CompileExpr("(A)"), (Operand{'F', static_cast<uint32_t>(Ref("A"))}));
    const Operand text = compiler().CompileFieldRef("\"@OBJ.PROP\"");
    ASSERT_EQ(text.type, 'C');
    EXPECT_EQ(Text(Value(text)), "@OBJ.PROP");
    EXPECT_EQ(compiler().CompileFieldRef("&A").type, 'M');
    // As a field reference, an element gets an operand type of its own, and the index may be an
    // expression: B + 1 is 3, so the third element is read.
    const Operand element = compiler().CompileFieldRef("ARR[B+1]");
    ASSERT_EQ(element.type, 'Y');
    EXPECT_EQ(ValueToInt(Value(element)), 30);
    EXPECT_TRUE(NewBoxes().empty()) << testing::PrintToString(NewBoxes());
}

TEST_F(ExpressionsTest, RecordsFollowPrecedenceAndLevels)
{
    const int32_t size = program().FieldEntrySize();
    // The product comes first although it is written second, and goes to the temporary at offset
    // 0. The sum reads it from there as its right side and writes to the next temporary, one entry
    // size further, which the header names as the last.
    const auto [last, mul] = Records(compiler().CompileExpr("A + B * NEG"));
    ASSERT_EQ(mul.size(), 2u);
    const auto first = std::get<BinaryRecord>(mul[0]);
    EXPECT_EQ(first.op, kOpMultiply);
    EXPECT_EQ(first.result, 0);
    const auto second = std::get<BinaryRecord>(mul[1]);
    EXPECT_EQ(second.op, kOpAdd);
    EXPECT_EQ(second.left, (Operand{'F', static_cast<uint32_t>(Ref("A"))}));
    EXPECT_EQ(second.right, (Operand{'F', 0}));
    EXPECT_EQ(second.result, size);
    EXPECT_EQ(last, size);

    const auto [notLast, logic] = Records(compiler().CompileExpr("A .AND. .NOT. B"));
    ASSERT_EQ(logic.size(), 2u);
    EXPECT_EQ(std::get<BinaryRecord>(logic[0]).op, kOpNot);
    // .NOT. takes one operand, kept on the right, so the left one stays empty with type 0.
    EXPECT_EQ(std::get<BinaryRecord>(logic[0]).left.type, 0);
    EXPECT_EQ(std::get<BinaryRecord>(logic[1]).op, kOpAnd);

    const auto [trimLast, trim] = Records(compiler().CompileExpr("TRIM(T1)"));
    ASSERT_EQ(trim.size(), 1u);
    const auto call = std::get<BuiltinCallRecord>(trim[0]);
    // Function slots are counted from 1, while the record holds an index from 0.
    EXPECT_EQ(call.index, FunctionSlot("TRIM") - 1);
    EXPECT_EQ(call.args, (std::vector<Operand>{{'F', static_cast<uint32_t>(Ref("T1"))}}));

    const auto [arrLast, arr] = Records(compiler().CompileExpr("ARR[B+1]"));
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(std::get<BinaryRecord>(arr[0]).op, kOpAdd);
    const auto element = std::get<ArrayRecord>(arr[1]);
    EXPECT_EQ(element.array, Ref("ARR"));
    // The index is worked out first, into the temporary at 0, and the array record reads it from
    // there.
    EXPECT_EQ(element.index, (Operand{'F', 0}));
}

TEST_F(ExpressionsTest, UnknownCallsReferToALabelWhileUdxIsOn)
{
    const auto labels = program().Labels().size();
    const auto [last, records] = Records(compiler().CompileExpr("TWICE(A, 2) + 1"));
    ASSERT_EQ(records.size(), 2u);
    const auto call = std::get<UserCallRecord>(records[0]);
    ASSERT_EQ(program().Labels().size(), labels + 1);
    // Label references count from 1, so the label just added at the end has the old count plus
    // one. Its position of -1 means that no code defines it yet.
    EXPECT_EQ(call.label, static_cast<int32_t>(labels) + 1);
    EXPECT_EQ(program().Labels().back().name, "TWICE");
    EXPECT_EQ(program().Labels().back().position, -1);
    EXPECT_EQ(call.args.size(), 2u);

    // With the switch off, an unknown name is no longer taken for a routine of the program, so the
    // same kind of call is refused.
    compiler().udx = false;
    EXPECT_EQ(compiler().CompileExpr("OTHER(A)").type, 0);
    ASSERT_EQ(NewBoxes().size(), 1u);
    EXPECT_EQ(NewBoxes()[0], "The function name used was not acceptable: OTHER");
}

TEST_F(ExpressionsTest, FaultyTextsAreCompileErrors)
{
    // Three texts that are each too big in another way: 20 nested pairs of parentheses, a call
    // with 19 arguments, and 26 operands joined by 25 plus signs.
    std::string deep = "A";
    for (int i = 0; i < 20; ++i) deep = "(" + deep + "+1)";
    std::string nineteen = "MAX(A";
    for (int i = 0; i < 18; ++i) nineteen += ",A";
    nineteen += ")";
    std::string long50 = "A";
    for (int i = 0; i < 25; ++i) long50 += "+A";
    const std::string complex = "This expression is too complex.  Please break into two parts: ";
    const std::string fatal = "There is a fatal problem with the following expression.  The "
                              "problem may have to do with parentheses: ";
    const std::string converted =
        "This value could not be converted from its alpha form into the binary form it needs: ";
    struct Case {
        std::string text;
        std::string box;
    } cases[] = {
        {"ITEM2B", converted + "ITEM2B"},
        {"A+ITEM2B", converted + "ITEM2B"},
        {"5X", converted + "5X"},
        {deep, complex + "(" + deep + ")"},
        {nineteen, complex + nineteen},
        {long50, complex + "(" + long50 + ")"},
        {"(A+B", "The parentheses are unbalanced in this expression: (A+B"},
        {"ARR[1+B", "The array brackets ([]) are not matched. [1+B)"},
        {"A *", fatal + "A *"},
        {"(A +)", fatal + "(A +)"},
        {"A + * 2", fatal + "A + * 2"},
        {"A .AND. .NOT.", fatal + "A .AND. .NOT."},
        {"(A .OR.)", fatal + "(A .OR.)"},
        {"()", fatal + "()"},
        {"A + ()", fatal + "A + ()"},
    };
    // Some boxes quote the text with a pair of parentheses added around it, which is why the
    // unclosed bracket is shown as [1+B) and two of the complex texts gain an outer pair.
    for (const Case& c : cases) {
        const int errors = compiler().ErrorCount();
        // Moving the mark on for each case lets NewBoxes() return just the one box that this text
        // caused.
        boxesBefore_ = Boxes().size();
        EXPECT_EQ(compiler().CompileExpr(c.text).type, 0) << c.text;
        EXPECT_EQ(compiler().ErrorCount(), errors + 1) << c.text;
        ASSERT_EQ(NewBoxes().size(), 1u) << c.text;
        EXPECT_EQ(NewBoxes()[0], c.box);
    }
}

TEST_F(ExpressionsTest, SplitListKeepsGroupsAndEmptyItems)
{
    compiler().constants = {{"MAXROWS", "25"}};
    using V = std::vector<std::string>;
    // Commas inside parentheses, quotes and brackets do not split, blanks around items are
    // dropped, and a separator at the end yields a last empty item.
    EXPECT_EQ(compiler().SplitList(" A , F(B,C), 'x,y',X[1,2],", ',', 99),
              (V{"A", "F(B,C)", "'x,y'", "X[1,2]", ""}));
    // An item that is a named constant is replaced by its value, and the limit of 5 drops the
    // sixth item.
    EXPECT_EQ(compiler().SplitList("I;1;MAXROWS;1;9;9", ';', 5), (V{"I", "1", "25", "1", "9"}));
    EXPECT_TRUE(compiler().SplitList("   ", ',', 5).empty());
}

// End to end: source that uses these expressions, compiled and run.
TEST_F(ExpressionsTest, CompiledProgramComputes)
{
    // Starts over without the fields that SetUp() defined, so the program holds only what the
    // source below defines.
    NewProgram();
    // With X = 3, Y is -3 * 4 - 2 = -14. The minus between the texts drops the blank after ab
    // before it adds c.
    ASSERT_TRUE(Compile({"DEFINE X,Y TYPE R", "DEFINE S TYPE A SIZE 10", "X = 3",
                         "Y = -X * (X + 1) - 2", "S = 'ab ' - 'c'", "QUIT"}));
    ASSERT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    Run();
    EXPECT_EQ(ProgramMemory().readI32(Entry("Y").data), -14);
    EXPECT_EQ(Text(Value(compiler().CompileExpr("S"))), "abc");
}

}  // namespace
}  // namespace qel
