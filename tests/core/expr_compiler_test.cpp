/*
 * Compiles expression texts against a small set of fields and checks the outcome from three sides:
 * the value, the records in the compiled code, and the box and empty operand that a bad text
 * gives. SetUp creates the fields and installs the expression layer; Value compiles and resolves a
 * text, while Code reads the compiled bytes back from the constants for DecodeExprRecord. Fields
 * and labels must exist before a text that names them is compiled. The tokenizer is tested
 * directly, without fields.
 */
#include "core/vm/expr_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/program/expr_code.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/evaluator.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/operands.h"
#include "platform/calendar.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::ProgramBuilder;

EmptyProgramOptions Options()
{
    EmptyProgramOptions o = ProgramBuilder::Defaults();
    // Sets the limit that the test with 45 additions goes beyond; the other texts have to fit
    // within it.
    o.temporaries = 40;
    o.tempMemory = 16 * 1024;
    return o;
}

// Holds one program with a few fields of each type, chosen for edge cases: a negative number, the
// smallest 32-bit integer with -1 as its divisor, and decimals that binary fractions cannot hold
// exactly.
class ExprCompilerTest : public ::testing::Test {
protected:
    ExprCompilerTest() : b_(Options()) { }
    void SetUp() override
    {
        errors_.Set(31, "Array element out of range");
        SetCurrentProgram(&p());
        InstallExpressionLayer();
        Long("A", 7);
        Long("B", 2);
        Long("NEG", -7);
        Long("MINV", INT32_MIN);
        Long("M1", -1);
        Real("N1", 0.1);
        Real("N2", 0.2);
        Real("N3", 0.3);
        Text("T1", "AB  ");
        Text("LOW", "abc");
        Date("D1", PackedDate::Of(2021, 3, 1));
        Date("D2", PackedDate::Of(2021, 4, 1));
        Time("TM1", PackedTime::Of(10, 0, 0, 0));
        Time("TM2", PackedTime::Of(10, 1, 30, 0));
        // Three elements of four bytes each, holding 10, 20 and 30.
        const int32_t arr = b_.Field("ARR", 'R', 10, 0, 3);
        for (int i = 0; i < 3; ++i)
            ProgramMemory().writeI32(b_.Entry(arr).data + 4 * i, 10 * (i + 1));
    }
    void TearDown() override
    {
        // The hooks are global, so the default ones are put back for tests that do not install the
        // expression layer.
        Services().expressionHooks = &DefaultExpressionHooks();
        SetCurrentProgram(nullptr);
    }

