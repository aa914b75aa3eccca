// Display formats: the designer's lists with a site's own file before the built-in entries,
// and values under boolean, date, number, currency and mask formats in a fixed locale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/values/locale_settings.h"
#include "platform/calendar.h"
#include "print/report/display_format.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using T = DisplayDataType;

// Checks two halves of TppDisplayFormat: the lists it offers for a data type and the text it makes
// of a value under a format. List tests place a file, a folder or nothing in a temporary folder
// and pass that folder to GetDisplayFormats. Format tests read the shared Locale(), which the
// fixture saves, resets to defaults before each test and puts back afterwards. A test may
// therefore change the locale freely, as the last one does.
class DisplayFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Locale() is shared by the whole process, so the old settings are copied before the next
        // line overwrites them.
        saved_ = Locale();
        Locale() = LocaleSettings{};  // "$", ",", ".", "($1)" for negative amounts
        folder_ = fs::temp_directory_path() / ("display-formats-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        Locale() = saved_;
        fs::remove_all(folder_);
    }
    void WriteFile(const std::string& text)
    {
        // The lookup ignores case: this spelling and the "DisplayFormat.txt" used further down are
        // both found. Binary mode keeps the mixed \r\n and \n line ends as the test wrote them.
        std::ofstream(folder_ / "displayformat.TXT", std::ios::binary) << text;
    }
    fs::path folder_;
    LocaleSettings saved_;
};

TEST_F(DisplayFormats, TheSitesFileComesFirstInEveryList)
{
    // Seven lines give four entries. Both comments, one of them indented, and the blank line are
    // skipped. A line without a bar keeps its description and gets a placeholder format; one with
    // three parts gets a fixed description and its part count as the format.
    WriteFile("; the site's own formats\r\n"
              "\n"
              "Two Places|#,0.00\r\n"
              "Quoted|\"Total \"#,0\n"
              "Lonely\n"
              "a|b|c\n"
              "   ; an indented comment\n");
    for (const T type : {T::Date, T::Double, T::String, T::Memo}) {
        const auto list = TppDisplayFormat::GetDisplayFormats(type, folder_);
        ASSERT_GE(list.size(), 4u);
        // Text() joins description and format with the byte 1, the form in which the two travel as
        // one string.
        EXPECT_EQ(list[0].Text(), std::string("Two Places\x01#,0.00"));
        // The quotes around the literal part are removed on reading, while the blank inside them
        // stays.
        EXPECT_EQ(list[1].format, "Total #,0");
        EXPECT_EQ(list[2].description, "Lonely");
        EXPECT_EQ(list[2].format, "no format Found");
        EXPECT_EQ(list[3].description, "To may Fields ");
        EXPECT_EQ(list[3].format, "Count = 3");
    }
    // The built-in entries follow: nine dates, and for date-times two more before them.
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::Date, folder_).size(), 4u + 9u);
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::DateTime, folder_).size(), 4u + 11u);
    // Memo has no built-in entries, so the four from the file are the whole list.
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::Memo, folder_).size(), 4u);
}

TEST_F(DisplayFormats, WithoutAFileTheListsAreTheBuiltInOnes)
{
    const auto booleans = TppDisplayFormat::GetDisplayFormats(T::Boolean, folder_);
    ASSERT_EQ(booleans.size(), 8u);
    EXPECT_EQ(booleans[0].Text(), std::string("Yes\x01Yes;No"));
    // The last boolean entry has an empty description, and its format has nothing before the
    // semicolon: true shows as blank.
    EXPECT_EQ(booleans[7].Text(), std::string("\x01;Not Done"));
    const auto numbers = TppDisplayFormat::GetDisplayFormats(T::LargeInt, folder_);
    ASSERT_EQ(numbers.size(), 9u);
    EXPECT_EQ(numbers[2].format, "#,0.00;(#,0.00)");
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::String, folder_)[0].format,
              "!\\(999\\)\\ 000\\-0000;0; ");
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::Time, folder_).size(), 4u);
}

