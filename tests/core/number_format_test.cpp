#include "core/values/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/values/locale_settings.h"

namespace qel {
namespace {

class NumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override { Locale() = LocaleSettings{}; }
    void TearDown() override { Locale() = LocaleSettings{}; }
};

TEST_F(NumberFormatTest, FixedPoint)
{
    struct Case {
        double value;
        int precision;
        int decimals;
        const char* text;
    } const cases[] = {
        // The display length is the number of significant digits.
        {123.4567, 5, 4, "123.4600"},
        {123.4567, 15, 4, "123.4567"},
        {2.5, 15, 4, "2.5000"},
        {-1, 15, 4, "-1.0000"},
        {0.125, 6, 2, "0.13"},  // halves away from zero
        {-0.125, 6, 2, "-0.13"},
        {99.9951, 4, 2, "100.00"},  // the carry adds a digit
        {0.0004, 8, 3, "0.000"},
        {7, 3, 0, "7"},
        // Zero has no sign, however it came about.
        {-0.0, 15, 4, "0.0000"},
        {-0.00001, 15, 4, "0.0000"},
        {0, 5, 0, "0"},
        // Fixed while the whole part fits the precision, even when the text does not.
        {12345678901.5, 15, 4, "12345678901.5000"},
        // Exponent form once the whole part has more digits than the precision.
        {1234567, 5, 0, "1.2346E6"},
        {-1e20, 15, 2, "-1E20"},
        // Precision is capped at 15 significant digits.
        {0.1 + 0.2, 30, 17, "0.30000000000000000"},
        // Cut digits round on the binary value, not on its shortest digits ("2675", "1005").
        {2.675, 15, 2, "2.67"},
        {-1.005, 15, 2, "-1.00"},
        {0.99999999999999989, 15, 4, "1.0000"},
        {0.1, 15, 17, "0.10000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedPointText(c.value, c.precision, c.decimals), c.text)
            << c.value << " p" << c.precision << " d" << c.decimals;
    }
    EXPECT_EQ(FixedPointText(std::numeric_limits<double>::quiet_NaN(), 8, 2), "NAN");
    EXPECT_EQ(FixedPointText(-std::numeric_limits<double>::infinity(), 8, 2), "-INF");
}

TEST_F(NumberFormatTest, FixedPointUsesLocaleDecimalSeparator)
{
    Locale().decimalSeparator = ',';
    EXPECT_EQ(FixedPointText(2.5, 15, 2), "2,50");
}

TEST_F(NumberFormatTest, Pattern)
{
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    } const cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 12.5, "12.50"},
        {"0.00", -5, "-5.00"},
        {"$0.00", -5, "-$5.00"},  // the minus goes in front of everything
        {"000", 7, "007"},
        {"#.##", 5, "5"},  // no point without digits after it
        {"#.##", 5.1, "5.1"},
        {"###.0", 0.5, ".5"},
        {"####", 0, ""},           // optional digits only: zero shows nothing
        {"##", 123456, "123456"},  // the whole part is never shortened
        // Sections: positive; negative; zero.
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00)", 5, "5.00"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;;'zero'", -3, "-3.00"},  // an empty negative section falls back
        // A negative value that rounds to zero is zero.
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00", -0.001, "0.00"},
        {"\"#\"0", 4, "#4"},  // quoted text stands as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloatPattern(c.value, c.pattern), c.text)
            << '"' << c.pattern << "\" " << c.value;
    }
}

// Literals between placeholders stay between digits, and exponents show in the width asked.
TEST_F(NumberFormatTest, PatternPlacesDigitsAndExponents)
{
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    } const cases[] = {
        {"00-00", 1234, "12-34"},
        {"00-00", 12345, "123-45"},  // the extra digit goes at the first placeholder
        {"00-00", 5, "00-05"},
        {"#-#", 5, "-5"},
        {"#,##0", 1234567, "1,234,567"},
        {".00", 12.5, "12.50"},  // no whole placeholder: the whole part goes at the point
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.0E-0", 1234.5, "1.2E3"},
        {"0.0E-0", 0.000123, "1.2E-4"},
        {"00.0e+0", 1234.5, "12.3e+2"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.0E+00;(0.0E+00)", -99.96, "(1.0E+02)"},  // rounding carries into the exponent
        {"0E+0000000", 5, "5E+0000"},                 // at most four exponent digits
        {"0.0E", 5, "5.0E"},                          // E without a sign is a literal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloatPattern(c.value, c.pattern), c.text)
            << '"' << c.pattern << "\" " << c.value;
    }
}

TEST_F(NumberFormatTest, NumberText)
{
    constexpr uint32_t P = kEditParentheses, K = kEditThousands, S = kEditCurrency;
    struct Case {
        double value;
        int width;
        uint32_t flags;
        int decimals;
        const char* text;
    } const cases[] = {
        {-1234.5, 12, K | P, 2, "  (1,234.50)"},
        {1234.5, 12, K | P, 2, "   1,234.50 "},
        // Too wide: formatted again without separator or sign, and not cut.
        {-1234.5, 5, K | P, 2, "-1234.50"},
        {0, 8, kEditBlankZero, 0, "        "},
        {0, 8, 0, 0, "       0"},
        {1234.5, 12, K | S, 2, "   $1,234.50"},
        {-5, 8, kEditTrailingMinus, 0, "      5-"},
        {5, 8, kEditTrailingMinus, 0, "      5 "},
        {-5, 8, kEditCredit, 0, "     5CR"},
        {5, 8, kEditCredit, 0, "     5  "},
        {-5, 8, kEditAngles, 0, "     <5>"},
        {-5, 6, kEditLeadingMinus, 1, "  -5.0"},
        {-5, 6, 0, 1, "  -5.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumberText(c.value, c.width, c.flags, c.decimals), c.text)
            << c.value << " w" << c.width << " flags " << c.flags;
    }
}

TEST_F(NumberFormatTest, NumberTextFollowsLocale)
{
    Locale().currency = "E";
    Locale().thousandSeparator = '.';
    Locale().decimalSeparator = ',';
    EXPECT_EQ(FormatNumberText(1234.5, 12, kEditThousands | kEditCurrency, 2), "   E1.234,50");
    // A currency sign of more than one character is not shown.
    Locale().currency = "EUR";
    EXPECT_EQ(FormatNumberText(1234.5, 12, kEditThousands | kEditCurrency, 2), "    1.234,50");
}

}  // namespace
}  // namespace qel
