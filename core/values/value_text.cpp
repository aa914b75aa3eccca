// The text of a value: one text per source type, then the trimming that the current program's
// kind and flags ask for. Also the texts of logicals and packed decimals.
#include <algorithm>
#include <charconv>
#include <string>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/number_format.h"
#include "core/values/text_utils.h"
#include "core/values/value_access.h"
#include "core/values/value_services.h"
#include "core/values/values.h"

namespace qel {
namespace {

using value_detail::CurrentQel32;
using value_detail::ValueBytes;

// Right-aligned in the width; a longer number is kept whole.
std::string RightAligned(int64_t value, int32_t width)
{
    std::string s = std::to_string(value);
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string Stars(int32_t width)
{
    return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
}

// An N value shown in its field: edited when the field carries edit flags, else fixed-point
// right-aligned in the display length. A number that does not fit shows as '*'s: cutting its
// front would show another number.
std::string NumberText(const TFldDesc& field, double value)
{
    if (field.fmtKind != 0)
        return FormatNumberText(value, field.dispLen, field.fmtRef & 0xFF, field.decimals);
    const std::string text = FixedPointText(value, field.dispLen, field.decimals);
    if (static_cast<int64_t>(text.size()) > field.dispLen) return Stars(field.dispLen);
    return PadLeftTo(text, ' ', field.dispLen);
}

bool IsNumericType(char type)
{
    switch (type) {
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned:
    case kTypeReal:
    case kTypePacked:
        return true;
    default:
        return false;
    }
}

std::string TableFieldText(const TFldDesc& v)
{
    ValueServices& services = *Services().values;
    switch (v.realType) {
    case kTypeMemo: {
        std::string text = services.TableMemoText(v.data);
        text.resize(static_cast<std::size_t>(TrimmedLength(text)));
        return text;
    }
    case kTypeReal:
        return NumberText(v, services.TableFieldReal(v.data));
    case kTypeShort:
        return RightAligned(services.TableFieldInt(v.data), v.dispLen);
    case kTypeDate:
        return FormatDate(v.dispLen, value_detail::TableDate(services.TableFieldText(v.data)));
    case kTypeLogical: {
        const std::string text = services.TableFieldText(v.data);
        const char c = text.empty() ? 0 : text[0];
        return c == 'T' || c == 't' || c == 'Y' || c == 'y' ? ".T." : ".F.";
    }
    case kTypeTime:
        return FormatTime(v.dispLen, SecondsToTime(services.TableFieldInt(v.data)));
    default:
        return services.TableFieldText(v.data);
    }
}

std::string RawText(const TFldDesc& v)
{
    AddressSpace& mem = ProgramMemory();
    switch (v.type) {
    case kTypeAlpha: {
        std::string text = ValueBytes(v, v.dispLen);
        const TPrgData* p = CurrentProgram();
        if (CurrentQel32() && !(p != nullptr && p->run.fixedWidthText))
            text.resize(static_cast<std::size_t>(CtlEndLength(text)));
        return text;
    }
    case kTypeByte:
        return RightAligned(mem.readU8(v.data), v.dispLen);
    case kTypeShort:
        return RightAligned(mem.readI16(v.data), v.dispLen);
    case kTypeLong:
    case kTypeUnsigned:
        return RightAligned(mem.readI32(v.data), v.dispLen);
    case kTypeLogical:
        return LogicalText(mem.readU8(v.data) != 0 ? 1 : 0, v.dispLen);
    case kTypeDate:
        return FormatDate(v.dispLen, PackedDate{mem.readU32(v.data)});
    case kTypeTime:
        return FormatTime(v.dispLen, PackedTime{mem.readU32(v.data)});
    case kTypeReal:
        return NumberText(v, mem.readReal(v.data));
    case kTypePacked:
        return FixedPointText(value_detail::PackedValue(v), v.dispLen, v.decimals);
    case kTypeFieldRef:
        return "F " + RightAligned(mem.readI32(v.data + 1), kFieldRefTextResult.dispLen);
    case kTypeMemo:
        return Services().values->ReadMemo(v);
    case kTypeTableField:
        return TableFieldText(v);
    default:
        return {};
    }
}

// Restores the current program's untrimmed flag however the conversion ends.
class UntrimmedScope {
public:
    UntrimmedScope() : program_(CurrentProgram())
    {
        if (program_ == nullptr) return;
        previous_ = program_->run.untrimmed;
        program_->run.untrimmed = true;
    }
    ~UntrimmedScope()
    {
        if (program_ != nullptr) program_->run.untrimmed = previous_;
    }
    UntrimmedScope(const UntrimmedScope&) = delete;
    UntrimmedScope& operator=(const UntrimmedScope&) = delete;

private:
    TPrgData* program_;
    bool previous_ = false;
};

}  // namespace

std::string ValueToText(const TFldDesc& value)
{
    std::string text = RawText(value);
    const TPrgData* p = CurrentProgram();
    if (p == nullptr) return text;
    if (!p->formProgram && p->run.fixedWidthText) {
        text.resize(static_cast<std::size_t>(TextEndLength(text)));
        // Same rule as the plain form: a number is never shown with digits cut away.
        const char type = value.type == kTypeTableField ? value.realType : value.type;
        if (IsNumericType(type) && static_cast<int64_t>(text.size()) > value.dispLen)
            return Stars(value.dispLen);
        return PadRightTo(text, ' ', value.dispLen);
    }
    if (p->formProgram && !p->run.untrimmed)
        text.resize(static_cast<std::size_t>(TextEndLength(text)));
    return text;
}

std::string ValueToTextUntrimmed(const TFldDesc& value)
{
    UntrimmedScope untrimmed;
    return ValueToText(value);
}

std::string LogicalText(int logical, int32_t width)
{
    if (width == 3) return logical == 1 ? ".T." : ".F.";
    return logical == 1 ? "True " : "False";
}

std::string PackedDecimalToText(std::span<const uint8_t> bytes, int32_t decimals)
{
    // Each byte gives two characters, the first high nibble the sign.
    std::string chars;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (const int nibble : {bytes[i] >> 4, bytes[i] & 0x0F}) {
            if (chars.empty() && nibble == 0xE)
                chars += '-';
            else
                chars += nibble <= 9 ? static_cast<char>('0' + nibble) : '0';
        }
    }
    if (decimals <= 0 || chars.empty()) return chars;
    // The point stands before the last `decimals` digit places whether the count is even or
    // odd; the sign holds the first place.
    const int64_t point = static_cast<int64_t>(chars.size()) - decimals;
    if (point > 0) {
        chars.insert(static_cast<std::size_t>(point), 1, '.');
        return chars;
    }
    const bool negative = chars[0] == '-';
    if (negative) chars[0] = '0';
    return (negative ? "-." : ".") + std::string(static_cast<std::size_t>(-point), '0') + chars;
}

namespace value_detail {

std::string ValueBytes(const TFldDesc& value, int32_t count)
{
    if (count <= 0) return {};
    const std::span<const uint8_t> bytes =
        std::as_const(ProgramMemory()).span(value.data, static_cast<std::size_t>(count));
    return std::string(bytes.begin(), bytes.end());
}

double PackedValue(const TFldDesc& value)
{
    const int32_t size = value.size > 0 ? value.size : StorageWidth(kTypePacked, value.dispLen);
    const std::span<const uint8_t> bytes =
        std::as_const(ProgramMemory()).span(value.data, static_cast<std::size_t>(size));
    // Read without the locale's separators: the digit text always has a plain point.
    const std::string text = PackedDecimalToText(bytes, value.decimals);
    double result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    return ec == std::errc{} && end == text.data() + text.size() ? result : 0.0;
}

PackedDate TableDate(std::string_view text)
{
    if (text.find_first_not_of(' ') == std::string_view::npos) return kEmptyDate;
    const int year = ParseDigits(text, 0, 4);
    const int month = ParseDigits(text, 4, 2);
    const int day = ParseDigits(text, 6, 2);
    if (!DayNumberOf(year, month, day)) return kEmptyDate;
    return PackedDate::Of(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                          static_cast<uint8_t>(day));
}

bool CurrentQel32()
{
    const TPrgData* p = CurrentProgram();
    return p != nullptr && p->qel32;
}

}  // namespace value_detail
}  // namespace qel