TEST_F(DisplayFormats, AFileThatCannotBeReadGivesTheBuiltInLists)
{
    fs::create_directories(folder_ / "DisplayFormat.txt");  // a folder where the file should be
    ScopedDialogs dialogs;
    // A single answer is enough, because the second list below must not raise another warning.
    dialogs->answer(IDOK);
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::Boolean, folder_).size(), 8u);
    EXPECT_EQ(TppDisplayFormat::GetDisplayFormats(T::Date, folder_).size(), 9u);
    // One warning for the run, however many lists are asked for.
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_NE(dialogs->boxes()[0].text.find("cannot be read: it is a folder"), std::string::npos);
}

TEST_F(DisplayFormats, ValuesUnderFormats)
{
    // A DateTime is a day number plus a fraction of a day: 13:30 is 810 minutes, and 810 / 1440 =
    // 0.5625.
    const DateTime march4 = *DayNumberOf(1995, 3, 4) + (13 * 60 + 30) / 1440.0;
    // The rows cover rules that are easy to break. 1234.5 without decimals rounds up to 1,235. A
    // percent sign is plain text and does not multiply by 100. A number may arrive as a string. An
    // empty format falls back to a default for the type, so Double gives 1234.5 but Currency
    // $1,234.50. A boolean format without a semicolon shows nothing for false, and an empty value
    // gives empty text even under a number format.
    struct Case {
        const char* format;
        T type;
        DisplayValue value;
        const char* text;
    } const cases[] = {
        {"$#,0.00;($#,0.00)", T::Double, 1234.5, "$1,234.50"},
        {"$#,0.00;($#,0.00)", T::Double, -1234.5, "($1,234.50)"},
        {"$#,0;($#,0)", T::Integer, 1234.5, "$1,235"},
        {"#,0.00;(#,0.00)", T::Double, -1234.4, "(1,234.40)"},
        {"0.00 %", T::Extended, std::string("-1234.4"), "-1234.40 %"},
        {"", T::Double, 1234.5, "1234.5"},
        {"", T::Currency, 1234.5, "$1,234.50"},
        {";Not OK", T::Boolean, true, ""},
        {";Not OK", T::Boolean, false, "Not OK"},
        {"Yes;No", T::Boolean, false, "No"},
        {"OK", T::Boolean, false, ""},
        {"", T::Boolean, true, "True"},
        {"", T::Date, march4, "3/4/1995"},
        {"d-mmm-yy", T::Date, march4, "4-Mar-95"},
        {"h:nn AM/PM", T::Time, march4, "1:30 PM"},
        {"!\\(999\\)\\ 000\\-0000;0; ", T::String, std::string("5551234567"), "(555) 123-4567"},
        {"", T::Memo, std::string("as is"), "as is"},
        {"#,0", T::Double, DisplayValue{}, ""},
        {"#,0", T::Char, DisplayValue{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TppDisplayFormat::Format(c.format, c.type, c.value), c.text)
            << c.format << " type " << int(c.type);
}

TEST_F(DisplayFormats, TheCurrencyFormFollowsTheLocale)
{
    Locale().currency = "EUR";
    // Form 3 puts the currency after the amount with a blank between, and negative form 8 does the
    // same with a leading minus.
    Locale().currencyFormat = 3;
    Locale().negativeCurrencyFormat = 8;
    Locale().thousandSeparator = '.';
    Locale().decimalSeparator = ',';
    // The $, comma and point in a format are placeholders: the locale supplies the actual currency
    // text, its position and the separators.
    EXPECT_EQ(TppDisplayFormat::Format("$#,0.00", T::Double, 1234567.5), "1.234.567,50 EUR");
    EXPECT_EQ(TppDisplayFormat::Format("$#,0.00", T::Double, -2.0), "-2,00 EUR");
    // -0.2 rounds to zero, and the minus sign must go with it: "0 EUR", not "-0 EUR".
    EXPECT_EQ(TppDisplayFormat::Format("$#,0", T::Double, -0.2), "0 EUR");
}

}  // namespace
}  // namespace qel
