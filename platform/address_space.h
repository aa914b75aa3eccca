// The program address space.
//
// Programs hold 32-bit addresses (in value descriptors, field entries, pointer values they
// do arithmetic on), so everything a program can address lives in one reservation and a
// program address (VAddr) is a 32-bit offset into it. This layer owns that reservation:
// it commits pages on demand, hands out blocks and growable extents, and gives checked,
// memcpy-based little-endian access to them.
//
// Invariants:
//  - 0 is nil. The first 64 KiB are never handed out and never pass a check, so nil and
//    small garbage offsets are always refused.
//  - Every address and every block end fits in 32 bits: a reservation is at most
//    4 GiB - 64 KiB.
//  - A block never moves. Its start is 16-byte aligned and no two live blocks overlap.
//  - An extent reserves its maximum size up front; growing it never moves it and never
//    takes space that another block holds.
//  - The committed part is the prefix [0, committedTop()) minus the first 64 KiB. It only
//    grows and is never unmapped while the space lives, so a span or pointer obtained from
//    the space stays valid; a freed block's bytes may read as zero but never fault.
//  - The allocator's bookkeeping lives outside the space, so no program write, however
//    wild, can corrupt it; a bad free is refused, never acted on.
//  - The release watch hears of every block free() gives back before anything else can be
//    handed out there, so whoever keeps an address it did not allocate can let it go.
//
// Two levels of checking: the fast check on every access only asks whether the range
// lies in the committed part (one compare, so field access stays near raw speed); the
// exact check (blockOf / checkBlock) asks whether it lies within one live block, for the
// places that must not spill into a neighbour (a pointer dereference, a store into a
// variable-length field).
//
// Single-threaded, like the runtime.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "platform/bytes.h"

namespace qel {

using VAddr = uint32_t;
inline constexpr VAddr kNil = 0;

// A refused access to the address space. The execute loop turns it into a numbered error.
class AddressFault : public std::exception {
public:
    AddressFault(VAddr address, std::size_t length) noexcept;
    VAddr address() const noexcept { return address_; }
    std::size_t length() const noexcept { return length_; }
    const char* what() const noexcept override { return message_; }

private:
    VAddr address_;
    std::size_t length_;
    char message_[64];
};

class AddressSpace {
public:
    struct Block {
        VAddr start = 0;
        uint32_t size = 0;
        VAddr end() const noexcept { return start + size; }
        friend bool operator==(const Block&, const Block&) = default;
    };

    static constexpr std::size_t kDefaultSize = std::size_t{1} << 30;
    static constexpr VAddr kFirstAddress = 64 * 1024;  // below this nothing is ever valid
    static constexpr std::size_t kMaxSize = (std::size_t{1} << 32) - kFirstAddress;
    static constexpr uint32_t kAlignment = 16;

    // Reserves `size` bytes of address space (rounded up to 64 KiB), committing nothing.
    // Throws std::invalid_argument for a size outside [128 KiB, kMaxSize] and
    // std::system_error when the reservation itself fails.
    explicit AddressSpace(std::size_t size = kDefaultSize);
    ~AddressSpace();
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    // ---- Blocks -------------------------------------------------------------------------

    // A new block of `size` bytes (a zero size counts as one byte), 16-byte aligned; its
    // bytes are zero unless `zeroed` is false. Returns 0 when the space is exhausted.
    VAddr allocate(std::size_t size, bool zeroed = true);

    // Frees the block or extent that starts at `addr`. Anything else (nil, a middle
    // address, an unknown or already freed address) is refused with false.
    bool free(VAddr addr);

    // The live block that contains `addr`, if any. An extent counts with its current size.
    std::optional<Block> blockOf(VAddr addr) const;

    // The size of the block that starts at `addr`; 0 when no block starts there (or for an
    // extent that is still empty).
    uint32_t sizeOf(VAddr addr) const;

    // One watcher at a time, told of each block (an extent at its current size) that free()
    // gave back; it must neither allocate nor free. Cleared only by the owner that set it.
    void setReleaseWatch(const void* owner, std::function<void(const Block&)> watch);
    void clearReleaseWatch(const void* owner);

    // ---- Extents ------------------------------------------------------------------------

    // Reserves room for `maxSize` bytes that later grow in place, with the first
    // `initialSize` bytes committed and zeroed. Returns 0 when the space is exhausted or
    // initialSize > maxSize.
    VAddr reserveExtent(std::size_t maxSize, std::size_t initialSize);

    // Grows the extent starting at `addr` to at least `newSize` bytes; the new bytes read as
    // zero. The address never changes. Refused beyond the reserved maximum, for anything
    // that is not an extent start, or when the pages cannot be committed. Never shrinks.
    bool growExtent(VAddr addr, std::size_t newSize);

