// The byte form of a value descriptor, field by field, so the layout holds whatever the
// host's byte order or the compiler's idea of packing.
#include "core/program/fld_desc.h"

#include "platform/bytes.h"

namespace qel {

bool WriteFldDesc(std::span<uint8_t> out, const TFldDesc& d) noexcept
{
    if (out.size() < kFldDescSize) return false;
    ByteWriter w(out);
    // A field's offset is the sum of the widths written before it: dispLen starts at 1 + 4 = 5,
    // and tableFieldPos ends the 50 bytes. Moving or resizing one call shifts all that follow, and
    // ReadFldDesc must change in step.
    w.u8(static_cast<uint8_t>(d.type));
    w.u32(d.data);
    w.i32(d.dispLen);
    w.i32(d.size);
    w.u8(d.decimals);
    w.i32(d.elemCount);
    w.i32(d.elemIndex);
    w.i32(d.fileHandle);
    w.u8(d.binding);
    w.u8(d.upperCase);
    w.i32(d.memoIndex);
    w.u8(d.fmtKind);
    w.u32(d.fmtRef);
    w.i32(d.fieldRef);
    w.u8(static_cast<uint8_t>(d.realType));
    w.u32(d.tableHandle);
    w.i32(d.tableFieldPos);
    return w.ok();
}

std::optional<TFldDesc> ReadFldDesc(std::span<const uint8_t> in) noexcept
{
    if (in.size() < kFldDescSize) return std::nullopt;
    ByteReader r(in);
    TFldDesc d{};
    // Only the length is checked, not the values: a type byte that matches no value-type letter is
    // passed on as it stands.
    d.type = static_cast<char>(r.u8());
    d.data = r.u32();
    d.dispLen = r.i32();
    d.size = r.i32();
    d.decimals = r.u8();
    d.elemCount = r.i32();
    d.elemIndex = r.i32();
    d.fileHandle = r.i32();
    d.binding = r.u8();
    d.upperCase = r.u8();
    d.memoIndex = r.i32();
    d.fmtKind = r.u8();
    d.fmtRef = r.u32();
    d.fieldRef = r.i32();
    d.realType = static_cast<char>(r.u8());
    d.tableHandle = r.u32();
    d.tableFieldPos = r.i32();
    if (!r.ok()) return std::nullopt;
    return d;
}

PointerBytes EncodePointer(VAddr address, char type, uint8_t decimals, int32_t size,
                           int32_t dispLen) noexcept
{
    PointerBytes b{};
    storeLE<uint32_t>(b.data(), address);
    b[4] = static_cast<uint8_t>(type);
    b[5] = decimals;
    // Size goes in bytes 6..9, ahead of display length in 10..13, the reverse of their order in
    // TFldDesc.
    storeLE<int32_t>(b.data() + 6, size);
    storeLE<int32_t>(b.data() + 10, dispLen);
    return b;
}

// The span's fixed extent settles the length at compile time, so there is no failure result. The
// null pointer decodes to type kTypeNone at address 0.
TFldDesc DecodePointer(std::span<const uint8_t, kPointerSize> b) noexcept
{
    // MakeFldDesc takes display length before size, so offset 10 is passed ahead of offset 6; both
    // are int32_t, so a swap would still compile.
    return MakeFldDesc(static_cast<char>(b[4]), loadLE<uint32_t>(b.data()),
                       loadLE<int32_t>(b.data() + 10), loadLE<int32_t>(b.data() + 6), b[5]);
}

}  // namespace qel
