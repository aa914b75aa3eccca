// Date-time patterns. See date_time_format.h for the language.
#include "core/values/date_time_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/values/locale_settings.h"

namespace qel {
namespace {

// Formats a DateTime, days counted from 30 December 1899 with the time as the fraction, by a
// letter pattern. FormatDateTime has Decode split the value once into calendar and clock parts,
// then a Formatter walks the pattern and appends to one output string. Specifiers that stand for a
// whole named format run that format through the same walk, to a limited depth. Separators, names
// and am/pm texts come from the settings, which CurrentDateTimeFormat fills from the locale. A
// value that cannot be decoded gives an empty text.
constexpr int64_t kMsPerDay = 86'400'000;

// Filled by Decode after rounding to milliseconds, so the fields agree with each other, and
// midnight means the rounded time is exactly zero.
struct Parts {
    CivilDate date{};
    int weekday = 0;  // 0 Sunday
    int hour = 0, minute = 0, second = 0, ms = 0;
    bool midnight = true;
};

std::optional<Parts> Decode(DateTime value)
{
    // The bound keeps the later cast to a 32-bit day number in range, and NaN and infinities stop
    // here too.
    if (!std::isfinite(value) || std::fabs(value) > 1e7) return std::nullopt;
    double whole = std::trunc(value);
    // The fraction counts forward from midnight even for negative values: -1.25 is day -1 at
    // 06:00, not six hours before it.
    int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    // Rounding can fill the day: 1.9999999999 gives 86,400,000 ms, which must become midnight of
    // day 2 rather than hour 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += 1;
    }
    const auto day = static_cast<int32_t>(whole);
    const std::optional<CivilDate> date = CivilDateOf(day);
    if (!date) return std::nullopt;
    Parts p;
    p.date = *date;
    // The 13 is Saturday's 6 plus 7, which keeps the sum positive for days before the start: day
    // -1 gives 12 % 7 = 5, a Friday.
    p.weekday = ((day % 7) + 13) % 7;  // day 0, 30 December 1899, was a Saturday
    p.midnight = ms == 0;
    p.ms = static_cast<int>(ms % 1000);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.minute = static_cast<int>(ms / 60'000 % 60);
    p.hour = static_cast<int>(ms / 3'600'000);
    return p;
}

std::string Padded(int value, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Only the text is lowered, so the word must be given in lower case. The position must not be past
// the end of the text, or the unsigned subtraction would wrap.
bool StartsNoCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// Whether an am/pm specifier stands at or after `from`, outside quotes.
bool TwelveHourFrom(std::string_view pattern, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (StartsNoCase(pattern, i, "am/pm") || StartsNoCase(pattern, i, "a/p") ||
                   StartsNoCase(pattern, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// Holds references to the parts and the settings, so both must outlive it.
class Formatter {
public:
    Formatter(const Parts& parts, const DateTimeFormatSettings& settings) : p_(parts), s_(settings)
    {
    }

    // Each call keeps its own last specifier, so a nested format does not change how an M in the
    // outer pattern is read.
    void append(std::string_view pattern, int level)
    {
        char last = 0;  // the last letter specifier, upper case
        std::size_t i = 0;
        while (i < pattern.size()) {
            const char c = pattern[i];
            if (c == '\'' || c == '"') {
                const std::size_t end = pattern.find(c, i + 1);
                // An unclosed quote runs to the end of the pattern, and the quote marks themselves
                // are not copied.
                const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
                out_.append(pattern.substr(i + 1, stop - i - 1));
                i = stop == pattern.size() ? stop : stop + 1;
                continue;
            }
            if (c == '/') {
                out_ += s_.dateSeparator;
                ++i;
                continue;
            }
            if (c == ':') {
                out_ += s_.timeSeparator;
                ++i;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                out_ += c;
                ++i;
                continue;
            }
            char token = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (token == 'A') {
                i = ampm(pattern, i);
                last = 'A';
                continue;
            }
            std::size_t count = 1;
            while (i + count < pattern.size() &&
                   std::toupper(static_cast<unsigned char>(pattern[i + count])) == token)
                ++count;
            // An M run right after an hour means minutes: "h:mm" shows hour and minute.
            // Punctuation and quoted text do not reset the last letter, but the run is then
            // recorded as N, so a further M run is the month again.
            if (token == 'M' && last == 'H') token = 'N';
            specifier(pattern, i, token, count, level);
            last = token;
            i += count;
        }
    }

    std::string take() { return std::move(out_); }

private:
    void named(std::string_view format, int level)
    {
        // The pattern itself is level 0 and may nest two deep. Beyond that a named format adds
        // nothing, which ends the recursion when a format refers to itself, such as a short date
        // format containing "c".
        if (level < 2) append(format, level + 1);
    }

    void specifier(std::string_view pattern, std::size_t at, char token, std::size_t count,
                   int level)
    {
        const int n = static_cast<int>(count);
        switch (token) {
        case 'Y':
            out_ += n <= 2 ? Padded(p_.date.year % 100, 2) : Padded(p_.date.year, 4);
            break;
        case 'M':
            if (n <= 2)
                out_ += Padded(p_.date.month, n);
            else
                out_ += (n == 3 ? s_.shortMonthNames : s_.longMonthNames)[p_.date.month - 1];
            break;
        case 'D':
            if (n <= 2)
                out_ += Padded(p_.date.day, n);
            else if (n <= 4)
                out_ += (n == 3 ? s_.shortDayNames : s_.longDayNames)[p_.weekday];
            else
                named(n == 5 ? s_.shortDateFormat : s_.longDateFormat, level);
            break;
        case 'H': {
            int hour = p_.hour;
            // The search starts at this hour and looks only ahead in the current pattern, so "h
            // ampm" shows 15:00 as 3 while "ampm h" shows 15.
            if (TwelveHourFrom(pattern, at)) {
                hour %= 12;
                if (hour == 0) hour = 12;
            }
            out_ += Padded(hour, std::min(n, 2));
            break;
        }
        case 'N':
            out_ += Padded(p_.minute, std::min(n, 2));
            break;
        case 'S':
            out_ += Padded(p_.second, std::min(n, 2));
            break;
        case 'Z':
            // One letter shows the milliseconds unpadded, more show three digits: 7 is "7" or
            // "007".
            out_ += Padded(p_.ms, n == 1 ? 1 : 3);
            break;
        case 'T':
            named(n == 1 ? s_.shortTimeFormat : s_.longTimeFormat, level);
            break;
        case 'C':
            named(s_.shortDateFormat, level);
            // At midnight the time and its leading blank are left out, so a plain date shows as a
            // date only.
            if (!p_.midnight) {
                out_ += ' ';
                named(s_.longTimeFormat, level);
            }
            break;
        default:  // a letter that specifies nothing stands as it is, each one
            out_.append(pattern.substr(at, count));
            break;
        }
    }

    // An am/pm specifier at `at`, or a plain 'a'; returns the position after it.
    std::size_t ampm(std::string_view pattern, std::size_t at)
    {
        const bool pm = p_.hour >= 12;
        if (StartsNoCase(pattern, at, "am/pm")) {
            // The text is copied from the pattern, which keeps the case written there: "AM/PM"
            // gives "PM" and "am/pm" gives "pm". Only the "ampm" form takes the designators of the
            // settings.
            out_.append(pattern.substr(pm ? at + 3 : at, 2));
            return at + 5;
        }
        if (StartsNoCase(pattern, at, "a/p")) {
            out_ += pattern[pm ? at + 2 : at];
            return at + 3;
        }
        if (StartsNoCase(pattern, at, "ampm")) {
            out_ += pm ? s_.pm : s_.am;
            return at + 4;
        }
        // An A that starts no specifier is copied alone, and the walk goes on with the next
        // letter.
        out_ += pattern[at];
        return at + 1;
    }

    const Parts& p_;
    const DateTimeFormatSettings& s_;
    std::string out_;
};

}  // namespace

// Only the date order, the date separator and the am/pm texts follow the locale; the names, the
// layouts and the time colon are fixed. The slashes in the short date formats become the locale's
// separator when the pattern is walked.
DateTimeFormatSettings CurrentDateTimeFormat()
{
    const LocaleSettings& locale = Locale();
    DateTimeFormatSettings s;
    switch (locale.dateOrder) {
    case 'D':
        s.shortDateFormat = "d/m/yyyy";
        break;
    case 'Y':
        s.shortDateFormat = "yyyy/m/d";
        break;
    default:
        s.shortDateFormat = "m/d/yyyy";
        break;
    }
    s.longDateFormat = "dddd, mmmm d, yyyy";
    s.shortTimeFormat = "h:nn AMPM";
    s.longTimeFormat = "h:nn:ss AMPM";
    s.dateSeparator = locale.dateSeparator;
    s.timeSeparator = ':';
    s.am = locale.am;
    s.pm = locale.pm;
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.longDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    s.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return s;
}

std::string FormatDateTime(std::string_view pattern, DateTime value,
                           const DateTimeFormatSettings& settings)
{
    const std::optional<Parts> parts = Decode(value);
    if (!parts) return {};
    Formatter f(*parts, settings);
    f.append(pattern, 0);
    return f.take();
}

std::string FormatDateTime(std::string_view pattern, DateTime value)
{
    // The temporary settings live until the call returns, which is long enough for the Formatter's
    // reference to them.
    return FormatDateTime(pattern, value, CurrentDateTimeFormat());
}

}  // namespace qel
