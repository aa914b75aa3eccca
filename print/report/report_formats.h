// How report data fields show numbers: the numeric picture a program field's decimals and
// edit flags stand for, and the general form of a number shown without a picture.
//
// Pictures are those of FormatFloatPattern (core/values/number_format.h): up to three
// sections for positive, negative and zero values.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The picture of a field with `decimals` digits after the point and the numeric edit flags
// `flags` (thousands separator, currency sign, the form of negative numbers, blank when
// zero). At most 60 characters.
std::string BuildNumericFormat(int32_t decimals, uint32_t flags);

// A number in general form: up to 15 significant digits, trailing zeros cut, in exponent
// form ("1.5E20", "1E-7") when it is that large or that small, with the locale's decimal
// separator.
std::string GeneralFloatText(double value);

}  // namespace qel
