// Storing values and reading them as numbers, dates, times and logicals.
//
// A store reads its whole source before it writes anything, so a value stored into itself or
// into an overlapping field is never clobbered half-way.
#include "core/values/values.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/values/decimal_round.h"
#include "core/values/number_format.h"
#include "core/values/text_utils.h"
#include "core/values/value_access.h"
#include "core/values/value_services.h"
#include "platform/dialogs.h"

namespace qel {
namespace {

using value_detail::CurrentQel32;
using value_detail::ValueBytes;

// Alpha values read as numbers look at no more than this many characters.
constexpr int32_t kNumberTextMax = 20;
using value_detail::kPictureMax;

std::string_view CutTrailing(std::string_view text, bool controlsToo)
{
    while (!text.empty() &&
           (text.back() == ' ' || (controlsToo && static_cast<uint8_t>(text.back()) < ' ')))
        text.remove_suffix(1);
    return text;
}

// A whole number with optional sign after leading blanks; 0 for anything else and for a
// number outside 32 bits.
int32_t TextToInt(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1) return 0;
    }
    value = negative ? -value : value;
    return value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

// The whole part, for reals read as day numbers or seconds; 0 outside 32 bits.
int32_t WholePart(double value)
{
    if (IsNanOrInf(value)) return 0;
    const double whole = std::trunc(value);
    if (whole < INT32_MIN || whole > INT32_MAX) return 0;
    return static_cast<int32_t>(whole);
}

// The first display-length bytes of an alpha value up to its first NUL, capped as numbers
// are read.
std::string NumberSourceText(const TFldDesc& value, bool stopAtNul)
{
    std::string text = ValueBytes(value, std::min(int32_t{value.dispLen}, kNumberTextMax));
    if (stopAtNul) text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

std::vector<uint8_t> ReadSource(const TFldDesc& source, int32_t count)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max(count, 0)));
    ProgramMemory().readBytes(source.data, bytes);
    return bytes;
}

template <class T>
std::vector<uint8_t> LittleEndian(T value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    storeLE<T>(bytes.data(), value);
    return bytes;
}

// A plain value made from a table field, for a temporary: its shape and its bytes.
struct PlainValue {
    TFldDesc shape;
    std::vector<uint8_t> bytes;
};

PlainValue PlainFromTableField(const TFldDesc& source)
{
    PlainValue plain;
    TFldDesc& d = plain.shape;
    d = MakeFldDesc(source.realType, kNil, source.dispLen, 0, source.decimals);
    switch (source.realType) {
    case kTypeAlpha:
    case kTypeMemo: {
        // A memo's text is no memo reference: the temporary holds it as alpha.
        const std::string text = ValueToText(source);
        plain.bytes.assign(text.begin(), text.end());
        d.type = kTypeAlpha;
        d.dispLen = static_cast<int32_t>(text.size());
        d.decimals = 0;
        break;
    }
    case kTypeByte:
        plain.bytes = LittleEndian(static_cast<uint8_t>(ValueToInt(source)));
        break;
    case kTypeShort:
        plain.bytes = LittleEndian(static_cast<int16_t>(ValueToInt(source)));
        break;
    case kTypeLong:
    case kTypeUnsigned:
        plain.bytes = LittleEndian(ValueToInt(source));
        break;
    case kTypeLogical:
        // The table holds "T"/"F": its integer reading would make every logical false.
        plain.bytes = LittleEndian(static_cast<uint8_t>(ValueToBool(source) ? 255 : 0));
        break;
    case kTypeTime:
        // The table holds seconds; a temporary of type T holds a packed time.
        plain.bytes = LittleEndian(SecondsToTime(ValueToInt(source)).value);
        break;
    case kTypeDate:
        plain.bytes = LittleEndian(ValueToDate(source).value);
        break;
    case kTypeReal:
        plain.bytes = LittleEndian(ValueToFloat(source));
        break;
    default:
        d = source;
        plain.bytes = ReadSource(source, source.size);
        break;
    }
    d.size = static_cast<int32_t>(plain.bytes.size());
    return plain;
}

bool TempHolds(TPrgData& program, int32_t size);

