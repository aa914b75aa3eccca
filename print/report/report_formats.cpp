// Number texts of report fields. See report_formats.h.
#include "print/report/report_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/values/locale_settings.h"
#include "core/values/number_format.h"

namespace qel {
namespace {

constexpr std::size_t kMaxPositivePicture = 30;
constexpr std::size_t kMaxPicture = 60;
constexpr int32_t kMaxPictureDecimals = 8;

// With "$" and "#,##0.00", format 1 gives "#,##0.00$", 2 gives "$ #,##0.00", 3 gives "#,##0.00 $"
// and the rest "$#,##0.00".
std::string WithCurrency(const std::string& picture)
{
    const LocaleSettings& locale = Locale();
    switch (locale.currencyFormat) {
    case 1:
        return picture + locale.currency;
    case 2:
        return locale.currency + " " + picture;
    case 3:
        return picture + " " + locale.currency;
    default:
        return locale.currency + picture;
    }
}

}  // namespace

// Two decimals with thousands and parentheses give " #,##0.00 ;(#,##0.00)". The blanks in the
// positive section take the places of the negative signs, so right-justified digits line up. When
// several negative forms are flagged, the first one tested wins.
std::string BuildNumericFormat(int32_t decimals, uint32_t flags)
{
    std::string s = flags & kEditThousands ? "#,##" : "#####";
    decimals = std::clamp(decimals, 0, kMaxPictureDecimals);
    s += decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
    s.resize(std::min(s.size(), kMaxPositivePicture));
    if (flags & kEditCurrency) s = WithCurrency(s);

    std::string picture;
    if (flags & kEditTrailingMinus)
        picture = s + "\" \";" + s + "-";
    else if (flags & kEditParentheses)
        picture = " " + s + " ;(" + s + ")";
    else if (flags & kEditCredit)
        picture = s + "\"  \";" + s + "CR";
    else if (flags & kEditAngles)
        picture = " " + s + " ;<" + s + ">";
    else
        picture = s + " ;-" + s + " ";
    // The third section is a single blank, so a zero shows as blank.
    if (flags & kEditBlankZero) picture += "; ";
    picture.resize(std::min(picture.size(), kMaxPicture));
    return picture;
}

std::string GeneralFloatText(double value)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[40];
    // Negative zero compares equal to 0 and is replaced, which keeps "-0" out of the text.
    std::snprintf(buffer, sizeof buffer, "%.15G", value == 0 ? 0.0 : value);
    std::string text = buffer;
    // "1E+20" and "1E-07" are written "1E20" and "1E-7".
    if (const std::size_t e = text.find('E'); e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent.front() == '-';
        // Drops the sign and leading zeros: "-07" becomes "7". %G uses an exponent only below -4
        // or from 15 up, so a digit is left.
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        text = text.substr(0, e) + (negative ? "E-" : "E") + exponent;
    }
    // Runs last, on the finished text: 1234.5 becomes "1234,5" under a decimal comma.
    const char separator = Locale().decimalSeparator;
    if (separator != '.') std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

}  // namespace qel