    // ---- Checks -------------------------------------------------------------------------

    // Fast check: the range lies inside the committed part, above the first 64 KiB.
    bool valid(VAddr addr, std::size_t len) const noexcept
    {
        const uint64_t off = static_cast<uint32_t>(addr - kFirstAddress);  // wraps high below it
        return off <= usable_ && len <= usable_ - off;
    }

    // Exact check: the range lies within one live block.
    bool validBlock(VAddr addr, std::size_t len) const;
    // As validBlock, but throws AddressFault on refusal and returns the block otherwise.
    // The block found last is looked at inline: a value returned from a call would pass
    // through memory in pieces, and reading it whole waits for them.
    Block checkBlock(VAddr addr, std::size_t len) const
    {
        if (addr - lastBlock_.start < lastBlock_.size && len <= lastBlock_.end() - addr)
            return lastBlock_;
        return checkAnyBlock(addr, len);
    }

    // ---- Access (fast check; a refusal throws AddressFault) ------------------------------

    template <LeScalar T>
    T read(VAddr addr) const
    {
        if (!fits<sizeof(T)>(addr)) [[unlikely]]
            fault(addr, sizeof(T));
        return loadLE<T>(base_ + addr);
    }

    template <LeScalar T>
    void write(VAddr addr, T v)
    {
        if (!fits<sizeof(T)>(addr)) [[unlikely]]
            fault(addr, sizeof(T));
        storeLE<T>(base_ + addr, v);
    }

    template <LeScalar T>
    std::optional<T> tryRead(VAddr addr) const noexcept
    {
        if (!fits<sizeof(T)>(addr)) return std::nullopt;
        return loadLE<T>(base_ + addr);
    }

    template <LeScalar T>
    bool tryWrite(VAddr addr, T v) noexcept
    {
        if (!fits<sizeof(T)>(addr)) return false;
        storeLE<T>(base_ + addr, v);
        return true;
    }

    // clang-format off
  uint8_t  readU8 (VAddr a) const { return read<uint8_t>(a); }
  int8_t   readI8 (VAddr a) const { return read<int8_t>(a); }
  uint16_t readU16(VAddr a) const { return read<uint16_t>(a); }
  int16_t  readI16(VAddr a) const { return read<int16_t>(a); }
  uint32_t readU32(VAddr a) const { return read<uint32_t>(a); }
  int32_t  readI32(VAddr a) const { return read<int32_t>(a); }
  double   readReal(VAddr a) const { return read<double>(a); }

  void writeU8 (VAddr a, uint8_t v)  { write(a, v); }
  void writeI8 (VAddr a, int8_t v)   { write(a, v); }
  void writeU16(VAddr a, uint16_t v) { write(a, v); }
  void writeI16(VAddr a, int16_t v)  { write(a, v); }
  void writeU32(VAddr a, uint32_t v) { write(a, v); }
  void writeI32(VAddr a, int32_t v)  { write(a, v); }
  void writeReal(VAddr a, double v)  { write(a, v); }
    // clang-format on

    // Byte runs. `move` allows the two ranges to overlap; `compare` orders like memcmp
    // (bytes unsigned) and returns <0, 0 or >0. A zero-length run touches nothing and is
    // never refused.
    // Inline: most runs are a few bytes of a size known where they are called, which then
    // compile to plain moves.
    void readBytes(VAddr addr, std::span<uint8_t> out) const
    {
        if (out.empty()) return;
        check(addr, out.size());
        std::memcpy(out.data(), base_ + addr, out.size());
    }
    void writeBytes(VAddr addr, std::span<const uint8_t> in)
    {
        if (in.empty()) return;
        check(addr, in.size());
        std::memcpy(base_ + addr, in.data(), in.size());
    }
    void fill(VAddr addr, std::size_t len, uint8_t value);
    void move(VAddr dst, VAddr src, std::size_t len);
    int compare(VAddr a, VAddr b, std::size_t len) const;

    // The range as host memory, for codecs that work on spans. Fast-checked like the
    // helpers; stays valid for the life of the space.
    std::span<uint8_t> span(VAddr addr, std::size_t len)
    {
        if (len == 0) return {};
        check(addr, len);
        return {base_ + addr, len};
    }
    std::span<const uint8_t> span(VAddr addr, std::size_t len) const
    {
        if (len == 0) return {};
        check(addr, len);
        return {base_ + addr, len};
    }

    // A snapshot for hot loops; see MemoryView.
    class MemoryView view() noexcept;

    // ---- Figures ------------------------------------------------------------------------

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t committedTop() const noexcept { return kFirstAddress + usable_; }
    std::size_t blockCount() const noexcept { return used_.size(); }

private:
    struct Used {
        uint32_t size;       // what blockOf reports: requested size, or an extent's current size
        uint32_t footprint;  // what the allocator holds: rounded size, or rounded maximum
        uint32_t maxSize;    // how far an extent may grow; 0 for a plain block
        bool extent;
    };

