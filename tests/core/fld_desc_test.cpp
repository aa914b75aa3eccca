// Value descriptors: storage widths, the 50-byte layout and its byte form, and what the
// constructors leave zero.
#include "core/program/fld_desc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/bytes.h"

namespace qel {
namespace {

// Pins the binary form of value descriptors: the storage width of a type letter, the packed
// 50-byte record, the 14-byte pointer value and the bytes the make functions leave zero.
// WriteFldDesc turns a descriptor into bytes and ReadFldDesc turns them back; both refuse a span
// that is too short. Distinct supplies the descriptor for the layout and round-trip checks, with
// values chosen so that a misplaced or cut field changes the bytes. The offsets matter because a
// descriptor can also be copied into program memory as it lies in the struct.
TEST(StorageWidth, EachLetter)
{
    struct Case {
        char type;
        int32_t dispLen;
        int32_t width;
    };
    // O takes half its display length, rounded up: 7 and 8 give 4, 1 gives 1. For the largest
    // int32 the rounding must not add one first, which would overflow; the half, 1073741823, plus
    // the odd one is 1 << 30. Letters are case-sensitive, so a small a gets the default 4 and not
    // its length.
    const Case cases[] = {
        {'A', 10, 10},
        {'V', 7, 7},
        {'A', 0, 0},
        {'B', 10, 1},
        {'L', 3, 1},
        {'F', 9, 5},
        {'I', 6, 2},
        {'N', 15, 8},
        {'P', 35, 14},
        {'O', 7, 4},
        {'O', 8, 4},
        {'O', 1, 1},
        {'O', 0, 0},
        {'O', std::numeric_limits<int32_t>::max(), 1 << 30},  // no overflow on the way
        // Letters without a width of their own.
        {'C', 30, 4},
        {'D', 10, 4},
        {'M', 10, 4},
        {'R', 12, 4},
        {'T', 11, 4},
        {'U', 12, 4},
        {'X', 0, 4},
        {'a', 10, 4},
        {'\0', 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.type << "' " << c.dispLen);
        EXPECT_EQ(StorageWidth(c.type, c.dispLen), c.width);
    }
}

TEST(ResultShape, SizeIsTheStorageWidthOfTheType)
{
    // A shape carries its size as a number of its own, so this ties it to the width rule for its
    // type and display length.
    for (const ResultShape& s :
         {kRealResult, kIntegerResult, kLogicalResult, kPointerResult, kFieldRefTextResult}) {
        SCOPED_TRACE(s.type);
        EXPECT_EQ(StorageWidth(s.type, s.dispLen), s.size);
    }
}

// Every field with a value whose bytes differ from its neighbours', so a field at the
// wrong offset or of the wrong width shows.
TFldDesc Distinct()
{
    TFldDesc d{};
    d.type = 'N';
    d.data = 0x11223344;
    d.dispLen = 0x05060708;
    // Negative here and in fileHandle, so these appear as 0xFFFFFFFE and 0xFFFFFFFF and a field
    // stored too narrow would show.
    d.size = -2;
    d.decimals = 0xD1;
    d.elemCount = 0x0E0F1011;
    d.elemIndex = 0x12131415;
    d.fileHandle = -1;
    d.binding = 0xB1;
    d.upperCase = 0xC1;
    d.memoIndex = 0x1C1D1E1F;
    d.fmtKind = 0xF1;
    d.fmtRef = 0x21222324;
    d.fieldRef = 0x25262728;
    d.realType = 'D';
    d.tableHandle = 0x2A2B2C2D;
    d.tableFieldPos = 0x2E2F3031;
    return d;
}

TEST(TFldDesc, LayoutByteForByte)
{
    const TFldDesc d = Distinct();
    std::array<uint8_t, 50> bytes{};
    ASSERT_TRUE(WriteFldDesc(bytes, d));

    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t width;
        uint32_t value;
    };
    const Field fields[] = {
        {"type", 0, 1, 'N'},
        {"data", 1, 4, 0x11223344},
        {"dispLen", 5, 4, 0x05060708},
        {"size", 9, 4, 0xFFFFFFFE},
        {"decimals", 13, 1, 0xD1},
        {"elemCount", 14, 4, 0x0E0F1011},
        {"elemIndex", 18, 4, 0x12131415},
        {"fileHandle", 22, 4, 0xFFFFFFFF},
        {"binding", 26, 1, 0xB1},
        {"upperCase", 27, 1, 0xC1},
        {"memoIndex", 28, 4, 0x1C1D1E1F},
        {"fmtKind", 32, 1, 0xF1},
        {"fmtRef", 33, 4, 0x21222324},
        {"fieldRef", 37, 4, 0x25262728},
        {"realType", 41, 1, 'D'},
        {"tableHandle", 42, 4, 0x2A2B2C2D},
        {"tableFieldPos", 46, 4, 0x2E2F3031},
    };
    // Listed in the same order as the table above, since the loop compares the two by index.
    const std::size_t structOffsets[] = {
        offsetof(TFldDesc, type),          offsetof(TFldDesc, data),
        offsetof(TFldDesc, dispLen),       offsetof(TFldDesc, size),
        offsetof(TFldDesc, decimals),      offsetof(TFldDesc, elemCount),
        offsetof(TFldDesc, elemIndex),     offsetof(TFldDesc, fileHandle),
        offsetof(TFldDesc, binding),       offsetof(TFldDesc, upperCase),
        offsetof(TFldDesc, memoIndex),     offsetof(TFldDesc, fmtKind),
        offsetof(TFldDesc, fmtRef),        offsetof(TFldDesc, fieldRef),
        offsetof(TFldDesc, realType),      offsetof(TFldDesc, tableHandle),
        offsetof(TFldDesc, tableFieldPos),
    };
    // A row added to one table and forgotten in the other fails to compile.
    static_assert(std::size(fields) == std::size(structOffsets));