    TPrgData& p() { return b_.program(); }
    void Long(std::string_view name, int32_t v)
    {
        ProgramMemory().writeI32(b_.Entry(b_.Field(name, 'R', 10)).data, v);
    }
    void Real(std::string_view name, double v)
    {
        ProgramMemory().writeReal(b_.Entry(b_.Field(name, 'N', 10, 2)).data, v);
    }
    // The field is made exactly as long as the text, so the blanks at the end of "AB  " are part
    // of the value and nothing is padded.
    void Text(std::string_view name, std::string_view v)
    {
        const int32_t ref = b_.Field(name, 'A', static_cast<int32_t>(v.size()));
        ProgramMemory().writeBytes(b_.Entry(ref).data,
                                   std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
    }
    void Date(std::string_view name, PackedDate d)
    {
        ProgramMemory().writeU32(b_.Entry(b_.Field(name, 'D', 8)).data, d.value);
    }
    void Time(std::string_view name, PackedTime t)
    {
        ProgramMemory().writeU32(b_.Entry(b_.Field(name, 'T', 8)).data, t.value);
    }
    // The value of the compiled text, as type letter and text.
    TFldDesc Value(std::string_view text)
    {
        p().MarkTemp();
        return Resolve(p(), CompileExpression(p(), text));
    }
    // Bytes 2 and 3 of the four-byte head hold the length of the code, low byte first: 0x10 and
    // 0x01 mean 0x0110, or 272 bytes. The code itself follows the head directly.
    std::vector<uint8_t> Code(Operand x)
    {
        std::vector<uint8_t> head(4);
        p().ReadConst(x.ref, head);
        std::vector<uint8_t> code(head[2] | head[3] << 8);
        p().ReadConst(x.ref + 4, code);
        return code;
    }

    ScopedErrorMessages errors_;
    ProgramBuilder b_;
};

// Whole-number division cuts toward zero, so 7/2 is 3 and -7/2 is -3. A zero divisor gives 0, and
// the smallest integer divided by -1 stays as it is instead of overflowing. Subscripts count from
// 1, and 0 also reads the first element: ARR[0]+ARR[B+1] is 10 + 30. Text joined with - loses the
// trailing blanks of its left side, and = ignores trailing blanks.
TEST_F(ExprCompilerTest, TextsCompileAndEvaluate)
{
    // A date plus a number is expected as a day number and not as a date, so the expected text is
    // built from this count.
    const int32_t march1 = PackedDateToDays(PackedDate::Of(2021, 3, 1));
    struct Case {
        std::string_view text;
        char type;
        std::string value;  // ValueToText, trailing blanks cut
    } cases[] = {
        {"A+B*3", 'R', "13"},
        {"(A+B)*3", 'R', "27"},
        {"A/B", 'R', "3"},
        {"NEG/B", 'R', "-3"},
        {"A/0", 'R', "0"},
        {"MINV/M1", 'R', std::to_string(INT32_MIN)},
        {"2^10", 'R', "1024"},
        {"A-B-1", 'R', "4"},
        {"N1+N2=N3", 'L', ".T."},
        {"7.0/0.0", 'N', "0.0000"},
        {"A*N1", 'N', "0.7000"},
        {"T1+'B'", 'A', "AB  B"},
        {"T1-'B'", 'A', "ABB"},
        {"'ABC'='ABC  '", 'L', ".T."},
        {"'AB'<'ABC'", 'L', ".T."},
        {"LOW>'ABC'", 'L', ".T."},
        {"'ABC' $ 'XABCX'", 'L', ".T."},
        {"D1+1", 'R', std::to_string(march1 + 1)},
        {"D2-D1", 'R', "31"},
        {"TM2-TM1", 'R', "90"},
        {".T. > .F.", 'L', ".T."},
        {".F. > .T.", 'L', ".T."},
        {".T. < .F.", 'L', ".F."},
        {"A # B", 'L', ".T."},
        {"A<>7", 'L', ".F."},
        {"A>=7 .AND. B<=1", 'L', ".F."},
        {"B>A .AND. B>A .OR. A=7", 'L', ".T."},  // (F .AND. F) .OR. T
        {"A=7 .OR. B=2 .AND. A=0", 'L', ".F."},  // (T .OR. T) .AND. F
        {".NOT. A=7", 'L', ".F."},
        {".NOT.(A=7) .OR. .N.", 'L', ".F."},  // a word ends at a bracket; ".N." a constant
        {"ARR[2]", 'R', "20"},
        {"ARR[0]+ARR[B+1]", 'R', "40"},
        {"-5", 'N', "-5"},
        {"-A", 'R', "-7"},  // a sign before a name: 0 - A
        {"B*(-A+1)", 'R', "-12"},
        {"5.25", 'N', "5.25"},
        {"7!", 'I', "7"},
        {"%65", 'A', "A"},
        {"\"ab\"", 'A', "ab"},
        {"a", 'R', "7"},
    };
    ScopedDialogs dialogs;
    for (const Case& c : cases) {
        const TFldDesc d = Value(c.text);
        EXPECT_EQ(d.type, c.type) << c.text;
        std::string text = ValueToText(d);
        // If nothing but blanks is found, npos + 1 wraps to 0 and the whole text is erased, so
        // this needs no special case.
        text.erase(text.find_last_not_of(' ') + 1);
        text.erase(0, text.find_first_not_of(' '));
        EXPECT_EQ(text, c.value) << c.text;
    }
    // Checked after the loop for all cases together: none of them, division by zero and subscript
    // 0 included, may put up a box.
    EXPECT_TRUE(dialogs->boxes().empty());
}

// A plain literal becomes a constant operand and a plain field name the field's own operand, so
// neither needs code to run. The display length counts the sign and the point: 2 for -5 and 4 for
// 5.25.
TEST_F(ExprCompilerTest, LiteralsBecomeConstantsWithoutCode)
{
    const Operand five = CompileExpression(p(), "5");
    EXPECT_EQ(five.type, 'C');
    const Operand neg = CompileExpression(p(), "-5");
    const TFldDesc n = Resolve(p(), neg);
    EXPECT_EQ(n.type, 'N');
    EXPECT_EQ(n.decimals, 0);
    EXPECT_EQ(n.dispLen, 2);
    const TFldDesc r = Resolve(p(), CompileExpression(p(), "5.25"));
    EXPECT_EQ(r.decimals, 2);
    EXPECT_EQ(r.dispLen, 4);
    EXPECT_EQ(CompileExpression(p(), "A").type, 'F');
}

TEST_F(ExprCompilerTest, RecordsFollowPrecedence)
{
    // A field operand refers to its entry by byte offset in the field table, so the index is
    // multiplied by the entry size.
    const int32_t a = p().FindFieldIndex("A") * p().FieldEntrySize();
    const int32_t b = p().FindFieldIndex("B") * p().FieldEntrySize();
    // Decodes the code record by record, moving on by each record's length, until the end record
    // or bytes that do not decode. Skip records are left out, so the indexes used below count
    // operations only.
    auto records = [&](std::string_view text) {
        const Operand x = CompileExpression(p(), text);
        EXPECT_EQ(x.type, 'X') << text;
        const std::vector<uint8_t> code = Code(x);
        std::vector<ExprRecord> out;
        for (std::size_t at = 0;;) {
            auto r = DecodeExprRecord(code, at, LayoutOf(p()));
            if (!r || std::holds_alternative<EndRecord>(r->record)) break;
            if (!std::holds_alternative<SkipRecord>(r->record)) out.push_back(r->record);
            at += r->length;
        }
        return out;
    };
    // B*A must come first although it is written last. The addition then takes A on its left and
    // the result of the multiplication on its right.
    const auto mul = records("A+B*A");
    ASSERT_EQ(mul.size(), 2u);
    const auto first = std::get<BinaryRecord>(mul[0]);
    EXPECT_EQ(first.op, kOpMultiply);
    EXPECT_EQ(first.left, (Operand{'F', static_cast<uint32_t>(b)}));
    const auto second = std::get<BinaryRecord>(mul[1]);
    EXPECT_EQ(second.op, kOpAdd);
    EXPECT_EQ(second.left, (Operand{'F', static_cast<uint32_t>(a)}));
    // An intermediate result is passed on as a field operand, in the same form as a named field.
    EXPECT_EQ(second.right, (Operand{'F', static_cast<uint32_t>(first.result)}));

    // Brackets turn the order round: the addition is now the first record.
    EXPECT_EQ(std::get<BinaryRecord>(records("(A+B)*A")[0]).op, kOpAdd);

    const auto trim = records("TRIM(T1)");
    ASSERT_EQ(trim.size(), 1u);
    EXPECT_EQ(std::get<BuiltinCallRecord>(trim[0]).index, 13);
}

// The text is in lower case and the label in upper case, so this also shows that the name is
// matched without regard to case.
TEST_F(ExprCompilerTest, LabelFollowedByParenthesisIsAUserCall)
{
    LabelEntry label;
    label.name = "TWICE";
    label.position = b_.Start();
    p().AddLabel(label);
    const Operand x = CompileExpression(p(), "twice(A, 'X')");
    ASSERT_EQ(x.type, 'X');
    const std::vector<uint8_t> code = Code(x);
    // The call record starts at byte 5 of the code, not at its beginning.
    const auto r = DecodeExprRecord(code, 5, LayoutOf(p()));
    ASSERT_TRUE(r);
    const auto call = std::get<UserCallRecord>(r->record);
    EXPECT_EQ(call.label, p().LabelNumber("TWICE"));
    EXPECT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.functionResult, call.result);
}

