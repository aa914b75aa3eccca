// Value storage and conversions: how every value type reads as an integer, a real, a text, a
// date, a time and a logical, how the texts of dates, times, logicals and numbers look and
// are read back, and what storing a value of one type into a field of another does.
//
// Handlers never convert by hand: they read a descriptor through these routines and write one
// through StoreValue. Values live in the program address space and are read and written
// through ProgramMemory() at the descriptor's data address; an address the space refuses
// throws AddressFault, which the execute loop reports. Memos and table fields go through
// Services().values->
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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"
#include "core/shared/runtime_services.h"
#include "core/values/decimal_round.h"
#include "platform/calendar.h"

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
inline double RealRoundedForField(int32_t dispLen, int32_t decimals, double value);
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

// ---- Inline parts ------------------------------------------------------------------------

namespace value_detail {

// A rounding picture holds at most this many characters and decimals.
inline constexpr int kPictureMax = 20;
inline constexpr int kPictureDecimalsMax = 8;
// RealRoundedForField's last step, when only the value's text can tell whether it fits: the
// rounded value formatted with the field's picture.
double FittedToPicture(int32_t dispLen, int pictureDecimals, double rounded);

}  // namespace value_detail

// Every store into a real field comes here: what the text cannot change is settled inline.
inline double RealRoundedForField(int32_t dispLen, int32_t decimals, double value)
{
    if (IsNanOrInf(value)) return 0;
    const int d = std::clamp(decimals, 0, 18);
    const double rounded = RoundToDigit(static_cast<int8_t>(-d), value);
    if (rounded == 0) return 0.0;  // no negative zero in a field
    // Only the picture's decimals and whether it has a whole part decide the text's length.
    const int pictureDecimals = std::min(d, value_detail::kPictureDecimalsMax);
    const int tail = pictureDecimals > 0 ? pictureDecimals + 1 : 0;
    // The text is a sign, the whole digits (none below 1) and the point with the picture's
    // decimals; rounding to those decimals adds at most one whole digit. When even that
    // bound fits, formatting the text could only confirm it.
    // The whole digits are the w >= 1 with floor(magnitude) + 1 < 10^w, that is with
    // magnitude < 10^w - 1, so `room` digits are enough when that holds for w = room; below
    // 10^15 it always does from 16 on.
    if (const double magnitude = std::fabs(rounded); magnitude < 1e15) {
        static constexpr double kBelowPowersOfTen[] = {
            1e0 - 1, 1e1 - 1, 1e2 - 1,  1e3 - 1,  1e4 - 1,  1e5 - 1,  1e6 - 1,  1e7 - 1,
            1e8 - 1, 1e9 - 1, 1e10 - 1, 1e11 - 1, 1e12 - 1, 1e13 - 1, 1e14 - 1, 1e15 - 1};
        const int64_t room = int64_t{dispLen} - 1 - tail;
        if (room >= 16 || (room >= 1 && magnitude < kBelowPowersOfTen[room])) return rounded;
    }
    return value_detail::FittedToPicture(dispLen, pictureDecimals, rounded);
}

}  // namespace qel
