// The comparison rules that the evaluator and the accelerator's kernels share: the edges where
// a second copy of them once could have drifted (the real tolerance, trailing blanks, bytes
// above 127, logicals that are only ever unequal).
#include "core/values/value_order.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qel {
namespace {

TEST(ValueOrder, RealsWithinTheToleranceAreEqual)
{
    struct Case {
        double a, b;
        int order;
    };
    const Case cases[] = {
        {0.1 + 0.2, 0.3, 0},                            // rounded in the last bits
        {0.0, 1e-13, 0},                                // near zero the tolerance is absolute
        {0.0, 1e-11, -1},       {1e15, 1e15 + 0.5, 0},  // far from zero it is relative
        {1e15, 1e15 + 2e3, -1}, {-2.0, -1.0, -1},      {3.0, 2.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealOrder(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(RealOrder(c.b, c.a), -c.order) << c.a << " " << c.b;
    }
}

TEST(ValueOrder, TextsCompareBytesWithoutTrailingBlanks)
{
    struct Case {
        std::string_view a, b;
        int order;
    };
    const Case cases[] = {
        {"ABC", "ABC   ", 0}, {"   ", "", 0},   {" A", "A", -1},  // leading blanks count
        {"AB", "ABC", -1},    {"\xE9", "z", 1},  // a byte above 127 sorts after ASCII
        {"abc", "ABC", 1},                       // case counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOrder(c.a, c.b), c.order) << c.a << "|" << c.b;
        for (uint8_t op = kOpEqual; op <= kOpLessEqual; ++op)
            EXPECT_EQ(TextCompared(op, c.a, c.b), Compared(op, c.order)) << c.a << "|" << c.b;
    }
}

TEST(ValueOrder, OperatorsFollowTheOrderAndLogicalsAreOnlyUnequal)
{
    struct Case {
        uint8_t op;
        bool less, equal, greater;
    };
    const Case cases[] = {
        {kOpEqual, false, true, false},       {kOpLess, true, false, false},
        {kOpGreater, false, false, true},     {kOpNotEqual, true, false, true},
        {kOpGreaterEqual, false, true, true}, {kOpLessEqual, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compared(c.op, WholeOrder(1, 2)), c.less) << int{c.op};
        EXPECT_EQ(Compared(c.op, WholeOrder(2, 2)), c.equal) << int{c.op};
        EXPECT_EQ(Compared(c.op, WholeOrder(3, 2)), c.greater) << int{c.op};
    }
    // Whole numbers at the ends of their range compare without overflow.
    EXPECT_EQ(WholeOrder(INT32_MIN, INT32_MAX), -1);
    // A false logical is not below a true one: it is only unequal to it, either way round.
    EXPECT_EQ(LogicalOrder(false, true), LogicalOrder(true, false));
    EXPECT_FALSE(Compared(kOpLess, LogicalOrder(false, true)));
    EXPECT_TRUE(Compared(kOpNotEqual, LogicalOrder(false, true)));
    EXPECT_TRUE(Compared(kOpEqual, LogicalOrder(true, true)));
}

}  // namespace
}  // namespace qel
