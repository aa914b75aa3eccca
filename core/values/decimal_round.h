// Decimal rounding of reals with a relative error tolerance.
//
// Programs hold their numbers as IEEE doubles, so a value written as 2.675 is stored a hair
// below it. Rounding here first widens the value by a small relative tolerance, so that such a
// value rounds as the decimal the program meant rather than as the binary it got.
//
// Invariants:
//  - Nothing here keeps state, throws or aborts a run.
//  - NaN, infinity and mode 0 come back unchanged; so does any value whose scaled magnitude
//    is 2^52 or more, which already has no fraction at that position and would overflow the
//    64-bit step.
//  - The whole-number step is ties-to-even rounding under the default floating-point
//    environment.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qel {

// The relative error that the standard rounding tolerates: a few units in the last place of
// a double.
inline constexpr double kDecimalRoundTolerance = 5.481726184209375e-16;

// Rounds `value` to `digits` decimal digits (negative digits round to tens, hundreds ...).
// Modes: 0 none; 1 halves to even; 2 halves up; 3 halves down; 4 halves toward zero;
// 5 halves away from zero; 6 down; 7 up; 8 toward zero; 9 away from zero; above 9 nearest
// with ties to even and no tolerance. A tolerance of 0 or below is a caller's mistake:
// asserted in debug builds, the value returned unchanged otherwise.
double DecimalRound(int digits, int mode, double tolerance, double value);

// True when the value's exponent bits are all ones (NaN or an infinity).
inline bool IsNanOrInf(double value)
{
    // Tested in the value's own register: taking its bits would pass them through memory.
    return !std::isfinite(value);
}

namespace decimal_round_detail {

// Powers of ten that a double holds exactly.
inline constexpr std::array<double, 23> kExactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// From 2^52 up every double is a whole number, so there is nothing left to round, and from
// 2^63 the whole number no longer fits the 64-bit step.
inline constexpr double kNoFractionFrom = 4503599627370496.0;  // 2^52

// DecimalRound's steps for halves away from zero at a digit after the point, the rounding
// every store into a real field takes: the same operations in the same order.
inline double HalvesAwayAt(int digits, double value)
{
    if (IsNanOrInf(value)) return value;
    const double m = kExactPowersOfTen[static_cast<std::size_t>(digits)];
    const double spread = std::fabs(value * kDecimalRoundTolerance);
    const double g = value * m;
    const double f = spread * m;
    if (!(std::fabs(g) < kNoFractionFrom)) return value;
    // Ties to even, as rint rounds (the library call costs more than the rounding): below
    // 2^52 the sum with 2^52 keeps no fraction, and from there on there is none to round.
    // The whole number stays a double: it is below 2^53, where the 64-bit step would give
    // the same value back.
    const double a = std::fabs(g);
    const double h = a + f;
    const double whole = h < kNoFractionFrom ? (h + kNoFractionFrom) - kNoFractionFrom : h;
    // The tolerance seldom moves the whole number: dividing the one rounded without it lets
    // the division start before the tolerance is added (they are the same number then).
    const double near = (a + kNoFractionFrom) - kNoFractionFrom;
    const double result = whole == near ? near / m : whole / m;
    if (whole == 0) return 0.0;
    return value < 0.0 ? -result : result;
}

}  // namespace decimal_round_detail

// DecimalRound with kDecimalRoundTolerance.
inline double DecimalRoundStd(int digits, int mode, double value)
{
    if (mode == 5 && digits >= 0 &&
        digits < static_cast<int>(decimal_round_detail::kExactPowersOfTen.size()))
        return decimal_round_detail::HalvesAwayAt(digits, value);
    return DecimalRound(digits, mode, kDecimalRoundTolerance, value);
}

// The whole part of the value toward zero, tolerating the last-place error
// (2.9999999999999996 gives 3). NaN gives 0; a value beyond the int64 range gives its
// nearest end.
int64_t TruncTolerant(double value);

// Rounds halves away from zero at the digit of 10^power (-2 rounds to hundredths).
inline double RoundToDigit(int8_t power, double value)
{
    return DecimalRoundStd(-int{power}, 5, value);
}

}  // namespace qel
