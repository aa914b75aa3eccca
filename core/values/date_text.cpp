// The texts of dates and times, and the digit reader under them.
//
// The display length of a D or T value is also the code of its text form, so every routine
// here switches on it. Two-digit years move into a century by the pivot 30 when read; the
// calendar itself never moves them (year 50 is year 50).
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/program/run_errors.h"
#include "core/values/locale_settings.h"
#include "core/values/values.h"
#include "platform/codepage.h"

namespace qel {
namespace {

// Two-digit years up to this one are 20xx when a date text is read.
constexpr int kPivotYear = 30;

// The precision is a minimum, not a cut: 7 gives "07" but 123 gives "123", so a caller with a full
// year must reduce it to its last two digits first.
std::string TwoDigits(int value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2.2d", value);
    return buf;
}

std::string FourDigits(int value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4.4d", value);
    return buf;
}

// The empty text counts as blank too, because the search finds no other character in it.
bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// FormatTime and ParseTime both ask this, so a length shown with a designator is also read with
// one.
bool IsTwelveHour(int32_t dispLen)
{
    return dispLen == 7 || dispLen == 10 || dispLen == 13;
}

}  // namespace

// Reading stops without an error, so a caller cannot tell a missing number from a zero. The value
// is not guarded against overflow; callers here ask for four digits at most.
int32_t ParseDigits(std::string_view text, std::size_t position, int count)
{
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = position + static_cast<std::size_t>(i);
        // A position at or past the end gives 0; ParseDate relies on this for parts whose
        // separator is missing.
        if (at >= text.size()) break;
        char c = text[at];
        // The test is on the value, not on the position: " 5" reads 5 and "0 7" reads 7, while "1
        // 2" stops at the blank and reads 1.
        if (c == ' ' && value == 0) c = '0';
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string FormatDate(int32_t dispLen, PackedDate date)
{
    const int day = date.day();
    const int month = date.month();
    // Year 0 is taken as 2000 before the checks, so a date with a day and month but no year still
    // shows, with "00" or "2000" as its year.
    const int year = date.year() == 0 ? 2000 : date.year();
    const bool shortYear = dispLen == 5 || dispLen == 8;

    // Empty dates and dates failing this first check turn to zeros silently; the warning below is
    // only for a date that passes here and still has no day number.
    bool zeros = date.empty() || !IsValidDate(day, month, year);
    if (!zeros && !DayNumberOf(year, month, day)) {
        RunWarning("Date error - Day: " + std::to_string(day) + " Month: " + std::to_string(month) +
                   " Year: " + std::to_string(year) + " " + "The date will be set to 00/00/0000");
        zeros = true;
    }
    const std::string d = zeros ? "00" : TwoDigits(day);
    const std::string m = zeros ? "00" : TwoDigits(month);
    const std::string y = zeros ? (shortYear ? "00" : "0000")
                                : (shortYear ? TwoDigits(year % 100) : FourDigits(year));
    // This form returns before the locale is asked, so its year, month, day order stays the same
    // under every date setting.
    if (dispLen == 99) return y + m + d;

    const char s = Locale().dateSeparator;
    // Lengths other than 8 and 10 that reach this point show month and year only, and the day is
    // dropped.
    const bool whole = dispLen == 8 || dispLen == 10;
    switch (Locale().dateOrder) {
    case 'D':
        return whole ? d + s + m + s + y : m + s + y;
    case 'M':
        return whole ? m + s + d + s + y : m + s + y;
    case 'Y':
        return whole ? y + s + m + s + d : y + s + m;
    default:
        return {};
    }
}

PackedDate ParseDate(int32_t dispLen, std::string_view text)
{
    // The text is cut at its first NUL, then at the display length, so bytes left behind the value
    // in a wider buffer are not read as digits.
    text = text.substr(0, text.find('\0'));
    if (dispLen >= 0 && text.size() > static_cast<std::size_t>(dispLen))
        text = text.substr(0, static_cast<std::size_t>(dispLen));
    if (IsBlank(text)) return kEmptyDate;

    if (dispLen == 99) {
        // A stored key form: taken as it stands.
        return PackedDate::Of(static_cast<uint16_t>(ParseDigits(text, 0, 4)),
                              static_cast<uint8_t>(ParseDigits(text, 4, 2)),
                              static_cast<uint8_t>(ParseDigits(text, 6, 2)));
    }

    // Digits wanted for the year, which also fixes where the month starts in the year-first month
    // form: position 3 or 5.
    const int yearDigits = dispLen == 7 || dispLen == 10 ? 4 : 2;
    const char order = Locale().dateOrder;
    int day = 0, month = 0, year = 0;
    if (dispLen == 5 || dispLen == 7) {
        // A month-and-year text names no day, so the first of the month stands in. The parts are
        // read at fixed positions and the separator itself is not checked.
        day = 1;
        if (order == 'Y') {
            year = ParseDigits(text, 0, yearDigits);
            month = ParseDigits(text, static_cast<std::size_t>(yearDigits) + 1, 2);
        } else {
            month = ParseDigits(text, 0, 2);
            year = ParseDigits(text, 3, yearDigits);
        }
    } else {
        const char s = Locale().dateSeparator;
        const std::size_t first = text.find(s);
        const std::size_t second =
            first == std::string_view::npos ? first : text.find(s, first + 1);
        // Whole dates are split at the separators, so single digits work: "5/3/24" puts the second
        // part at 2 and the third at 4. A missing separator sends its part to the end of the text,
        // where it reads as 0.
        const std::size_t partB = first == std::string_view::npos ? text.size() : first + 1;
        const std::size_t partC = second == std::string_view::npos ? text.size() : second + 1;
        const int a = ParseDigits(text, 0, order == 'Y' ? yearDigits : 2);
        const int b = ParseDigits(text, partB, 2);
        const int c = ParseDigits(text, partC, yearDigits);
        switch (order) {
        case 'D':
            day = a, month = b, year = c;
            break;
        case 'Y':
            year = a, month = b, day = c;
            break;
        default:
            month = a, day = b, year = c;
            break;
        }
    }

    const bool allZero = day == 0 && month == 0 && year == 0;
    // This must come before the century step, which would turn year 0 into 2000 and make a date of
    // zeros unreadable instead of empty.
    if (allZero) return kEmptyDate;
    // 30 becomes 2030 and 31 becomes 1931. The test is on the value, not on the digits typed, so
    // "0024" in a four-digit field becomes 2024 as well.
    if (year < 100) year += year > kPivotYear ? 1900 : 2000;
    // The calendar check runs on the full year, so 29/02/24 is judged as 2024, a leap year, and
    // accepted.
    if (!DayNumberOf(year, month, day)) return kUnreadableDate;
    return PackedDate::Of(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                          static_cast<uint8_t>(day));
}

std::string FormatTime(int32_t dispLen, PackedTime time)
{
    int hours = time.hours();
    const int minutes = time.minutes();
    const int seconds = time.seconds();
    const int hundredths = time.hundredths();
    std::string designator;
    if (IsTwelveHour(dispLen)) {
        designator = Locale().am;
        if (hours > 11) {
            designator = Locale().pm;
            // Noon stays 12 and 13:00 becomes 01:00, both with the pm designator.
            if (hours > 12) hours -= 12;
        } else if (hours == 0 && time.value != 0) {
            hours = 12;
        }
        // Designators are a few letters; the cut only keeps the buffer's bound.
        designator.resize(std::min<std::size_t>(designator.size(), 32));
    }
    const char* des = designator.c_str();
    char buf[96];
    switch (dispLen) {
    case 5:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d", hours, minutes);
        break;
    case 7:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d %2s", hours, minutes, des);
        break;
    case 8:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", hours, minutes, seconds);
        break;
    case 10:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d %.2s", hours, minutes, seconds, des);
        break;
    case 11:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d.%2.2d", hours, minutes, seconds,
                      hundredths);
        break;
    case 13:
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d.%2.2d %.2s", hours, minutes, seconds,
                      hundredths, des);
        break;
    default:
        return {};
    }
    return buf;
}

