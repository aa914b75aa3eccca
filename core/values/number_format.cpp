// Texts of reals. All forms go through one decimal expansion (DecimalDigits) and one rounding
// step, so a value shows the same digits whichever form asks for it.
#include "core/values/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/values/locale_settings.h"

namespace qel {
namespace {

// |value| = 0.d1d2d3... x 10^exponent; `digits` has no leading or trailing zeros and is
// empty for zero.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

void StripTrailingZeros(std::string& s)
{
    while (!s.empty() && s.back() == '0') s.pop_back();
}

DecimalDigits ToDecimal(double value)
{
    DecimalDigits d;
    if (value == 0) return d;
    // 17 significant digits identify every double; the rounding below works on them.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(value));
    const std::string text(buf);
    const std::size_t e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    StripTrailingZeros(d.digits);
    return d;
}

// Keeps at most `keep` leading digits, rounding half away from zero.
void RoundDigits(DecimalDigits& d, int keep)
{
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (static_cast<int>(d.digits.size()) <= keep) return;
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    StripTrailingZeros(d.digits);
}

std::string NonFiniteText(double value)
{
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// The whole part's digits ("" below 1).
std::string WholeDigits(const DecimalDigits& d)
{
    if (d.exponent <= 0) return {};
    std::string s = d.digits.substr(0, static_cast<std::size_t>(d.exponent));
    s.resize(static_cast<std::size_t>(d.exponent), '0');
    return s;
}

// `count` digits after the point.
std::string FractionDigits(const DecimalDigits& d, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int at = d.exponent + i;
        s += at >= 0 && at < static_cast<int>(d.digits.size())
                 ? d.digits[static_cast<std::size_t>(at)]
                 : '0';
    }
    return s;
}

std::string GroupThousands(const std::string& whole)
{
    const char sep = Locale().thousandSeparator;
    std::string out;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && sep != 0) out += sep;
        out += whole[i];
    }
    return out;
}

std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

// One section applied to a value that is not negative. `zero` tells whether the value
// rounded to zero at the section's decimals.
std::string FormatSection(double value, std::string_view section, bool& zero)
{
    int wholeCount = 0, firstZero = -1, decCount = 0, decForced = 0;
    bool point = false, thousands = false;
    char quote = 0;
    for (const char c : section) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (!point) {
                if (c == '0' && firstZero < 0) firstZero = wholeCount;
                ++wholeCount;
            } else {
                ++decCount;
                if (c == '0') decForced = decCount;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == ',' && !point) {
            thousands = true;
        }
    }

    DecimalDigits d = ToDecimal(value);
    RoundDigits(d, d.exponent + decCount);
    zero = d.digits.empty();

    std::string whole = WholeDigits(d);
    const int forcedWhole = firstZero < 0 ? 0 : wholeCount - firstZero;
    if (static_cast<int>(whole.size()) < forcedWhole)
        whole.insert(0, static_cast<std::size_t>(forcedWhole) - whole.size(), '0');
    if (thousands) whole = GroupThousands(whole);
    std::string fraction = FractionDigits(d, decCount);
    while (static_cast<int>(fraction.size()) > decForced && fraction.back() == '0')
        fraction.pop_back();

    std::string out;
    bool wholeDone = false, pointDone = false;
    quote = 0;
    for (const char c : section) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == '0' || c == '#') && !pointDone) {
            if (!wholeDone) out += whole;
            wholeDone = true;
        } else if (c == '.' && !pointDone) {
            if (!wholeDone) out += whole;
            wholeDone = pointDone = true;
            if (!fraction.empty()) out += Locale().decimalSeparator + fraction;
        } else if (c == '0' || c == '#' || c == ',') {
            // Placed already: the fraction at the point, the separators in the whole part.
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string FixedPointText(double value, int precision, int decimals)
{
    if (!std::isfinite(value)) return NonFiniteText(value);
    precision = std::clamp(precision, 1, 15);
    decimals = std::clamp(decimals, 0, 18);
    DecimalDigits d = ToDecimal(value);
    RoundDigits(d, std::min(precision, d.exponent + decimals));
    if (d.digits.empty()) {
        return decimals > 0 ? "0" + std::string(1, Locale().decimalSeparator) +
                                  std::string(static_cast<std::size_t>(decimals), '0')
                            : "0";
    }
    std::string out = value < 0 ? "-" : "";
    if (d.exponent > precision) {
        out += d.digits[0];
        if (d.digits.size() > 1) out += Locale().decimalSeparator + d.digits.substr(1);
        return out + "E" + std::to_string(d.exponent - 1);
    }
    const std::string whole = WholeDigits(d);
    out += whole.empty() ? "0" : whole;
    if (decimals > 0) out += Locale().decimalSeparator + FractionDigits(d, decimals);
    return out;
}

std::string FormatFloatPattern(double value, std::string_view pattern)
{
    if (!std::isfinite(value)) return NonFiniteText(value);
    const std::vector<std::string_view> sections = SplitSections(pattern);
    const bool negative = value < 0;
    const bool ownNegative = negative && sections.size() > 1 && !sections[1].empty();
    bool zero = false;
    std::string text = FormatSection(std::fabs(value), sections[ownNegative ? 1 : 0], zero);
    if (zero) {
        // A value that rounds to zero is zero: no minus, and the zero section when there is one.
        const bool ownZero = sections.size() > 2 && !sections[2].empty();
        return FormatSection(0.0, sections[ownZero ? 2 : 0], zero);
    }
    return negative && !ownNegative ? "-" + text : text;
}

std::string FormatNumberText(double value, int width, uint32_t flags, int decimals)
{
    constexpr std::size_t kMaxText = 30;
    constexpr std::size_t kMaxPattern = 60;
    width = std::min(width, static_cast<int>(kMaxText));
    if (width <= 0) return {};
    decimals = std::clamp(decimals, 0, 18);

    const std::string tail =
        decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
    std::string b(static_cast<std::size_t>(std::max(0, width - static_cast<int>(tail.size()))),
                  '#');
    b += tail;

    if ((flags & kEditBlankZero) != 0 && value == 0)
        return std::string(static_cast<std::size_t>(width), ' ');
    const std::string& currency = Locale().currency;
    if ((flags & kEditCurrency) != 0 && currency.size() == 1) b[0] = currency[0];
    if ((flags & kEditThousands) != 0 && b.size() > 1) b[1] = ',';

    std::string pattern;
    if ((flags & kEditTrailingMinus) != 0)
        pattern = b + " ;" + b + "-";
    else if ((flags & kEditParentheses) != 0)
        pattern = " " + b + " ;(" + b + ")";
    else if ((flags & kEditCredit) != 0)
        pattern = b + "  ;" + b + "CR";
    else if ((flags & kEditAngles) != 0)
        pattern = " " + b + " ;<" + b + ">";
    else
        pattern = b;
    if (pattern.size() > kMaxPattern) pattern.resize(kMaxPattern);

    std::string text = FormatFloatPattern(value, pattern);
    if (text.size() > kMaxText) text.resize(kMaxText);
    if (text.size() > static_cast<std::size_t>(width)) {
        b[0] = '#';
        if (b.size() > 1) b[1] = '#';
        text = FormatFloatPattern(value, b);
        if (text.size() > kMaxText) text.resize(kMaxText);
    }
    if (text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace qel
