// Value transfer between bound controls and program fields. See field_transfer.h.
#include "core/vm/field_transfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/temp_kept.h"
#include "core/values/locale_settings.h"
#include "core/values/text_utils.h"
#include "core/values/value_services.h"
#include "core/values/values.h"
#include "platform/address_space.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// The element's descriptor; nothing for an unresolved field or an element outside it.
std::optional<TFldDesc> ElementOf(TPrgData& p, char type, int32_t ref, int32_t element)
{
    // Elements count from 0 here and from 1 in ArrayElementOf, so element 0 of an array is asked
    // for as 1. A field with elemCount 0 is a single value and has element 0 alone; element 1 of
    // it gives nothing.
    if (type == 0 || element < 0) return std::nullopt;
    const TFldDesc d = Resolve(p, {type, static_cast<uint32_t>(ref)});
    if (d.type == kTypeNone) return std::nullopt;
    if (d.elemCount > 0) return ArrayElementOf(d, element + 1);
    if (element != 0) return std::nullopt;
    return d;
}

// With no running program, or an element that does not resolve, the caller's `empty` comes back
// and `read` is not run. `read` runs while `kept` is in scope, and its result must own its data,
// since the descriptor may point into temporary memory.
template <class T, class Read>
T Read1(char type, int32_t ref, int32_t element, T empty, Read read)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return empty;
    const TempKept kept(*p);
    const std::optional<TFldDesc> d = ElementOf(*p, type, ref, element);
    return d ? read(*d) : empty;
}

// A value of `type` held in the temporary memory, as the source of a store.
TFldDesc Staged(TPrgData& p, char type, std::span<const uint8_t> bytes, int32_t dispLen,
                uint8_t decimals)
{
    const auto size = static_cast<int32_t>(bytes.size());
    // At least one byte is asked for, so an empty text has an address of its own while its size
    // stays 0. When the allocation fails the empty descriptor goes back, and Store then leaves the
    // field as it is.
    const VAddr at = TempAlloc(p, std::max(size, 1));
    if (at == kNil) return TFldDesc{};
    ProgramMemory().writeBytes(at, bytes);
    return MakeFldDesc(type, at, dispLen, size, decimals);
}

TFldDesc StagedText(TPrgData& p, std::string_view text)
{
    const auto n = static_cast<int32_t>(text.size());
    return Staged(p, kTypeAlpha, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, n, 0);
}

// Copies the value's bytes as the machine holds them, so T has to be the type that `type` is
// stored as: int32_t for kTypeLong, double for kTypeReal, uint8_t for kTypeLogical.
template <class T>
TFldDesc StagedScalar(TPrgData& p, char type, T value, int32_t dispLen, uint8_t decimals)
{
    std::array<uint8_t, sizeof(T)> bytes{};
    std::memcpy(bytes.data(), &value, sizeof(T));
    return Staged(p, type, bytes, dispLen, decimals);
}

void Store(const TFldDesc& dest, const TFldDesc& source)
{
    if (source.type != kTypeNone) StoreValue(dest, dest.fieldRef, source);
}

