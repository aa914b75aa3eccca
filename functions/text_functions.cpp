// The text functions: padding, trimming, case, justification, searching forwards and
// backwards, substrings, character tests, soundex codes, wildcard comparison, delimited items,
// lines of multi-line texts, byte comparison, replacement and the lines of the word-wrap memo.
//
// Invariants:
//  - An argument that must be alpha and is not gives warning 26 and the logical false as the
//    result (ResolveAlpha); nothing else is set then.
//  - Every position and count a program gives is brought inside the text before it is used:
//    no call reads or writes outside the value it was given, and none allocates more than
//    kMaxValueDisplayLength bytes for a count (FILL's longest text).
//  - Texts are cp1252 bytes; "the locale's case" is the 1252 table, a..z is ASCII only.
//  - Only WRAP's "Y" writes into an argument (its field's trailing blanks become NUL), and
//    only within the field's display length.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/address_space.h"
#include "platform/codepage.h"

namespace qel {

namespace {

constexpr std::string_view kSoundexDigits = "01230120022455012623010202";

// Argument i when it is alpha; otherwise warning 26 and the logical false as the result.
bool AlphaArg(TPrgData& p, int i, TFldDesc& out)
{
    return ResolveAlpha(p, Arg(p, i), out, ResultRef(p));
}

// The text of an alpha value padded with blanks to its display length.
std::string PaddedText(const TFldDesc& d)
{
    std::string text = ValueToTextUntrimmed(d);
    if (d.dispLen > 0 && text.size() < static_cast<std::size_t>(d.dispLen))
        text.resize(static_cast<std::size_t>(d.dispLen), ' ');
    return text;
}

bool BlankOrControl(char c)
{
    return static_cast<uint8_t>(c) <= ' ';
}

std::size_t LeadingBlanks(std::string_view text)
{
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), BlankOrControl) -
                                    text.begin());
}

void SetCharResult(TPrgData& p, char c)
{
    SetAlphaResult(p, std::string_view(&c, 1), ResultRef(p));
}

// ---- Padding, trimming, case -------------------------------------------------------------

void FnFILL(TPrgData& p)
{
    const int32_t count = std::clamp(ArgInt(p, 1), 0, kMaxValueDisplayLength);
    const char c = ArgGiven(p, 2) ? ValueChar(p, Arg(p, 2)) : '\0';
    SetAlphaResult(p, std::string(static_cast<std::size_t>(count), c), ResultRef(p));
}

void FnJUST(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text = PaddedText(d);
    text.resize(static_cast<std::size_t>(std::max(d.dispLen, 0)), ' ');
    JustifyText(TextBytes(text), ArgLetter(p, 2));
    SetAlphaResult(p, text, ResultRef(p));
}

void FnTRIM(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text = ValueToTextUntrimmed(d);
    if (ArgLetter(p, 2) == 'L') {
        text.erase(0, LeadingBlanks(text));
    } else {
        text.resize(static_cast<std::size_t>(TextEndLength(text)));
        if (p.qel32) text.push_back('\0');
    }
    SetAlphaResult(p, text, ResultRef(p));
}

void FnUP(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text = ValueToTextUntrimmed(d);
    UpperCaseField(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()),
                   ArgLetter(p, 2) == 'Q');
    SetAlphaResult(p, text, ResultRef(p));
}

void FnLOW(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text = ValueToTextUntrimmed(d);
    for (char& c : text) c = static_cast<char>(LowerAscii(static_cast<uint8_t>(c)));
    SetAlphaResult(p, text, ResultRef(p));
}

// Proper case: the first letter of each word upper-cased, and a leading run of the numeral
// letters I, V and X as well ("john xiv" gives "John XIV", "vivian" gives "VIVIan").
void FnPROP(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text = ValueToTextUntrimmed(d);
    bool wordStart = true;
    bool numeral = false;
    for (char& c : text) {
        auto byte = LowerAscii(static_cast<uint8_t>(c));
        if (byte == ' ') {
            wordStart = true;
            numeral = false;
        } else if (wordStart) {
            if (byte > ' ') {
                byte = UpperCase1252(byte);
                wordStart = false;
                numeral = byte == 'I' || byte == 'V' || byte == 'X';
            }
        } else if (numeral) {
            const uint8_t upper = UpperAscii(byte);
            if (upper == 'I' || upper == 'V' || upper == 'X')
                byte = upper;
            else
                numeral = false;
        }
        c = static_cast<char>(byte);
    }
    SetAlphaResult(p, text, ResultRef(p));
}

