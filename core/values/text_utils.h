// Text and number helpers that many commands and built-in functions share.
//
// Texts are cp1252 byte strings. Where case matters, the "locale" forms use the 1252 case
// table and the a..z forms touch ASCII letters only; nothing here reads the POSIX locale.
// Buffers are byte spans (program memory or host memory): every routine stays inside the
// span it is given, whatever the lengths and counts it is asked for. Nothing keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/fld_desc.h"

namespace qel {

// ---- Padding, cutting, repeating -------------------------------------------------------

// Padded on the right with `ch` to `width`; a longer text keeps its first `width` characters.
std::string PadRightTo(std::string_view text, char ch, int width);
// Padded on the left with `ch` to `width`; a longer text keeps its last `width` characters.
std::string PadLeftTo(std::string_view text, char ch, int width);
// `count` copies of `ch`; none for a count of 0 or less.
std::string RepeatChar(char ch, int count);

// The blanks over `width` bytes of `buffer` (never beyond it), then `text` up to its first
// NUL copied in, cut to the width.
void PadToFixed(std::string_view text, std::span<uint8_t> buffer, int width);

// ---- Case ------------------------------------------------------------------------------

// The letters a..z upper-cased; every other byte as it is.
std::string UpperCaseChars(std::string_view text);

// Upper-cases the buffer in place by the 1252 table. With `keepQuotes`, a run that opens
// with a single or double quote keeps its case up to the same quote again (or to the end).
void UpperCaseField(std::span<uint8_t> buffer, bool keepQuotes);

// ---- Searching and splitting -----------------------------------------------------------

// Every occurrence of `oldText` replaced by `newText`, the search going on after each
// replacement (a replacement is never searched again). Without `caseSensitive` both are
// compared by the 1252 case table. An empty `oldText` replaces nothing.
std::string ReplaceAllText(std::string_view text, std::string_view oldText,
                           std::string_view newText, bool caseSensitive);

// Adds the parts of `text` between separators to `list`, which is not cleared first. Empty
// parts before a separator are added; an empty last part is not.
void SplitByChar(std::string_view text, char separator, std::vector<std::string>& list);

// The lines of a text as a list of lines reads it: CR LF, LF and CR alone end a line; a last
// line without its end counts, and a text that ends with a line break has no empty last line.
std::vector<std::string> TextLines(std::string_view text);

// 1-based position of `part` in `text` at or after `start` (0 or less counts as 1); 0 when
// it is absent or empty.
int PosFrom(std::string_view text, std::string_view part, int start);

// ---- Word wrap -------------------------------------------------------------------------

// The lines of a word-wrapping memo `columns` characters wide (below 1 counts as 1), as its
// line list holds them: a line breaks after the last blank that fits, or inside a word
// longer than the line; the blanks at a break stay at the end of their line, so the lines
// joined give the text back without its line breaks. CR, LF and CR LF end a line; a text
// that ends with a line break has no empty last line, and an empty text has no line.
std::vector<std::string> WordWrapLines(std::string_view text, int columns);

// ---- Numbers ---------------------------------------------------------------------------

// The number a formatted number text stands for, read with the locale's separators and
// currency sign: "(1,234.50)", "<5>", "12-" and "12.50 CR" are negative; 0 for a text that
// is not a number.
double TextToFloat(std::string_view text);
// The same, with nothing for a text that is no number (the empty text included).
std::optional<double> TryTextToFloat(std::string_view text);

// ---- Lengths and comparisons -----------------------------------------------------------

// The text without the blanks (code 32) at its end, or at both ends.
std::string_view WithoutTrailingBlanks(std::string_view text);
std::string_view WithoutOuterBlanks(std::string_view text);
// Length without trailing blanks (code 32 only).
int TrimmedLength(std::string_view text);
// Length without trailing bytes of code 32 or below.
int TextEndLength(std::string_view text);
int TextEndLength(std::span<const uint8_t> buffer);
// Length without trailing bytes below code 32; blanks stay.
int CtlEndLength(std::string_view text);
int CtlEndLength(std::span<const uint8_t> buffer);
// Leading bytes of code 32 or below within the display length of an alpha value in program
// memory.
int LeadingBlankCount(const TFldDesc& alpha);

// True when the first `count` bytes of both buffers are equal; false when either is shorter.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, std::size_t count);

// ---- Zero-terminated and length-prefixed texts -----------------------------------------

// The bytes up to the first NUL, at most `maximum` of them, with trailing blanks and control
// characters removed.
std::string TextFromZeroTerminated(std::span<const uint8_t> buffer, int maximum);
// Turns a length-prefixed text (length in the first byte) into a zero-terminated one in
// place: the characters move one place to the front and a NUL follows them. A length that
// would run past the buffer is cut to it. Returns the text's length.
int LengthPrefixedToZeroTerminated(std::span<uint8_t> buffer);

}  // namespace qel
