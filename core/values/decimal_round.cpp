// Decimal rounding of reals with a relative error tolerance.
//
// The value is scaled so that the rounding position becomes the units digit, the tolerance is
// scaled with it, and one ties-to-even rounding of a shifted value gives each mode; that keeps
// every mode to a single rounding step, so no mode can round twice.
#include "core/values/decimal_round.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

namespace qel {

namespace {

using decimal_round_detail::kExactPowersOfTen;
using decimal_round_detail::kNoFractionFrom;

// Beyond the exact powers the library power is as good as any.
double PowerOfTen(int exponent)
{
    if (exponent < static_cast<int>(kExactPowersOfTen.size())) return kExactPowersOfTen[exponent];
    return std::pow(10.0, exponent);
}

// Ties-to-even under the default rounding mode, which the runtime never changes. (rint, not
// nearbyint: nothing reads the inexact flag, and keeping it costs nearbyint a save and a
// restore of the floating-point state.)
double RoundEven(double x)
{
    return std::rint(x);
}

// The whole number that `mode` rounds the scaled value g to, with the scaled tolerance f.
// The modes by magnitude work on |g|; the caller gives the result the value's sign.
double ScaledWhole(int mode, double g, double f)
{
    const double h = std::fabs(g);
    switch (mode) {
    case 1: {
        const double i = RoundEven(g - f);
        return std::fmod(i, 2.0) != 0.0 ? RoundEven(g + f) : i;
    }
    case 2:
        return RoundEven(g + f);
    case 3:
        return RoundEven(g - f);
    case 4:
        return RoundEven(h - f);
    case 5:
        return RoundEven(h + f);
    case 6:
        return RoundEven(g + f - 0.5);
    case 7:
        return RoundEven(g - f + 0.5);
    case 8:
        return RoundEven(h + f - 0.5);
    case 9:
        return RoundEven(h - f + 0.5);
    default:
        return RoundEven(g);
    }
}

bool ByMagnitude(int mode)
{
    return mode == 4 || mode == 5 || mode == 8 || mode == 9;
}

}  // namespace

double DecimalRound(int digits, int mode, double tolerance, double value)
{
    // Written so that a NaN tolerance is refused too.
    assert(tolerance > 0.0 &&
           "MaxRelErr param in call to DecimalRound() must be greater than zero.");
    if (!(tolerance > 0.0)) return value;
    if (mode == 0 || IsNanOrInf(value)) return value;

    const bool scaleUp = digits >= 0;
    // The magnitude of an int cannot overflow here: -INT_MIN is taken in 64 bits.
    const int64_t places = digits >= 0 ? int64_t{digits} : -int64_t{digits};
    const double m = places > 400 ? std::numeric_limits<double>::infinity()
                                  : PowerOfTen(static_cast<int>(places));
    const double spread = std::fabs(value * tolerance);
    const double g = scaleUp ? value * m : value / m;
    const double f = scaleUp ? spread * m : spread / m;

    // Nothing to round at this position (and the 64-bit step would overflow).
    if (!(std::fabs(g) < kNoFractionFrom)) return value;

    const auto whole = static_cast<int64_t>(ScaledWhole(mode, g, f));
    // A zero result is a plain zero: a negative zero would show as "-0" in value texts, and
    // for a far negative position 0 x infinity would be NaN.
    if (whole == 0) return 0.0;

    const double result = scaleUp ? static_cast<double>(whole) / m : static_cast<double>(whole) * m;
    return ByMagnitude(mode) && value < 0.0 ? -result : result;
}

int64_t TruncTolerant(double value)
{
    const double whole = DecimalRoundStd(0, 8, value);
    if (std::isnan(whole)) return 0;
    // 2^63 is exact as a double; anything at or beyond either end is clamped before the
    // conversion, which would otherwise be undefined.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (whole >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (whole < -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

}  // namespace qel
