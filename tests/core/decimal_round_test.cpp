// Decimal rounding: every mode at its halves, the tolerance that rescues stored decimals,
// and the values that must come back untouched.
#include "core/values/decimal_round.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace qel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DecimalRound, ModesAtTheirHalves)
{
    struct Case {
        int digits;
        int mode;
        double value;
        double expected;
    };
    const Case cases[] = {
        // halves to even
        {2, 1, 2.345, 2.34},
        {2, 1, 2.355, 2.36},
        {0, 1, 2.5, 2.0},
        {0, 1, -3.5, -4.0},
        // halves toward +infinity / -infinity
        {2, 2, 2.345, 2.35},
        {2, 2, -2.345, -2.34},
        {2, 3, 2.345, 2.34},
        {2, 3, -2.345, -2.35},
        // halves toward zero / away from zero
        {2, 4, 2.345, 2.34},
        {2, 4, -2.345, -2.34},
        {2, 5, 2.345, 2.35},
        {2, 5, -2.345, -2.35},
        {2, 5, 2.344, 2.34},
        // down, up, toward zero, away from zero
        {2, 6, 2.349, 2.34},
        {2, 6, -2.341, -2.35},
        {2, 7, 2.341, 2.35},
        {2, 7, -2.349, -2.34},
        {2, 8, -2.349, -2.34},
        {2, 8, 2.349, 2.34},
        {2, 9, 2.341, 2.35},
        {2, 9, -2.341, -2.35},
        // tens and hundreds
        {-1, 5, 125.0, 130.0},
        {-1, 4, 125.0, 120.0},
        {-2, 8, 199.0, 100.0},
        {-2, 9, -101.0, -200.0},
        // without tolerance the stored 1.005 (a hair below) rounds down
        {2, 10, 1.005, 1.0},
        {2, 5, 1.005, 1.01},
        {2, 10, 0.285, 0.28},
        {2, 5, 0.285, 0.29},
        // nothing to round
        {2, 0, 2.345, 2.345},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalRoundStd(c.digits, c.mode, c.value), c.expected)
            << "digits " << c.digits << " mode " << c.mode << " value " << c.value;
    }
}

TEST(DecimalRound, ToleranceLiftsStoredDecimals)
{
    EXPECT_EQ(RoundToDigit(-2, 2.675), 2.68);
    EXPECT_EQ(RoundToDigit(0, 2.5), 3.0);
    EXPECT_EQ(RoundToDigit(0, -2.5), -3.0);
    EXPECT_EQ(RoundToDigit(1, 15.0), 20.0);
    EXPECT_EQ(TruncTolerant(2.9999999999999996), 3);
    EXPECT_EQ(TruncTolerant(-2.9999999999999996), -3);
    EXPECT_EQ(TruncTolerant(2.7), 2);
    EXPECT_EQ(TruncTolerant(-2.7), -2);
    // 0.1 * 3 is stored just above 0.3; truncation at one digit must not lose the 3.
    EXPECT_EQ(DecimalRoundStd(1, 8, 0.1 * 3), 0.3);
    EXPECT_EQ(DecimalRoundStd(1, 8, 0.7 - 0.4), 0.3);
}

TEST(DecimalRound, NotANumberInfinityAndHugeValuesComeBackUnchanged)
{
    EXPECT_TRUE(std::isnan(DecimalRoundStd(2, 5, kNaN)));
    EXPECT_EQ(DecimalRoundStd(2, 5, kInf), kInf);
    EXPECT_EQ(DecimalRoundStd(2, 9, -kInf), -kInf);
    // Scaled to 2^52 or more there is no fraction left, and the 64-bit step would overflow.
    for (const int mode : {1, 5, 6, 7, 8, 9, 10}) {
        EXPECT_EQ(DecimalRoundStd(0, mode, 1e20), 1e20) << mode;
        EXPECT_EQ(DecimalRoundStd(2, mode, -1e300), -1e300) << mode;
        EXPECT_EQ(DecimalRoundStd(4, mode, 4503599627370496.0), 4503599627370496.0) << mode;
        EXPECT_EQ(DecimalRoundStd(400, mode, 12.5), 12.5) << mode;
    }
    // Just below 2^52 a fraction still rounds.
    EXPECT_EQ(DecimalRoundStd(0, 5, 1e15 + 0.5), 1e15 + 1);
    EXPECT_EQ(DecimalRoundStd(0, 8, -1e15 - 0.5), -1e15);
    // Far to the left of the point everything is zero, never NaN.
    EXPECT_EQ(DecimalRoundStd(-400, 5, 125.0), 0.0);
    EXPECT_EQ(DecimalRoundStd(std::numeric_limits<int>::min(), 5, 125.0), 0.0);
    EXPECT_EQ(DecimalRoundStd(std::numeric_limits<int>::max(), 5, 125.0), 125.0);
}

