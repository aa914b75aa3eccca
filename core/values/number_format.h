// Texts of reals: the fixed-point form that plain N values are shown in, the picture patterns
// that rounding checks and edited numbers are formatted with, and the edited number text of
// fields that carry numeric edit flags.
//
// Everything here is a pure function of its arguments and of Locale() (decimal and thousands
// separators, currency sign); nothing keeps state, throws or shows a box.
//
// Invariants:
//  - Digits come from the shortest exact decimal expansion of the double (17 significant
//    digits), rounded half away from zero at the last digit shown, so 2.675 (stored a hair
//    below) shows as 2.67 at two decimals, as the binary value says.
//  - A value that rounds to zero never shows a minus sign: negative zero is zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// NumericEditFlags bits (the low byte of a field's display-format reference).
inline constexpr uint32_t kEditThousands = 0x01;
inline constexpr uint32_t kEditCurrency = 0x02;
inline constexpr uint32_t kEditLeadingMinus = 0x04;   // L
inline constexpr uint32_t kEditTrailingMinus = 0x08;  // T
inline constexpr uint32_t kEditParentheses = 0x10;    // P
inline constexpr uint32_t kEditCredit = 0x20;         // C: " CR"
inline constexpr uint32_t kEditAngles = 0x40;         // A
inline constexpr uint32_t kEditBlankZero = 0x80;
// The format kind of a field entry whose display-format reference holds those flags (FORMAT).
inline constexpr uint8_t kNumericEditFormat = 0xF0;

// The value with `decimals` digits after the point (at most 18), rounded to at most
// `precision` significant digits (1..15). A value whose whole part needs more digits than
// the precision comes out in exponent form: the significant digits with trailing zeros cut,
// "E" and the exponent ("1.2345E10", "-5E-7"). NaN and infinities give "NAN", "INF", "-INF".
std::string FixedPointText(double value, int precision, int decimals);

// The value formatted by a picture pattern (the display-format language of number fields):
// up to three sections separated by ";" (positive, negative, zero; a missing or empty one
// falls back to the first, a negative value then getting "-" in front). In a section "0" is
// a digit that always shows, "#" one that shows only when significant, the first "." the
// decimal point (shown only with digits after it), "," anywhere before the point groups the
// whole part in thousands; "E+", "E-", "e+" or "e-" followed by "0"s shows the value in
// exponent form with that many exponent digits at least (four at most), the sign always
// with "+" and only when negative with "-"; text in quotes and every other character stand
// as they are. Digits fill the placeholders outwards from the point, so literals between
// placeholders stay between digits ("00-00" shows 1234 as "12-34"); the whole part is never
// shortened, the digits the placeholders lack going at the first one. NaN and infinities
// give "NAN", "INF", "-INF".
std::string FormatFloatPattern(double value, std::string_view pattern);

// The value as an amount of money: rounded to `decimals` digits after the point (at most
// 18) within 15 significant digits, the whole part grouped in thousands, with the currency
// sign where the locale puts it for a positive or a negative amount.
std::string FormatCurrencyText(double value, int decimals);

// The edited text of a number of width `width` (at most 30): thousands separator, currency
// sign, the style of negative numbers and blank-when-zero from `flags`, `decimals` digits
// after the point. A text shorter than the width gets blanks in front; one that will not fit
// is formatted again without separator and currency sign, and is then left longer than the
// width rather than cut.
std::string FormatNumberText(double value, int width, uint32_t flags, int decimals);

}  // namespace qel
