// Texts of reals. All forms go through one decimal expansion (DecimalDigits) and one rounding
// step, so a value shows the same digits whichever form asks for it.
#include "core/values/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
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

// The digits of |value| in scientific form ("d.ddde+x", or "de+x" for one digit), with
// `precision` digits after the first, or the shortest that read back as the same double.
DecimalDigits ScientificDigits(double value, std::optional<int> precision)
{
    DecimalDigits d;
    if (value == 0) return d;
    char buf[40];
    const double magnitude = std::fabs(value);
    const auto [end, ec] =
        precision ? std::to_chars(buf, buf + sizeof buf, magnitude,
                                  std::chars_format::scientific, *precision)
                  : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, ec == std::errc{} ? static_cast<std::size_t>(end - buf) : 0);
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos || e < 1) return d;
    d.digits.push_back(text[0]);
    if (e > 2) d.digits.append(text.substr(2, e - 2));
    int exponent = 0;
    const char* at = text.data() + e + 1;
    if (*at == '+') ++at;
    std::from_chars(at, text.data() + text.size(), exponent);
    d.exponent = exponent + 1;
    StripTrailingZeros(d.digits);
    return d;
}

// 17 significant digits identify every double; the rounding below works on them. to_chars
// gives the digits printf's "%.16e" gives, without its big-number arithmetic: a shown field is
// formatted on every store into it.
DecimalDigits ToDecimal(double value)
{
    return ScientificDigits(value, 16);
}

