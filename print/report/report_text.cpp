// Measuring and breaking report texts. See report_text.h.
#include "print/report/report_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "platform/codepage.h"
#include "platform/font_faces.h"

namespace qel {
namespace {

// At this resolution one pixel is 25400 / 1200, about 21 thousandths of a millimetre, so rounding
// a measure to whole microns costs far less than a pixel.
constexpr int kReferenceDpi = 1200;

// Font metrics take their resolution from a paint device, and a one-pixel image can state any:
// 1200 / 0.0254 rounds to 47244 dots per metre. It is static because the cached metrics are built
// on it.
const QPaintDevice& ReferenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int perMeter = static_cast<int>(std::lround(kReferenceDpi / 0.0254));
        image.setDotsPerMeterX(perMeter);
        image.setDotsPerMeterY(perMeter);
        return image;
    }();
    return device;
}

Microns ToMicrons(qreal pixels)
{
    return static_cast<Microns>(std::lround(pixels * 25400.0 / kReferenceDpi));
}

using FontKey = std::tuple<std::string, int32_t, bool, bool>;

// Underline, strike-out and colour are left out of the key because they change no width or height.
// An empty slot marks a font not measured yet. The map has no lock, so measuring belongs on one
// thread.
const QFontMetricsF& MetricsOf(const ReportFont& font)
{
    static std::map<FontKey, std::unique_ptr<QFontMetricsF>> cache;
    auto& slot = cache[FontKey{font.name, font.size, font.bold, font.italic}];
    if (!slot) slot = std::make_unique<QFontMetricsF>(ReportQFont(font), &ReferenceDevice());
    return *slot;
}

// Setting bit 0x20 turns 'A' to 'F' into lower case, so both cases share one range test; -1 means
// no hex digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

QFont ReportQFont(const ReportFont& font)
{
    QFont f(FontFamilyFor(QStringFrom1252(font.name)));
    // A template's size beyond these is no size a page shows, and would overflow measures.
    f.setPointSizeF(std::clamp(font.size, 1, 1000));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    // Hinting would fit glyphs to the pixels of each device and change the widths.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

Microns TextMetrics::LineHeight(const ReportFont& font)
{
    return ToMicrons(MetricsOf(font).height());
}

Microns TextMetrics::Width(const ReportFont& font, std::string_view text)
{
    return ToMicrons(MetricsOf(font).horizontalAdvance(QStringFrom1252(text)));
}

// Fills lines greedily, paragraph by paragraph. With room for three equal characters, "aa
// bb\n\ncc" gives "aa", "bb", "" and "cc". An empty text still gives one empty line.
std::vector<std::string> TextMetrics::Wrap(const ReportFont& font, std::string_view text,
                                           Microns width)
{
    std::vector<std::string> lines;
    const auto fits = [&](std::string_view s) { return Width(font, s) <= width; };
    std::size_t from = 0;
    for (;;) {
        std::size_t end = text.find('\n', from);
        std::string_view paragraph = text.substr(from, end == std::string_view::npos ? end : end - from);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            // The next word and the blanks before it.
            std::size_t wordEnd = paragraph.find_first_not_of(' ', at);
            wordEnd = wordEnd == std::string_view::npos ? paragraph.size()
                                                        : paragraph.find(' ', wordEnd);
            if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
            const std::string_view word = paragraph.substr(at, wordEnd - at);
            // The joined line is measured as a whole, since advances added word by word would add
            // up their rounding.
            if (fits(line + std::string(word))) {
                line += word;
            } else if (!line.empty()) {
                lines.push_back(std::move(line));
                // The blanks before a word that moves down are dropped. A word of blanks alone has
                // no first letter, and min() turns npos into its size, which leaves an empty line.
                line = std::string(word.substr(std::min(word.find_first_not_of(' '), word.size())));
            } else {
                line = std::string(word);
            }
            // A word wider than the line is broken where it passes.
            while (line.size() > 1 && !fits(line)) {
                // At least one character is cut off each time, so the loop ends even at width 0.
                // With room for five equal characters, a word of twelve becomes 5, 5 and 2.
                std::size_t cut = line.size() - 1;
                while (cut > 1 && !fits(std::string_view(line).substr(0, cut))) --cut;
                lines.push_back(line.substr(0, cut));
                line.erase(0, cut);
            }
            at = wordEnd;
        }
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    return lines;
}

std::string PlainTextOfRichText(std::string_view rtf)
{
    if (!rtf.starts_with("{\\rtf")) return std::string(rtf);
    std::string out;
    // The depth at which a group that shows nothing (a table, a "\*" destination) began.
    std::vector<bool> hidden{false};
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            // A nested group inherits the hidden state, and its closing brace restores the outer
            // one. The bottom entry is never popped, so surplus closing braces leave back() valid.
            hidden.push_back(hidden.back());
            continue;
        }
        if (c == '}') {
            if (hidden.size() > 1) hidden.pop_back();
            continue;
        }
        // Line breaks in the source are only formatting of the file; paragraphs come from the
        // control words below.
        if (c == '\r' || c == '\n') continue;
        if (c != '\\') {
            if (!hidden.back()) out += c;
            continue;
        }
        if (++i >= rtf.size()) break;
        const char next = rtf[i];
        if (next == '\\' || next == '{' || next == '}') {
            if (!hidden.back()) out += next;
            continue;
        }
        if (next == '\'') {
            const int high = i + 2 < rtf.size() ? HexDigit(rtf[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(rtf[i + 2]) : -1;
            // "\'e9" gives 14 * 16 + 9 = 233, a code page 1252 byte like the rest of the output.
            if (low >= 0 && !hidden.back()) out += static_cast<char>(high * 16 + low);
            i += 2;
            continue;
        }
        if (next == '*') {
            hidden.back() = true;
            continue;
        }
        std::size_t end = i;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
        const std::string_view word = rtf.substr(i, end - i);
        while (end < rtf.size() && (rtf[end] == '-' || std::isdigit(static_cast<unsigned char>(rtf[end])))) ++end;
        // One blank after a control word belongs to it; a second one is text.
        if (end < rtf.size() && rtf[end] == ' ') ++end;
        // The loop's own increment then lands on the first character after the control word.
        i = end - 1;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")
            hidden.back() = true;
        else if (!hidden.back() && (word == "par" || word == "line"))
            out += '\n';
        else if (!hidden.back() && word == "tab")
            out += '\t';
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Closing paragraph marks are gone by now: "{\rtf1 a\par }" gives "a", without an empty line
    // after it.
    return out;
}

}  // namespace qel
