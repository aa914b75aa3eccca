// Plain text of RTF. See rtf_text.h.
#include "controls/base/rtf_text.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace qel::ui {
namespace {

constexpr std::array<std::u16string_view, 9> kSkippedGroups = {
    u"fonttbl", u"colortbl", u"stylesheet", u"info",     u"pict",
    u"header",  u"footer",   u"listtable",  u"themedata"};

bool IsSkippedGroup(QStringView word)
{
    for (std::u16string_view g : kSkippedGroups)
        if (word == QStringView(g.data(), static_cast<qsizetype>(g.size()))) return true;
    return false;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

bool IsRtf(QStringView text)
{
    return text.startsWith(u"{\\rtf");
}

QString PlainTextOfRtf(QStringView rtf)
{
    QString out;
    std::vector<bool> outer;  // the skip state of each enclosing group
    bool skip = false;
    int skipFallback = 0;
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = rtf[i];
        if (c == u'{') {
            outer.push_back(skip);
            continue;
        }
        if (c == u'}') {
            if (!outer.empty()) {
                // Putting the saved state back ends a skip where its own group ends; a closing
                // brace without an opener changes nothing.
                skip = outer.back();
                outer.pop_back();
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') continue;
        if (c != u'\\') {
            if (skipFallback > 0)
                --skipFallback;
            else if (!skip)
                out += c;
            continue;
        }
        if (i + 1 >= n) break;
        const QChar next = rtf[++i];
        if (next == u'\\' || next == u'{' || next == u'}') {
            if (!skip) out += next;
        } else if (next == u'\'') {
            const int hi = i + 1 < n ? HexValue(rtf[i + 1]) : -1;
            const int lo = i + 2 < n ? HexValue(rtf[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                // In \'4g the 4 is dropped and the g read as text; in \'zz both letters are text.
                i += hi >= 0 ? 1 : 0;  // a cut escape stands for nothing
                continue;
            }
            // Takes both digits: \'e9 is 14 * 16 + 9 = 233, an e with acute accent.
            i += 2;
            if (skipFallback > 0)
                --skipFallback;
            else if (!skip)
                out += QStringFrom1252(std::string(1, static_cast<char>(hi * 16 + lo)));
        } else if (next == u'*') {
            skip = true;
        } else if (next.isLetter() && next.unicode() < 128) {
            const qsizetype start = i;
            while (i < n && rtf[i].unicode() < 128 && rtf[i].isLetter()) ++i;
            const QStringView word = rtf.mid(start, i - start);
            const qsizetype paramStart = i;
            if (i < n && rtf[i] == u'-') ++i;
            while (i < n && rtf[i].isDigit() && i - paramStart < 10) ++i;
            const int param = rtf.mid(paramStart, i - paramStart).toInt();
            // Stepping back makes up for the loop's ++i, so in \par\tab the second backslash is
            // still read.
            if (i >= n || rtf[i] != u' ') --i;  // a space ends the word and belongs to it
            if (IsSkippedGroup(word)) {
                skip = true;
            } else if (skip) {
            } else if (word == u"par" || word == u"line") {
                out += u'\n';
            } else if (word == u"tab") {
                out += u'\t';
            } else if (word == u"u") {
                // Numbers above 32767 may be written as negative: -3913 becomes 65536 - 3913 =
                // 61623.
                out += QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param));
                skipFallback = 1;
            }
        } else if (next == u'~' && !skip) {
            out += QChar(0xA0);
        }
    }
    return out;
}

}  // namespace qel::ui
