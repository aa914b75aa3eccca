// Value transfer between a bound control and its program field, without a widget: the readers
// turn a field (one element of an array field, or a field of a table record) into what a
// control shows, and the writers read what a control holds and store it into the field by
// the field's type. The form layer (forms/control_values.h) takes the texts, numbers, times and
// check states from the widgets and hands them here; data grids and reports read through the
// same readers.
//
// A field is named by its operand (type letter and reference) and resolved afresh on every
// call, never kept as an address; texts are code page 1252. Everything works on the current
// program; without one a reader gives the empty value and a writer stores nothing.
//
// Invariants:
//  - Every reader and writer leaves the program's temporary-memory use and mark as it found
//    them.
//  - An unbound link (operand type 0) stores nothing and hands the value back unchanged; a
//    link to a field marked "Z" stores nothing and hands back the empty value.
//  - A writer never stores a value its field cannot hold: a text that is no date, an
//    impossible date and a whole number outside its type's range are refused ("ERR", "-1",
//    "ERR") and the field keeps what it held.
//  - An element index is always inside the array (ArrayElementIndex); a reader or writer
//    given one outside it reads and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/vm/operands.h"
#include "platform/calendar.h"

namespace qel {

// The field record a bound control holds (binding copies it from LookupField).
using FieldLink = GridFieldRecord;

// How a time-entry control shows a time: TimeFieldType tf_5 .. tf13 (0 .. 5), whether the
// field holds elapsed seconds rather than a clock time, and, written by the reader, whether
// the clock time it shows is before noon (always true for the 24-hour types and elapsed).
struct TimeEnterSettings {
    int timeFieldType = 0;
    bool elapsedTime = false;
    bool amShown = true;
};
inline constexpr int kTimeTypeCount = 6;

// ---- Readers: (type, reference, 0-based element) ----

// The value as display text.
std::string FieldToText(char type, int32_t ref, int32_t element);
// The same with the display format cleared: plain digits, as a number edit shows them.
std::string FieldToNumberText(char type, int32_t ref, int32_t element);
// An alpha or table value is true when it begins with T or Y (either case); any other value
// when its whole number is not 0.
bool FieldToLogical(char type, int32_t ref, int32_t element);
PackedTime FieldToTime(char type, int32_t ref, int32_t element);
// The text in the layout of the settings' type; sets their AM-shown flag.
std::string FieldToTimeEnterText(TimeEnterSettings& settings, char type, int32_t ref,
                                 int32_t element);
// A DfltValue: a quoted text without its quotes, else the value of the program's own field
// of that name, else empty.
std::string DefaultValueText(std::string_view defaultValue);
// The 0-based element the link addresses: its index field's value - 1 when above 0, else its
// constant element; never below 0 nor past the last element.
int32_t ArrayElementIndex(const FieldLink& link);

// ---- Writers ----

// Returns what the control should show afterwards.
std::string StoreTextToField(const FieldLink& link, std::string_view text);
double StoreNumberToField(const FieldLink& link, double value);
// `value` is a date-time; only its time of day is stored.
double StoreTimeToField(const FieldLink& link, double value);
std::string StoreTimeEnterToField(const TimeEnterSettings& settings, const FieldLink& link,
                                  std::string_view text);
// The seconds an elapsed-time text of that type stands for.
double TimeEnterSeconds(int timeFieldType, std::string_view text);

// Whether the link's field, when it holds numbers (a table's N or F field, a program's N, B,
// I, R or U field), can take the text as it stands: kNotANumber for a real field's text
// that is no number, kTooWide for a value its width or type has no room for (a real field
// would keep 0 or the table asterisks instead). Every other field takes any text.
enum class NumberFit { kTaken, kNotANumber, kTooWide };
NumberFit NumberTextFit(const FieldLink& link, std::string_view text);

// Whether a whole number fits a field of that value type (B, I, R, U); other types take any.
bool WholeNumberFits(char type, int64_t value);

}  // namespace qel
