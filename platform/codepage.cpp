// Code-page tables and conversions; see codepage.h.
#include "platform/codepage.h"

#include <QList>
#include <QString>
#include <array>

namespace qel {
namespace {

// 1252 bytes 0x80..0x9F; the rest of 1252 is Latin-1.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 437 bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> k437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stand-ins for the 437 characters that 1252 lacks.
uint8_t BestFit1252(char16_t ch)
{
    switch (ch) {
    case 0x2500:
    case 0x2501:
        return '-';
    case 0x2550:
        return '=';
    case 0x2502:
    case 0x2551:
        return 0xA6;  // broken bar
    case 0x2261:
        return '=';
    case 0x2264:
        return '<';
    case 0x2265:
        return '>';
    case 0x2248:
        return '~';
    case 0x2219:
        return 0xB7;
    case 0x2310:
        return 0xAC;
    case 0x207F:
        return 'n';
    case 0x221A:
        return 'v';
    case 0x221E:
        return '8';
    case 0x20A7:
        return 'P';
    case 0x03B1:
        return 'a';
    case 0x0393:
        return 'G';
    case 0x03C0:
        return 'p';
    case 0x03A3:
        return 'S';
    case 0x03C3:
        return 's';
    case 0x03C4:
        return 't';
    case 0x03A6:
        return 'F';
    case 0x0398:
        return 'T';
    case 0x03A9:
        return 'O';
    case 0x03B4:
        return 'd';
    case 0x03C6:
        return 'f';
    case 0x03B5:
        return 'e';
    default:
        break;
    }
    if (ch >= 0x2500 && ch <= 0x256C) return '+';  // corners and junctions
    return '?';
}

// Four lookup tables indexed by byte, filled once by the constructor and read-only afterwards
// through tables().
struct Tables {
    std::array<uint8_t, 256> upper{}, lower{}, oemToAnsi{}, ansiToOem{};
    Tables()
    {
        // Identity comes first, so a byte without a case partner, such as a digit or 0xDF, maps to
        // itself.
        for (int i = 0; i < 256; ++i) upper[i] = lower[i] = uint8_t(i);
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = uint8_t(c - 32);
            lower[c - 32] = uint8_t(c);
        }
        // Writes both directions at once, so the upper and lower tables cannot disagree about a
        // pair.
        auto pair = [this](uint8_t up, uint8_t low) {
            upper[low] = up;
            lower[up] = low;
        };
        pair(0x8A, 0x9A);  // S caron
        pair(0x8C, 0x9C);  // OE
        pair(0x8E, 0x9E);  // Z caron
        pair(0x9F, 0xFF);  // Y diaeresis
        // Accented letters lie 32 apart, as 0xC9 and 0xE9 do. 0xF7 and 0xD7 are the division and
        // multiplication signs, not a pair. The loop stops before 0xFF, whose partner 0x9F is set
        // above; 32 below it lies 0xDF, a different letter.
        for (int c = 0xE0; c <= 0xFE; ++c)
            if (c != 0xF7) pair(uint8_t(c - 32), uint8_t(c));

