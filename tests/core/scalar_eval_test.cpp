// The text rules of the scalar fast path, which compiled source does not reach every way.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/accel/scalar_detail.h"
#include "core/accel/scalar_eval.h"
#include "core/program/expr_code.h"
#include "core/program/fld_desc.h"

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

// Short texts are moved and compared a word at a time: every length around the word sizes
// joins and compares byte-exactly, whichever byte differs.
TEST(ScalarEvalTest, TextsOfEveryLengthJoinAndCompare)
{
    const auto run = [](uint8_t op, const std::string& a, const std::string& b) {
        PlannedRecord r;
        r.kind = PlannedRecord::kBinary;
        r.op = op;
        const Scalar left = Text(a), right = Text(b);
        TextArena arena;
        Scalar out{};
        EXPECT_TRUE(ScalarBinary(r, left, &right, out, &arena));
        return out.type == kTypeAlpha ? std::string(reinterpret_cast<const char*>(out.text),
                                                    static_cast<std::size_t>(out.dispLen))
                                      : std::string(out.integer != 0 ? "T" : "F");
    };
    for (std::size_t n = 0; n <= 20; ++n) {
        std::string a(n, ' ');
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i);
        for (const std::size_t m : {0, 1, 3, 8, 17}) {
            const std::string b(m, 'Z');
            EXPECT_EQ(run(kOpAdd, a, b), a + b) << n << " " << m;
        }
        EXPECT_EQ(run(kOpEqual, a, a), "T") << n;
        for (std::size_t k = 0; k < n; ++k) {
            std::string other = a;
            other[k] = '#';
            EXPECT_EQ(run(kOpEqual, a, other), "F") << n << " " << k;
            EXPECT_EQ(run(kOpNotEqual, a, other), "T") << n << " " << k;
        }
    }
}

TEST(ScalarEvalTest, MoveBytesMovesOverlappingBytesAsMemmoveDoes)
{
    for (std::size_t n = 0; n <= 20; ++n) {
        for (const int shift : {-3, -1, 0, 1, 3}) {
            std::array<uint8_t, 48> moved{}, expected{};
            for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = static_cast<uint8_t>(i);
            expected = moved;
            std::memmove(expected.data() + 10 + shift, expected.data() + 10, n);
            scalar_detail::MoveBytes(moved.data() + 10 + shift, moved.data() + 10, n);
            EXPECT_EQ(moved, expected) << n << " " << shift;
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
