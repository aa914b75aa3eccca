// The program address space: refused accesses, the block allocator's refusals and reuse,
// extents that grow in place.
#include "platform/address_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qel {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr VAddr kFirst = AddressSpace::kFirstAddress;

class AddressSpaceTest : public ::testing::Test {
protected:
    AddressSpace space{4 * MiB};
};

// Expects every kind of access to [addr, addr+len) to be refused, with the fault naming
// the range.
void expectRefused(AddressSpace& space, VAddr addr, std::size_t len)
{
    SCOPED_TRACE(::testing::Message() << "addr " << addr << ", len " << len);
    EXPECT_FALSE(space.valid(addr, len));
    try {
        space.span(addr, len);
        ADD_FAILURE() << "span was not refused";
    } catch (const AddressFault& fault) {
        EXPECT_EQ(fault.address(), addr);
        EXPECT_EQ(fault.length(), len);
    }
    std::vector<uint8_t> buf(std::min<std::size_t>(len, 64));
    if (len == 8) {
        const MemoryView view = space.view();
        EXPECT_THROW(view.readReal(addr), AddressFault);
        EXPECT_THROW(view.writeReal(addr, 1.0), AddressFault);
    }
    if (buf.size() == len) {
        EXPECT_THROW(space.readBytes(addr, buf), AddressFault);
        EXPECT_THROW(space.writeBytes(addr, buf), AddressFault);
    }
    EXPECT_THROW(space.fill(addr, len, 0), AddressFault);
    if (len == 8) {
        EXPECT_THROW(space.readReal(addr), AddressFault);
        EXPECT_THROW(space.writeReal(addr, 1.0), AddressFault);
        EXPECT_FALSE(space.tryRead<double>(addr));
        EXPECT_FALSE(space.tryWrite(addr, 1.0));
    }
}

TEST_F(AddressSpaceTest, AccessOutsideTheCommittedPartIsRefused)
{
    ASSERT_NE(space.allocate(64), kNil);  // commits the first step
    const auto top = static_cast<VAddr>(space.committedTop());
    ASSERT_LT(top, space.capacity());

    struct Case {
        VAddr addr;
        std::size_t len;
    };
    const Case cases[] = {
        {0, 8},                                             // nil
        {16, 8},                                            // a small garbage offset
        {kFirst - 8, 8},                                    // last bytes below the first address
        {kFirst - 4, 8},                                    // straddles the first address
        {top - 7, 8},                                       // one byte past the committed top
        {top, 8},                                           // the first uncommitted byte
        {static_cast<VAddr>(space.capacity() - 8), 8},      // reserved but never committed
        {0xFFFFFFF8, 8},                                    // the last 8 bytes below 2^32
        {0xFFFFFFFC, 8},                                    // wraps around 2^32
        {kFirst, std::numeric_limits<std::size_t>::max()},  // a length that wraps
        {kFirst + 16, top},  // a run longer than what is committed after it
    };
    for (const auto& c : cases) expectRefused(space, c.addr, c.len);

    // The bounds themselves are usable.
    EXPECT_NO_THROW(space.writeReal(kFirst, 1.5));
    EXPECT_NO_THROW(space.writeReal(top - 8, 2.5));
    EXPECT_EQ(space.readReal(top - 8), 2.5);
    space.view().writeReal(top - 8, 3.5);
    EXPECT_EQ(space.view().readReal(top - 8), 3.5);
    EXPECT_TRUE(space.valid(kFirst, top - kFirst));
    EXPECT_EQ(space.span(kFirst, top - kFirst).size(), top - kFirst);
}

TEST_F(AddressSpaceTest, HelpersStoreEveryWidthLittleEndianAtAnyAlignment)
{
    const VAddr a = space.allocate(32);
    space.writeU16(a + 1, 0x1234);
    space.writeI32(a + 3, -2);
    space.writeReal(a + 7, 1.0);
    space.writeI8(a + 15, -128);
    const std::array<uint8_t, 16> expected{0x00, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0,
                                           0,    0,    0,    0,    0,    0xF0, 0x3F, 0x80};
    const auto bytes = space.span(a, 16);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
    EXPECT_EQ(space.readU16(a + 1), 0x1234);
    EXPECT_EQ(space.readI16(a + 5), -1);
    EXPECT_EQ(space.readU32(a + 3), 0xFFFFFFFEu);
    EXPECT_EQ(space.readI32(a + 3), -2);
    EXPECT_EQ(space.readReal(a + 7), 1.0);
    EXPECT_EQ(space.readU8(a + 15), 0x80);
    EXPECT_EQ(space.readI8(a + 15), -128);
}