TEST(DecimalRound, ZeroResultIsPlainZero)
{
    for (const int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        const double r = DecimalRoundStd(0, mode, -0.3);
        if (r == 0.0) {
            EXPECT_FALSE(std::signbit(r)) << mode;
        }
    }
    EXPECT_EQ(DecimalRoundStd(0, 8, -0.3), 0.0);
    EXPECT_FALSE(std::signbit(DecimalRoundStd(0, 8, -0.3)));
    EXPECT_FALSE(std::signbit(DecimalRoundStd(2, 5, -0.001)));
}

TEST(DecimalRound, ExactValuesStayUnderDirectedModes)
{
    // A value already exact to d digits must not move by a step under down, up, toward zero
    // or away from zero: the tolerance has to cover the error of the scaling itself.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    for (int digits = -3; digits <= 6; ++digits) {
        const double m = std::pow(10.0, std::abs(digits));
        for (int n = 0; n < 20000; ++n) {
            // Small counts, and counts up to about 10^12 of the digit's unit.
            const int64_t span = n < 10000 ? 20001 : 2000000000001;
            const int64_t k = static_cast<int64_t>(next() % span) - span / 2;
            const double value =
                digits >= 0 ? static_cast<double>(k) / m : static_cast<double>(k) * m;
            for (const int mode : {6, 7, 8, 9}) {
                ASSERT_EQ(DecimalRoundStd(digits, mode, value), value)
                    << "digits " << digits << " mode " << mode << " k " << k;
            }
        }
    }
}

TEST(DecimalRound, NanOrInfIsTheExponentPattern)
{
    EXPECT_TRUE(IsNanOrInf(kNaN));
    EXPECT_TRUE(IsNanOrInf(kInf));
    EXPECT_TRUE(IsNanOrInf(-kInf));
    EXPECT_FALSE(IsNanOrInf(0.0));
    EXPECT_FALSE(IsNanOrInf(std::numeric_limits<double>::max()));
    EXPECT_FALSE(IsNanOrInf(std::numeric_limits<double>::denorm_min()));
}

TEST(DecimalRound, TruncTolerantOutsideTheIntegerRange)
{
    EXPECT_EQ(TruncTolerant(kNaN), 0);
    EXPECT_EQ(TruncTolerant(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncTolerant(-kInf), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncTolerant(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncTolerant(1e18), 1000000000000000000);
}

// The stores' own path for halves away from zero gives what the general rounding gives,
// bit for bit, at every position it takes and at the edges of what it leaves alone.
TEST(DecimalRound, StoresRoundingMatchesTheGeneralOne)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12.0, 18.0);
    std::vector<double> values = {0.0,    -0.0,    0.5,   -0.5, 2.675, -2.675, 1e-300,
                                  4.5e15, -4.5e15, 1e300, kNaN, kInf,  -kInf};
    // Just below 2^52 once scaled, where the tolerance alone lifts the sum past it.
    for (const int digits : {0, 1, 3, 7}) {
        const double v = 4503599627370495.5 / std::pow(10.0, digits);
        values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), -std::nextafter(v, 0.0)});
    }
    for (int i = 0; i < 4000; ++i) {
        const double v = std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1);
        values.push_back(v);
        values.push_back(std::round(v * 1000.0) / 1000.0 + 0.0005);  // near a half
    }
    for (int digits = 0; digits < 23; ++digits) {
        for (const double v : values) {
            const double general = DecimalRound(digits, 5, kDecimalRoundTolerance, v);
            const double fast = DecimalRoundStd(digits, 5, v);
            ASSERT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(general))
                << digits << " " << v;
        }
    }
}

TEST(DecimalRoundDeathTest, ToleranceMustBePositive)
{
    // A caller's mistake: stops a debug build, and leaves the value alone in a release build.
    double result = 0.0;
    EXPECT_DEBUG_DEATH(result = DecimalRound(2, 5, 0.0, 2.345), "greater than zero");
#ifdef NDEBUG
    EXPECT_EQ(result, 2.345);
    EXPECT_EQ(DecimalRound(2, 5, -1e-16, 2.345), 2.345);
    EXPECT_EQ(DecimalRound(2, 5, kNaN, 2.345), 2.345);
#else
    (void)result;
#endif
}

}  // namespace
}  // namespace qel
