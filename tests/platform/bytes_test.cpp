// Little-endian codecs: the stored byte order of every width, and refusals that leave the
// buffer untouched.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace qel {
namespace {

// Writes `v` at an odd offset (so alignment cannot hide a fault), compares the stored bytes
// with the table, and reads the value back through both the checked and unchecked forms.
template <LeScalar T>
void expectLayout(T v, std::vector<uint8_t> expected)
{
    // Unary plus promotes the one-byte types to int, so the trace shows a number and not a
    // character.
    SCOPED_TRACE(::testing::Message() << "value " << +v << ", width " << sizeof(T));
    // One guard byte of 0xEE sits on each side of the field. A store that is too wide or lands at
    // the wrong offset changes `front` or `back`.
    std::vector<uint8_t> buf(sizeof(T) + 2, 0xEE);
    ASSERT_TRUE(putLE(std::span(buf), 1, v));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 1, buf.end() - 1), expected);
    EXPECT_EQ(buf.front(), 0xEE);
    EXPECT_EQ(buf.back(), 0xEE);
    EXPECT_EQ(getLE<T>(buf, 1), v);
    EXPECT_EQ(peekLE<T>(buf, 1), v);
}

TEST(Bytes, StoredLayoutOfEveryWidth)
{
    expectLayout<uint8_t>(0xA5, {0xA5});
    expectLayout<int8_t>(-2, {0xFE});
    expectLayout<uint16_t>(0x1234, {0x34, 0x12});
    expectLayout<int16_t>(-2, {0xFE, 0xFF});
    expectLayout<int16_t>(std::numeric_limits<int16_t>::min(), {0x00, 0x80});
    expectLayout<uint32_t>(0x12345678, {0x78, 0x56, 0x34, 0x12});
    // -1000000 is 0xFFF0BDC0 in two's complement, stored from the low byte C0 up to FF.
    expectLayout<int32_t>(-1000000, {0xC0, 0xBD, 0xF0, 0xFF});
    expectLayout<uint64_t>(0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1});
    expectLayout<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
    expectLayout<double>(1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    // -2.5 is -1.25 * 2, so the sign and exponent bits give 0xC00 and the quarter gives the 4
    // after them.
    expectLayout<double>(-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});
    expectLayout<double>(0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F});
}

TEST(Bytes, NamedFormsMatchTheTemplates)
{
    std::array<uint8_t, 8> buf{};
    ASSERT_TRUE(putI16(buf, 0, -300));
    ASSERT_TRUE(putU32(buf, 2, 0xDEADBEEF));
    EXPECT_EQ(getI16(buf, 0), -300);
    EXPECT_EQ(getU32(buf, 2), 0xDEADBEEFu);
    EXPECT_EQ(getU8(buf, 2), 0xEF);
    // The eight bytes of the double replace both integers written above, which is why those are
    // checked first.
    pokeF64(buf, 0, 3.25);
    EXPECT_EQ(peekF64(buf, 0), 3.25);
    EXPECT_EQ(getU64(buf, 0), std::bit_cast<uint64_t>(3.25));
}

TEST(Bytes, OutOfRangeIsRefusedAndWritesNothing)
{
    std::array<uint8_t, 6> buf{1, 2, 3, 4, 5, 6};
    const auto before = buf;
    constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
    // Offset 3 leaves three bytes, one too few for a uint32_t. The huge offsets catch a check that
    // adds first: kHuge - 2 + 4 wraps round to 1, which would look in range.
    for (std::size_t offset :
         {std::size_t{3}, std::size_t{5}, std::size_t{6}, std::size_t{7}, kHuge - 2, kHuge}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(getU32(buf, offset));
        EXPECT_FALSE(putU32(buf, offset, 0xFFFFFFFF));
        EXPECT_FALSE(getF64(buf, offset));
        EXPECT_FALSE(putF64(buf, offset, 1.0));
    }
    EXPECT_EQ(buf, before);
    EXPECT_EQ(getU16(buf, 4), 0x0605);  // the last in-range field is still readable
    EXPECT_FALSE(getU8(std::span<const uint8_t>{}, 0));
}

TEST(Bytes, ReaderWalksAHeaderAndFailsStickily)
{
    const std::array<uint8_t, 11> header{0x03, 0x34, 0x12, 0x78, 0x56, 0x34,
                                         0x12, 'A',  'B',  0xFE, 0xFF};
    ByteReader r(header);
    EXPECT_EQ(r.u8(), 3);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0x12345678u);
    const auto name = r.bytes(2);
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0], 'A');
    // The reads so far took 1 + 2 + 4 + 2 = 9 of the 11 bytes.
    EXPECT_EQ(r.remaining(), 2u);
    EXPECT_EQ(r.u32(), 0u);  // only two bytes left: refused, yields zero
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.i16(), 0);  // would fit, but the reader has already failed
    EXPECT_FALSE(r.ok());

    ByteReader s(header);
    // Offset 9 leaves just FE FF. Reading up to the very end is no failure; the one-byte skip
    // after it is.
    EXPECT_TRUE(s.seek(9));
    EXPECT_EQ(s.i16(), -2);
    EXPECT_TRUE(s.ok());
    EXPECT_FALSE(s.skip(1));
    // A start beyond the 11 bytes makes the reader fail from the outset, before anything is read.
    EXPECT_FALSE(ByteReader(header, 12).ok());
    EXPECT_FALSE(ByteReader(header).skip(std::numeric_limits<std::size_t>::max()));
}

TEST(Bytes, WriterRefusesWhatDoesNotFitAndLeavesItUnwritten)
{
    std::array<uint8_t, 7> buf{};
    ByteWriter w(buf);
    EXPECT_TRUE(w.u16(0xBEEF));
    EXPECT_TRUE(w.i8(-1));
    EXPECT_TRUE(w.fill(2, 0x20));
    // Two bytes are left after 2 + 1 + 2, too few for a double.
    EXPECT_FALSE(w.f64(1.0));
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.u8(9));  // sticky
    // A refused write does not move the position, and the last two bytes below stay zero.
    EXPECT_EQ(w.position(), 5u);
    EXPECT_EQ(buf, (std::array<uint8_t, 7>{0xEF, 0xBE, 0xFF, 0x20, 0x20, 0, 0}));
}

}  // namespace
}  // namespace qel
