// The calendar and the conversions between packed dates and times, day numbers, seconds
// and date-times. Day numbers come from a days-from-civil routine on the proleptic
// Gregorian calendar, so the arithmetic is exact integer work and needs no time zone.
#include "platform/calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace qel {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int32_t kSecondsPerHour = 3600;

// The day number of 1 January 1970, where DaysFromCivil counts from.
constexpr int64_t kUnixEpochDayNumber = 25569;

constexpr bool InCalendar(int year, int month, int day) noexcept
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days since 1 January 1970 of a Gregorian date (eras of 400 years, March-based years so
// the leap day falls at the end).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) noexcept
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr CivilDate CivilFromDays(int64_t z) noexcept
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

struct DayAndMs {
    int32_t dayNumber;
    int32_t ms;  // milliseconds since midnight
};

// Splits a date-time the way the clock's values are meant: rounded to the millisecond
// first (a double cannot hold most hundredths exactly, and 12:00:00.99 must not read back
// as .98), the whole part toward zero as the day, the fraction's size as the time.
std::optional<DayAndMs> SplitDateTime(DateTime dt) noexcept
{
    if (!std::isfinite(dt) || dt < kFirstDayNumber - 1.0 || dt > kLastDayNumber + 1.0)
        return std::nullopt;
    const int64_t ms = std::llround(dt * static_cast<double>(kMsPerDay));
    const int64_t day = ms / kMsPerDay;
    if (day < kFirstDayNumber || day > kLastDayNumber) return std::nullopt;
    const int64_t timeMs = (ms < 0 ? -ms : ms) % kMsPerDay;
    return DayAndMs{static_cast<int32_t>(day), static_cast<int32_t>(timeMs)};
}

// Round half to even without depending on the floating-point rounding mode.
double RoundHalfEven(double x) noexcept
{
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace

std::optional<int32_t> DayNumberOf(int year, int month, int day) noexcept
{
    if (!InCalendar(year, month, day)) return std::nullopt;
    return static_cast<int32_t>(DaysFromCivil(year, month, day) + kUnixEpochDayNumber);
}

std::optional<CivilDate> CivilDateOf(int32_t dayNumber) noexcept
{
    if (dayNumber < kFirstDayNumber || dayNumber > kLastDayNumber) return std::nullopt;
    return CivilFromDays(int64_t{dayNumber} - kUnixEpochDayNumber);
}

DateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // A leap second shows as :59 rather than spilling into the next minute.
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    const int64_t dayMs = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + sec) * 1000 +
                          (ms < 0 ? ms + 1000 : ms);
    const auto day = DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return (day ? *day : 0) + static_cast<double>(dayMs) / kMsPerDay;
}

bool IsLeapYear(int year) noexcept
{
    return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int MonthDays(int month, int year) noexcept
{
    if (year >= 0 && year < 100) year += 1900;
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

bool IsValidDate(int day, int month, int year) noexcept
{
    if (year == 0)
        year = 2000;
    else if (year >= 1 && year <= 99)
        year += 1900;
    if (year < 1600 || year > 3999 || month < 1 || month > 12) return false;
    return day >= 1 && day <= MonthDays(month, year);
}

int32_t PackedDateToDays(PackedDate date) noexcept
{
    if (date.empty()) return 0;
    return DayNumberOf(date.year(), date.month(), date.day()).value_or(0);
}

PackedDate DaysToPackedDate(int32_t dayNumber) noexcept
{
    if (dayNumber == 0) return kEmptyDate;
    const auto civil = CivilDateOf(dayNumber);
    if (!civil) return kEmptyDate;
    return PackedDate::Of(static_cast<uint16_t>(civil->year), static_cast<uint8_t>(civil->month),
                          static_cast<uint8_t>(civil->day));
}

PackedDate DateTimeToPackedDate(DateTime dt) noexcept
{
    const auto split = SplitDateTime(dt);
    if (!split) return kEmptyDate;
    // Day number 0 is a real day here (30 December 1899), not the empty date.
    const CivilDate c = CivilFromDays(int64_t{split->dayNumber} - kUnixEpochDayNumber);
    return PackedDate::Of(static_cast<uint16_t>(c.year), static_cast<uint8_t>(c.month),
                          static_cast<uint8_t>(c.day));
}

std::optional<DateTime> PackedDateToDateTime(PackedDate date) noexcept
{
    if (date.empty()) return 0.0;
    const auto day = DayNumberOf(date.year(), date.month(), date.day());
    if (!day) return std::nullopt;
    return static_cast<DateTime>(*day);
}

PackedTime DateTimeToPackedTime(DateTime dt) noexcept
{
    const auto split = SplitDateTime(dt);
    if (!split) return {};
    const int32_t ms = split->ms;
    return PackedTime::Of(
        static_cast<uint8_t>(ms / 3'600'000), static_cast<uint8_t>(ms / 60'000 % 60),
        static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms % 1000 / 10));
}

std::optional<DateTime> PackedTimeToDateTime(PackedTime time) noexcept
{
    if (time.hours() >= 24 || time.minutes() >= 60 || time.seconds() >= 60 ||
        time.hundredths() >= 100)
        return std::nullopt;
    const int64_t ms = int64_t{time.hours()} * 3'600'000 + time.minutes() * 60'000 +
                       time.seconds() * 1000 + time.hundredths() * 10;
    return static_cast<double>(ms) / kMsPerDay;
}

int32_t TimeToSeconds(PackedTime time) noexcept
{
    return int32_t{time.hours()} * kSecondsPerHour + time.minutes() * 60 + time.seconds();
}

double TimeToSecondsFrac(PackedTime time) noexcept
{
    return TimeToSeconds(time) + time.hundredths() / 100.0;
}

SecondsParts SplitSeconds(int32_t seconds) noexcept
{
    // Each part is kept in a byte, so from 256 hours on the split wraps instead of failing;
    // the minutes and seconds still come from what the kept hours leave over.
    int32_t rest = seconds < 0 ? 0 : seconds;
    const auto hours = static_cast<uint8_t>(rest / kSecondsPerHour);
    rest -= hours * kSecondsPerHour;
    const auto minutes = static_cast<uint8_t>(rest / 60);
    rest -= minutes * 60;
    return {hours, minutes, static_cast<uint8_t>(rest)};
}

PackedTime SecondsToTime(int32_t seconds) noexcept
{
    const SecondsParts p = SplitSeconds(seconds);
    return PackedTime::Of(p.hours, p.minutes, p.seconds, 0);
}

TimeOfDayParts SplitTimeOfDay(double seconds) noexcept
{
    if (!std::isfinite(seconds) || !(seconds > 0)) return {};
    constexpr double kWrap = 65536.0 * kSecondsPerHour;  // the hours keep 16 bits
    const double whole = std::floor(seconds);
    const double hundredths = RoundHalfEven((seconds - whole) * 100.0);  // 0..100
    // Counting in hundredths lets a fraction that rounds up to 100 carry into the seconds.
    const int64_t total =
        static_cast<int64_t>(std::fmod(whole, kWrap)) * 100 + static_cast<int64_t>(hundredths);
    const int64_t secs = total / 100;
    return {static_cast<uint8_t>(total % 100), static_cast<uint8_t>(secs % 60),
            static_cast<uint8_t>(secs / 60 % 60), static_cast<uint16_t>(secs / kSecondsPerHour)};
}

}  // namespace qel