PackedTime ParseTime(int32_t dispLen, std::string_view text)
{
    bool pm = false;
    // The length test guards the index below. A text too short to hold a designator, or a locale
    // without a pm text, reads as not pm.
    if (IsTwelveHour(dispLen) && text.size() >= static_cast<std::size_t>(dispLen) &&
        !Locale().pm.empty()) {
        // The designator's first letter stands at index length - 1, as in "hh:mm PM", where length
        // 7 gives index 6. That one letter decides, without regard to case.
        const auto last = static_cast<uint8_t>(text[static_cast<std::size_t>(dispLen) - 1]);
        pm = UpperCase1252(last) == UpperCase1252(static_cast<uint8_t>(Locale().pm[0]));
    }
    int hours = ParseDigits(text, 0, 2);
    const int minutes = ParseDigits(text, 3, 2);
    // Seconds and hundredths are read only for lengths whose form shows them; otherwise they are 0
    // whatever the text holds there.
    const int seconds = dispLen >= 8 ? ParseDigits(text, 6, 2) : 0;
    int hundredths = dispLen > 10 ? ParseDigits(text, 9, 2) : 0;
    // Tested before the 12-hour shift, while a typed 12 is still 12, so zeros give the empty time
    // and 12:00 AM does not.
    if (hours == 0 && minutes == 0 && seconds == 0 && hundredths == 0) return PackedTime{};
    // 01:00 PM becomes 13 and 12:30 PM stays 12; 12:30 AM becomes 00:30.
    if (pm && hours < 12)
        hours += 12;
    else if (IsTwelveHour(dispLen) && !pm && hours == 12)
        hours = 0;
    // 12:00 AM typed is a time, not the empty time.
    if (hours + minutes + seconds + hundredths == 0) hundredths = 1;
    return PackedTime::Of(static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes),
                          static_cast<uint8_t>(seconds), static_cast<uint8_t>(hundredths));
}

}  // namespace qel