        for (int i = 0; i < 128; ++i) oemToAnsi[i] = ansiToOem[i] = uint8_t(i);
        // A 1252 byte keeps this '?' unless the next loop finds a 437 character that is exactly
        // the same, so 0x80, the euro sign, stays '?'.
        for (int i = 128; i < 256; ++i) ansiToOem[i] = '?';
        for (int i = 128; i < 256; ++i) {
            char16_t u = k437High[i - 128];
            uint8_t a = UnicodeTo1252(u);
            // '?' can only mean "no place in 1252" here, because k437High holds no value below
            // 0xA0.
            if (a == '?') {
                oemToAnsi[i] = BestFit1252(u);
            } else {
                // An exact match is entered both ways: 437 byte 0x82 is 0xE9, so 0x82 gives 0xE9
                // and 0xE9 gives 0x82.
                oemToAnsi[i] = a;
                ansiToOem[a] = uint8_t(i);
            }
        }
    }
};

const Tables& tables()
{
    // Built on the first call. The constructor may use UnicodeTo1252 because that function does
    // not come back here; a call to tables() from it would re-enter the unfinished initialization.
    static const Tables t;
    return t;
}

template <class Map>
std::string mapBytes(std::string_view text, Map map)
{
    std::string out(text);
    // The cast to uint8_t matters where char is signed: a byte such as 0xE9 would otherwise reach
    // the table lookups as a negative number. The length never changes.
    for (char& c : out) c = char(map(uint8_t(c)));
    return out;
}

// Writes one to three bytes, so `cp` must be below 0x10000; the values of UnicodeFrom1252 are.
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char16_t UnicodeFrom1252(uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? k1252High[byte - 0x80] : char16_t(byte);
}

uint8_t UnicodeTo1252(char32_t ch)
{
    // 0x80..0x9F is left out on purpose: those code points have to be looked up in the table,
    // where 0x81 is found as itself but 0x80 is not and gives '?'.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return uint8_t(ch);
    for (size_t i = 0; i < k1252High.size(); ++i)
        if (k1252High[i] == ch) return uint8_t(0x80 + i);
    return '?';
}

char16_t UnicodeFrom437(uint8_t byte)
{
    // Bytes below 0x80 keep their ASCII or control value; control bytes do not become the pictures
    // 437 can draw for them.
    return byte < 0x80 ? char16_t(byte) : k437High[byte - 0x80];
}

QString QStringFrom1252(std::string_view text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    for (char c : text) out.append(QChar(UnicodeFrom1252(uint8_t(c))));
    return out;
}

std::string To1252(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    // toUcs4 joins surrogate pairs first, so a character beyond 0xFFFF gives one '?' and not two.
    for (char32_t cp : text.toUcs4()) out += char(UnicodeTo1252(cp));
    return out;
}

std::string Utf8From1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) appendUtf8(out, UnicodeFrom1252(uint8_t(c)));
    return out;
}

std::string Utf8To1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        // The number of continuation bytes the lead byte announces; -1 for a byte that cannot
        // start a sequence, such as a stray 0x80.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // Also catches a sequence cut off by the end of the text: with 0xC3 as the last byte, one
        // more is wanted and none is left. The loop below can therefore index without a check.
        if (extra < 0 || size_t(extra) >= text.size() - i) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes. C3 A9 starts with 3 and ends as 0xE9.
        char32_t cp = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok) {
            out += '?';
            // Only the lead byte is given up, so the byte that broke the sequence is read afresh:
            // C3 41 gives "?A".
            ++i;
            continue;
        }
        out += char(UnicodeTo1252(cp));
        i += size_t(extra) + 1;
    }
    return out;
}

uint8_t Oem437To1252(uint8_t byte)
{
    return tables().oemToAnsi[byte];
}
uint8_t Ansi1252To437(uint8_t byte)
{
    return tables().ansiToOem[byte];
}

std::string Oem437To1252(std::string_view text)
{
    // The uint8_t argument picks the single-byte overload, so this does not call itself. The other
    // string forms below work the same way.
    return mapBytes(text, [](uint8_t b) { return Oem437To1252(b); });
}

std::string Ansi1252To437(std::string_view text)
{
    return mapBytes(text, [](uint8_t b) { return Ansi1252To437(b); });
}

uint8_t UpperCase1252(uint8_t byte)
{
    return tables().upper[byte];
}
uint8_t LowerCase1252(uint8_t byte)
{
    return tables().lower[byte];
}

std::string UpperCase1252(std::string_view text)
{
    return mapBytes(text, [](uint8_t b) { return UpperCase1252(b); });
}

std::string LowerCase1252(std::string_view text)
{
    return mapBytes(text, [](uint8_t b) { return LowerCase1252(b); });
}

std::string UpperAscii(std::string_view text)
{
    return mapBytes(text, [](uint8_t b) { return UpperAscii(b); });
}

// Both sides are folded to upper case, which decides where punctuation sorts: '_' (0x5F) comes
// after 'a', compared as 0x41. When one text is the start of the other, the shorter comes first.
int CompareNoCase1252(std::string_view a, std::string_view b)
{
    const auto& up = tables().upper;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = int(up[uint8_t(a[i])]) - int(up[uint8_t(b[i])]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string TextFileIn1252(std::string_view bytes)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (!bytes.starts_with(kUtf8Mark)) return std::string(bytes);
    // The mark has to go before the conversion, since its character has no place in 1252 and would
    // show up as a leading '?'.
    return Utf8To1252(bytes.substr(kUtf8Mark.size()));
}

}  // namespace qel
