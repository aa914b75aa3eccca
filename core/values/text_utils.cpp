// Text and number helpers that many commands and built-in functions share.
//
// Each routine is total: odd widths, counts and positions give a defined text, never a read
// or write outside the text or buffer it was handed.
#include "core/values/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/values/locale_settings.h"
#include "platform/address_space.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// The view borrows the span's bytes without copying them, so it is valid only as long as the
// buffer behind it stays alive and in place.
std::string_view AsText(std::span<const uint8_t> buffer)
{
    return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
}

std::string_view UpToNul(std::string_view text)
{
    // With no NUL, find gives npos, which min turns into the full size, so the text comes back
    // whole.
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// Reads the whole text as a plain number: sign, digits, an optional point and fraction, an
// optional exponent, then nothing but blanks. Locale-free, so the decimal point is always ".".
bool ReadPlainNumber(std::string_view text, double& out)
{
    // Only blanks at the end are dropped here. A leading blank makes the text fail the digit check
    // below, so the caller strips those first.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    text = text.substr(0, end);

    std::size_t i = 0;
    // Moves the position past a run of digits and returns how many there were, so a count of zero
    // tells the caller that a required digit group is absent.
    const auto digitsFrom = [&](std::size_t& pos) {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissaDigits = digitsFrom(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom(i);
    }
    // The digits on both sides of the point are counted together, so "5." and ".5" are numbers
    // while "." and "-" are not. It also guarantees that body.front() below has a character to
    // look at.
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent letter needs at least one digit after it: "1E" and "1E+" are refused.
        if (digitsFrom(i) == 0) return false;
    }
    // The form is checked by hand before the conversion because from_chars alone would accept
    // words such as "inf" and "nan", and would stop quietly at the first foreign character.
    if (i != text.size()) return false;

    // from_chars takes no leading "+" and is the one reader that ignores the C locale.
    std::string_view body = text;
    if (body.front() == '+') body.remove_prefix(1);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ptr != body.data() + body.size()) return false;
    // An exponent beyond the double's range reads as no number rather than as a guess.
    if (ec != std::errc{}) return false;
    // The result is written only on success; on every refusal above, the caller's variable keeps
    // its old value.
    out = value;
    return true;
}

}  // namespace

// ---- Padding, cutting, repeating -------------------------------------------------------

std::string PadRightTo(std::string_view text, char ch, int width)
{
    // A negative width has to become 0 before the conversion to unsigned, which would otherwise
    // turn it into a huge length. The same guard stands in the other routines that take a width or
    // count.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (text.size() >= w) return std::string(text.substr(0, w));
    std::string out(text);
    out.append(w - text.size(), ch);
    return out;
}

std::string PadLeftTo(std::string_view text, char ch, int width)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    // The cut is made at the front, so the end of the text survives: "1234" at width 3 gives
    // "234", where PadRightTo gives "123".
    if (text.size() >= w) return std::string(text.substr(text.size() - w));
    std::string out(w - text.size(), ch);
    out += text;
    return out;
}

std::string RepeatChar(char ch, int count)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

void PadToFixed(std::string_view text, std::span<uint8_t> buffer, int width)
{
    const std::size_t w = std::min(width > 0 ? static_cast<std::size_t>(width) : 0, buffer.size());
    // Blanks go in first and the text over them, so a shorter text is padded without a separate
    // step. The text must therefore not lie in the buffer itself, or it would be blanked before it
    // is copied.
    std::fill_n(buffer.begin(), w, uint8_t{' '});
    const std::string_view body = UpToNul(text);
    std::copy_n(body.begin(), std::min(body.size(), w), buffer.begin());
}

// ---- Case ------------------------------------------------------------------------------

std::string UpperCaseChars(std::string_view text)
{
    return UpperAscii(text);
}

void UpperCaseField(std::span<uint8_t> buffer, bool keepQuotes)
{
    // Zero means outside quotes; otherwise this holds the quote that opened the run. Only the same
    // byte closes it, so the other kind of quote inside is plain text: with keepQuotes, ab'c"d'e
    // becomes AB'c"d'E.
    uint8_t openQuote = 0;
    for (uint8_t& c : buffer) {
        if (openQuote != 0) {
            if (c == openQuote) openQuote = 0;
            continue;
        }
        if (keepQuotes && (c == '\'' || c == '"')) {
            openQuote = c;
            continue;
        }
        c = UpperCase1252(c);
    }
}

// ---- Searching and splitting -----------------------------------------------------------

