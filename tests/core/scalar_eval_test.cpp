// The text rules of the scalar fast path, which compiled source does not reach every way.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/expr_code.h"
#include "core/fld_desc.h"
#include "core/scalar_eval.h"

namespace qel {
namespace {

Scalar Text(std::string_view s)
{
    Scalar v{};
    v.type = kTypeAlpha;
    v.dispLen = static_cast<int32_t>(s.size());
    v.text = reinterpret_cast<const uint8_t*>(s.data());
    return v;
}

TEST(ScalarEvalTest, TextOperatorsFollowTheGeneralRules)
{
    struct Case {
        uint8_t op;
        std::string_view left, right;
        std::string_view text;  // the text result, or "T"/"F" for a logical one
    };
    const Case cases[] = {
        {kOpConcat, "AB  ", " X", "AB  X"},   // the right text's leading blanks go
        {kOpAdd, "AB ", " C", "AB  C"},       // both kept whole
        {kOpSubtract, "AB  ", " C", "AB C"},  // the left text's trailing blanks go
        {kOpCopy, "AB  ", "", "AB"},
        {kOpEqual, "AB", "AB   ", "T"},  // trailing blanks never count
        {kOpLess, "AB", "AC", "T"},
        {kOpGreater, "\xE9", "z", "T"},  // bytes compare unsigned
        {kOpContains, "B", "ABC", "T"},
        {kOpContains, "", "ABC", "F"},    // an empty text is found nowhere
        {kOpContains, "B ", "ABC", "F"},  // the needle keeps its blanks
    };
    for (const Case& c : cases) {
        PlannedRecord r;
        r.kind = PlannedRecord::kBinary;
        r.op = c.op;
        const Scalar left = Text(c.left), right = Text(c.right);
        TextArena arena;
        Scalar out{};
        ASSERT_TRUE(ScalarBinary(r, left, &right, out, &arena)) << int{c.op};
        if (out.type == kTypeLogical) {
            EXPECT_EQ(out.integer != 0 ? "T" : "F", c.text) << int{c.op} << " " << c.left;
        } else {
            ASSERT_EQ(out.type, kTypeAlpha);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out.text),
                                       static_cast<std::size_t>(out.dispLen)),
                      c.text)
                << int{c.op};
        }
    }
}

TEST(ScalarEvalTest, TextNeedsAnArenaWithRoomAndTwoTexts)
{
    PlannedRecord r;
    r.kind = PlannedRecord::kBinary;
    r.op = kOpAdd;
    const Scalar a = Text("AB");
    Scalar out{};
    EXPECT_FALSE(ScalarBinary(r, a, &a, out, nullptr));  // the general evaluator has no arena
    Scalar number{};
    number.type = kTypeLong;
    TextArena arena;
    EXPECT_FALSE(ScalarBinary(r, a, &number, out, &arena));  // a number becomes text there
    const std::string big(TextArena::kSize, 'x');
    const Scalar b = Text(big);
    EXPECT_FALSE(ScalarBinary(r, b, &a, out, &arena));  // the result does not fit
}

}  // namespace
}  // namespace qel