// A bad text gives operand type 0 and exactly one box, even where one mistake could be noticed at
// several stages.
TEST_F(ExprCompilerTest, ErrorsAreOneWarningAndTheEmptyOperand)
{
    std::string deep = "A+B";
    // Twenty balanced pairs around a valid sum, so the nesting depth is the only thing that can be
    // refused.
    for (int i = 0; i < 20; ++i) deep = "(" + deep + ")";
    const std::string kFatal = "There is a fatal problem with the following expression.  The "
                               "problem may have to do with parentheses: ";
    struct Case {
        std::string text;
        std::string box;
    } cases[] = {
        {"(A+B", "The parentheses are unbalanced in this expression: (A+B"},
        {"A+B)", "The parentheses are unbalanced in this expression: A+B)"},
        {"NOSUCH+1",
         "The field: NOSUCH was not found.  You may include only active fields in an expression "
         "to be compiled at runtime."},
        {"FOO(A)", "The function name used was not acceptable: FOO"},
        {"ARR[1+B", "The array brackets ([]) are not matched. [1+B)"},
        {deep, "This expression is too complex.  Please break into two parts: " + deep},
        {"5X+1", "This value could not be converted from its alpha form into the binary form "
                 "it needs: 5X"},
        {"2 *", kFatal + "2 *"},
        {"(2 +)", kFatal + "(2 +)"},
        {"2 + * 3", kFatal + "2 + * 3"},
        {"* 3", kFatal + "* 3"},
        {"A .AND. .NOT.", kFatal + "A .AND. .NOT."},
        {"( )", kFatal + "( )"},
    };
    for (const Case& c : cases) {
        // New for each text, so the count of boxes starts at zero and the one queued answer
        // belongs to this case.
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        EXPECT_EQ(CompileExpression(p(), c.text).type, 0) << c.text;
        ASSERT_EQ(dialogs->boxes().size(), 1u) << c.text;
        EXPECT_EQ(dialogs->boxes()[0].text, c.box);
    }
}