std::string ReplaceAllText(std::string_view text, std::string_view oldText,
                           std::string_view newText, bool caseSensitive)
{
    // An empty needle would be found at every position without moving the search on, so the loop
    // below would never end.
    if (oldText.empty()) return std::string(text);
    // Lower-casing by the table keeps every byte in place, so positions found in the folded
    // copy are positions in the text.
    const std::string foldedText = caseSensitive ? std::string() : LowerCase1252(text);
    const std::string foldedOld = caseSensitive ? std::string() : LowerCase1252(oldText);
    const std::string_view haystack = caseSensitive ? text : std::string_view(foldedText);
    const std::string_view needle = caseSensitive ? oldText : std::string_view(foldedOld);

    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = haystack.find(needle, from)) != std::string_view::npos;) {
        // The pieces between matches are taken from the original text, not from the folded copy,
        // so whatever is not replaced keeps its case.
        out.append(text.substr(from, at - from));
        out.append(newText);
        // The search resumes behind the whole match, so matches do not overlap: replacing "aa" by
        // "b" in "aaa" gives "ba".
        from = at + needle.size();
    }
    out.append(text.substr(from));
    return out;
}

void SplitByChar(std::string_view text, char separator, std::vector<std::string>& list)
{
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos;) {
        list.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    // Only a non-empty rest is added: "a,,b," split at the comma gives "a", an empty part and "b".
    if (from < text.size()) list.emplace_back(text.substr(from));
}

std::vector<std::string> TextLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        // The pair CR LF is tested first so that it counts as one break. A CR as the last
        // character is no problem, since compare looks at no more than what is left of the text.
        text.remove_prefix(text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
    }
    return lines;
}