// Where the text stops being a whole number ([blanks][sign]digits), or nothing when it is one.
std::optional<std::size_t> WholeNumberFault(std::string_view s)
{
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string_view::npos) return s.size();
    if (s[i] == '+' || s[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Gives the place of the first character that does not fit, or the text's length when digits
    // are missing at its end: "12a3" gives 2, "-" gives 1, and "12 " gives 2 because a blank after
    // the digits is a fault as well.
    if (i == digits || i < s.size()) return i;
    return std::nullopt;
}

// The whole number of a text as typed: a character that keeps it from being one is deleted
// and the rest read again, so "12a3" is 123; a text left with no digits is 0. Nothing for a
// number too long for 64 bits.
std::optional<int64_t> WholeNumberOfText(std::string text)
{
    // Each pass removes one character, so the loop ends. "+-5" has its fault at 1, becomes "+5"
    // and reads as 5; "--" becomes "-", which has nothing left to delete at its fault, and gives
    // 0. Past the loop the text holds at least one digit, so the search below finds a character.
    for (;;) {
        const std::optional<std::size_t> fault = WholeNumberFault(text);
        if (!fault) break;
        if (*fault >= text.size()) return 0;
        text.erase(*fault, 1);
    }
    const std::size_t first = text.find_first_not_of(' ');
    const bool negative = text[first] == '-';
    const std::size_t digits = first + ((text[first] == '+' || negative) ? 1 : 0);
    int64_t value = 0;
    for (std::size_t i = digits; i < text.size(); ++i) {
        // Checked before the multiplication, with room for the largest digit: a value up to
        // 922337203685477579 can take any further digit and stay within int64_t. Signed overflow
        // would be undefined, and a result within the maximum can also be negated.
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A number as typed into a number field: [blanks][sign]digits[separator digits][blanks].
bool IsNumberText(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return true;  // an empty text is 0
    const std::size_t last = s.find_last_not_of(' ');
    s = s.substr(first, last - first + 1);
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digit = true;
        } else if (s[i] == Locale().decimalSeparator && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // At least one digit is needed, but it may stand on either side of the separator: "5." and
    // ".5" pass where the separator is a point, while "-", "." and "1 2" do not.
    return digit;
}

// The real value of a text for a number field: at most 30 characters, an empty text 0.
double RealOfText(std::string_view text)
{
    return TextToFloat(text.substr(0, std::min<std::size_t>(text.size(), 30)));
}

// A date text can be read when it holds only digits, blanks and the date separator.
bool ReadsAsDate(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == Locale().dateSeparator;
    });
}

std::string FixedDecimals(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 18), value);
    return std::string(text).substr(0, 30);
}

std::string RightAligned(const std::string& digits, int32_t width)
{
    return TrimTrailingBlanks(PadLeftTo(digits, ' ', width));
}

std::string StoreTextToTableField(const TFldDesc& d, std::string_view text)
{
    ValueServices& values = *Services().values;
    // For a table field `data` is the number the value services know the field by, not an address,
    // so the stores below go through them instead of StoreValue.
    const uint32_t field = d.data;
    switch (values.TableFieldType(field)) {
    case 'C':
        values.AssignTableText(field, text);
        return std::string(text);
    case 'D': {
        const PackedDate date = ParseDate(d.dispLen, text);
        if (!ReadsAsDate(text) || date == kUnreadableDate) return "ERR";
        const std::optional<int32_t> day =
            date == kEmptyDate ? std::nullopt : DayNumberOf(date.year(), date.month(), date.day());
        values.AssignTableDate(field, day ? *day + kJulianDayOfDayZero : 0);
        return std::string(text);
    }
    case 'F':
        values.AssignTableReal(field, RealOfText(text));
        return std::string(text);
    case 'L':
        values.AssignTableText(field, text.empty() ? std::string_view("F") : text);
        return std::string(text);
    case 'M':
        values.AssignTableMemo(field, text);
        return std::string(text);
    case 'N':
        // The table keeps the field's decimals, so a price typed as 12.50 stays 12.50.
        if (!IsNumberText(text)) {
            RunWarning("'" + EchoedText(text) + "' is not a valid number");
            return std::string(text);
        }
        values.AssignTableReal(field, RealOfText(text));
        return std::string(text);
    default:
        return std::string(text);
    }
}

std::string StoreWhole(TPrgData& p, const TFldDesc& d, std::string_view text)
{
    const std::optional<int64_t> value = WholeNumberOfText(std::string(text));
    // The range is tested on the 64-bit value before it is cut to 32 bits, as the cut would make
    // 4294967297 look like 1.
    if (!value || !WholeNumberFits(d.type, *value)) return "ERR";
    // An unsigned field may take 4000000000, which has the bit pattern of -294967296 as a signed
    // long. The text returned is made from `value`, not from these bits, and so reads 4000000000.
    const auto bits = static_cast<int32_t>(static_cast<uint32_t>(*value));
    Store(d, StagedScalar(p, kTypeLong, bits, 10, 0));
    return RightAligned(std::to_string(*value), d.dispLen);
}

