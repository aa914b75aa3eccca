// The locale values that value texts use: date order and separator, decimal and thousands
// separators, currency sign, AM/PM texts.
//
// They come from the system settings once those are read; until then, and wherever the
// settings give none, they are the fixed values below. They never come from the POSIX
// locale, whose "C" form has no thousands separator and no currency sign.
#pragma once

#include <string>

namespace qel {

struct LocaleSettings {
    char dateOrder = 'M';  // first element of a short date: D, M or Y
    char dateSeparator = '/';
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    std::string currency = "$";
    // Where the currency sign goes: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int currencyFormat = 0;
    std::string am = "AM";
    std::string pm = "PM";
};

// The process-wide values; start-up and tests may change them.
LocaleSettings& Locale();

}  // namespace qel