int PosFrom(std::string_view text, std::string_view part, int start)
{
    if (part.empty()) return 0;
    // Turns the 1-based start into an offset, and the return below turns the offset back.
    // Searching "abcabc" for "bc" from 3 starts at offset 2, finds offset 4 and returns 5.
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    if (from >= text.size()) return 0;
    const std::size_t at = text.find(part, from);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// ---- Word wrap -------------------------------------------------------------------------

namespace {

// One paragraph (a text without line breaks) into lines of at most `columns` characters
// plus the blanks that hang at a break.
void WrapParagraph(std::string_view text, std::size_t columns, std::vector<std::string>& lines)
{
    std::size_t start = 0;
    while (text.size() - start > columns) {
        const std::size_t over = start + columns;  // the first character that does not fit
        std::size_t end = over;
        if (text[over] == ' ') {
            while (end < text.size() && text[end] == ' ') ++end;
        } else {
            // The character at the limit is inside a word, so the break moves back behind the last
            // blank that fits. With 5 columns, "ab cdefg" becomes "ab " and "cdefg". Without such
            // a blank, end stays at the limit and the word is split there.
            const std::size_t blank = text.substr(start, columns).find_last_of(' ');
            if (blank != std::string_view::npos) end = start + blank + 1;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    // An empty paragraph still gives one empty line, which keeps blank lines of the text. When
    // hanging blanks used up the rest of a non-empty paragraph, nothing is added.
    if (start < text.size() || text.empty()) lines.emplace_back(text.substr(start));
}

}  // namespace

std::vector<std::string> WordWrapLines(std::string_view text, int columns)
{
    // At least one column is needed for WrapParagraph to advance; with zero it would add empty
    // lines without end.
    const auto width = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        WrapParagraph(text.substr(at, end - at), width, lines);
        at = end;
        if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

// ---- Numbers ---------------------------------------------------------------------------

double TextToFloat(std::string_view text)
{
    return TryTextToFloat(text).value_or(0.0);
}

std::optional<double> TryTextToFloat(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Besides refusing a blank text, this makes sure that s has a first character for the bracket
    // test below.
    if (first == std::string_view::npos) return std::nullopt;
    std::string s(text.substr(first));

    // Accounting forms of a negative number.
    if (s.front() == '(' || s.front() == '<') {
        const char closing = s.front() == '(' ? ')' : '>';
        // The bracket is rewritten as a leading minus, and anything from the closing bracket on is
        // dropped. A missing closing bracket is tolerated: "<5" reads as -5.
        std::string inner = s.substr(1);
        inner = inner.substr(0, std::min(inner.find(closing), inner.size()));
        s = "-" + inner;
    }
    // A trailing minus; a "-" in the first two places is a sign (also after a currency sign).
    if (const std::size_t minus = s.find('-'); minus != std::string::npos && minus >= 2)
        s = "-" + s.substr(0, minus);
    // "12.50 CR". The text is cut at "CR" and the blanks before it dropped, so "125CR"
    // keeps all its digits.
    if (const std::size_t cr = s.find("CR"); cr != std::string::npos) {
        std::size_t end = cr;
        while (end > 0 && s[end - 1] == ' ') --end;
        s = "-" + s.substr(0, end);
    }

    const LocaleSettings& locale = Locale();
    // Only a one-byte currency sign is removed, either at the very front or straight after a
    // minus. It runs after the negative forms are rewritten, so "($5)" arrives as "-$5" when the
    // sign is "$".
    if (locale.currency.size() == 1) {
        const char sign = locale.currency.front();
        if (!s.empty() && s.front() == sign)
            s.erase(0, 1);
        else if (s.size() >= 2 && s.front() == '-' && s[1] == sign)
            s.erase(1, 1);
    }
    // Thousands separators must go before the decimal separator becomes a point. With "." for
    // thousands and "," for decimals, "1.234,5" becomes "1234,5" and then "1234.5"; in the other
    // order both points would be erased, giving 12345.
    if (locale.thousandSeparator != '\0')
        s.erase(std::remove(s.begin(), s.end(), locale.thousandSeparator), s.end());
    if (locale.decimalSeparator != '.' && locale.decimalSeparator != '\0')
        std::replace(s.begin(), s.end(), locale.decimalSeparator, '.');

    double value = 0.0;
    if (!ReadPlainNumber(s, value)) return std::nullopt;
    return value;
}

// ---- Lengths and comparisons -----------------------------------------------------------

std::string_view WithoutTrailingBlanks(std::string_view text)
{
    return text.substr(0, static_cast<std::size_t>(TrimmedLength(text)));
}

std::string_view WithoutOuterBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // A first non-blank character exists here, so the search from the end is sure to find one too.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int TrimmedLength(std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return static_cast<int>(n);
}

int TextEndLength(std::string_view text)
{
    // The bytes are compared as unsigned: where char is signed, accented letters above code 127
    // would be negative and be trimmed like control characters.
    std::size_t n = text.size();
    while (n > 0 && static_cast<uint8_t>(text[n - 1]) <= ' ') --n;
    return static_cast<int>(n);
}

int TextEndLength(std::span<const uint8_t> buffer)
{
    return TextEndLength(AsText(buffer));
}

int CtlEndLength(std::string_view text)
{
    // Stops at the first blank from the end, so "ab", a blank, CR and LF give 3: the line break
    // goes and the blank stays.
    std::size_t n = text.size();
    while (n > 0 && static_cast<uint8_t>(text[n - 1]) < ' ') --n;
    return static_cast<int>(n);
}

int CtlEndLength(std::span<const uint8_t> buffer)
{
    return CtlEndLength(AsText(buffer));
}

int LeadingBlankCount(const TFldDesc& alpha)
{
    const int32_t width = alpha.dispLen;
    if (width <= 0) return 0;
    const std::span<const uint8_t> bytes =
        std::as_const(ProgramMemory()).span(alpha.data, static_cast<std::size_t>(width));
    const auto firstShown =
        std::find_if(bytes.begin(), bytes.end(), [](uint8_t c) { return c > ' '; });
    // When no byte above code 32 is found, firstShown is the end of the span and the result is the
    // whole display width.
    return static_cast<int>(firstShown - bytes.begin());
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, std::size_t count)
{
    // Both sizes are checked first because std::equal reads count bytes from each buffer without
    // looking at their ends. A count of 0 compares as equal.
    if (a.size() < count || b.size() < count) return false;
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

// ---- Zero-terminated and length-prefixed texts -----------------------------------------

std::string TextFromZeroTerminated(std::span<const uint8_t> buffer, int maximum)
{
    std::string_view text = UpToNul(AsText(buffer));
    // The limit is applied before the trimming, so blanks that end up last through the cut go as
    // well: "ab  cd" with a maximum of 4 gives "ab".
    text = text.substr(0, maximum > 0 ? static_cast<std::size_t>(maximum) : 0);
    return std::string(text.substr(0, static_cast<std::size_t>(TextEndLength(text))));
}

int LengthPrefixedToZeroTerminated(std::span<uint8_t> buffer)
{
    if (buffer.empty()) return 0;
    // The length is read before the move overwrites its byte. Its upper bound, one less than the
    // buffer size, leaves room for the closing NUL: a 4-byte buffer with a stored length of 9
    // yields 3 characters and the NUL in the last byte.
    const std::size_t length = std::min<std::size_t>(buffer[0], buffer.size() - 1);
    // Source and target overlap by all but one byte, which memmove allows and memcpy does not.
    std::memmove(buffer.data(), buffer.data() + 1, length);
    buffer[length] = 0;
    return static_cast<int>(length);
}

}  // namespace qel
