// The program address space: reservation, page commits and the block allocator.
// The invariants are listed at the top of address_space.h.
#include "platform/address_space.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace qel {

namespace {

// Commits happen in steps of this size, so a run of small allocations costs one mprotect
// per step rather than one each.
constexpr uint64_t kCommitStep = 64 * 1024;

// Frees at least this big hand their pages back to the system. Smaller ones are likely
// to be reused soon, and the madvise would cost more than it saves.
constexpr uint32_t kReleaseThreshold = 1024 * 1024;

constexpr uint64_t roundUp(uint64_t v, uint64_t step)
{
    return (v + step - 1) / step * step;
}
constexpr uint64_t roundDown(uint64_t v, uint64_t step)
{
    return v / step * step;
}

uint64_t pageSize()
{
    static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

AddressFault::AddressFault(VAddr address, std::size_t length) noexcept
    : address_(address), length_(length)
{
    std::snprintf(message_, sizeof message_, "address fault at 0x%08x, %zu bytes", address, length);
}

AddressSpace::AddressSpace(std::size_t size)
{
    static_assert(kMaxSize % kCommitStep == 0 && kFirstAddress % kCommitStep == 0);
    if (size < 2 * std::size_t{kFirstAddress} || size > kMaxSize)
        throw std::invalid_argument("address space size out of range");
    capacity_ = roundUp(size, kCommitStep);
    void* p =
        mmap(nullptr, capacity_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    base_ = static_cast<uint8_t*>(p);
    insertFree(kFirstAddress, static_cast<uint32_t>(capacity_ - kFirstAddress));
}

AddressSpace::~AddressSpace()
{
    munmap(base_, capacity_);
}

// ---- Free ranges ----------------------------------------------------------------------

void AddressSpace::insertFree(VAddr start, uint32_t size)
{
    assert(size != 0);
    freeByStart_.emplace(start, size);
    freeBySize_.emplace(size, start);
}

void AddressSpace::eraseFree(std::map<VAddr, uint32_t>::iterator it)
{
    freeBySize_.erase({it->second, it->first});
    freeByStart_.erase(it);
}

// Best fit, lowest address among equals: small holes are used before the untouched top,
// which keeps the committed prefix short.
std::optional<VAddr> AddressSpace::takeFree(uint32_t footprint)
{
    auto best = freeBySize_.lower_bound({footprint, 0});
    if (best == freeBySize_.end()) return std::nullopt;
    const auto [size, start] = *best;
    eraseFree(freeByStart_.find(start));
    if (size > footprint) insertFree(start + footprint, size - footprint);
    return start;
}

void AddressSpace::giveFree(VAddr start, uint32_t footprint)
{
    VAddr s = start;
    uint32_t n = footprint;
    if (auto next = freeByStart_.find(start + footprint); next != freeByStart_.end()) {
        n += next->second;
        eraseFree(next);
    }
    if (auto it = freeByStart_.lower_bound(start); it != freeByStart_.begin()) {
        auto prev = std::prev(it);
        if (prev->first + prev->second == start) {
            s = prev->first;
            n += prev->second;
            eraseFree(prev);
        }
    }
    insertFree(s, n);
#ifndef NDEBUG
    // The merged range must not reach into a live block on either side.
    auto after = used_.lower_bound(s);
    assert(after == used_.end() || after->first >= uint64_t{s} + n);
    if (after != used_.begin()) {
        auto before = std::prev(after);
        assert(uint64_t{before->first} + before->second.footprint <= s);
    }
    assert(freeByStart_.size() == freeBySize_.size());
#endif
}

// ---- Pages ----------------------------------------------------------------------------

bool AddressSpace::commitUpTo(uint64_t end)
{
    const uint64_t top = committedTop();
    if (end <= top) return true;
    const uint64_t newTop = std::min<uint64_t>(roundUp(end, kCommitStep), capacity_);
    if (mprotect(base_ + top, newTop - top, PROT_READ | PROT_WRITE) != 0) return false;
    usable_ = newTop - kFirstAddress;
    for (int k = 0; k < 4; ++k) lastFit_[k] = static_cast<int64_t>(usable_) - (int64_t{1} << k);
    return true;
}

// Pages above the old committed top have never been written, so they are zero already;
// only the part below it can hold a former block's bytes.
void AddressSpace::zeroStale(VAddr start, uint64_t end, uint64_t oldTop)
{
    const uint64_t stop = std::min(end, oldTop);
    if (start < stop) std::memset(base_ + start, 0, stop - start);
}

// The pages stay mapped read-write: a stale read sees zeros instead of faulting.
void AddressSpace::releasePages(VAddr start, uint32_t footprint)
{
    if (footprint < kReleaseThreshold) return;
    const uint64_t lo = roundUp(start, pageSize());
    const uint64_t hi =
        roundDown(std::min<uint64_t>(uint64_t{start} + footprint, committedTop()), pageSize());
    if (lo < hi)
        madvise(base_ + lo, hi - lo, MADV_DONTNEED);  // advice: a failure costs only memory
}

// ---- Blocks ---------------------------------------------------------------------------

VAddr AddressSpace::allocate(std::size_t size, bool zeroed)
{
    if (size > capacity_ - kFirstAddress)
        return kNil;  // also keeps the rounding below from overflowing
    const auto want = static_cast<uint32_t>(std::max<std::size_t>(size, 1));
    const auto footprint = static_cast<uint32_t>(roundUp(want, kAlignment));
    const auto start = takeFree(footprint);
    if (!start) return kNil;
    const uint64_t oldTop = committedTop();
    if (!commitUpTo(uint64_t{*start} + footprint)) {
        giveFree(*start, footprint);
        return kNil;
    }
    if (zeroed) zeroStale(*start, uint64_t{*start} + footprint, oldTop);
    used_.emplace(*start, Used{want, footprint, 0, false});
    assert(*start % kAlignment == 0 && *start >= kFirstAddress);
    return *start;
}

bool AddressSpace::free(VAddr addr)
{
    const auto it = used_.find(addr);
    if (it == used_.end()) return false;
    const uint32_t footprint = it->second.footprint;
    const Block released{addr, it->second.size};
    used_.erase(it);
    lastBlock_ = {};
    otherBlock_ = {};
    releasePages(addr, footprint);
    giveFree(addr, footprint);
    if (releaseWatch_) releaseWatch_(released);
    return true;
}

void AddressSpace::setReleaseWatch(const void* owner, std::function<void(const Block&)> watch)
{
    watchOwner_ = owner;
    releaseWatch_ = std::move(watch);
}

void AddressSpace::clearReleaseWatch(const void* owner)
{
    if (owner != watchOwner_) return;
    watchOwner_ = nullptr;
    releaseWatch_ = nullptr;
}

std::optional<AddressSpace::Block> AddressSpace::blockOf(VAddr addr) const
{
    if (addr - lastBlock_.start < lastBlock_.size) return lastBlock_;
    if (addr - otherBlock_.start < otherBlock_.size) {
        std::swap(lastBlock_, otherBlock_);
        return lastBlock_;
    }
    auto it = used_.upper_bound(addr);
    if (it == used_.begin()) return std::nullopt;
    --it;
    if (addr - it->first >= it->second.size) return std::nullopt;
    otherBlock_ = lastBlock_;
    lastBlock_ = Block{it->first, it->second.size};
    return lastBlock_;
}

uint32_t AddressSpace::sizeOf(VAddr addr) const
{
    const auto it = used_.find(addr);
    return it == used_.end() ? 0 : it->second.size;
}

// ---- Extents --------------------------------------------------------------------------

VAddr AddressSpace::reserveExtent(std::size_t maxSize, std::size_t initialSize)
{
    if (initialSize > maxSize || maxSize > capacity_ - kFirstAddress) return kNil;
    const auto footprint =
        static_cast<uint32_t>(roundUp(std::max<std::size_t>(maxSize, 1), kAlignment));
    const auto start = takeFree(footprint);
    if (!start) return kNil;
    const uint64_t oldTop = committedTop();
    const uint64_t end = uint64_t{*start} + initialSize;
    if (!commitUpTo(end)) {
        giveFree(*start, footprint);
        return kNil;
    }
    zeroStale(*start, end, oldTop);
    used_.emplace(*start, Used{static_cast<uint32_t>(initialSize), footprint,
                               static_cast<uint32_t>(maxSize), true});
    return *start;
}

bool AddressSpace::growExtent(VAddr addr, std::size_t newSize)
{
    const auto it = used_.find(addr);
    if (it == used_.end() || !it->second.extent) return false;
    Used& extent = it->second;
    if (newSize <= extent.size) return true;
    if (newSize > extent.maxSize) return false;
    const uint64_t oldTop = committedTop();
    const uint64_t end = uint64_t{addr} + newSize;
    if (!commitUpTo(end)) return false;
    // The reserved tail may hold bytes of a block freed before the extent took its place,
    // or stray writes that passed the fast check.
    zeroStale(addr + extent.size, end, oldTop);
    extent.size = static_cast<uint32_t>(newSize);
    lastBlock_ = {};
    otherBlock_ = {};
    return true;
}

// ---- Checks and byte runs -------------------------------------------------------------

bool AddressSpace::validBlock(VAddr addr, std::size_t len) const
{
    const auto block = blockOf(addr);
    return block && len <= block->end() - addr;
}

AddressSpace::Block AddressSpace::checkAnyBlock(VAddr addr, std::size_t len) const
{
    const auto block = blockOf(addr);
    if (!block || len > block->end() - addr) fault(addr, len);
    return *block;
}

void AddressSpace::fault(VAddr addr, std::size_t len)
{
    throw AddressFault(addr, len);
}

// A zero-length run touches nothing, so it is never refused, whatever its address.

void AddressSpace::fill(VAddr addr, std::size_t len, uint8_t value)
{
    if (len == 0) return;
    check(addr, len);
    std::memset(base_ + addr, value, len);
}

void AddressSpace::move(VAddr dst, VAddr src, std::size_t len)
{
    if (len == 0) return;
    check(src, len);
    check(dst, len);
    std::memmove(base_ + dst, base_ + src, len);
}

int AddressSpace::compare(VAddr a, VAddr b, std::size_t len) const
{
    if (len == 0) return 0;
    check(a, len);
    check(b, len);
    return std::memcmp(base_ + a, base_ + b, len);
}

}  // namespace qel
