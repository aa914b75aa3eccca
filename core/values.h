// Value storage and conversions: how every value type reads as an integer, a real, a text, a
// date, a time and a logical, how the texts of dates, times, logicals and numbers look and
// are read back, and what storing a value of one type into a field of another does.
//
// Handlers never convert by hand: they read a descriptor through these routines and write one
// through StoreValue. Values live in the program address space and are read and written
// through ProgramMemory() at the descriptor's data address; an address the space refuses
// throws AddressFault, which the execute loop reports. Memos and table fields go through
// ValueServicesInstance().
//
// The current program decides four things: a "QEL32" program reads alpha logicals by their
// first byte and cuts trailing control characters from alpha texts; a form program trims the
// texts of ValueToText; the fixed-width flag (FixedWidthText) makes every text exactly as wide
// as its display length; the untrimmed flag (ValueToTextUntrimmed) suspends the trimming.
// Without a current program none of these apply.
//
// Invariants:
//  - A store never writes outside the destination's own bytes (display length for alpha,
//    storage width otherwise) and leaves the destination unchanged when it stores nothing.
//  - A number's text never loses leading digits: one too wide for its field shows as '*'s.
//  - Conversions read their source and never write it (constants stay constant).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/calendar.h"
#include "core/fld_desc.h"

namespace qel {

class TPrgData;

// ---- Storing -----------------------------------------------------------------------------

// Converts `source` to the destination's type and stores it. A temporary destination (file
// handle -1) takes a copy of the source in the program's temporary memory, and its field
// entry `destRef` is re-typed to the source's shape; every other destination keeps its type.
void StoreValue(const TFldDesc& dest, int32_t destRef, const TFldDesc& source);

// Stores `value` rounded to the destination's decimals (halves away from zero) as the
// 8-byte real of an N destination. A value whose text does not fit the display length is
// stored as 0: stored data relies on that rule.
void StoreRealRounded(const TFldDesc& dest, double value);
// The value StoreRealRounded stores into a field of that display length and decimals.
double RealRoundedForField(int32_t dispLen, int32_t decimals, double value);
// A real read as a whole number: rounded halves away from zero with the standard tolerance,
// then the low 32 bits; 0 for NaN, infinities and magnitudes beyond 64 bits.
int32_t RealToInt(double value);

// ---- Reading -----------------------------------------------------------------------------

int32_t ValueToInt(const TFldDesc& value);
double ValueToFloat(const TFldDesc& value);
std::string ValueToText(const TFldDesc& value);
// ValueToText without the trimming of form programs.
std::string ValueToTextUntrimmed(const TFldDesc& value);
PackedDate ValueToDate(const TFldDesc& value);
PackedTime ValueToTime(const TFldDesc& value);
bool ValueToBool(const TFldDesc& value);

// The names the program object's callers use for the same two conversions.
inline int32_t ValueInt(const TFldDesc& value)
{
    return ValueToInt(value);
}
inline bool ValueBool(const TFldDesc& value)
{
    return ValueToBool(value);
}

// Sets the current program's fixed-width text flag for its scope and puts the old state
// back at the end; the list windows and field display of the character screen hold one
// around their conversions.
class FixedWidthText {
public:
    FixedWidthText();
    ~FixedWidthText();
    FixedWidthText(const FixedWidthText&) = delete;
    FixedWidthText& operator=(const FixedWidthText&) = delete;

private:
    TPrgData* program_ = nullptr;
    int32_t serial_ = 0;
    bool previous_ = false;
};

// ---- Texts of dates, times and logicals --------------------------------------------------

// Date order and separator come from Locale(). Display lengths 5 and 7 show month and year,
// 8 and 10 the whole date (two- or four-digit years), 99 "yyyymmdd". An empty or impossible
// date shows as zeros.
std::string FormatDate(int32_t dispLen, PackedDate date);
// Reads a date text of that display length (up to its first NUL). Blank gives the empty
// date; a two-digit year above 30 is 19xx, 0..30 20xx; a date the calendar refuses gives
// kUnreadableDate.
PackedDate ParseDate(int32_t dispLen, std::string_view text);

// Display lengths 5 (hh:mm), 7 (hh:mm AM), 8 (hh:mm:ss), 10 (hh:mm:ss AM), 11 (hh:mm:ss.cc)
// and 13 (hh:mm:ss.cc AM); the 12-hour texts are one character wider than their length.
std::string FormatTime(int32_t dispLen, PackedTime time);
// Reads a time text; never refuses one. Midnight typed on a 12-hour clock is 00:00:00.01.
PackedTime ParseTime(int32_t dispLen, std::string_view text);

// Width 3: ".T." / ".F."; any other width "True " / "False". Only 1 is true.
std::string LogicalText(int logical, int32_t width);

// The digits of a packed decimal: two a byte, high nibble first; a first high nibble of 0xE
// is "-", any nibble that is no digit reads "0"; a point before the last `decimals` digits.
std::string PackedDecimalToText(std::span<const uint8_t> bytes, int32_t decimals);

// The value of up to `count` digits of `text` from `position` (0-based). Blanks before the
// first nonzero digit count as zeros; reading stops at anything else.
int32_t ParseDigits(std::string_view text, std::size_t position, int count);

}  // namespace qel
