// The date and time functions: today and now, the parts of a date, day and month names,
// conversions between dates, times, texts, day numbers and seconds, date texts with month
// names, leap years, month lengths and month arithmetic.
//
// Invariants:
//  - Reading and showing dates and times is the value layer's (ValueDate, ValueTime,
//    FormatDate, ValueToText); nothing here parses or formats a date of its own, except the
//    texts with month names (DMY, MDY) and YEAR's four digits.
//  - The day and month names of CDOW and CMNTH are the runtime's locale names
//    (CurrentDateTimeFormat); the month names of DMY and MDY are the messages 93..104, and a
//    month with no message (or outside 1..12) is "Month Error".
//  - A date the calendar cannot place (the empty date, day or month 0, 31 April) has no day
//    of the week: DOW gives 0 and CDOW a text of length 0. No call computes outside 64 bits
//    or stores a year outside 16 bits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/error_messages.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/values/date_time_format.h"
#include "core/values/locale_settings.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/calendar.h"

namespace qel {

namespace {

PackedDate Today()
{
    return DateTimeToPackedDate(Now());
}

// Argument i as a date; today when it was not given.
PackedDate DateOrToday(TPrgData& p, int i)
{
    return ArgGiven(p, i) ? ValueDate(p, Arg(p, i)) : Today();
}

PackedDate ArgDate(TPrgData& p, int i)
{
    return ValueDate(p, Arg(p, i));
}

// 1 for Sunday to 7 for Saturday; 0 for a date the calendar cannot place.
int DayOfWeek(PackedDate date)
{
    const std::optional<int32_t> days = DayNumberOf(date.year(), date.month(), date.day());
    if (!days) return 0;
    // Day number 0, 30 December 1899, was a Saturday.
    return static_cast<int>(((int64_t{*days} % 7) + 7 + 6) % 7) + 1;
}

// 31 days for the odd months below 8 and the even months from 8 on, 30 for the others, and
// February by the leap-year rule; months outside 1..12 follow the same rule.
int DaysInMonth(int month, int year)
{
    if (month == 2) return IsLeapYear(year) ? 29 : 28;
    const bool odd = month % 2 != 0;
    return (month < 8) == odd ? 31 : 30;
}

std::string Digits(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// The name of DMY and MDY for month 1..12: its message without trailing blanks.
std::string MonthMessage(int month)
{
    if (month >= 1 && month <= 12)
        if (const std::optional<std::string> text = ErrorMessageText(kErrJanuary + month - 1))
            return text->substr(0, static_cast<std::size_t>(TrimmedLength(*text)));
    return "Month Error";
}

// The day right-aligned in two characters, the month's message and the year.
struct NamedDate {
    std::string day;
    std::string month;
    int year;
};

NamedDate NamedDateOf(PackedDate date)
{
    char day[8];
    std::snprintf(day, sizeof day, "%2d", date.day());
    return {day, MonthMessage(date.month()), date.year()};
}

// ---- Today, now and the parts of a date --------------------------------------------------

void FnDATE(TPrgData& p)
{
    SetDateResult(p, Today(), ResultRef(p));
}

void FnTIME(TPrgData& p)
{
    SetTimeResult(p, DateTimeToPackedTime(Now()), ResultRef(p));
}

void FnDOW(TPrgData& p)
{
    SetIntResult(p, DayOfWeek(DateOrToday(p, 1)), ResultRef(p));
}

void FnCDOW(TPrgData& p)
{
    const int day = DayOfWeek(DateOrToday(p, 1));
    SetAlphaResult(p, day == 0 ? std::string() : CurrentDateTimeFormat().longDayNames[day - 1],
                   ResultRef(p));
}

void FnMNTH(TPrgData& p)
{
    SetIntResult(p, DateOrToday(p, 1).month(), ResultRef(p));
}

void FnCMNTH(TPrgData& p)
{
    const int month = DateOrToday(p, 1).month();
    SetAlphaResult(p,
                   month >= 1 && month <= 12 ? CurrentDateTimeFormat().longMonthNames[month - 1]
                                             : std::string(),
                   ResultRef(p));
}

// Four digits; a year below 1000 (the empty date's is 0) with leading zeros.
void FnYEAR(TPrgData& p)
{
    SetAlphaResult(p, Digits(DateOrToday(p, 1).year(), 4), ResultRef(p));
}

void FnDOM(TPrgData& p)
{
    SetIntResult(p, DateOrToday(p, 1).day(), ResultRef(p));
}

// ---- Conversions -------------------------------------------------------------------------

void FnDTOC(TPrgData& p)
{
    const PackedDate date = ArgDate(p, 1);
    const int32_t length = ArgInt(p, 2);
    std::string text = FormatDate(length != 0 ? length : 8, date);
    text.resize(std::min<std::size_t>(text.size(), 12));
    SetAlphaResult(p, text, ResultRef(p));
}

void FnCTOD(TPrgData& p)
{
    SetDateResult(p, ArgDate(p, 1), ResultRef(p));
}

void FnDTOR(TPrgData& p)
{
    SetLongResult(p, ArgInt(p, 1), ResultRef(p));
}

// The Gregorian date of an astronomical Julian Day Number, by the integer algorithm.
PackedDate JulianDayToDate(int32_t number)
{
    const int64_t j = int64_t{number} - 1721119;
    const int64_t y = (4 * j - 1) / 146097;
    int64_t d = ((4 * j - 1) % 146097) / 4;
    const int64_t x = (4 * d + 3) / 1461;
    d = (((4 * d + 3) % 1461) + 4) / 4;
    const int64_t m = (5 * d - 3) / 153;
    d = (((5 * d - 3) % 153) + 5) / 5;
    int64_t year = 100 * y + x;
    int64_t month = m + 3;
    if (m >= 10) {
        month = m - 9;
        ++year;
    }
    if (year < 0 || year > 0xFFFF || month < 1 || month > 12 || d < 1 || d > 31) return kEmptyDate;
    return PackedDate::Of(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                          static_cast<uint8_t>(d));
}

void FnRTOD(TPrgData& p)
{
    const int32_t number = ArgInt(p, 1);
    const PackedDate date =
        number != 0 && ArgLetter(p, 2) == 'O' ? JulianDayToDate(number) : ArgDate(p, 1);
    SetDateResult(p, date, ResultRef(p));
}

// The value's text in the display length (0: its own), at most 20 characters of it. A text
// is its own bytes, so a longer length never reads past them; any other value is shown no
// wider than a value can be.
void FnTTOC(TPrgData& p)
{
    TFldDesc value = ArgDesc(p, 1);
    if (const int32_t length = ArgInt(p, 2); length != 0) {
        const int32_t own = std::max(value.dispLen, 0);
        value.dispLen = value.type == kTypeAlpha ? std::clamp(length, 0, own)
                                                 : std::min(length, kMaxValueDisplayLength);
    }
    std::string text = value.type != kTypeNone ? ValueToText(value) : std::string();
    text.resize(std::min<std::size_t>(text.size(), 20));
    SetAlphaResult(p, text, ResultRef(p));
}

// CTOT, RTOT and FTOT: the value as a time.
void FnCTOT(TPrgData& p)
{
    SetTimeResult(p, ValueTime(p, Arg(p, 1)), ResultRef(p));
}

void FnTTOR(TPrgData& p)
{
    SetLongResult(p, ArgInt(p, 1), ResultRef(p));
}

void FnTTOF(TPrgData& p)
{
    SetNumResult(p, ResultRef(p), ArgIntoNumFormat(p, 1));
}

// ---- Date texts --------------------------------------------------------------------------

// " 5 March 2024"; short " 5 Mar 24".
void FnDMY(TPrgData& p)
{
    const NamedDate d = NamedDateOf(ArgDate(p, 1));
    const bool shortForm = ArgLetter(p, 2) == 'S';
    const std::string text =
        shortForm ? d.day + ' ' + d.month.substr(0, 3) + ' ' + Digits(d.year % 100, 2)
                  : d.day + ' ' + d.month + ' ' + Digits(d.year, 4);
    SetAlphaResult(p, text, ResultRef(p));
}

// "March  5, 2024"; short "Mar  5, 2024".
void FnMDY(TPrgData& p)
{
    const NamedDate d = NamedDateOf(ArgDate(p, 1));
    const bool shortForm = ArgLetter(p, 2) == 'S';
    const std::string month = shortForm ? d.month.substr(0, 3) : d.month;
    SetAlphaResult(p, month + ' ' + d.day + ", " + Digits(d.year, 4), ResultRef(p));
}

void FnDTOS(TPrgData& p)
{
    SetAlphaResult(p, FormatDate(99, ArgDate(p, 1)), ResultRef(p));
}

void FnDATE_TYPE(TPrgData& p)
{
    SetAlphaResult(p, std::string(1, Locale().dateOrder), ResultRef(p));
}

void FnDATE_SEPARATOR(TPrgData& p)
{
    SetAlphaResult(p, std::string(1, Locale().dateSeparator), ResultRef(p));
}

// ---- The calendar ------------------------------------------------------------------------

void FnIS_LEAP_YEAR(TPrgData& p)
{
    SetLogicalResult(p, IsLeapYear(ArgDate(p, 1).year()) ? 1 : 0, ResultRef(p));
}

void FnDAYS_IN_MONTH(TPrgData& p)
{
    const PackedDate date = ArgDate(p, 1);
    SetIntResult(p, DaysInMonth(date.month(), date.year()), ResultRef(p));
}

// Moved by n months (0 or omitted: 1), the day cut to the end of a shorter month. A date
// whose month is outside 1..12 stays as it is; a year beyond 16 bits gives the empty date.
void FnINC_MONTH(TPrgData& p)
{
    const PackedDate date = ArgDate(p, 1);
    int64_t n = ArgInt(p, 2);
    if (n == 0) n = 1;
    PackedDate moved = date;
    if (!date.empty() && date.month() >= 1 && date.month() <= 12) {
        const int64_t months = int64_t{date.year()} * 12 + (date.month() - 1) + n;
        const int64_t year = months >= 0 ? months / 12 : -1;
        if (year < 0 || year > 0xFFFF) {
            moved = kEmptyDate;
        } else {
            const int month = static_cast<int>(months % 12) + 1;
            const int day = std::min<int>(date.day(), DaysInMonth(month, static_cast<int>(year)));
            moved = PackedDate::Of(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                   static_cast<uint8_t>(day));
        }
    }
    SetDateResult(p, moved, ResultRef(p));
}

constexpr FunctionHandler FnRTOT = FnCTOT;
constexpr FunctionHandler FnFTOT = FnCTOT;

constexpr FunctionEntry kDateFunctions[] = {
    {"DATE", FnDATE},
    {"TIME", FnTIME},
    {"DOW", FnDOW},
    {"CDOW", FnCDOW},
    {"MNTH", FnMNTH},
    {"CMNTH", FnCMNTH},
    {"YEAR", FnYEAR},
    {"DTOC", FnDTOC},
    {"CTOD", FnCTOD},
    {"DTOR", FnDTOR},
    {"RTOD", FnRTOD},
    {"TTOC", FnTTOC},
    {"CTOT", FnCTOT},
    {"TTOR", FnTTOR},
    {"RTOT", FnRTOT},
    {"FTOT", FnFTOT},
    {"TTOF", FnTTOF},
    {"DMY", FnDMY},
    {"DTOS", FnDTOS},
    {"MDY", FnMDY},
    {"DOM", FnDOM},
    {"DATE_TYPE", FnDATE_TYPE},
    {"DATE_SEPARATOR", FnDATE_SEPARATOR},
    {"IS_LEAP_YEAR", FnIS_LEAP_YEAR},
    {"DAYS_IN_MONTH", FnDAYS_IN_MONTH},
    {"INC_MONTH", FnINC_MONTH},
};

}  // namespace

std::span<const FunctionEntry> DateFunctions()
{
    return kDateFunctions;
}

}  // namespace qel
