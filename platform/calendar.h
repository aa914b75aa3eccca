// Dates and times as programs store them, and the calendar under them.
//
// Three forms meet here: the packed date and time that D and T values are stored as, the
// day number (days since 30 December 1899) that date arithmetic and table date fields use,
// and DateTime, a real number of days since 30 December 1899 plus the fraction of the day,
// which is what the clock and the date-time functions speak.
//
// Invariants:
//  - PackedDate and PackedTime are one little-endian 32-bit value each; their raw `value`
//    is what goes into program memory, so their bytes are the stored layout.
//  - The calendar is the proleptic Gregorian one for years 1..9999; anything outside is
//    rejected, never extrapolated. Two-digit years are moved into a century only by
//    IsValidDate and MonthDays, never by the day-number conversions (year 50 is year 50).
//  - Day number 0 is the empty date in both directions, although it is also the day
//    30 December 1899: that day cannot be stored as a day number.
//  - Nothing here throws; an impossible date or time comes back as nullopt or as the
//    empty value, as each function says.
#pragma once

#include <cstdint>
#include <optional>

namespace qel {

// ---- Stored forms ----------------------------------------------------------------------

// A D value: year << 16 | month << 8 | day, so byte 0 is the day, byte 1 the month and
// bytes 2..3 the year. Zero is the empty date.
struct PackedDate {
    uint32_t value = 0;

    static constexpr PackedDate Of(uint16_t year, uint8_t month, uint8_t day) noexcept
    {
        return {uint32_t{year} << 16 | uint32_t{month} << 8 | day};
    }
    constexpr uint8_t day() const noexcept { return static_cast<uint8_t>(value); }
    constexpr uint8_t month() const noexcept { return static_cast<uint8_t>(value >> 8); }
    constexpr uint16_t year() const noexcept { return static_cast<uint16_t>(value >> 16); }
    constexpr bool empty() const noexcept { return value == 0; }
    friend constexpr bool operator==(PackedDate, PackedDate) = default;
};

inline constexpr PackedDate kEmptyDate{};
// What a date text that could not be read is stored as: month and day 255, year 0.
inline constexpr PackedDate kUnreadableDate = PackedDate::Of(0, 255, 255);

// A T value: hours << 24 | minutes << 16 | seconds << 8 | hundredths. Hours may run past
// 23 (up to 255) when a time holds a duration. Zero is both midnight and the empty time.
struct PackedTime {
    uint32_t value = 0;

    static constexpr PackedTime Of(uint8_t hours, uint8_t minutes, uint8_t seconds,
                                   uint8_t hundredths) noexcept
    {
        return {uint32_t{hours} << 24 | uint32_t{minutes} << 16 | uint32_t{seconds} << 8 |
                hundredths};
    }
    constexpr uint8_t hundredths() const noexcept { return static_cast<uint8_t>(value); }
    constexpr uint8_t seconds() const noexcept { return static_cast<uint8_t>(value >> 8); }
    constexpr uint8_t minutes() const noexcept { return static_cast<uint8_t>(value >> 16); }
    constexpr uint8_t hours() const noexcept { return static_cast<uint8_t>(value >> 24); }
    friend constexpr bool operator==(PackedTime, PackedTime) = default;
};

// ---- Day numbers and the calendar ------------------------------------------------------

// Days since 30 December 1899 plus the fraction of the day; before that day the whole part
// is negative and the fraction still counts forward from midnight (-1.25 is 29 December
// 1899, 06:00).
using DateTime = double;

// A table date field holds a Julian day; the day number is that minus this.
inline constexpr int32_t kJulianDayOfDayZero = 2415019;

// Day numbers of 1 January 1 and 31 December 9999, the calendar's ends.
inline constexpr int32_t kFirstDayNumber = -693593;
inline constexpr int32_t kLastDayNumber = 2958465;

struct CivilDate {
    int year;
    int month;
    int day;
    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The calendar: day number of a date, and date of a day number; nullopt for a date that
// does not exist (31 April, month 13, day 0) or lies outside years 1..9999.
std::optional<int32_t> DayNumberOf(int year, int month, int day) noexcept;
std::optional<CivilDate> CivilDateOf(int32_t dayNumber) noexcept;

// The local date and time from the system clock.
DateTime Now();

// ---- Calendar rules that programs see --------------------------------------------------

// Divisible by 4, not by 4000, and not by 100 unless by 400.
bool IsLeapYear(int year) noexcept;

// Days in the month; a year 0..99 counts as 19xx. 0 for a month outside 1..12.
int MonthDays(int month, int year) noexcept;

// Year 0 counts as 2000 and 1..99 as 1901..1999; then valid when the year is 1600..3999,
// the month 1..12 and the day within the month.
bool IsValidDate(int day, int month, int year) noexcept;

// ---- Conversions -----------------------------------------------------------------------

// Day number of a packed date; 0 for the empty date and for a date the calendar rejects.
int32_t PackedDateToDays(PackedDate date) noexcept;
// Packed date of a day number; the empty date for 0 and for a day outside the calendar.
PackedDate DaysToPackedDate(int32_t dayNumber) noexcept;

// Date part of a date-time; the empty date when it lies outside the calendar or is not a
// number.
PackedDate DateTimeToPackedDate(DateTime dt) noexcept;
// The date at midnight; 0.0 for the empty date, nullopt for a date the calendar rejects.
std::optional<DateTime> PackedDateToDateTime(PackedDate date) noexcept;

// Time part of a date-time, to the hundredth (milliseconds / 10, remainder dropped); zero
// for a value the date part would refuse.
PackedTime DateTimeToPackedTime(DateTime dt) noexcept;
// Fraction of the day; nullopt for an impossible time of day (hours 24 or more, minutes
// or seconds 60 or more, hundredths 100 or more).
std::optional<DateTime> PackedTimeToDateTime(PackedTime time) noexcept;

// Whole seconds since midnight, the hundredths dropped.
int32_t TimeToSeconds(PackedTime time) noexcept;
// The same with the hundredths as a fraction.
double TimeToSecondsFrac(PackedTime time) noexcept;

struct SecondsParts {
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
};

// Hours, minutes and seconds each kept in a byte: exact below 256 hours; beyond that the
// hours keep their low 8 bits and the minutes and seconds come from what is left after
// those hours. Negative seconds count as 0.
SecondsParts SplitSeconds(int32_t seconds) noexcept;
// The same as a time with 0 hundredths.
PackedTime SecondsToTime(int32_t seconds) noexcept;

struct TimeOfDayParts {
    uint8_t hundredths;
    uint8_t seconds;
    uint8_t minutes;
    uint16_t hours;  // not limited to 255; beyond 65535 keeps the low 16 bits
};

// A real number of seconds split down to the hundredth, which is rounded to the nearest
// (ties to even); a hundredth that rounds up to a whole second carries into the seconds.
// Negative and non-numeric input count as 0.
TimeOfDayParts SplitTimeOfDay(double seconds) noexcept;

}  // namespace qel
