// Date-time values as text by a pattern: the pattern language of display formats, date
// labels and report fields.
//
// Specifiers (letters in any case; text in single or double quotes, and every other
// character, stands as it is):
//   c       the short date, then the long time unless the value is exactly midnight
//   d dd    day of the month; ddd dddd the short or long day name;
//   ddddd   the short date; dddddd the long date
//   m mm    month; mmm mmmm the short or long month name; but right after an hour
//           specifier (only letters count between them) m and mm are minutes
//   yy      two-digit year; yyyy (any count above two) the four-digit year
//   h hh    hour, on the 12-hour clock when an am/pm specifier follows anywhere later
//   n nn    minutes; s ss seconds; z zzz milliseconds
//   t tt    the short or long time
//   am/pm   "am" or "pm" in the case written; a/p the same with one letter;
//   ampm    the settings' AM and PM texts
//   /  :    the date and time separators of the settings
//
// Invariants:
//  - A pure function of the value, the pattern and the settings; it never throws and never
//    looks at the POSIX locale. A value outside years 1..9999, or not a number, gives an
//    empty text.
//  - The time of day is rounded to the millisecond; a value that rounds up to midnight
//    belongs to the next day.
//  - The named formats (c, ddddd, dddddd, t, tt) expand at most two levels deep, so a
//    settings format that names itself cannot loop.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/calendar.h"

namespace qel {

struct DateTimeFormatSettings {
    std::string shortDateFormat;
    std::string longDateFormat;
    std::string shortTimeFormat;
    std::string longTimeFormat;
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string am;
    std::string pm;
    std::array<std::string, 12> shortMonthNames;
    std::array<std::string, 12> longMonthNames;
    std::array<std::string, 7> shortDayNames;  // Sunday first
    std::array<std::string, 7> longDayNames;
};

// The settings the runtime formats with: date order, date separator and the AM and PM texts
// from Locale(), English names, the long date "dddd, mmmm d, yyyy", the times "h:nn AMPM"
// and "h:nn:ss AMPM".
DateTimeFormatSettings CurrentDateTimeFormat();

std::string FormatDateTime(std::string_view pattern, DateTime value,
                           const DateTimeFormatSettings& settings);
std::string FormatDateTime(std::string_view pattern, DateTime value);

}  // namespace qel