// The shortest digits that read back as the same double: fast, but rounding them again could
// round twice (2.675 is stored a hair below, and its shortest digits are "2675").
DecimalDigits ShortestDecimal(double value)
{
    return ScientificDigits(value, std::nullopt);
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

// Whether an exponent ("E+", "E-", "e+" or "e-") starts at `i`.
bool ExponentAt(std::string_view section, std::size_t i)
{
    return i + 1 < section.size() && (section[i] == 'E' || section[i] == 'e') &&
           (section[i + 1] == '+' || section[i + 1] == '-');
}

// What a section asks for: its digit placeholders before and after the point, thousands
// grouping, and an exponent. Digits after the exponent belong to the exponent.
struct SectionShape {
    int wholeCount = 0;
    int firstZero = -1;  // index of the first '0' among the whole placeholders
    int decCount = 0;
    int decForced = 0;  // the fraction shows at least this many digits
    bool thousands = false;
    bool scientific = false;
};

SectionShape ShapeOf(std::string_view section)
{
    SectionShape s;
    bool point = false;
    char quote = 0;
    for (std::size_t i = 0; i < section.size() && !s.scientific; ++i) {
        const char c = section[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (ExponentAt(section, i)) {
            s.scientific = true;
        } else if (c == '0' || c == '#') {
            if (!point) {
                if (c == '0' && s.firstZero < 0) s.firstZero = s.wholeCount;
                ++s.wholeCount;
            } else {
                ++s.decCount;
                if (c == '0') s.decForced = s.decCount;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == ',' && !point) {
            s.thousands = true;
        }
    }
    if (s.scientific) s.thousands = false;
    return s;
}

// One section applied to a value that is not negative. `zero` tells whether the value
// rounded to zero at the section's decimals.
//
// Digits go into the placeholders from the point outwards, so literals between
// placeholders stay between the digits ("00-00" shows 1234 as 12-34); whole digits beyond
// the placeholders all go at the first one.
std::string FormatSection(double value, std::string_view section, bool& zero)
{
    const SectionShape shape = ShapeOf(section);
    DecimalDigits d = ToDecimal(value);
    int exponent = 0;
    std::string whole, fraction;
    if (shape.scientific) {
        RoundDigits(d, std::max(1, shape.wholeCount + shape.decCount));
        zero = d.digits.empty();
        if (!zero) exponent = d.exponent - shape.wholeCount;
        std::string digits = d.digits;
        digits.resize(static_cast<std::size_t>(shape.wholeCount + shape.decCount), '0');
        whole = zero ? "" : digits.substr(0, static_cast<std::size_t>(shape.wholeCount));
        fraction = zero ? "" : digits.substr(static_cast<std::size_t>(shape.wholeCount));
    } else {
        RoundDigits(d, d.exponent + shape.decCount);
        zero = d.digits.empty();
        whole = WholeDigits(d);
        fraction = FractionDigits(d, shape.decCount);
    }
    const int forcedWhole = shape.firstZero < 0 ? 0 : shape.wholeCount - shape.firstZero;
    if (static_cast<int>(whole.size()) < forcedWhole)
        whole.insert(0, static_cast<std::size_t>(forcedWhole) - whole.size(), '0');
    if (static_cast<int>(fraction.size()) < shape.decForced)
        fraction.resize(static_cast<std::size_t>(shape.decForced), '0');
    while (static_cast<int>(fraction.size()) > shape.decForced && fraction.back() == '0')
        fraction.pop_back();

    const int wholeLength = static_cast<int>(whole.size());
    std::string out;
    auto putWhole = [&](int k) {
        out += whole[static_cast<std::size_t>(k)];
        const int left = wholeLength - 1 - k;
        if (shape.thousands && left > 0 && left % 3 == 0 && Locale().thousandSeparator != 0)
            out += Locale().thousandSeparator;
    };
    const int extra = wholeLength - shape.wholeCount;
    int placeholder = 0;
    std::size_t fractionAt = 0;
    bool pointDone = false;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (shape.scientific && ExponentAt(section, i)) {
            std::size_t digits = 0;
            while (i + 2 + digits < section.size() && section[i + 2 + digits] == '0') ++digits;
            out += c;
            if (exponent < 0)
                out += '-';
            else if (section[i + 1] == '+')
                out += '+';
            std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
            const std::size_t width = std::min<std::size_t>(digits, 4);
            if (e.size() < width) e.insert(0, width - e.size(), '0');
            out += e;
            i += 1 + digits;
        } else if ((c == '0' || c == '#') && !pointDone) {
            if (placeholder == 0)
                for (int k = 0; k < extra; ++k) putWhole(k);
            if (const int k = placeholder + extra; k >= 0 && k < wholeLength) putWhole(k);
            ++placeholder;
        } else if (c == '.' && !pointDone) {
            if (shape.wholeCount == 0)
                for (int k = 0; k < wholeLength; ++k) putWhole(k);
            pointDone = true;
            if (!fraction.empty()) out += Locale().decimalSeparator;
        } else if (c == '0' || c == '#') {
            if (fractionAt < fraction.size()) out += fraction[fractionAt++];
        } else if (c != ',') {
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
    // When every shortest digit is kept, the 17-digit expansion rounds to those same digits
    // (at most 15 are kept, and the two differ by less than half a unit of the 16th), so the
    // exact expansion is only needed when digits are cut.
    DecimalDigits d = ShortestDecimal(value);
    if (std::min(precision, d.exponent + decimals) < static_cast<int>(d.digits.size()))
        d = ToDecimal(value);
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

std::string FormatCurrencyText(double value, int decimals)
{
    if (!std::isfinite(value)) return NonFiniteText(value);
    const LocaleSettings& locale = Locale();
    std::string amount = FixedPointText(std::fabs(value), 15, decimals);
    if (amount.find('E') == std::string::npos && locale.thousandSeparator != 0) {
        const std::size_t point = std::min(amount.find(locale.decimalSeparator), amount.size());
        for (std::size_t at = point; at > 3;) {
            at -= 3;
            amount.insert(at, 1, locale.thousandSeparator);
        }
    }
    const std::string& c = locale.currency;
    // A value that rounds to zero shows as zero, without a sign.
    const bool negative = value < 0 && amount.find_first_of("123456789") != std::string::npos;
    if (!negative) {
        switch (locale.currencyFormat) {
        case 1: return amount + c;
        case 2: return c + " " + amount;
        case 3: return amount + " " + c;
        default: return c + amount;
        }
    }
    const std::string& a = amount;
    switch (locale.negativeCurrencyFormat) {
    case 1: return "-" + c + a;
    case 2: return c + "-" + a;
    case 3: return c + a + "-";
    case 4: return "(" + a + c + ")";
    case 5: return "-" + a + c;
    case 6: return a + "-" + c;
    case 7: return a + c + "-";
    case 8: return "-" + a + " " + c;
    case 9: return "-" + c + " " + a;
    case 10: return a + " " + c + "-";
    case 11: return c + " " + a + "-";
    case 12: return c + " -" + a;
    case 13: return a + "- " + c;
    case 14: return "(" + c + " " + a + ")";
    case 15: return "(" + a + " " + c + ")";
    default: return "(" + c + a + ")";
    }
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