void StoreTemporary(int32_t destRef, const TFldDesc& source)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    if (source.type != kTypeTableField) {
        // A plain value is copied within the space, without a staging vector. Its range is
        // checked before anything else, as reading it first would; the copy allows overlap,
        // since a temporary of an earlier statement may lie where this one is put.
        const int32_t size = std::max(int32_t{source.size}, 0);
        if (size > 0) (void)ProgramMemory().span(source.data, static_cast<std::size_t>(size));
        if (!TempHolds(*p, size)) {
            p->KeepTempOrEmpty(destRef);
            return;
        }
        const VAddr at = p->TempPointer();
        ProgramMemory().move(at, source.data, static_cast<std::size_t>(size));
        p->SetTempInfo(destRef, source.type, at, source.dispLen, size, source.decimals);
        p->tempUsed += size;
        return;
    }
    const PlainValue plain = PlainFromTableField(source);
    const auto size = static_cast<int32_t>(plain.bytes.size());
    if (!TempHolds(*p, size)) {
        p->KeepTempOrEmpty(destRef);
        return;
    }
    const VAddr at = p->TempPointer();
    ProgramMemory().writeBytes(at, plain.bytes);
    const TFldDesc& s = plain.shape;
    p->SetTempInfo(destRef, s.type, at, s.dispLen, size, s.decimals);
    p->tempUsed += size;
}

// Whether the temporary memory has `size` bytes left; the message when it has not.
bool TempHolds(TPrgData& program, int32_t size)
{
    const int32_t free = program.TempFree();
    if (free < size) {
        if (TraceOn())
            TraceLine("(Save)(V1) No Temp Memory Remaining : " + std::to_string(free) +
                      " Trying to allocate :" + std::to_string(size));
        BoxRequest box;
        box.text = "No temp memory remaining";
        box.caption = "Information";
        box.flags = MB_OK | MB_ICONINFORMATION;
        Dialogs().messageBox(box);
        return false;
    }
    return true;
}

void StoreMemo(const TFldDesc& dest, const TFldDesc& source)
{
    ValueServices& services = *Services().values;
    int32_t index = dest.memoIndex;
    if (index == -1) {
        const std::optional<int32_t> added = services.AddMemoField(dest);
        if (!added) {
            RunWarning("The memo could not be set up for its file: the text was not stored");
            return;
        }
        index = *added;
    }
    services.SetMemoText(dest.fileHandle, index, ValueToText(source));
}

void StoreTableField(const TFldDesc& dest, const TFldDesc& source)
{
    ValueServices& services = *Services().values;
    const uint32_t field = dest.data;
    switch (dest.realType) {
    case kTypeAlpha:
        services.AssignTableText(field, ValueToTextUntrimmed(source));
        break;
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeTime:
        services.AssignTableInt(field, ValueToInt(source));
        break;
    case kTypeDate: {
        // The empty date stays blank rather than becoming the day before day 1.
        const int32_t days = ValueToInt(source);
        services.AssignTableDate(field, days == 0 ? 0 : days + kJulianDayOfDayZero);
        break;
    }
    case kTypeLogical:
        services.AssignTableText(field, ValueToBool(source) ? "T" : "F");
        break;
    case kTypeMemo:
        services.AssignTableMemo(field, ValueToText(source));
        break;
    case kTypeReal:
        services.AssignTableReal(field, ValueToFloat(source));
        break;
    default:
        break;
    }
}

}  // namespace

int32_t RealToInt(double value)
{
    if (IsNanOrInf(value)) return 0;
    const double rounded = DecimalRoundStd(0, 5, value);
    if (std::fabs(rounded) >= 9.2e18) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(rounded)));
}

// ---- Storing -----------------------------------------------------------------------------