std::string StoreDate(TPrgData& p, const TFldDesc& d, std::string_view text)
{
    if (!ReadsAsDate(text)) return "ERR";
    const PackedDate date = ParseDate(d.dispLen, text);
    // "ERR" answers a character that is not accepted in a date, "-1" accepted characters that form
    // no date. Neither case reaches Store, so the field keeps its value.
    if (date == kUnreadableDate) return "-1";
    Store(d, StagedScalar(p, kTypeDate, date.value, d.dispLen, 0));
    return ValueToText(d);
}

std::string StoreMemoText(const TFldDesc& d, std::string_view text)
{
    ValueServices& values = *Services().values;
    int32_t index = d.memoIndex;
    // -1 marks a field with no memo entry yet, as CmdADD leaves a new one. The entry is asked for
    // at the first store; if that fails, no text is stored and the empty text goes back.
    if (index == -1) {
        const std::optional<int32_t> added = values.AddMemoField(d);
        if (!added) return {};
        index = *added;
    }
    values.SetMemoText(d.fileHandle, index, text);
    return std::string(text);
}

std::string StoreTextToProgramField(TPrgData& p, const TFldDesc& d, std::string_view text)
{
    switch (d.type) {
    case kTypeAlpha:
        Store(d, StagedText(p, text));
        return std::string(text);
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned:
        return StoreWhole(p, d, text);
    case kTypeDate:
        return StoreDate(p, d, text);
    case kTypeLogical: {
        // An empty text is no answer of yes: it stores false.
        const char first = text.empty() ? '0' : text.front();
        const uint8_t truth = first == '0' || first == 'N' || first == 'n' ? 0 : 1;
        Store(d, StagedScalar(p, kTypeLogical, truth, 1, 0));
        return std::string(text);
    }
    case kTypeMemo:
        return StoreMemoText(d, text);
    case kTypeReal:
    case kTypePacked: {
        // The text returned is made from the value read back, not from what was typed, so the
        // control shows what the store left in the field.
        Store(d, StagedScalar(p, kTypeReal, RealOfText(text), d.dispLen, d.decimals));
        return FixedDecimals(ValueToFloat(d), d.decimals);
    }
    case kTypeTime:
        Store(d, StagedScalar(p, kTypeTime, ParseTime(d.dispLen, text).value, d.dispLen, 0));
        return std::string(text);
    default:
        return std::string(text);
    }
}

// Runs `write` on the link's element, its temporaries kept; `unbound` for a link to no field
// (or one that does not resolve), `noStore` for a "Z" field.
template <class R, class Write>
R Write1(const FieldLink& link, R unbound, R noStore, Write write)
{
    // The order of the tests decides the answer: a link with no field, or no running program,
    // gives `unbound` even when zFlag is set. ArrayElementIndex has already brought the index to 0
    // or above when ElementOf gets it.
    TPrgData* p = CurrentProgram();
    if (link.type == 0 || p == nullptr) return unbound;
    if (link.zFlag) return noStore;
    const TempKept kept(*p);
    const std::optional<TFldDesc> d = ElementOf(*p, link.type, link.fieldRef, ArrayElementIndex(link));
    if (!d) return unbound;
    return write(*p, *d);
}

// 0 stays 0 and is left to the caller, which knows the minutes; 12 stays 12 with `pm` set, 13
// becomes 1 and 23 becomes 11.
int HourOf12(int hours, bool& pm)
{
    pm = hours > 11;
    if (hours > 12) return hours - 12;
    return hours;
}

std::string TwoDigits(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2.2d", v);
    return text;
}

}  // namespace

bool WholeNumberFits(char type, int64_t value)
{
    switch (type) {
    case kTypeByte:
        return value >= 0 && value <= 255;
    case kTypeShort:
        return value >= -32768 && value <= 32767;
    case kTypeLong:
        return value >= std::numeric_limits<int32_t>::min() &&
               value <= std::numeric_limits<int32_t>::max();
    case kTypeUnsigned:
        return value >= 0 && value <= std::numeric_limits<uint32_t>::max();
    default:
        return true;
    }
}

// ---- Readers ------------------------------------------------------------------------------

