#include "core/values/date_time_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/values/locale_settings.h"

namespace qel {
namespace {

class DateTimeFormatTest : public ::testing::Test {
protected:
    void SetUp() override { Locale() = LocaleSettings{}; }
    void TearDown() override { Locale() = LocaleSettings{}; }

    static DateTime At(int year, int month, int day, int h = 0, int m = 0, int s = 0, int ms = 0)
    {
        return *DayNumberOf(year, month, day) + ((h * 60 + m) * 60 + s + ms / 1000.0) / 86400.0;
    }
};

// The report designer's date and time formats, with the texts its list shows for them.
TEST_F(DateTimeFormatTest, DisplayFormatList)
{
    const DateTime v = At(1995, 3, 4, 13, 30, 55);
    struct Case {
        const char* pattern;
        const char* text;
    } const cases[] = {
        {"m/d/yy", "3/4/95"},
        {"mm/dd/yy", "03/04/95"},
        {"mm/dd/yyyy", "03/04/1995"},
        {"d-mmm-yy", "4-Mar-95"},
        {"dd-mmm-yy", "04-Mar-95"},
        {"mmmm d, yyyy", "March 4, 1995"},
        {"m/d", "3/4"},
        {"mmm-yy", "Mar-95"},
        {"mmmm-yy", "March-95"},
        {"h:nn AM/PM", "1:30 PM"},
        {"h:nn", "13:30"},
        {"h:nn:ss AM/PM", "1:30:55 PM"},
        {"h:nn:ss", "13:30:55"},
        {"m/d/yy h:nn:ss AM/PM", "3/4/95 1:30:55 PM"},
        {"m/d/yy h:nn:ss", "3/4/95 13:30:55"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.text) << c.pattern;
}

TEST_F(DateTimeFormatTest, Specifiers)
{
    const DateTime v = At(1995, 3, 4, 13, 30, 55, 7);
    struct Case {
        const char* pattern;
        const char* text;
    } const cases[] = {
        // m right after an hour is minutes; only letters count in between.
        {"hh:mm", "13:30"},
        {"h m", "13 30"},
        {"h 'h' m", "13 h 30"},
        {"yyyy-mm-dd", "1995-03-04"},
        {"y yyy", "95 1995"},
        {"ddd dddd", "Sat Saturday"},
        {"ddddd", "3/4/1995"},
        {"dddddd", "Saturday, March 4, 1995"},
        {"c", "3/4/1995 1:30:55 PM"},
        {"t|tt", "1:30 PM|1:30:55 PM"},
        {"hh am/pm", "01 pm"},
        {"h Am/Pm", "1 Pm"},
        {"h a/p", "1 p"},
        {"h ampm", "1 PM"},
        {"s ss z zzz", "55 55 7 007"},
        {"'m/d' \"yy\" m", "m/d yy 3"},  // quoted text stands as it is
        {"Week: x", "Week: x"},          // letters that specify nothing stand as they are
        {"'open", "open"},               // an open quote runs to the end
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.text) << c.pattern;
}

TEST_F(DateTimeFormatTest, ClockEdges)
{
    EXPECT_EQ(FormatDateTime("c", At(1995, 3, 4)), "3/4/1995");  // midnight: no time
    EXPECT_EQ(FormatDateTime("hh:nn AM/PM", At(1995, 3, 4, 0, 5)), "12:05 AM");
    EXPECT_EQ(FormatDateTime("hh:nn AM/PM", At(1995, 3, 4, 12, 5)), "12:05 PM");
    // A time that rounds up to midnight belongs to the next day.
    EXPECT_EQ(FormatDateTime("m/d h:nn:ss.zzz", At(1995, 3, 4) + 0.99999999999), "3/5 0:00:00.000");
    // Before day 0 the fraction still counts forward from midnight.
    EXPECT_EQ(FormatDateTime("c", -1.25), "12/29/1899 6:00:00 AM");
    EXPECT_EQ(FormatDateTime("yyyy", At(10000 - 1, 12, 31) + 1), "");
    EXPECT_EQ(FormatDateTime("yyyy", std::numeric_limits<double>::quiet_NaN()), "");
}

TEST_F(DateTimeFormatTest, SettingsComeFromTheLocale)
{
    Locale().dateOrder = 'D';
    Locale().dateSeparator = '.';
    Locale().am = "vm";
    Locale().pm = "nm";
    const DateTime v = At(2024, 2, 29, 9, 15);
    EXPECT_EQ(FormatDateTime("c", v), "29.2.2024 9:15:00 vm");
    EXPECT_EQ(FormatDateTime("dddd", v), "Thursday");

    // Formats that name each other stop expanding two levels down.
    DateTimeFormatSettings s = CurrentDateTimeFormat();
    s.shortDateFormat = "<ddddd>";
    EXPECT_EQ(FormatDateTime("ddddd", v, s), "<<>>");
}

}  // namespace
}  // namespace qel
