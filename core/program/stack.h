// The program stack: a fixed byte stack per program for GOSUB return frames, the markers of
// nested and event runs, pushed trap entries and pushed field values.
//
// Values lie end to end in the order pushed, little-endian, exactly as programs that push and
// pop them in different statements expect: a return frame is the program counter (4 bytes)
// then the temporary-memory mark (4 bytes, on top); a nested run puts kNestedRunMarker and an
// event run kEventRunMarker where the counter would be; a trap entry is its 5 table bytes; a
// field value is the field's storage bytes.
//
// The record lies with the program that holds it; its operations (core/vm/stack.cpp) report
// through the traps, so they lie with the loop.
//
// Invariants:
//  - 0 <= pointer <= kStackSize at every moment; a push that does not fit and a pop below the
//    bottom are refused with their message and never touch a byte outside the buffer.
//  - A refused push leaves the pointer where it was; a refused pop leaves it at 0.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/address_space.h"
#include "platform/bytes.h"

namespace qel {

class TPrgData;

inline constexpr int32_t kStackSize = 2048;
inline constexpr int32_t kNestedRunMarker = -1;
inline constexpr int32_t kEventRunMarker = -2;

inline constexpr std::string_view kTooManyPushesText = "Too Many Pushes ";
inline constexpr std::string_view kStackEmptyText =
    "The stack is empty.  This usually occurs when a RET is executed without a corresponding "
    "GOSUB or the stack is popped (POPS) too many times.";

class TStack {
public:
    explicit TStack(TPrgData& owner) : owner_(owner) { }
    TStack(const TStack&) = delete;
    TStack& operator=(const TStack&) = delete;

    // Moves the pointer by `count` (positive grows). Growing past the end shows "Too Many
    // Pushes "; shrinking below 0 traces the empty-stack text and, unless quiet, shows it and
    // stops the program. False in both cases.
    bool MovePointer(int32_t count, bool quiet);
    bool Push(std::span<const uint8_t> bytes);
    // Return frames push and pop a pair of these on every GOSUB and function call: the
    // common case is inline, the refusals go the long way.
    bool PushInt(int32_t value)
    {
        if (pointer_ > kStackSize - 4) [[unlikely]]
            return PushIntChecked(value);
        storeLE<int32_t>(buffer_.data() + pointer_, value);
        pointer_ += 4;
        return true;
    }
    // Pops 4 bytes into `value`. Popping the event-run marker off the bottom frees the
    // program's temporary fields: the event run that needed them is over.
    bool Pop(int32_t& value, bool quiet)
    {
        if (pointer_ < 4 || (pointer_ == 4 && loadLE<int32_t>(buffer_.data()) == kEventRunMarker))
            [[unlikely]]
            return PopChecked(value, quiet);
        pointer_ -= 4;
        value = loadLE<int32_t>(buffer_.data() + pointer_);
        return true;
    }
    bool PopBytes(std::span<uint8_t> out, bool quiet);

    // A trap's 5-byte entry.
    bool PushTrap(int trapNumber);
    bool PopTrap(int trapNumber);
    // A field's storage bytes in the program address space.
    bool PushField(VAddr address, int32_t count);
    bool PopField(VAddr address, int32_t count);

    // Whether `bytes` more fit: a push of them would not be refused.
    bool HasRoom(int32_t bytes) const { return pointer_ <= kStackSize - bytes; }
    // Pushes two values where HasRoom(8) was seen to hold, with nothing pushed since.
    void PushTwoInRoom(int32_t first, int32_t second)
    {
        assert(HasRoom(8));
        storeLE<int32_t>(buffer_.data() + pointer_, first);
        storeLE<int32_t>(buffer_.data() + pointer_ + 4, second);
        pointer_ += 8;
    }
    // Drops `bytes` read in place from the top, which the caller has seen lie there (a return
    // frame popped without its checks).
    void Drop(int32_t bytes)
    {
        assert(bytes >= 0 && bytes <= pointer_);
        pointer_ -= bytes;
    }
    int32_t Pointer() const { return pointer_; }
    std::span<const uint8_t> Bytes() const { return {buffer_.data(), std::size_t(pointer_)}; }
    void Clear() { pointer_ = 0; }

private:
    bool PushIntChecked(int32_t value);
    bool PopChecked(int32_t& value, bool quiet);

    TPrgData& owner_;
    std::array<uint8_t, kStackSize> buffer_{};
    int32_t pointer_ = 0;
};

}  // namespace qel