void FnCHR(TPrgData& p)
{
    SetCharResult(p, static_cast<char>(ArgInt(p, 1) & 0xFF));
}

void FnASC(TPrgData& p)
{
    SetIntResult(p, static_cast<uint8_t>(ValueChar(p, Arg(p, 1))), ResultRef(p));
}

// ---- Searching and substrings ------------------------------------------------------------

struct SearchTexts {
    std::string find;
    std::string searched;
};

// The text to find (alpha) and the text to search (argument 2, or the extra memory area of
// argument 6) as `text` reads them, both upper-cased with "Y" in argument 5; nothing after
// the warning and result that say why.
std::optional<SearchTexts> SearchArgs(TPrgData& p, std::string (*text)(const TFldDesc&))
{
    TFldDesc find{}, searched{};
    if (!AlphaArg(p, 1, find)) return std::nullopt;
    if (!ResolveAreaDesc(p, Arg(p, 2), Arg(p, 6), searched)) {
        if (p.run.stopFlag) return std::nullopt;
        RunWarningNo(kErrValueMissing);
        SetIntResult(p, 0, ResultRef(p));
        return std::nullopt;
    }
    SearchTexts texts{text(find), text(searched)};
    if (ArgLetter(p, 5) == 'Y') {
        texts.find = UpperCase1252(texts.find);
        texts.searched = UpperCase1252(texts.searched);
    }
    return texts;
}

void FnLOC(TPrgData& p)
{
    const std::optional<SearchTexts> texts = SearchArgs(p, ValueToTextUntrimmed);
    if (!texts) return;
    // A start below 1 searches from the beginning.
    SetIntResult(p, PosFrom(texts->searched, texts->find, std::max(ArgInt(p, 3), 1)),
                 ResultRef(p));
}

// The last position at or before the start where the text to find begins.
void FnELOC(TPrgData& p)
{
    std::optional<SearchTexts> texts = SearchArgs(p, ValueToText);
    if (!texts) return;
    std::string& find = texts->find;
    const std::string& searched = texts->searched;
    const auto length = static_cast<int64_t>(searched.size());
    int64_t start = ArgInt(p, 3);
    if (start == 0 || start > length + 1) start = length + 1;
    int64_t compare = ArgInt(p, 4);
    if (find.empty()) {
        find = " ";
        compare = 1;
    } else if (compare <= 0) {
        // Below 0 as 0: comparing no characters would "find" the text at the start, even
        // past the end of the searched text.
        compare = static_cast<int64_t>(find.size());
    }
    // The comparison ends early at the end of either text: a difference, unless both end.
    const auto matchesAt = [&](int64_t at) {
        for (int64_t k = 0; k < compare; ++k) {
            const bool findEnds = k >= static_cast<int64_t>(find.size());
            const bool textEnds = at + k >= length;
            if (findEnds || textEnds) return findEnds && textEnds;
            if (find[static_cast<std::size_t>(k)] != searched[static_cast<std::size_t>(at + k)])
                return false;
        }
        return true;
    };
    int32_t found = 0;
    for (int64_t position = start; position >= 1 && found == 0; --position)
        if (matchesAt(position - 1)) found = static_cast<int32_t>(position);
    SetIntResult(p, found, ResultRef(p));
}

void FnMID(TPrgData& p)
{
    TFldDesc d{};
    if (!ResolveAreaDesc(p, Arg(p, 1), Arg(p, 4), d)) {
        if (p.run.stopFlag) return;
        RunWarningNo(kErrValueMissing);
        SetLogicalResult(p, 0, ResultRef(p));
        return;
    }
    const bool table =
        d.type == kTypeTableField && (d.realType == kTypeAlpha || d.realType == kTypeMemo);
    if (d.type != kTypeAlpha && !table) {
        RunWarningNo(kErrNotAlpha);
        SetLogicalResult(p, 0, ResultRef(p));
        return;
    }
    const std::string text = table ? ValueToTextUntrimmed(d) : PaddedText(d);
    const auto length = static_cast<int64_t>(text.size());
    const int64_t start = std::max(ArgInt(p, 2), 1);
    int64_t count = ArgInt(p, 3);
    if (start + count > length) count = length - start + 1;
    if (count < 0 || start > length) count = 0;
    SetAlphaResult(
        p,
        std::string_view(text).substr(static_cast<std::size_t>(std::min(start - 1, length)),
                                      static_cast<std::size_t>(count)),
        ResultRef(p));
}