std::string FieldToText(char type, int32_t ref, int32_t element)
{
    return Read1<std::string>(type, ref, element, {}, [](const TFldDesc& d) { return ValueToText(d); });
}

std::string FieldToNumberText(char type, int32_t ref, int32_t element)
{
    return Read1<std::string>(type, ref, element, {}, [](TFldDesc d) {
        d.fmtKind = 0;
        d.fmtRef = 0;
        return ValueToText(d);
    });
}

bool FieldToLogical(char type, int32_t ref, int32_t element)
{
    return Read1<bool>(type, ref, element, false, [](const TFldDesc& d) {
        if (d.type == kTypeAlpha || d.type == kTypeTableField) {
            const std::string text = ValueToText(d);
            const char first = text.empty() ? ' ' : static_cast<char>(UpperCase1252(text[0]));
            return first == 'T' || first == 'Y';
        }
        return ValueToInt(d) != 0;
    });
}

PackedTime FieldToTime(char type, int32_t ref, int32_t element)
{
    return Read1<PackedTime>(type, ref, element, {}, [](const TFldDesc& d) { return ValueToTime(d); });
}

std::string FieldToTimeEnterText(TimeEnterSettings& settings, char type, int32_t ref,
                                 int32_t element)
{
    // The layout number carries three choices: an odd one shows the am or pm marker, or four-digit
    // hours for elapsed time; 2 and above add seconds; 4 and above add hundredths. A number out of
    // range takes the nearest layout. TimeEnterSeconds reads elapsed text by the same scheme.
    const int kind = std::clamp(settings.timeFieldType, 0, kTimeTypeCount - 1);
    settings.amShown = true;
    int64_t hours = 0;
    int minutes = 0, seconds = 0, hundredths = 0;
    std::string marker;
    if (settings.elapsedTime) {
        const double total =
            Read1<double>(type, ref, element, 0.0, [](const TFldDesc& d) { return ValueToFloat(d); });
        const double whole = std::floor(std::max(total, 0.0));
        // The cap keeps the conversion in range, since converting a double too large for int64_t
        // is undefined. 3725.5 seconds split into 1 hour, 2 minutes, 5 seconds and 50 hundredths.
        const auto all = static_cast<int64_t>(std::min(whole, 9.2e15));
        hours = all / 3600;
        minutes = static_cast<int>(all / 60 % 60);
        seconds = static_cast<int>(all % 60);
        // A fraction such as 0.996 rounds to 100, which would need a third digit or a carry into
        // the seconds, so it is held at 99.
        hundredths = std::min(99, static_cast<int>(std::lround((std::max(total, 0.0) - whole) * 100)));
    } else {
        const PackedTime t = FieldToTime(type, ref, element);
        hours = t.hours();
        minutes = t.minutes();
        seconds = t.seconds();
        hundredths = t.hundredths();
        if (kind % 2 == 1) {
            bool pm = false;
            int h = HourOf12(static_cast<int>(hours), pm);
            // Midnight exactly shows 00; any other time in its first hour shows 12.
            if (h == 0 && (minutes | seconds | hundredths) != 0) h = 12;
            hours = h;
            marker = pm ? Locale().pm : Locale().am;
            settings.amShown = !pm;
        }
    }
    // Elapsed hours take four digits in the wider layouts, any number beyond.
    const bool wideHours = settings.elapsedTime && kind % 2 == 1;
    char h[32];
    std::snprintf(h, sizeof h, wideHours ? "%4.4lld" : "%2.2lld", static_cast<long long>(hours));
    std::string text = std::string(h) + ":" + TwoDigits(minutes);
    if (kind >= 2) text += ":" + TwoDigits(seconds);
    if (kind >= 4) text += "." + TwoDigits(hundredths);
    if (!settings.elapsedTime && kind % 2 == 1) {
        // tf_7 pads the marker to two places, the others cut it to two.
        text += " " + (kind == 1 ? PadLeftTo(marker, ' ', 2) : marker.substr(0, 2));
    }
    return text;
}

