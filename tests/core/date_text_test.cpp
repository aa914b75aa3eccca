/*
 * Checks the conversions between packed dates, times, logicals and decimals and their display
 * text, in both directions where both exist. Tables of cases drive most tests: a row pairs a
 * length code and a value with the expected text or packed value, and a failure prints the row's
 * key fields. Date order, separator and PM text are not arguments of the functions under test but
 * come from the shared locale settings, so tests change those settings before calling and the
 * fixture restores them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/locale_settings.h"
#include "core/values/values.h"

namespace qel {
namespace {

// Resetting before a test discards whatever earlier code left in the settings; resetting after it
// keeps this suite's changes from reaching other suites in the same binary.
class DateTextTest : public ::testing::Test {
protected:
    void SetUp() override { Locale() = LocaleSettings{}; }
    void TearDown() override { Locale() = LocaleSettings{}; }
};

// The casts narrow without a check, so arguments must fit their fields. Impossible dates such as
// 29 February 2023 are passed on purpose, as input for the failure cases.
constexpr PackedDate Date(int y, int m, int d)
{
    return PackedDate::Of(static_cast<uint16_t>(y), static_cast<uint8_t>(m),
                          static_cast<uint8_t>(d));
}

// Takes hours, minutes, seconds and hundredths. Hours may exceed 23, as the duration case with 100
// needs, but must stay within 255 to fit the byte.
constexpr PackedTime Time(int h, int m, int s = 0, int c = 0)
{
    return PackedTime::Of(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                          static_cast<uint8_t>(c));
}

TEST_F(DateTextTest, FormatDate)
{
    struct Case {
        // Names the part that comes first. 'X' is no known order and is expected to give empty
        // text.
        char order;
        // Chooses a layout, not just a width: 5 and 7 show month and year, 8 and 10 the full date
        // with a two or four digit year, and 99 eight bare digits.
        int32_t length;
        PackedDate date;
        const char* text;
    } const cases[] = {
        {'D', 5, Date(2021, 3, 15), "03/21"},
        {'D', 7, Date(2021, 3, 15), "03/2021"},
        {'D', 8, Date(2021, 3, 15), "15/03/21"},
        {'D', 10, Date(2021, 3, 15), "15/03/2021"},
        {'D', 99, Date(2021, 3, 15), "20210315"},
        {'M', 8, Date(2021, 3, 15), "03/15/21"},
        {'M', 10, Date(2021, 3, 15), "03/15/2021"},
        {'M', 7, Date(2021, 3, 15), "03/2021"},
        {'Y', 8, Date(2021, 3, 15), "21/03/15"},
        {'Y', 10, Date(2021, 3, 15), "2021/03/15"},
        {'Y', 5, Date(2021, 3, 15), "21/03"},
        {'X', 8, Date(2021, 3, 15), ""},
        // Empty and impossible dates show as zeros.
        {'D', 8, kEmptyDate, "00/00/00"},
        {'D', 10, kEmptyDate, "00/00/0000"},
        {'D', 99, kEmptyDate, "00000000"},
        {'D', 10, kUnreadableDate, "00/00/0000"},
        {'D', 10, Date(2023, 2, 29), "00/00/0000"},
        {'D', 10, Date(2024, 2, 29), "29/02/2024"},
        // Year 0 is 2000, a leap year.
        {'D', 10, Date(0, 2, 29), "29/02/2000"},
    };
    for (const auto& c : cases) {
        Locale().dateOrder = c.order;
        EXPECT_EQ(FormatDate(c.length, c.date), c.text) << c.order << ' ' << c.length;
    }
    // Set explicitly so that the separator check does not depend on which order the last table row
    // used.
    Locale().dateOrder = 'D';
    Locale().dateSeparator = '.';
    EXPECT_EQ(FormatDate(10, Date(2021, 3, 15)), "15.03.2021");
}

// Parsing has three outcomes: a date, the empty date for blank or zero text, and the unreadable
// date for an impossible one such as 31 February or month 13. Length 99 skips the calendar check,
// so 30 February comes through.
TEST_F(DateTextTest, ParseDate)
{
    struct Case {
        char order;
        int32_t length;
        // A std::string, because one row holds a NUL inside its 11 characters and a plain literal
        // would end there. The characters after the NUL must not change the result.
        std::string text;
        PackedDate date;
    } const cases[] = {
        {'D', 8, "15/03/21", Date(2021, 3, 15)},
        // The pivot: 0..30 are 20xx, 31..99 19xx.
        {'D', 8, "15/03/31", Date(1931, 3, 15)},
        {'D', 8, "15/03/30", Date(2030, 3, 15)},
        {'D', 8, "15/03/00", Date(2000, 3, 15)},
        {'D', 8, "15/03/99", Date(1999, 3, 15)},
        {'D', 8, "31/02/21", kUnreadableDate},
        {'D', 8, "        ", kEmptyDate},
        {'D', 8, "", kEmptyDate},
        {'D', 8, "00/00/00", kEmptyDate},
        {'D', 8, " 5/ 3/21", Date(2021, 3, 5)},
        {'D', 8, std::string("15/03/21\0xx", 11), Date(2021, 3, 15)},
        {'D', 10, "29/02/2024", Date(2024, 2, 29)},
        {'D', 10, "29/02/2023", kUnreadableDate},
        {'D', 8, "29/02/00", Date(2000, 2, 29)},
        {'D', 8, "29/02/30", kUnreadableDate},       // 2030 is no leap year
        {'D', 10, "15/03/0021", Date(2021, 3, 15)},  // a year below 100 still moves
        {'D', 10, "15/03/1850", Date(1850, 3, 15)},
        {'M', 8, "03/15/21", Date(2021, 3, 15)},
        {'M', 10, "03/15/2021", Date(2021, 3, 15)},
        {'Y', 8, "21/03/15", Date(2021, 3, 15)},
        {'Y', 10, "2021/03/15", Date(2021, 3, 15)},
        // Month and year only: the first of the month.
        {'D', 5, "03/21", Date(2021, 3, 1)},
        {'M', 7, "03/2021", Date(2021, 3, 1)},
        {'Y', 5, "21/03", Date(2021, 3, 1)},
        {'Y', 7, "2021/03", Date(2021, 3, 1)},
        {'D', 5, "13/21", kUnreadableDate},
        // The key form is taken as it stands.
        {'D', 99, "20210315", Date(2021, 3, 15)},
        {'D', 99, "20210230", Date(2021, 2, 30)},
    };
    for (const auto& c : cases) {
        Locale().dateOrder = c.order;
        // Compares packed values, since formatting would show the empty and the unreadable date
        // alike as zeros.
        EXPECT_EQ(ParseDate(c.length, c.text).value, c.date.value)
            << c.order << ' ' << c.length << " '" << c.text << "'";
    }
}

// Length 8 keeps two year digits, so the dates must lie in 1931 to 2030 to survive; the last two
// sit at the ends of that window. Lengths 5 and 7 are left out because they drop the day.
TEST_F(DateTextTest, DatesRoundTrip)
{
    for (const char order : {'D', 'M', 'Y'}) {
        Locale().dateOrder = order;
        for (const int32_t length : {8, 10, 99}) {
            for (const PackedDate d :
                 {Date(2021, 3, 15), Date(2024, 2, 29), Date(1931, 12, 31), Date(2030, 1, 1)}) {
                EXPECT_EQ(ParseDate(length, FormatDate(length, d)).value, d.value)
                    << order << ' ' << length << ' ' << FormatDate(length, d);
            }
        }
    }
}

// Lengths 7, 10 and 13 use the 12-hour clock with a designator; 5, 8 and 11 use 24 hours. An
// all-zero time counts as empty and shows hour 00, while one hundredth past midnight shows 12:00
// AM.
TEST_F(DateTextTest, FormatTime)
{
    struct Case {
        int32_t length;
        PackedTime time;
        const char* text;
    } const cases[] = {
        {5, Time(13, 5), "13:05"},
        {7, Time(13, 5), "01:05 PM"},
        {7, Time(0, 0), "00:00 AM"},
        {7, Time(0, 30), "12:30 AM"},
        {7, Time(0, 0, 0, 1), "12:00 AM"},
        {7, Time(12, 0), "12:00 PM"},
        {7, Time(11, 59), "11:59 AM"},
        {8, Time(13, 5, 9), "13:05:09"},
        {10, Time(13, 5, 9), "01:05:09 PM"},
        {11, Time(23, 59, 59, 99), "23:59:59.99"},
        {13, Time(23, 59, 59, 99), "11:59:59.99 PM"},
        {5, Time(100, 0), "100:00"},  // a duration keeps its hours
        {6, Time(13, 5), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime(c.length, c.time), c.text) << c.length << ' ' << c.text;

    // "%2s" shows the whole designator, "%.2s" at most two characters of it.
    Locale().pm = "p.m.";
    EXPECT_EQ(FormatTime(7, Time(13, 5)), "01:05 p.m.");
    EXPECT_EQ(FormatTime(10, Time(13, 5)), "01:05:00 p.");
}

// With P, hours below 12 gain 12, so 01:05 becomes 13:05 and 12:30 stays. With A, 12 becomes 0,
// and exactly 12:00 also gets one hundredth.
TEST_F(DateTextTest, ParseTime)
{
    struct Case {
        int32_t length;
        std::string text;
        PackedTime time;
    } const cases[] = {
        {7, "12:00 A", Time(0, 0, 0, 1)},  // midnight typed is not the empty time
        {7, "01:05 P", Time(13, 5)},
        {7, "01:05 p", Time(13, 5)},
        {7, "12:30 P", Time(12, 30)},
        {7, "12:30 A", Time(0, 30)},
        {7, "00:00 A", Time(0, 0)},
        {7, "01:05", Time(1, 5)},  // too short to carry a designator
        {5, "13:05", Time(13, 5)},
        {5, "00:00", Time(0, 0)},
        {5, " 9:05", Time(9, 5)},
        {8, "13:05:09", Time(13, 5, 9)},
        {10, "01:05:09 PM", Time(13, 5, 9)},
        {11, "13:05:09.45", Time(13, 5, 9, 45)},
        {13, "01:05:09.45 PM", Time(13, 5, 9, 45)},
        {8, "99:99:99", Time(99, 99, 99)},  // never refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTime(c.length, c.text).value, c.time.value)
            << c.length << " '" << c.text << "'";
}

// Length 3 gives the dotted form. The other lengths give words, and length 1 does not cut "False"
// short.
TEST_F(DateTextTest, LogicalText)
{
    EXPECT_EQ(LogicalText(1, 3), ".T.");
    EXPECT_EQ(LogicalText(0, 3), ".F.");
    EXPECT_EQ(LogicalText(1, 5), "True ");
    EXPECT_EQ(LogicalText(0, 1), "False");
    EXPECT_EQ(LogicalText(255, 5), "False");  // only 1 is true here
}

// The numbers are the start position and the count of characters to read. A start past the end, or
// a non-digit in front, gives 0.
TEST_F(DateTextTest, ParseDigits)
{
    EXPECT_EQ(ParseDigits(" 5/ 3/21", 0, 2), 5);
    EXPECT_EQ(ParseDigits(" 5/ 3/21", 3, 2), 3);
    EXPECT_EQ(ParseDigits("1 2", 0, 3), 1);  // a blank after a digit ends the number
    EXPECT_EQ(ParseDigits("0 5", 0, 3), 5);  // ... but not while the value is still 0
    EXPECT_EQ(ParseDigits("12345", 1, 3), 234);
    EXPECT_EQ(ParseDigits("12", 5, 2), 0);
    EXPECT_EQ(ParseDigits("x1", 0, 2), 0);
}

// Each nibble holds one digit, and a leading E marks a negative value: E1 23 45 with 2 decimals is
// the digits 12345 with a sign, so -123.45. Missing digits after the point are filled with zeros,
// as in .012.
TEST_F(DateTextTest, PackedDecimals)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t decimals;
        const char* text;
    } const cases[] = {
        {{0x12, 0x34, 0x5F}, 2, "1234.50"},
        {{0xE1, 0x23, 0x45}, 2, "-123.45"},
        {{0xF1, 0x23, 0x45}, 2, "0123.45"},
        {{0x12, 0x34, 0x5F}, 0, "123450"},
        // Odd decimals place the point too.
        {{0xE1, 0x23, 0x45}, 3, "-12.345"},
        {{0x12, 0x34, 0x56}, 1, "12345.6"},
        {{0x12, 0x34, 0x56}, 6, ".123456"},
        {{0x12}, 3, ".012"},
        {{0xE1}, 2, "-.01"},
        // Non-digit nibbles read as 0.
        {{0x1A, 0xBC}, 0, "1000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackedDecimalToText(c.bytes, c.decimals), c.text) << c.text;
}

}  // namespace
}  // namespace qel
