// Value descriptors and value types.
//
// Every value a handler reads or writes travels as a TFldDesc: what kind of value it is
// (one type letter), where its bytes lie in the program address space and how wide it is
// shown. Descriptors are plain data, copied by value; nothing in one is owned, so a handler
// may keep local copies freely and let them go without clean-up.
//
// Invariants:
//  - TFldDesc is exactly 50 bytes, packed, its fields in the fixed order below. Programs
//    may find descriptors copied into their areas, so that order and those widths are the
//    layout; WriteFldDesc / ReadFldDesc give it byte for byte (little-endian).
//  - Being packed, its wider members lie unaligned: none is ever bound to a reference. A
//    call that takes its arguments by reference (std::min, std::max, std::clamp, a
//    container's find or push_back) is given a value read first: std::max(int32_t{d.size}, 0).
//  - A descriptor built by MakeFldDesc has every field after `decimals` zero (MakeFldDescEx
//    also sets the two display-format fields); in particular its file handle is 0, so it
//    is never taken for a temporary.
//  - Element index 0 and 1 both address the first element of an array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/address_space.h"

namespace qel {

// ---- Value-type letters ----------------------------------------------------------------

inline constexpr char kTypeNone = 0;          // empty descriptor: no value
inline constexpr char kTypeAlpha = 'A';       // fixed-width text, blank padded, never NUL ended
inline constexpr char kTypeByte = 'B';        // unsigned byte
inline constexpr char kTypeTableField = 'C';  // field bound to a table; real type in realType
inline constexpr char kTypeDate = 'D';        // PackedDate
inline constexpr char kTypeFieldRef = 'F';    // 5-byte operand naming another field
inline constexpr char kTypeShort = 'I';       // 16-bit signed
inline constexpr char kTypeLogical = 'L';     // one byte, 0 false, anything else true
inline constexpr char kTypeMemo = 'M';        // memo index kept by the data-file manager
inline constexpr char kTypeReal = 'N';        // 8-byte IEEE double
inline constexpr char kTypePacked = 'O';      // packed decimal, sign nibble first
inline constexpr char kTypePointer = 'P';     // 14-byte pointer value
inline constexpr char kTypeLong = 'R';        // 32-bit signed
inline constexpr char kTypeTime = 'T';        // PackedTime
inline constexpr char kTypeUnsigned = 'U';    // 32 bits, converted exactly like R
inline constexpr char kTypeVarAlpha = 'V';    // alpha whose display length is set at run time

// The letters a field may take when it is redefined at run time, and when it is added or
// given new storage at run time.
inline constexpr std::string_view kRedefineTypes = "ABNPRTDLIO";
inline constexpr std::string_view kNewFieldTypes = "ABNPRTDLIOFU";

// The letters a field entry of a program file may hold; a field of any other letter would
// take no value and show none. "Z" marks a field that nothing is stored into, on purpose.
inline constexpr std::string_view kFieldTypeLetters = "ABCDFILMNOPRTUVZ";
constexpr bool IsFieldTypeLetter(char type) noexcept
{
    return type != 0 && kFieldTypeLetters.find(type) != std::string_view::npos;
}

// The widest a field can be shown. A text is shown as its own bytes, which must fit in a data
// buffer; every other value is turned into a text of its display length, and none is wider
// than a display length that a constant record can carry (16 bits).
inline constexpr int32_t kMaxTextDisplayLength = 256 << 20;
inline constexpr int32_t kMaxValueDisplayLength = 0xFFFF;
constexpr bool DisplayLengthFits(char type, int32_t dispLen) noexcept
{
    const bool text =
        type == kTypeAlpha || type == kTypeVarAlpha || type == kTypeMemo || type == kTypeTableField;
    return dispLen >= 0 && dispLen <= (text ? kMaxTextDisplayLength : kMaxValueDisplayLength);
}

// Byte sizes of the two fixed-layout values that are not plain scalars.
inline constexpr int32_t kFieldRefSize = 5;
inline constexpr int32_t kPointerSize = 14;
// In a record-manager record a memo field holds its memo's reference: memo number, text
// length and time stamp, 32-bit each (memo number 0: no memo).
inline constexpr int32_t kMemoReferenceWidth = 12;

// Storage bytes of one value of `type` shown `dispLen` wide. Letters without a width of
// their own (C, D, M, R, T, U and anything unknown) take 4.
constexpr int32_t StorageWidth(char type, int32_t dispLen) noexcept
{
    switch (type) {
    case kTypeAlpha:
    case kTypeVarAlpha:
        return dispLen;
    case kTypeByte:
    case kTypeLogical:
        return 1;
    case kTypeFieldRef:
        return kFieldRefSize;
    case kTypeShort:
        return 2;
    case kTypeReal:
        return 8;
    // Two digits a byte; done in 64 bits so the largest display length cannot overflow.
    case kTypePacked:
        return static_cast<int32_t>((int64_t{dispLen} + 1) / 2);
    case kTypePointer:
        return kPointerSize;
    default:
        return 4;
    }
}

// ---- The descriptor --------------------------------------------------------------------

struct __attribute__((packed)) TFldDesc {
    char type;              // value-type letter; kTypeNone when the descriptor holds no value
    VAddr data;             // first byte of the value; for C the table's field handle
    int32_t dispLen;        // width of the text form; for D and T also the code of that form
    int32_t size;           // storage bytes of one value (of one element of an array)
    uint8_t decimals;       // digits after the point of N and O values
    int32_t elemCount;      // elements of an array field, 0 for a single value
    int32_t elemIndex;      // 1-based element that `data` points at, 0 when none was chosen
    int32_t fileHandle;     // open-file slot the field is bound to, 0 none, -1 a temporary
    uint8_t binding;        // number given when the field was placed in a record buffer
    uint8_t upperCase;      // nonzero: texts assigned to the field are upper-cased
    int32_t memoIndex;      // memo's index in its file slot, -1 not yet registered
    uint8_t fmtKind;        // display-format kind, 0 none; also the storage of a one-char value
    uint32_t fmtRef;        // numeric edit flags, or the reference of a format held elsewhere
    int32_t fieldRef;       // program field the descriptor came from, 0 for computed values
    char realType;          // for C: the field's own value type
    uint32_t tableHandle;   // for C: data handle of the table that holds the field
    int32_t tableFieldPos;  // for C: field position; for a literal number, the number itself
};

static_assert(sizeof(TFldDesc) == 50);
inline constexpr std::size_t kFldDescSize = sizeof(TFldDesc);

// A zero-filled descriptor with type, data address, display length, size and decimals set.
constexpr TFldDesc MakeFldDesc(char type, VAddr data, int32_t dispLen, int32_t size,
                               uint8_t decimals) noexcept
{
    TFldDesc d{};
    d.type = type;
    d.data = data;
    d.dispLen = dispLen;
    d.size = size;
    d.decimals = decimals;
    return d;
}

// As MakeFldDesc, also setting the display format.
constexpr TFldDesc MakeFldDescEx(char type, VAddr data, int32_t dispLen, int32_t size,
                                 uint8_t decimals, uint8_t fmtKind, uint32_t fmtRef) noexcept
{
    TFldDesc d = MakeFldDesc(type, data, dispLen, size, decimals);
    d.fmtKind = fmtKind;
    d.fmtRef = fmtRef;
    return d;
}

// The data address of element `element` (1-based) of the array `array` describes, wherever
// in the array its data points (its chosen element); nothing for an element outside
// 1..count, a descriptor of no array, or an address past the address space.
constexpr std::optional<VAddr> ArrayElementPtr(int32_t element, const TFldDesc& array) noexcept
{
    if (array.elemCount <= 0 || array.size <= 0 || element < 1 || element > array.elemCount)
        return std::nullopt;
    const int64_t chosen = array.elemIndex > 0 ? array.elemIndex : 1;
    const int64_t at = int64_t{array.data} + (int64_t{element} - chosen) * array.size;
    if (at <= 0 || at > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<VAddr>(at);
}

// The descriptor's bytes as programs see them. Both refuse (false / nullopt) a span shorter
// than kFldDescSize and touch nothing then.
bool WriteFldDesc(std::span<uint8_t> out, const TFldDesc& d) noexcept;
std::optional<TFldDesc> ReadFldDesc(std::span<const uint8_t> in) noexcept;

// ---- Pointer values ---------------------------------------------------------------------

// A P value: the address, type letter, decimals, byte size and display length of the value
// it designates, in 14 little-endian bytes; all zero is the null pointer. Programs see and
// move these bytes, so the layout is fixed here once.
using PointerBytes = std::array<uint8_t, kPointerSize>;
PointerBytes EncodePointer(VAddr address, char type, uint8_t decimals, int32_t size,
                           int32_t dispLen) noexcept;
inline PointerBytes PointerTo(const TFldDesc& d) noexcept
{
    return EncodePointer(d.data, d.type, d.decimals, d.size, d.dispLen);
}
// The designated value's descriptor: those five fields, every other one zero.
TFldDesc DecodePointer(std::span<const uint8_t, kPointerSize> bytes) noexcept;

// ---- Shapes of the values the evaluator makes ------------------------------------------

// Type, display length, decimals and size of a computed value; they show in every text
// form of it, so they are fixed here once. Text results take the text's own length.
struct ResultShape {
    char type;
    int32_t dispLen;
    uint8_t decimals;
    int32_t size;
};

// In order: arithmetic on reals; arithmetic on integers, dates and times; comparison and
// logical operators; pointer arithmetic; a field reference (F) shown as text.
inline constexpr ResultShape kRealResult{kTypeReal, 15, 4, 8};
inline constexpr ResultShape kIntegerResult{kTypeLong, 12, 0, 4};
inline constexpr ResultShape kLogicalResult{kTypeLogical, 3, 0, 1};
inline constexpr ResultShape kPointerResult{kTypePointer, 35, 0, kPointerSize};
inline constexpr ResultShape kFieldRefTextResult{kTypeLong, 9, 0, 4};

}  // namespace qel