std::string DefaultValueText(std::string_view defaultValue)
{
    if (defaultValue.empty()) return {};
    // A quoted value is a literal and loses its first and last characters: 'abc' gives abc, and a
    // lone quote gives an empty text. Anything else is taken as a field name, upper-cased for the
    // lookup, and an array shows its first element.
    if (defaultValue.front() == '\'' || defaultValue.front() == '"')
        return std::string(defaultValue.substr(1, defaultValue.size() >= 2 ? defaultValue.size() - 2 : 0));
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return {};
    GridFieldRecord record;
    const int32_t ref = FindField(*p, UpperCase1252(defaultValue), record);
    return ref < 0 ? std::string() : FieldToText('F', ref, 0);
}

int32_t ArrayElementIndex(const FieldLink& link)
{
    int32_t index = link.elementNumber;
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return std::max(index, 0);
    const TempKept kept(*p);
    // An index value of 0 or less leaves the link's own elementNumber in force: with elementNumber
    // 4, an index of 3 gives 2 and an index of 0 gives 4. The overload for a GridFieldRecord gives
    // 0 in that last case.
    if (link.elementType != 0) {
        const int32_t given = ValueInt(*p, {link.elementType, static_cast<uint32_t>(link.elementRef)});
        if (given > 0) index = given - 1;
    }
    // A negative index addresses no element: the first one stands in for it.
    index = std::max(index, 0);
    if (link.type != 0) {
        const TFldDesc d = Resolve(*p, {link.type, static_cast<uint32_t>(link.fieldRef)});
        index = std::min(index, std::max(d.elemCount - 1, 0));
    }
    return index;
}

// ---- Writers ------------------------------------------------------------------------------

std::string StoreTextToField(const FieldLink& link, std::string_view text)
{
    // The result is meant for display: the typed text for a link to no field, an empty text for a
    // "Z" field, and otherwise what the store helper returns, which may be a reformatted value or
    // "ERR".
    return Write1<std::string>(link, std::string(text), {}, [text](TPrgData& p, const TFldDesc& d) {
        return d.type == kTypeTableField ? StoreTextToTableField(d, text)
                                         : StoreTextToProgramField(p, d, text);
    });
}

NumberFit NumberTextFit(const FieldLink& link, std::string_view text)
{
    TPrgData* p = CurrentProgram();
    if (link.type == 0 || link.zFlag || p == nullptr) return NumberFit::kTaken;
    const TempKept kept(*p);
    const std::optional<TFldDesc> d = ElementOf(*p, link.type, link.fieldRef, ArrayElementIndex(link));
    if (!d) return NumberFit::kTaken;
    const char table = d->type == kTypeTableField ? Services().values->TableFieldType(d->data) : 0;
    if (table == 0 && d->type != kTypeReal) {
        if (d->type != kTypeByte && d->type != kTypeShort && d->type != kTypeLong &&
            d->type != kTypeUnsigned)
            return NumberFit::kTaken;
        // WholeNumberOfText drops characters that do not belong, so whole-number fields answer
        // taken or too wide and not kNotANumber: "300" is too wide for a byte field, while "abc"
        // reads as 0 and is taken.
        const std::optional<int64_t> value = WholeNumberOfText(std::string(text));
        return value && WholeNumberFits(d->type, *value) ? NumberFit::kTaken : NumberFit::kTooWide;
    }
    if (table != 0 && table != 'N' && table != 'F') return NumberFit::kTaken;
    if (!IsNumberText(text)) return NumberFit::kNotANumber;
    // The stores keep 0 for a value whose text is wider than the field; a value that rounds
    // to 0 is 0 anyway.
    const double value = RealOfText(text);
    // A 0 from RealRoundedForField can mean too wide, so a value that rounds to 0 has to be told
    // apart first: 0.004 with 2 decimals is taken, while 12345.67 in a field too narrow for it
    // comes back as 0 without rounding to 0 and is too wide.
    const bool zero = RoundToDigit(static_cast<int8_t>(-std::clamp<int>(d->decimals, 0, 18)), value) == 0;
    return zero || RealRoundedForField(d->dispLen, d->decimals, value) != 0 ? NumberFit::kTaken
                                                                             : NumberFit::kTooWide;
}