// ---- Character tests ---------------------------------------------------------------------

template <bool (*Test)(uint8_t)>
void FirstCharTest(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    const std::string text = ValueToTextUntrimmed(d);
    SetLogicalResult(p, !text.empty() && Test(static_cast<uint8_t>(text[0])) ? 1 : 0,
                     ResultRef(p));
}

bool IsUpperLetter(uint8_t c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(uint8_t c)
{
    return c >= 'a' && c <= 'z';
}
bool IsLetter(uint8_t c)
{
    return IsUpperLetter(c) || IsLowerLetter(c);
}

constexpr FunctionHandler FnISAL = FirstCharTest<IsLetter>;
constexpr FunctionHandler FnISUP = FirstCharTest<IsUpperLetter>;
constexpr FunctionHandler FnISLO = FirstCharTest<IsLowerLetter>;

// The first byte of the value's stored form (of a table field's text) is a digit.
void FnISNUM(TPrgData& p)
{
    const TFldDesc d = ArgDesc(p, 1);
    uint8_t first = 0;
    if (d.type == kTypeTableField) {
        const std::string text = ValueToTextUntrimmed(d);
        if (!text.empty()) first = static_cast<uint8_t>(text[0]);
    } else if (d.type != kTypeNone && d.data != kNil &&
               (d.type == kTypeAlpha ? d.dispLen : d.size) > 0) {
        first = ProgramMemory().readU8(d.data);
    }
    SetLogicalResult(p, first >= '0' && first <= '9' ? 1 : 0, ResultRef(p));
}

void FnFCHR(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    const std::string text = PaddedText(d);
    const std::size_t lead = LeadingBlanks(text);
    const std::size_t position = lead < text.size() ? lead + 1 : 1;
    if (ArgLetter(p, 2) == 'L')
        SetIntResult(p, static_cast<int32_t>(position), ResultRef(p));
    else
        SetCharResult(p, text.empty() ? ' ' : text[position - 1]);
}

void FnLCHR(TPrgData& p)
{
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    const std::string text = ValueToTextUntrimmed(d);
    const int length = TextEndLength(text);
    if (ArgLetter(p, 2) == 'L')
        SetIntResult(p, length, ResultRef(p));
    else
        SetCharResult(p, length > 0 ? text[static_cast<std::size_t>(length - 1)] : ' ');
}

// ---- Soundex and wildcards ---------------------------------------------------------------

// The first letter upper-cased, then the digits of the upper-case letters that follow it
// (a digit 0 or one equal to the last written is left out), up to three; "0000" for a value
// that is not a text or does not start with a letter.
std::string SoundexOf(TPrgData& p, int i)
{
    std::string code = "0000";
    const TFldDesc d = ArgDesc(p, i);
    if (d.type != kTypeAlpha) return code;
    const std::string text = ValueToTextUntrimmed(d);
    if (text.empty()) return code;
    const uint8_t first = UpperAscii(static_cast<uint8_t>(text[0]));
    if (!IsUpperLetter(first)) return code;
    code[0] = static_cast<char>(first);
    std::size_t written = 1;
    char last = 0;
    for (std::size_t k = 1; k < text.size() && written < code.size(); ++k) {
        const auto c = static_cast<uint8_t>(text[k]);
        if (!IsUpperLetter(c)) break;
        const char digit = kSoundexDigits[c - 'A'];
        if (digit == '0' || digit == last) continue;
        code[written++] = digit;
        last = digit;
    }
    return code;
}

void FnSNDX(TPrgData& p)
{
    SetAlphaResult(p, SoundexOf(p, 1), ResultRef(p));
}

void FnDIFF(TPrgData& p)
{
    const std::string a = SoundexOf(p, 1);
    const std::string b = SoundexOf(p, 2);
    int same = 0;
    for (std::size_t k = 0; k < a.size(); ++k) same += a[k] == b[k] ? 1 : 0;
    SetIntResult(p, same, ResultRef(p));
}

// "?" matches any one character and "*" the rest; both texts at their display lengths, so a
// match needs equal widths unless a "*" ends it.
void FnLIKE(TPrgData& p)
{
    TFldDesc patternDesc{}, textDesc{};
    if (!AlphaArg(p, 1, patternDesc) || !AlphaArg(p, 2, textDesc)) return;
    const std::string pattern = PaddedText(patternDesc);
    const std::string text = PaddedText(textDesc);
    bool like = false;
    for (std::size_t k = 0;; ++k) {
        if (k >= pattern.size() || k >= text.size()) {
            like = k >= pattern.size() && k >= text.size();
            break;
        }
        if (pattern[k] == text[k] || pattern[k] == '?') continue;
        like = pattern[k] == '*';
        break;
    }
    SetLogicalResult(p, like ? 1 : 0, ResultRef(p));
}

// ---- Items, lines, bytes, replacement ----------------------------------------------------

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// Item n (from 1) of a delimited text: quoted parts keep their delimiters, and a quoted item
// is given without its quotes. Nothing when the text ends first.
std::optional<std::string> DelimitedItem(std::string_view text, int32_t item, char delimiter)
{
    std::size_t at = 0;
    for (int32_t passed = 1; passed < item; ++passed) {
        while (at < text.size() && text[at] != delimiter) {
            if (IsQuote(text[at])) {
                const std::size_t close = text.find(text[at], at + 1);
                at = close == std::string_view::npos ? text.size() : close;
            }
            ++at;
        }
        if (at >= text.size()) return std::nullopt;
        ++at;  // the delimiter
    }
    if (at >= text.size()) return std::nullopt;
    if (IsQuote(text[at])) {
        const std::size_t close = text.find(text[at], at + 1);
        return std::string(text.substr(at + 1, close == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : close - at - 1));
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != delimiter && static_cast<uint8_t>(text[end]) >= 32)
        ++end;
    return std::string(text.substr(at, end - at));
}

void FnGFLD(TPrgData& p)
{
    std::string source;
    if (ArgGiven(p, 2)) {
        const int32_t handle = ArgInt(p, 2);
        const std::optional<RecordBufferView> buffer =
            Services().assignmentHooks->RecordBuffer(handle);
        if (!buffer) {
            RunFatal(kNoOpenFileMessage);
            SetEmptyResult(p, ResultRef(p));
            return;
        }
        source.resize(buffer->size);
        ProgramMemory().readBytes(
            buffer->address, std::span(reinterpret_cast<uint8_t*>(source.data()), source.size()));
    } else {
        const TFldDesc d = ArgDesc(p, 4);
        if (d.type != kTypeAlpha) {
            SetEmptyResult(p, ResultRef(p));
            return;
        }
        source = PaddedText(d);
    }
    const char given = ValueChar(p, Arg(p, 3));
    const std::optional<std::string> item =
        DelimitedItem(source, std::max(ArgInt(p, 1), 1), given != 0 ? given : ',');
    if (item)
        SetAlphaResult(p, *item, ResultRef(p));
    else
        SetEmptyResult(p, ResultRef(p));
}

// Line n (from 1) of a text whose lines end at CR (the character after it passed over) or
// NUL.
void FnGET_REC(TPrgData& p)
{
    TFldDesc d = ArgDesc(p, 1);
    std::string text;
    if (d.type == kTypeTableField && (d.realType == kTypeAlpha || d.realType == kTypeMemo)) {
        text = ValueToTextUntrimmed(d);
    } else {
        if (!AlphaArg(p, 1, d)) return;
        text = PaddedText(d);
    }
    const auto lineEnd = [&](std::size_t from) {
        const std::size_t end = text.find_first_of(std::string_view("\r\0", 2), from);
        return end == std::string::npos ? text.size() : end;
    };
    std::size_t at = 0;
    for (int32_t line = ArgInt(p, 2); line > 1 && at < text.size(); --line) {
        const std::size_t end = lineEnd(at);
        at = end + (end < text.size() && text[end] == '\r' ? 2 : 1);
    }
    if (at >= text.size()) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    SetAlphaResult(p, std::string_view(text).substr(at, lineEnd(at) - at), ResultRef(p));
}

// The stored bytes of a value; a table field's text.
std::string StoredBytes(const TFldDesc& d)
{
    if (d.type == kTypeTableField) return ValueToTextUntrimmed(d);
    if (d.type == kTypeNone || d.data == kNil || d.size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(d.size), '\0');
    ProgramMemory().readBytes(d.data,
                              std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

void FnCOMP_BIN(TPrgData& p)
{
    const std::string a = StoredBytes(ArgDesc(p, 1));
    const std::string b = StoredBytes(ArgDesc(p, 2));
    const std::size_t smaller = std::min(a.size(), b.size());
    const int32_t count = ArgInt(p, 3);
    const std::size_t n = count < 1 ? smaller : std::min<std::size_t>(count, smaller);
    SetLogicalResult(p, a.compare(0, n, b, 0, n) == 0 ? 1 : 0, ResultRef(p));
}

void FnREPLACE(TPrgData& p)
{
    const std::string text = ValueText(p, Arg(p, 1));
    const std::string find = ValueToTextUntrimmed(ArgDesc(p, 2));
    const std::string replacement = ValueToTextUntrimmed(ArgDesc(p, 3));
    SetAlphaResult(p, ReplaceAllText(text, find, replacement, ArgBool(p, 4)), ResultRef(p));
}

// ---- The word-wrap memo ------------------------------------------------------------------

void FnWRAP(TPrgData& p)
{
    ProgramControlState& state = ControlState(p);
    state.wrapField = Arg(p, 1);
    TFldDesc d{};
    if (!AlphaArg(p, 1, d)) return;
    std::string text;
    if (d.type == kTypeAlpha && d.dispLen > 0 &&
        ProgramMemory().valid(d.data, static_cast<std::size_t>(d.dispLen))) {
        // The field's own bytes: the text of a "QEL32" program's field would leave out the
        // NULs that end it, and with them where the wrapped text ends.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(d.dispLen));
        ProgramMemory().readBytes(d.data, bytes);
        if (ArgLetter(p, 3) == 'Y') {
            BlankTailToNul(bytes, true);
            ProgramMemory().writeBytes(d.data, bytes);
        }
        text.assign(bytes.begin(), bytes.end());
    } else {
        text = PaddedText(d);
    }
    text.resize(std::min(text.find('\0'), text.size()));
    const int cell = Services().screen->CharacterCellWidth();
    LoadWrapMemo(state, MemoWidthPixels(ArgInt(p, 2), cell), cell, std::move(text));
    SetIntResult(p, static_cast<int32_t>(state.memoLines.size()), ResultRef(p));
}

// Wrapped line n (from 1), or nothing.
const std::string* WrappedLine(TPrgData& p, int32_t n)
{
    const std::vector<std::string>& lines = ControlState(p).memoLines;
    if (n < 1 || static_cast<std::size_t>(n) > lines.size()) return nullptr;
    return &lines[static_cast<std::size_t>(n - 1)];
}

void FnWRAPO(TPrgData& p)
{
    const std::vector<std::string>& lines = ControlState(p).memoLines;
    const int32_t n = ArgInt(p, 1);
    int64_t sum = 0;
    if (n >= 0 && static_cast<std::size_t>(n) <= lines.size())
        for (int32_t k = 0; k < n; ++k) sum += static_cast<int64_t>(lines[k].size());
    SetIntResult(p, static_cast<int32_t>(sum), ResultRef(p));
}

void FnWRAPL(TPrgData& p)
{
    if (const std::string* line = WrappedLine(p, ArgInt(p, 1)))
        SetAlphaResult(p, *line, ResultRef(p));
    else
        SetEmptyResult(p, ResultRef(p));
}

void FnWRAPS(TPrgData& p)
{
    const std::string* line = WrappedLine(p, ArgInt(p, 1));
    SetIntResult(p, line != nullptr ? static_cast<int32_t>(line->size()) : 0, ResultRef(p));
}

constexpr FunctionEntry kTextFunctions[] = {
    {"FILL", FnFILL},     {"JUST", FnJUST},       {"TRIM", FnTRIM},   {"UP", FnUP},
    {"LOW", FnLOW},       {"PROP", FnPROP},       {"CHR", FnCHR},     {"ASC", FnASC},
    {"LOC", FnLOC},       {"MID", FnMID},         {"ISAL", FnISAL},   {"ISUP", FnISUP},
    {"ISLO", FnISLO},     {"WRAP", FnWRAP},       {"FCHR", FnFCHR},   {"LCHR", FnLCHR},
    {"DIFF", FnDIFF},     {"SNDX", FnSNDX},       {"LIKE", FnLIKE},   {"ELOC", FnELOC},
    {"WRAPO", FnWRAPO},   {"WRAPL", FnWRAPL},     {"WRAPS", FnWRAPS}, {"GFLD", FnGFLD},
    {"ISNUM", FnISNUM},   {"GET_REC", FnGET_REC}, {"COMP_BIN", FnCOMP_BIN},
    {"REPLACE", FnREPLACE},
};

}  // namespace

std::span<const FunctionEntry> TextFunctions()
{
    return kTextFunctions;
}

}  // namespace qel
