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

// DecimalRound with kDecimalRoundTolerance.
inline double DecimalRoundStd(int digits, int mode, double value)
{
    return DecimalRound(digits, mode, kDecimalRoundTolerance, value);
}

// True when the value's exponent bits are all ones (NaN or an infinity).
bool IsNanOrInf(double value);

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
