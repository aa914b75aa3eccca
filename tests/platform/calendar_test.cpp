// Packed dates and times, day numbers, and the calendar rules programs see.
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "platform/bytes.h"

namespace qel {
namespace {

// Spells a packed value out in stored order, low byte first, so the tables below can be compared
// byte by byte whatever the order of the host.
std::array<uint8_t, 4> BytesOf(uint32_t v)
{
    std::array<uint8_t, 4> b{};
    storeLE(b.data(), v);
    return b;
}

TEST(PackedForms, StoredBytes)
{
    // The day is the lowest byte, then the month, with the year in the upper 16 bits: 2024 is
    // 0x07E8, stored as E8 07.
    EXPECT_EQ(BytesOf(PackedDate::Of(2024, 3, 15).value),
              (std::array<uint8_t, 4>{15, 3, 0xE8, 0x07}));
    EXPECT_EQ(PackedDate::Of(2024, 3, 15).value, (2024u << 16) | (3u << 8) | 15u);
    EXPECT_EQ(BytesOf(kUnreadableDate.value), (std::array<uint8_t, 4>{255, 255, 0, 0}));
    EXPECT_EQ(kEmptyDate.value, 0u);

    const PackedTime t = PackedTime::Of(13, 45, 30, 99);
    EXPECT_EQ(BytesOf(t.value), (std::array<uint8_t, 4>{99, 30, 45, 13}));
    EXPECT_EQ(t.value, (13u << 24) | (45u << 16) | (30u << 8) | 99u);
    // `Of` packs an hour that no clock shows without refusing it. The range is judged later, when
    // the time is converted.
    EXPECT_EQ(PackedTime::Of(255, 0, 0, 0).hours(), 255);
}

TEST(CalendarRules, LeapYearsAndMonthLengths)
{
    struct Leap {
        int year;
        bool leap;
    };
    // Beyond the usual rules for centuries, 4000 and 8000 are not leap years here, although 400
    // divides both.
    for (const Leap c : {Leap{2024, true},
                         {2023, false},
                         {2000, true},
                         {1900, false},
                         {1600, true},
                         {4000, false},
                         {8000, false},
                         {4, true}}) {
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    }
    struct Month {
        int month;
        int year;
        int days;
    };
    // Years 0 to 99 are read as 1900 to 1999 here, so February of year 0 has 28 days. A month
    // outside 1..12 has 0 days, which lets callers test for it.
    for (const Month c : {Month{1, 2021, 31},
                          {4, 2021, 30},
                          {12, 2021, 31},
                          {2, 2021, 28},
                          {2, 2000, 29},
                          {2, 0, 28} /* 1900 */,
                          {2, 4, 29} /* 1904 */,
                          {2, 99, 28},
                          {0, 2021, 0},
                          {13, 2021, 0}}) {
        EXPECT_EQ(MonthDays(c.month, c.year), c.days) << c.month << "/" << c.year;
    }
}

TEST(CalendarRules, IsValidDate)
{
    struct Case {
        int day, month, year;
        bool valid;
    };
    // Valid years run from 1600 to 3999, after short years are moved into a century. Year 0
    // becomes 2000 here while MonthDays reads it as 1900, so 29 February of year 0 is valid even
    // though MonthDays gives that month 28 days.
    const Case cases[] = {
        {29, 2, 0, true},                        // year 0 is 2000
        {29, 2, 1900, false}, {29, 2, 4, true},  // year 4 is 1904
        {29, 2, 99, false},                      // 1999
        {1, 1, 1599, false},  {1, 1, 1600, true},   {31, 12, 3999, true},
        {1, 1, 4000, false},  {1, 1, 100, false},  // only 1..99 move into a century
        {31, 4, 2021, false}, {30, 4, 2021, true},  {0, 1, 2021, false},
        {1, 0, 2021, false},  {1, 13, 2021, false}, {-1, 1, 2021, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDate(c.day, c.month, c.year), c.valid)
            << c.day << "/" << c.month << "/" << c.year;
    }
}

TEST(DayNumbers, FromPackedDates)
{
    struct Case {
        PackedDate date;
        int32_t days;
    };
    // Day numbers count from 30 December 1899, so the 31st is 1 and the 29th is -1. Years are
    // taken literally, without the century rule of IsValidDate. Zero is also the answer for an
    // empty or impossible date, so a caller cannot tell these apart by the number.
    const Case cases[] = {
        {PackedDate::Of(1899, 12, 31), 1},
        {PackedDate::Of(1899, 12, 29), -1},
        {PackedDate::Of(2000, 1, 1), 36526},
        {PackedDate::Of(2024, 2, 29), 45351},
        {PackedDate::Of(50, 1, 1), -675696},  // the year 50 itself, not 1950
        {PackedDate::Of(1, 1, 1), kFirstDayNumber},
        {PackedDate::Of(9999, 12, 31), kLastDayNumber},
        // Empty, and dates the calendar rejects.
        {kEmptyDate, 0},
        {PackedDate::Of(2021, 2, 30), 0},
        {PackedDate::Of(2021, 4, 31), 0},
        {PackedDate::Of(2021, 13, 1), 0},
        {PackedDate::Of(2021, 1, 0), 0},
        {PackedDate::Of(0, 1, 1), 0},
        {PackedDate::Of(10000, 1, 1), 0},
        {kUnreadableDate, 0},
    };
    for (const auto& c : cases) {
        // Month and day are widened to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(::testing::Message()
                     << c.date.year() << "-" << int{c.date.month()} << "-" << int{c.date.day()});
        EXPECT_EQ(PackedDateToDays(c.date), c.days);
    }
}

TEST(DayNumbers, ToPackedDates)
{
    // Zero is reserved for the empty date, so 30 December 1899 cannot be reached through a day
    // number. DateTimeToPackedDate does reach it, from 0.0.
    EXPECT_EQ(DaysToPackedDate(0), kEmptyDate) << "not 30 December 1899";
    EXPECT_EQ(DaysToPackedDate(1), PackedDate::Of(1899, 12, 31));
    EXPECT_EQ(DaysToPackedDate(-1), PackedDate::Of(1899, 12, 29));
    EXPECT_EQ(DaysToPackedDate(kFirstDayNumber), PackedDate::Of(1, 1, 1));
    EXPECT_EQ(DaysToPackedDate(kLastDayNumber), PackedDate::Of(9999, 12, 31));
    // One step past either limit yields the empty date, as does the far end of int32_t.
    EXPECT_EQ(DaysToPackedDate(kFirstDayNumber - 1), kEmptyDate);
    EXPECT_EQ(DaysToPackedDate(kLastDayNumber + 1), kEmptyDate);
    EXPECT_EQ(DaysToPackedDate(std::numeric_limits<int32_t>::min()), kEmptyDate);
}

// Walks every day of 1600..3999: each day number maps to the date after the previous
// one's (checked against MonthDays, not against the calendar itself) and back again.
TEST(DayNumbers, RoundTripEveryDayOf1600To3999)
{
    const int32_t first = PackedDateToDays(PackedDate::Of(1600, 1, 1));
    const int32_t last = PackedDateToDays(PackedDate::Of(3999, 12, 31));
    // A refused date gives 0, which would start the walk in 1899 and leave three centuries
    // unchecked.
    ASSERT_NE(first, 0);
    int year = 1600, month = 1, day = 1;
    for (int32_t n = first; n <= last; ++n) {
        // The counters below still advance on this day, so n = 1 is again compared with 31
        // December 1899.
        if (n == 0) {  // 30 December 1899 cannot be a day number
            EXPECT_EQ(DaysToPackedDate(n), kEmptyDate);
        } else {
            const PackedDate d = DaysToPackedDate(n);
            // ASSERT stops at the first mismatch. With EXPECT, one slip would be reported again
            // for much of the 876,582 days.
            ASSERT_EQ(d, PackedDate::Of(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                        static_cast<uint8_t>(day)))
                << "day number " << n;
            ASSERT_EQ(PackedDateToDays(d), n);
            ASSERT_TRUE(IsValidDate(day, month, year));
        }
        // Steps the expected date by hand: after 31 December 1899 the day becomes 32, which resets
        // it to 1, and month 13 becomes January 1900.
        if (++day > MonthDays(month, year)) {
            day = 1;
            if (++month > 12) month = 1, ++year;
        }
    }
    // The last step goes from 31 December 3999 to 1 January 4000, so the number of days between
    // `first` and `last` matches the month lengths.
    EXPECT_EQ(year, 4000);
}

// Builds a date-time as whole days plus the fraction of a day: At(36526, 43'200'000) is 36526.5,
// noon on 1 January 2000. It suits day numbers from zero up, since below zero the time is added
// away from zero, as -1.25 shows below.
DateTime At(int32_t dayNumber, int64_t msOfDay)
{
    return dayNumber + static_cast<double>(msOfDay) / 86'400'000.0;
}

TEST(DateTimes, DatePart)
{
    EXPECT_EQ(DateTimeToPackedDate(0.0), PackedDate::Of(1899, 12, 30)) << "a day, not empty";
    EXPECT_EQ(DateTimeToPackedDate(At(36526, 86'399'999)), PackedDate::Of(2000, 1, 1));
    // The sign belongs to the day alone. -1.25 is day -1, and its fraction counts forward as 0.25
    // of a day, which is 06:00.
    EXPECT_EQ(DateTimeToPackedDate(-1.25), PackedDate::Of(1899, 12, 29));
    EXPECT_EQ(DateTimeToPackedTime(-1.25), PackedTime::Of(6, 0, 0, 0));
    // Within half a millisecond of midnight counts as the next day, and its time as 00:00.
    EXPECT_EQ(DateTimeToPackedDate(1.0 - 1e-10), PackedDate::Of(1899, 12, 31));
    // 1e-10 of a day is under a hundredth of a millisecond. Date and time must round alike, or the
    // pair would be a whole day off.
    EXPECT_EQ(DateTimeToPackedTime(1.0 - 1e-10), PackedTime{});
    // NaN, the infinities and values outside the day number limits yield the empty date and a zero
    // time.
    for (const double bad :
         {std::nan(""), HUGE_VAL, -HUGE_VAL, kLastDayNumber + 1.0, kFirstDayNumber - 1.0, 1e300}) {
        EXPECT_EQ(DateTimeToPackedDate(bad), kEmptyDate) << bad;
        EXPECT_EQ(DateTimeToPackedTime(bad), PackedTime{}) << bad;
    }

    // An empty date becomes 0.0 while an impossible one becomes nullopt, so the two stay distinct
    // here, unlike in PackedDateToDays. The trip is one way for the empty date: 0.0 converts back
    // to 30 December 1899.
    EXPECT_EQ(PackedDateToDateTime(kEmptyDate), 0.0);
    EXPECT_EQ(PackedDateToDateTime(PackedDate::Of(2000, 1, 1)), 36526.0);
    EXPECT_EQ(PackedDateToDateTime(PackedDate::Of(1899, 12, 29)), -1.0);
    EXPECT_EQ(PackedDateToDateTime(PackedDate::Of(2021, 2, 31)), std::nullopt);
    EXPECT_EQ(PackedDateToDateTime(kUnreadableDate), std::nullopt);
}

TEST(DateTimes, TimePartKeepsHundredthsTruncated)
{
    // 43'200'995 ms is 12:00:00.995. Rounding would give 12:00:01.00, but the last 5 ms are
    // dropped.
    EXPECT_EQ(DateTimeToPackedTime(At(45000, 43'200'995)), PackedTime::Of(12, 0, 0, 99));
    EXPECT_EQ(DateTimeToPackedTime(At(45000, 86'399'999)), PackedTime::Of(23, 59, 59, 99));
    EXPECT_EQ(DateTimeToPackedTime(0.5), PackedTime::Of(12, 0, 0, 0));
}

// Every hundredth of a day survives the trip through a date-time on a present-day date,
// where a double has the fewest bits left for the fraction.
TEST(DateTimes, EveryHundredthRoundTrips)
{
    const DateTime day = 45351.0;
    for (uint32_t h = 0; h < 8'640'000; ++h) {
        // An hour holds 360,000 hundredths, a minute 6,000 and a second 100, so h = 366'101 is
        // 01:01:01.01.
        const PackedTime t =
            PackedTime::Of(static_cast<uint8_t>(h / 360'000), static_cast<uint8_t>(h / 6000 % 60),
                           static_cast<uint8_t>(h / 100 % 60), static_cast<uint8_t>(h % 100));
        const auto frac = PackedTimeToDateTime(t);
        ASSERT_TRUE(frac) << h;
        // Hundredths are truncated, so a sum that lands a hair below its hundredth would come back
        // one too low unless that error is absorbed first.
        ASSERT_EQ(DateTimeToPackedTime(day + *frac), t) << h;
        ASSERT_EQ(DateTimeToPackedDate(day + *frac), PackedDate::Of(2024, 2, 29)) << h;
    }
}

TEST(DateTimes, ImpossibleTimesAreRefused)
{
    // Each time has a single field out of range, most of them by one. 24:00:00 is refused too, not
    // taken as midnight of the next day.
    for (const PackedTime t :
         {PackedTime::Of(24, 0, 0, 0), PackedTime::Of(255, 0, 0, 0), PackedTime::Of(0, 60, 0, 0),
          PackedTime::Of(0, 0, 60, 0), PackedTime::Of(0, 0, 0, 100)}) {
        EXPECT_EQ(PackedTimeToDateTime(t), std::nullopt) << std::hex << t.value;
    }
    EXPECT_EQ(PackedTimeToDateTime(PackedTime{}), 0.0);
}

TEST(Seconds, FromTimes)
{
    const PackedTime t = PackedTime::Of(23, 59, 59, 99);
    // The 99 hundredths are dropped, not rounded up to 86400.
    EXPECT_EQ(TimeToSeconds(t), 86399);
    EXPECT_DOUBLE_EQ(TimeToSecondsFrac(t), 86399.99);
    // Unlike PackedTimeToDateTime, this accepts hours past 23: 255:59:59 is 921,599 seconds.
    EXPECT_EQ(TimeToSeconds(PackedTime::Of(255, 59, 59, 0)), 255 * 3600 + 59 * 60 + 59);
}

TEST(Seconds, ToTimes)
{
    struct Case {
        int32_t seconds;
        PackedTime time;
    };
    // The largest int32_t is 596,523 hours, 14 minutes and 7 seconds, and the low 8 bits of
    // 596,523 are 43.
    const Case cases[] = {
        {3661, PackedTime::Of(1, 1, 1, 0)},
        {0, PackedTime{}},
        {86399, PackedTime::Of(23, 59, 59, 0)},
        {255 * 3600 + 3599, PackedTime::Of(255, 59, 59, 0)},
        // From 256 hours on the hours keep their low 8 bits.
        {256 * 3600, PackedTime{}},
        {256 * 3600 + 3661, PackedTime::Of(1, 1, 1, 0)},
        {std::numeric_limits<int32_t>::max(), PackedTime::Of(43, 14, 7, 0)},
        // Negative seconds are no time at all.
        {-1, PackedTime{}},
        {-3661, PackedTime{}},
        {std::numeric_limits<int32_t>::min(), PackedTime{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsToTime(c.seconds), c.time) << c.seconds;
        // The split form must agree with the packed one, both in how hours wrap and in giving
        // zeros for negative input.
        const SecondsParts p = SplitSeconds(c.seconds);
        EXPECT_EQ(PackedTime::Of(p.hours, p.minutes, p.seconds, 0), c.time) << c.seconds;
    }
}

TEST(Seconds, SplitTimeOfDay)
{
    struct Case {
        double seconds;
        uint16_t hours;
        uint8_t minutes, secs, hundredths;
    };
    // 0.125 s is 12.5 hundredths and 0.375 s is 37.5, both exact in binary and so real ties.
    // 59.996 s rounds to 6,000 hundredths and carries into the minute. Hours keep 16 bits, so
    // 65,536 hours wrap to 0 while the extra second stays. Negative and non-finite input gives all
    // zeros.
    const Case cases[] = {
        {3661.5, 1, 1, 1, 50},
        {0.125, 0, 0, 0, 12},                  // a tie goes to the even hundredth ...
        {0.375, 0, 0, 0, 38},                  // ... up or down
        {59.996, 0, 1, 0, 0},                  // rounds up to a whole second, which carries
        {300 * 3600.0 + 0.25, 300, 0, 0, 25},  // hours are not limited to a byte
        {65536 * 3600.0 + 1, 0, 0, 1, 0},
        {0, 0, 0, 0, 0},
        {-5.5, 0, 0, 0, 0},
        {std::nan(""), 0, 0, 0, 0},
        {HUGE_VAL, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const TimeOfDayParts p = SplitTimeOfDay(c.seconds);
        EXPECT_EQ(p.hours, c.hours);
        EXPECT_EQ(p.minutes, c.minutes);
        EXPECT_EQ(p.seconds, c.secs);
        EXPECT_EQ(p.hundredths, c.hundredths);
    }
}

TEST(Clock, NowIsTodaysLocalDate)
{
    // Read the local date on both sides, so a run across midnight is still judged fairly.
    auto today = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
        return PackedDate::Of(static_cast<uint16_t>(local.tm_year + 1900),
                              static_cast<uint8_t>(local.tm_mon + 1),
                              static_cast<uint8_t>(local.tm_mday));
    };
    const PackedDate before = today();
    const PackedDate now = DateTimeToPackedDate(Now());
    const PackedDate after = today();
    EXPECT_TRUE(now == before || now == after);
}

}  // namespace
}  // namespace qel