TEST_F(AddressSpaceTest, ByteRuns)
{
    const VAddr a = space.allocate(16);
    const std::array<uint8_t, 8> text{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    space.writeBytes(a, text);

    space.move(a + 2, a, 6);  // overlapping, forwards
    std::array<uint8_t, 8> out{};
    space.readBytes(a, out);
    EXPECT_EQ(out, (std::array<uint8_t, 8>{'A', 'B', 'A', 'B', 'C', 'D', 'E', 'F'}));
    space.move(a, a + 2, 6);  // overlapping, backwards
    space.readBytes(a, out);
    EXPECT_EQ(out, (std::array<uint8_t, 8>{'A', 'B', 'C', 'D', 'E', 'F', 'E', 'F'}));

    space.fill(a + 8, 8, 0xFF);
    EXPECT_EQ(space.compare(a, a, 8), 0);
    EXPECT_LT(space.compare(a, a + 8, 1), 0);  // bytes compare unsigned: 'A' < 0xFF
    EXPECT_GT(space.compare(a + 8, a, 1), 0);

    // A zero-length run touches nothing, so even nil is accepted.
    EXPECT_NO_THROW(space.move(kNil, kNil, 0));
    EXPECT_NO_THROW(space.fill(kNil, 0, 0));
    EXPECT_EQ(space.compare(kNil, kNil, 0), 0);
    EXPECT_TRUE(space.span(kNil, 0).empty());
    // A move whose source lies outside is refused before anything is written.
    EXPECT_THROW(space.move(a, 8, 8), AddressFault);
    space.readBytes(a, out);
    EXPECT_EQ(out[0], 'A');
}

TEST_F(AddressSpaceTest, BlocksAreAlignedZeroedAndDistinct)
{
    const VAddr a = space.allocate(10);
    const VAddr b = space.allocate(0);  // still a real, distinct block
    const VAddr c = space.allocate(100);
    for (VAddr v : {a, b, c}) {
        EXPECT_GE(v, kFirst);
        EXPECT_EQ(v % 16, 0u);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(space.sizeOf(a), 10u);
    EXPECT_EQ(space.sizeOf(b), 1u);
    EXPECT_GE(b, a + 10);

    // A freed block's bytes do not show through a zeroed allocation that reuses the place.
    space.fill(c, 100, 0xAB);
    ASSERT_TRUE(space.free(c));
    const VAddr d = space.allocate(100);
    ASSERT_EQ(d, c);
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(space.readU8(d + i), 0) << i;
}

TEST_F(AddressSpaceTest, OnlyALiveBlockStartCanBeFreed)
{
    const VAddr a = space.allocate(40);
    const VAddr b = space.allocate(64);
    ASSERT_EQ(b, a + 48);
    space.fill(b, 64, 0x5A);

    EXPECT_FALSE(space.free(kNil));
    EXPECT_FALSE(space.free(a + 16));  // middle
    EXPECT_FALSE(space.free(a + 40));  // one past the end, in the padding before b
    EXPECT_FALSE(space.free(b + 1));
    EXPECT_FALSE(space.free(0xFFFFFFF0));  // unknown
    EXPECT_TRUE(space.free(a));
    EXPECT_FALSE(space.free(a));  // double free

    // Nothing the refusals did may have disturbed b or the free space a left behind.
    EXPECT_EQ(space.blockCount(), 1u);
    EXPECT_EQ(space.sizeOf(b), 64u);
    EXPECT_EQ(space.readU8(b + 63), 0x5A);
    EXPECT_EQ(space.allocate(48), a);
    EXPECT_NE(space.allocate(64), b);
}

TEST_F(AddressSpaceTest, BlockOfFindsTheBlockAnAddressFallsIn)
{
    const VAddr a = space.allocate(40);
    const VAddr b = space.allocate(16);
    using Block = AddressSpace::Block;
    EXPECT_EQ(space.blockOf(a), (Block{a, 40}));       // start
    EXPECT_EQ(space.blockOf(a + 20), (Block{a, 40}));  // middle
    EXPECT_EQ(space.blockOf(a + 39), (Block{a, 40}));  // last byte
    EXPECT_FALSE(space.blockOf(a + 40));               // past the requested size: padding
    EXPECT_EQ(space.blockOf(b + 15), (Block{b, 16}));
    EXPECT_FALSE(space.blockOf(b + 16));
    EXPECT_FALSE(space.blockOf(kNil));

    EXPECT_TRUE(space.validBlock(a + 8, 32));
    EXPECT_FALSE(space.validBlock(a + 8, 33));  // spills past the block
    EXPECT_EQ(space.checkBlock(a + 8, 32), (Block{a, 40}));
    EXPECT_THROW(space.checkBlock(a + 8, 33), AddressFault);
    EXPECT_THROW(space.checkBlock(a + 8, std::numeric_limits<std::size_t>::max()), AddressFault);

    // Both blocks found last are known again, and a freed one no longer, whichever of them
    // it was.
    EXPECT_EQ(space.checkBlock(b, 16), (Block{b, 16}));
    ASSERT_TRUE(space.free(a));
    EXPECT_FALSE(space.blockOf(a));  // freed
    EXPECT_FALSE(space.blockOf(a + 20));
    EXPECT_THROW(space.checkBlock(a, 1), AddressFault);
    EXPECT_EQ(space.sizeOf(a), 0u);
    const VAddr c = space.allocate(24);
    EXPECT_EQ(space.checkBlock(c, 24), (Block{c, 24}));
    EXPECT_EQ(space.checkBlock(b, 16), (Block{b, 16}));
    EXPECT_EQ(space.checkBlock(c + 4, 20), (Block{c, 24}));
    EXPECT_EQ(space.checkBlock(b, 16), (Block{b, 16}));
    ASSERT_TRUE(space.free(c));
    EXPECT_THROW(space.checkBlock(c, 1), AddressFault);
    EXPECT_EQ(space.checkBlock(b, 16), (Block{b, 16}));
}

TEST_F(AddressSpaceTest, FreedNeighboursCoalesceForALargerBlock)
{
    const VAddr a = space.allocate(64 * KiB);
    const VAddr b = space.allocate(64 * KiB);
    const VAddr c = space.allocate(64 * KiB);
    const VAddr fence = space.allocate(16);  // keeps the untouched top out of the picture
    ASSERT_NE(fence, kNil);
    ASSERT_EQ(b, a + 64 * KiB);
    ASSERT_EQ(c, b + 64 * KiB);
    const std::size_t top = space.committedTop();

    // Free both sides first, then the middle, which must merge with both.
    ASSERT_TRUE(space.free(a));
    ASSERT_TRUE(space.free(c));
    ASSERT_TRUE(space.free(b));
    EXPECT_EQ(space.allocate(192 * KiB), a);
    EXPECT_EQ(space.committedTop(), top);  // reused, not taken from above
}

TEST_F(AddressSpaceTest, ExhaustionFailsCleanlyAndFreeingEverythingRestoresIt)
{
    const std::size_t usable = space.capacity() - kFirst;
    EXPECT_EQ(space.allocate(usable + 1), kNil);
    EXPECT_EQ(space.allocate(space.capacity()), kNil);
    EXPECT_EQ(space.allocate(std::numeric_limits<std::size_t>::max()), kNil);
    EXPECT_EQ(space.allocate(std::numeric_limits<std::size_t>::max() - 8), kNil);
    EXPECT_EQ(space.reserveExtent(std::numeric_limits<std::size_t>::max(), 0), kNil);
    EXPECT_EQ(space.blockCount(), 0u);

    std::vector<VAddr> blocks;
    for (VAddr v; (v = space.allocate(100 * KiB)) != kNil;) blocks.push_back(v);
    EXPECT_EQ(blocks.size(), usable / (100 * KiB));
    EXPECT_EQ(space.allocate(100 * KiB), kNil);
    for (std::size_t i = 0; i < blocks.size(); i += 2) ASSERT_TRUE(space.free(blocks[i]));
    for (std::size_t i = 1; i < blocks.size(); i += 2) ASSERT_TRUE(space.free(blocks[i]));
    EXPECT_EQ(space.allocate(usable), kFirst);
}

TEST_F(AddressSpaceTest, ABigFreeLeavesItsPagesReadableAsZero)
{
    const VAddr a = space.allocate(2 * MiB);
    space.fill(a, 2 * MiB, 0xAB);
    ASSERT_TRUE(space.free(a));
    // A stale pointer read must not crash; the pages went back to the system.
    EXPECT_EQ(space.readU32(a + MiB), 0u);
    EXPECT_NO_THROW(space.writeU32(a + MiB, 7));
}

TEST_F(AddressSpaceTest, ExtentsGrowInPlaceAndKeepTheirContents)
{
    const VAddr pool = space.reserveExtent(2 * MiB, 4 * KiB);
    ASSERT_NE(pool, kNil);
    // Only the initial part is committed.
    EXPECT_LE(space.committedTop(), pool + 64 * KiB);
    EXPECT_EQ(space.blockOf(pool + 4 * KiB - 1), (AddressSpace::Block{pool, 4 * KiB}));
    EXPECT_FALSE(space.blockOf(pool + 4 * KiB));
    space.fill(pool, 4 * KiB, 0x11);

    // A block allocated meanwhile goes past the whole reservation, not into its tail.
    const VAddr other = space.allocate(16);
    EXPECT_GE(other, pool + 2 * MiB);
    // That committed the tail; a stray write into it must not survive the growth.
    space.writeU32(pool + 8 * KiB, 0xDEADBEEF);

    EXPECT_EQ(space.blockOf(pool), (AddressSpace::Block{pool, 4 * KiB}));
    EXPECT_EQ(space.blockOf(other), (AddressSpace::Block{other, 16}));
    ASSERT_TRUE(space.growExtent(pool, 1 * MiB));
    EXPECT_EQ(space.sizeOf(pool), 1 * MiB);
    EXPECT_EQ(space.blockOf(pool), (AddressSpace::Block{pool, 1 * MiB}));  // the new size
    EXPECT_EQ(space.blockOf(pool + MiB - 1), (AddressSpace::Block{pool, 1 * MiB}));
    EXPECT_EQ(space.readU8(pool), 0x11);
    EXPECT_EQ(space.readU8(pool + 4 * KiB - 1), 0x11);
    EXPECT_EQ(space.readU8(pool + 4 * KiB), 0);
    EXPECT_EQ(space.readU32(pool + 8 * KiB), 0u);

    EXPECT_TRUE(space.growExtent(pool, 2 * MiB));       // exactly the maximum
    EXPECT_FALSE(space.growExtent(pool, 2 * MiB + 1));  // past it
    EXPECT_TRUE(space.growExtent(pool, 16));            // never shrinks
    EXPECT_EQ(space.sizeOf(pool), 2 * MiB);
    EXPECT_FALSE(space.growExtent(pool + 16, 4 * MiB));  // not an extent start
    EXPECT_FALSE(space.growExtent(other, 32));           // a plain block
    EXPECT_EQ(space.reserveExtent(16, 32), kNil);        // initial beyond maximum

    // The maximum is the one asked for, not the rounded room behind it.
    const VAddr odd = space.reserveExtent(100, 10);
    EXPECT_FALSE(space.growExtent(odd, 101));
    EXPECT_TRUE(space.growExtent(odd, 100));

    ASSERT_TRUE(space.free(pool));
    EXPECT_FALSE(space.growExtent(pool, 4 * KiB));
}

TEST(AddressSpaceSize, LimitsOfTheReservation)
{
    EXPECT_THROW(AddressSpace(0), std::invalid_argument);
    EXPECT_THROW(AddressSpace(AddressSpace::kMaxSize + 1), std::invalid_argument);

    // The largest space: one block over all of it still ends below 2^32.
    AddressSpace largest(AddressSpace::kMaxSize);
    const std::size_t usable = largest.capacity() - kFirst;
    const VAddr all = largest.allocate(usable, false);
    ASSERT_EQ(all, kFirst);
    EXPECT_EQ(uint64_t{largest.blockOf(all + usable - 1)->end()}, largest.capacity());
    EXPECT_LT(largest.capacity(), uint64_t{1} << 32);
    largest.writeReal(static_cast<VAddr>(largest.capacity() - 8), 4.0);
    EXPECT_EQ(largest.readReal(static_cast<VAddr>(largest.capacity() - 8)), 4.0);
    EXPECT_THROW(largest.readReal(static_cast<VAddr>(largest.capacity() - 7)), AddressFault);
}

TEST(AddressSpaceSize, ProgramMemoryIsOneDefaultSpace)
{
    EXPECT_EQ(&ProgramMemory(), &ProgramMemory());
    EXPECT_EQ(ProgramMemory().capacity(), AddressSpace::kDefaultSize);
}

}  // namespace
}  // namespace qel