double StoreNumberToField(const FieldLink& link, double value)
{
    return Write1<double>(link, value, 0.0, [value](TPrgData& p, const TFldDesc& d) {
        if (d.type == kTypeTableField) {
            ValueServices& values = *Services().values;
            // Without decimals the fraction is cut, not rounded: 7.9 is assigned as 7 and -7.9 as
            // -7.
            if (d.decimals > 0)
                values.AssignTableReal(d.data, value);
            else
                values.AssignTableInt(d.data, static_cast<int32_t>(std::trunc(value)));
            return value;
        }
        // A whole number its field cannot hold is refused; the control shows what stays.
        const bool whole = d.type == kTypeByte || d.type == kTypeShort || d.type == kTypeLong ||
                           d.type == kTypeUnsigned;
        if (whole &&
            !(std::isfinite(value) && WholeNumberFits(d.type, static_cast<int64_t>(std::trunc(value)))))
            return ValueToFloat(d);
        Store(d, StagedScalar(p, kTypeReal, value, 20, 4));
        return value;
    });
}

double StoreTimeToField(const FieldLink& link, double value)
{
    return Write1<double>(link, value, 0.0, [value](TPrgData& p, const TFldDesc& d) {
        const PackedTime time = DateTimeToPackedTime(value);
        if (d.type == kTypeTableField) {
            // `value` counts in days, so its fraction times 86400000 is the milliseconds since
            // midnight: 0.5 gives 43200000. floor goes down for negative values too, which keeps
            // the fraction at 0 or above: -0.25 gives 0.75 of a day.
            const double ms = std::round((value - std::floor(value)) * 86400000.0);
            Services().values->AssignTableInt(d.data, static_cast<int32_t>(ms));
        } else {
            Store(d, StagedScalar(p, kTypeTime, time.value, 10, 0));
        }
        return value;
    });
}

std::string StoreTimeEnterToField(const TimeEnterSettings& settings, const FieldLink& link,
                                  std::string_view text)
{
    return Write1<std::string>(link, std::string(text), {}, [&](TPrgData& p, const TFldDesc& d) {
        const double seconds = settings.elapsedTime
                                   ? TimeEnterSeconds(settings.timeFieldType, text)
                                   : TimeToSecondsFrac(ParseTime(d.dispLen, text));
        if (d.type == kTypeTableField) {
            ValueServices& values = *Services().values;
            // A numeric table field gets the seconds with their hundredths; other types get whole
            // seconds, the fraction cut.
            if (values.TableFieldType(d.data) == 'N')
                values.AssignTableReal(d.data, seconds);
            else
                values.AssignTableInt(d.data, static_cast<int32_t>(seconds));
        } else if (settings.elapsedTime) {
            // Elapsed time is stored as a plain number of seconds with two decimals, the form
            // FieldToTimeEnterText reads back through ValueToFloat.
            Store(d, StagedScalar(p, kTypeReal, seconds, 14, 2));
        } else {
            Store(d, StagedScalar(p, kTypeTime, ParseTime(d.dispLen, text).value, 10, 0));
        }
        return std::string(text);
    });
}

double TimeEnterSeconds(int timeFieldType, std::string_view text)
{
    const int kind = std::clamp(timeFieldType, 0, kTimeTypeCount - 1);
    const int hourDigits = kind % 2 == 1 ? 4 : 2;
    std::size_t from = 0;
    const int hours = ParseDigits(text, from, hourDigits);
    // The text is read by position: each step passes the digits and one separator, whose character
    // is not looked at. In layout 5, "0001:02:05.50" has its parts at 0, 5, 8 and 11 and gives
    // 3600 + 120 + 5 + 0.5 = 3725.5.
    from += static_cast<std::size_t>(hourDigits) + 1;
    const int minutes = ParseDigits(text, from, 2);
    from += 3;
    const int seconds = kind >= 2 ? ParseDigits(text, from, 2) : 0;
    from += 3;
    const int hundredths = kind >= 4 ? ParseDigits(text, from, 2) : 0;
    return hours * 3600.0 + minutes * 60.0 + seconds + hundredths / 100.0;
}

}  // namespace qel