// The 45 additions need more intermediate results than the 40 temporaries of Options(). The
// compiler has to refuse the text, because entries beyond the temporaries are not its own to
// write.
TEST_F(ExprCompilerTest, TooManyTemporariesIsRefusedNotWrittenOverFields)
{
    std::string text = "A";
    for (int i = 0; i < 45; ++i) text += "+A";
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    EXPECT_EQ(CompileExpression(p(), text).type, 0);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_TRUE(dialogs->boxes()[0].text.starts_with("This expression is too complex."));
}

// The first compilation adds to the constants; the hundred repeats must return the same operand
// and leave their size unchanged. Otherwise an expression compiled in a loop would make the
// constants grow with each pass.
TEST_F(ExprCompilerTest, SameTextCompilesOnce)
{
    const Operand first = CompileExpression(p(), "A+B");
    const uint32_t size = p().header.constSize;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(CompileExpression(p(), "A+B"), first);
    EXPECT_EQ(p().header.constSize, size);
}

// Mode 2 splits an expression and mode 1 an argument list. In mode 2 a # is an operator only when
// it stands apart from the names, and a minus belongs to the number after an operator but is an
// operator itself after an operand. A call stays one token with its nested brackets and commas.
TEST_F(ExprCompilerTest, TokenizerRules)
{
    auto texts = [](std::string_view t, int mode) {
        std::vector<std::string> out;
        const auto tokens = TokenizeExpr(t, 49, mode);
        // A text the tokenizer refuses shows up as an empty list, which no expected value here
        // equals.
        if (tokens)
            for (const ExprToken& tok : *tokens) out.push_back(tok.text);
        return out;
    };
    using V = std::vector<std::string>;
    // Operators of more than one character, and # as well, come out as one-byte codes, so later
    // steps can compare a single character.
    EXPECT_EQ(texts("A # B", 2), (V{"A", "\xA3", "B"}));
    EXPECT_EQ(texts("A#B", 2), (V{"A#B"}));
    EXPECT_EQ(texts("A >= -5", 2), (V{"A", "\xA1", "-5"}));
    EXPECT_EQ(texts("A-5", 2), (V{"A", "-", "5"}));
    EXPECT_EQ(texts("(A .AND. B)", 2), (V{"(", "A", "\xA6", "B", ")"}));
    EXPECT_EQ(texts("F(A, (B,C)) + 'x y'", 2), (V{"F(A, (B,C))", "+", "'x y'"}));
    // Commas inside brackets or quotes do not split, and the comma at the end yields a last, empty
    // argument.
    EXPECT_EQ(texts("A, F(B,C), 'x,y',", 1), (V{"A", "F(B,C)", "'x,y'", ""}));
    // A quoted part ends only at the kind of quote that opened it, so the other kind inside is
    // ordinary text and its letters keep their case.
    EXPECT_EQ(UpperOutsideQuotes("abc 'd\"e' \"f'g\" h"), "ABC 'd\"e' \"f'g\" H");
}

}  // namespace
}  // namespace qel