    // The fast check for a fixed width: one subtraction and one compare. Below the first
    // address the subtraction wraps above any committed offset, so the one compare refuses
    // both ends.
    template <std::size_t N>
    bool fits(VAddr addr) const noexcept
    {
        static_assert(N == 1 || N == 2 || N == 4 || N == 8);
        const int64_t off = static_cast<uint32_t>(addr - kFirstAddress);
        return off <= lastFit_[std::bit_width(N) - 1];
    }
    void check(VAddr addr, std::size_t len) const
    {
        if (!valid(addr, len)) [[unlikely]]
            fault(addr, len);
    }
    [[noreturn]] static void fault(VAddr addr, std::size_t len);
    friend class MemoryView;

    void insertFree(VAddr start, uint32_t size);
    void eraseFree(std::map<VAddr, uint32_t>::iterator it);
    std::optional<VAddr> takeFree(uint32_t footprint);
    void giveFree(VAddr start, uint32_t footprint);
    bool commitUpTo(uint64_t end);
    void zeroStale(VAddr start, uint64_t end, uint64_t oldTop);
    void releasePages(VAddr start, uint32_t footprint);

    uint8_t* base_ = nullptr;
    uint64_t usable_ = 0;  // committedTop - kFirstAddress
    // lastFit_[k]: the highest offset from kFirstAddress at which 2^k bytes still lie in the
    // committed part; negative while nothing is. Kept per width so the hot check need not
    // add the width to the address.
    int64_t lastFit_[4] = {-1, -2, -4, -8};
    std::size_t capacity_ = 0;

    std::map<VAddr, Used> used_;                       // live blocks by start
    std::map<VAddr, uint32_t> freeByStart_;            // free ranges, for coalescing
    std::set<std::pair<uint32_t, VAddr>> freeBySize_;  // the same ranges, for best fit
    // The blocks blockOf found last and the one before it (size 0: none). Text fields are
    // checked against their block on every read and write, mostly the same few blocks, and
    // a store of a constant text checks the constant's block and the field's in turn; only
    // free and growExtent change or end a live block, and they forget both.
    mutable Block lastBlock_{};
    mutable Block otherBlock_{};
    const void* watchOwner_ = nullptr;
    std::function<void(const Block&)> releaseWatch_;

    Block checkAnyBlock(VAddr addr, std::size_t len) const;
};

// The space's base and committed size copied into a small value. Through the space itself
// every store may alias the space's own fields, so the compiler reloads them after each one;
// a view held in a local keeps them in registers, which is what a loop over many values
// wants. The committed part only grows and is never unmapped, so a view stays safe for the
// space's life: at worst it refuses pages committed after it was taken.
class MemoryView {
public:
    template <LeScalar T>
    T read(VAddr addr) const
    {
        if (!fits(addr, sizeof(T))) [[unlikely]]
            AddressSpace::fault(addr, sizeof(T));
        return loadLE<T>(base_ + addr);
    }

    template <LeScalar T>
    void write(VAddr addr, T v) const
    {
        if (!fits(addr, sizeof(T))) [[unlikely]]
            AddressSpace::fault(addr, sizeof(T));
        storeLE<T>(base_ + addr, v);
    }

    double readReal(VAddr a) const { return read<double>(a); }
    void writeReal(VAddr a, double v) const { write(a, v); }

    // The `len` bytes at `addr` in place, valid while the view is.
    uint8_t* bytes(VAddr addr, std::size_t len) const
    {
        if (!fits(addr, len)) [[unlikely]]
            AddressSpace::fault(addr, len);
        return base_ + addr;
    }

private:
    friend class AddressSpace;
    MemoryView(uint8_t* base, uint64_t usable) : base_(base), usable_(usable) { }
    bool fits(VAddr addr, std::size_t len) const noexcept
    {
        // Written so that usable_ - len is loop-invariant and hoisted out of a caller's loop.
        const int64_t off = static_cast<uint32_t>(addr - AddressSpace::kFirstAddress);
        return off <= static_cast<int64_t>(usable_) - static_cast<int64_t>(len);
    }

    uint8_t* base_;
    uint64_t usable_;
};

inline MemoryView AddressSpace::view() noexcept
{
    return MemoryView(base_, usable_);
}

// The runtime's one address space, reserved with the default size on first use. Inline even
// in the hottest loops, so that callers pay only the guard check of the static, not a call.
[[gnu::always_inline]] inline AddressSpace& ProgramMemory()
{
    static AddressSpace space;
    return space;
}

}  // namespace qel