void StoreValue(const TFldDesc& dest, int32_t destRef, const TFldDesc& source)
{
    if (dest.fileHandle == -1) {
        StoreTemporary(destRef, source);
        return;
    }
    AddressSpace& mem = ProgramMemory();
    if (dest.type == source.type && dest.type != kTypeTableField) {
        switch (dest.type) {
        case kTypeAlpha: {
            // Both ranges are checked before a byte moves, as reading the source first and
            // filling the whole field would; the copy allows overlap, then the rest is blanked.
            const auto n = static_cast<std::size_t>(
                std::max(0, std::min(int32_t{source.dispLen}, int32_t{dest.dispLen})));
            const auto width = static_cast<std::size_t>(std::max(int32_t{dest.dispLen}, 0));
            if (n > 0) (void)mem.span(source.data, n);
            if (width > 0) (void)mem.span(dest.data, width);
            mem.move(dest.data, source.data, n);
            if (width > n) mem.fill(dest.data + static_cast<uint32_t>(n), width - n, ' ');
            return;
        }
        case kTypeMemo:
            StoreMemo(dest, source);
            return;
        case kTypeReal:
            StoreRealRounded(dest, mem.readReal(source.data));
            return;
        default:
            // Both sides have the type's width; never read past a shorter source.
            mem.move(dest.data, source.data,
                     static_cast<std::size_t>(
                         std::max(std::min(int32_t{dest.size}, int32_t{source.size}), 0)));
            return;
        }
    }
    switch (dest.type) {
    case kTypeAlpha: {
        const std::string text = PadRightTo(ValueToTextUntrimmed(source), ' ', dest.dispLen);
        mem.writeBytes(dest.data,
                       std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        break;
    }
    case kTypeByte:
        mem.writeU8(dest.data, static_cast<uint8_t>(ValueToInt(source)));
        break;
    case kTypeShort:
        mem.writeU16(dest.data, static_cast<uint16_t>(ValueToInt(source)));
        break;
    case kTypeLong:
    case kTypeUnsigned:
        mem.writeI32(dest.data, ValueToInt(source));
        break;
    case kTypeDate:
        mem.writeU32(dest.data, ValueToDate(source).value);
        break;
    case kTypeTime:
        mem.writeU32(dest.data, ValueToTime(source).value);
        break;
    case kTypeLogical:
        mem.writeU8(dest.data, ValueToBool(source) ? 255 : 0);
        break;
    case kTypeReal:
        StoreRealRounded(dest, ValueToFloat(source));
        break;
    case kTypeMemo:
        StoreMemo(dest, source);
        break;
    case kTypeTableField:
        StoreTableField(dest, source);
        break;
    default:
        // F, O, P and V are not converted into: references and pointers are set by "->".
        break;
    }
}

double value_detail::FittedToPicture(int32_t dispLen, int pictureDecimals, double rounded)
{
    const int tail = pictureDecimals > 0 ? pictureDecimals + 1 : 0;
    const auto hashes =
        static_cast<int>(std::clamp<int64_t>(int64_t{dispLen} - tail, 0, kPictureMax - tail));
    std::string picture(static_cast<std::size_t>(hashes), '#');
    if (pictureDecimals > 0)
        picture += "." + std::string(static_cast<std::size_t>(pictureDecimals), '0');
    const std::string text = FormatFloatPattern(rounded, picture);
    if (text.empty() || static_cast<int64_t>(text.size()) > dispLen) return 0;
    return rounded;
}

void StoreRealRounded(const TFldDesc& dest, double value)
{
    ProgramMemory().writeReal(dest.data, RealRoundedForField(dest.dispLen, dest.decimals, value));
}

// ---- Reading -----------------------------------------------------------------------------

int32_t ValueToInt(const TFldDesc& v)
{
    AddressSpace& mem = ProgramMemory();
    switch (v.type) {
    case kTypeAlpha:
        return TextToInt(CutTrailing(NumberSourceText(v, false), true));
    case kTypeByte:
        return mem.readU8(v.data);
    case kTypeTableField: {
        const int32_t value = Services().values->TableFieldInt(v.data);
        return v.realType == kTypeDate && value > 0 ? value - kJulianDayOfDayZero : value;
    }
    case kTypeDate:
        return PackedDateToDays(PackedDate{mem.readU32(v.data)});
    case kTypeShort:
        return mem.readI16(v.data);
    case kTypeLogical:
        return mem.readU8(v.data) != 0 ? 1 : 0;
    case kTypeReal:
        return RealToInt(mem.readReal(v.data));
    case kTypePacked:
        return RealToInt(value_detail::PackedValue(v));
    case kTypeLong:
    case kTypeUnsigned:
        return mem.readI32(v.data);
    case kTypeTime:
        return TimeToSeconds(PackedTime{mem.readU32(v.data)});
    default:
        return 0;
    }
}

double ValueToFloat(const TFldDesc& v)
{
    AddressSpace& mem = ProgramMemory();
    switch (v.type) {
    case kTypeAlpha:
        return TextToFloat(CutTrailing(NumberSourceText(v, true), false));
    case kTypeByte:
        return mem.readU8(v.data);
    case kTypeShort:
        return mem.readI16(v.data);
    case kTypeLong:
    case kTypeUnsigned:
        return mem.readI32(v.data);
    case kTypeTableField: {
        const double value = Services().values->TableFieldReal(v.data);
        return v.realType == kTypeDate && value > 0 ? value - kJulianDayOfDayZero : value;
    }
    case kTypeDate:
        return PackedDateToDays(PackedDate{mem.readU32(v.data)});
    case kTypeReal:
        return mem.readReal(v.data);
    case kTypePacked:
        return value_detail::PackedValue(v);
    case kTypeTime:
        return TimeToSecondsFrac(PackedTime{mem.readU32(v.data)});
    default:
        return 0;
    }
}

PackedDate ValueToDate(const TFldDesc& v)
{
    AddressSpace& mem = ProgramMemory();
    switch (v.type) {
    case kTypeAlpha:
        return ParseDate(v.dispLen, ValueBytes(v, v.dispLen));
    case kTypeTableField: {
        const std::string text = Services().values->TableFieldText(v.data);
        return value_detail::TableDate(CutTrailing(text, false));
    }
    case kTypeDate:
        return PackedDate{mem.readU32(v.data)};
    case kTypeShort:
        return DaysToPackedDate(mem.readU16(v.data));
    case kTypeLong:
    case kTypeUnsigned: {
        // Unsigned: a negative integer is far beyond the calendar's last day.
        const uint32_t days = mem.readU32(v.data);
        return days > static_cast<uint32_t>(kLastDayNumber)
                   ? kEmptyDate
                   : DaysToPackedDate(static_cast<int32_t>(days));
    }
    case kTypeReal:
        return DaysToPackedDate(WholePart(mem.readReal(v.data)));
    case kTypePacked:
        return DaysToPackedDate(WholePart(value_detail::PackedValue(v)));
    default:
        return kEmptyDate;
    }
}

PackedTime ValueToTime(const TFldDesc& v)
{
    AddressSpace& mem = ProgramMemory();
    switch (v.type) {
    case kTypeAlpha:
        return ParseTime(v.dispLen, ValueBytes(v, v.dispLen));
    case kTypeByte:
        return SecondsToTime(mem.readU8(v.data));
    case kTypeShort:
        return SecondsToTime(mem.readU16(v.data));
    case kTypeLong:
    case kTypeUnsigned:
        return SecondsToTime(static_cast<int32_t>(mem.readU32(v.data)));
    case kTypeTableField:
        return SecondsToTime(Services().values->TableFieldInt(v.data));
    case kTypeReal:
        return SecondsToTime(WholePart(mem.readReal(v.data)));
    case kTypePacked:
        return SecondsToTime(WholePart(value_detail::PackedValue(v)));
    case kTypeTime:
        return PackedTime{mem.readU32(v.data)};
    default:
        return PackedTime{};
    }
}

bool ValueToBool(const TFldDesc& v)
{
    const auto yes = [](char c) { return c == 'Y' || c == 'y' || c == 'T' || c == 't'; };
    switch (v.type) {
    case kTypeAlpha: {
        if (v.dispLen <= 0) return false;
        const std::string text = ValueBytes(v, std::min(int32_t{v.dispLen}, 2));
        if (CurrentQel32()) return text[0] != 0;
        // ".T." is read by its letter; "Yes" in a field of three is read by its first.
        return yes(v.dispLen == 3 && text[0] == '.' ? text[1] : text[0]);
    }
    case kTypeTableField: {
        const std::string text = Services().values->TableFieldText(v.data);
        if (text.empty()) return false;
        return CurrentQel32() ? text[0] != 0 : yes(text[0]);
    }
    case kTypeByte:
    case kTypeShort:
    case kTypeLogical:
    case kTypeLong:
    case kTypeUnsigned:
        return ProgramMemory().readU8(v.data) != 0;
    default:
        return false;
    }
}

// ---- Flags -------------------------------------------------------------------------------

FixedWidthText::FixedWidthText()
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    program_ = p;
    serial_ = p->serialNumber;
    previous_ = p->run.fixedWidthText;
    p->run.fixedWidthText = true;
}

FixedWidthText::~FixedWidthText()
{
    // Only the program that was current when the scope began, and only while it still is:
    // a nested wait may have ended it.
    TPrgData* p = CurrentProgram();
    if (p != nullptr && p == program_ && p->serialNumber == serial_)
        p->run.fixedWidthText = previous_;
}

}  // namespace qel