    // Holds the end of the previous field. Each field must start there, which rules out padding:
    // data sits at offset 1, right behind the one-byte type.
    std::size_t next = 0;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset, next) << "fields are contiguous, in order";
        EXPECT_EQ(structOffsets[i], f.offset);
        uint32_t stored = 0;
        // Puts the value together with the lowest byte first, so 44 33 22 11 reads as 0x11223344
        // on a host of either byte order.
        for (std::size_t b = 0; b < f.width; ++b)
            stored |= uint32_t{bytes[f.offset + b]} << (8 * b);
        EXPECT_EQ(stored, f.value);
        next = f.offset + f.width;
    }
    EXPECT_EQ(next, kFldDescSize);

    // On a little-endian host the struct's own bytes are the layout, so a plain copy of a
    // descriptor into program memory is the same as writing it field by field.
    if constexpr (std::endian::native == std::endian::little) {
        std::array<uint8_t, 50> raw{};
        // The struct has to be packed for this copy to fit; natural alignment would move data to
        // offset 4 and make the struct larger than the 50 bytes of raw.
        std::memcpy(raw.data(), &d, sizeof d);
        EXPECT_EQ(raw, bytes);
    }
}

TEST(TFldDesc, ByteFormRoundTripsAndRefusesShortSpans)
{
    // One byte longer than a descriptor: a larger span is accepted, and the last byte, filled with
    // 0xEE, shows whether the write stopped at 50.
    std::array<uint8_t, 51> bytes{};
    bytes.fill(0xEE);
    ASSERT_TRUE(WriteFldDesc(bytes, Distinct()));
    EXPECT_EQ(bytes[50], 0xEE) << "wrote past the descriptor";

    const auto back = ReadFldDesc(bytes);
    ASSERT_TRUE(back);
    // Writing the descriptor again compares the round trip byte by byte, without needing equality
    // on the struct.
    std::array<uint8_t, 50> again{};
    ASSERT_TRUE(WriteFldDesc(again, *back));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));

    // One byte short is enough for both directions to refuse, and the write must do so before it
    // stores anything.
    std::array<uint8_t, 49> shortBuf{};
    EXPECT_FALSE(WriteFldDesc(shortBuf, Distinct()));
    EXPECT_EQ(shortBuf, (std::array<uint8_t, 49>{})) << "a refused write touched the span";
    EXPECT_FALSE(ReadFldDesc(shortBuf));
}

TEST(PointerValue, LayoutByteForByteAndBack)
{
    const PointerBytes b = EncodePointer(0x12345678, 'N', 4, 8, 0x0102030F);
    // The address takes four bytes, the type and the 4 one each, the 8 and the reference four
    // each, lowest byte first: 14 in all.
    const PointerBytes expected = {0x78, 0x56, 0x34, 0x12, 'N',  4,    8,
                                   0,    0,    0,    0x0F, 0x03, 0x02, 0x01};
    EXPECT_EQ(b, expected);
    const TFldDesc d = DecodePointer(b);
    // Decoding keeps whatever the pointer holds, so encoding again gives the same bytes. The
    // element count is not part of a pointer and comes back as 0.
    EXPECT_EQ(PointerTo(d), b);
    EXPECT_EQ(d.elemCount, 0);
    EXPECT_EQ(DecodePointer(PointerBytes{}).type, kTypeNone) << "the null pointer";
}

TEST(MakeFldDesc, SetsTheLeadingFieldsAndZeroesTheRest)
{
    const TFldDesc d = MakeFldDesc('N', 0x10000, 15, 8, 4);
    EXPECT_EQ(d.type, 'N');
    EXPECT_EQ(d.data, 0x10000u);
    EXPECT_EQ(d.dispLen, 15);
    EXPECT_EQ(d.size, 8);
    EXPECT_EQ(d.decimals, 4);
    EXPECT_EQ(d.fileHandle, 0) << "a made descriptor is never a temporary";

    std::array<uint8_t, 50> bytes{};
    ASSERT_TRUE(WriteFldDesc(bytes, d));
    // Type, address, display length, size and decimals fill bytes 0 to 13, so from 14 on
    // everything must be zero.
    for (std::size_t i = 14; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;

    const TFldDesc e = MakeFldDescEx('R', 0x20000, 12, 4, 0, 3, 0xA5A5A5A5);
    EXPECT_EQ(e.fmtKind, 3);
    EXPECT_EQ(e.fmtRef, 0xA5A5A5A5u);
    ASSERT_TRUE(WriteFldDesc(bytes, e));
    for (std::size_t i = 14; i < bytes.size(); ++i) {
        // The format kind is byte 32 and its reference bytes 33 to 36, the only ones past 13 that
        // the longer form sets.
        if (i >= 32 && i < 37) continue;  // the display format
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

}  // namespace
}  // namespace qel
