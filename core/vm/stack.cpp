// The program stack's operations (the record is core/program/stack.h).
#include "core/program/stack.h"

#include <cstring>
#include <string>

#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/vm/traps.h"
#include "platform/bytes.h"
#include "platform/dialogs.h"

namespace qel {

namespace {

void ShowInformation(std::string_view text)
{
    BoxRequest box;
    box.text = std::string(text);
    box.caption = "Information";
    box.flags = MB_OK | MB_ICONINFORMATION;
    Dialogs().messageBox(box);
}

}  // namespace

// A positive count pushes, a negative one pops. The sum is taken in 64 bits, so an extreme count
// cannot wrap past the two checks. Overflow leaves the pointer where it was, while underflow
// empties the stack. Landing exactly on kStackSize is allowed: the stack is then full.
bool TStack::MovePointer(int32_t count, bool quiet)
{
    const int64_t next = int64_t{pointer_} + count;
    if (next > kStackSize) {
        ShowInformation(kTooManyPushesText);
        return false;
    }
    if (next < 0) {
        pointer_ = 0;
        if (!quiet) ShowInformation(kStackEmptyText);
        // A quiet underflow skips the box and the stop flags, but it still shows up in the trace.
        if (TraceOn()) TraceLine(kStackEmptyText);
        if (!quiet) {
            // The stack belongs to this program, so its underflow ends this program (or the
            // event run it is in), whichever program happens to be current.
            owner_.run.stopFlag = true;
            owner_.run.eventReturn = true;
        }
        return false;
    }
    pointer_ = static_cast<int32_t>(next);
    return true;
}

bool TStack::Push(std::span<const uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(kStackSize)) {
        ShowInformation(kTooManyPushesText);
        return false;
    }
    // MovePointer leaves pointer_ past the new bytes, so their start is kept first: with pointer_
    // at 10, four bytes go to 10..13 and pointer_ ends at 14.
    const int32_t at = pointer_;
    if (!MovePointer(static_cast<int32_t>(bytes.size()), false)) return false;
    if (!bytes.empty()) std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());
    return true;
}

bool TStack::PushIntChecked(int32_t value)
{
    uint8_t bytes[4];
    storeLE<int32_t>(bytes, value);
    return Push(bytes);
}

bool TStack::PopBytes(std::span<uint8_t> out, bool quiet)
{
    // A request larger than the whole stack must underflow, so it is turned into the smallest move
    // that does so from any pointer. The size is never narrowed to 32 bits.
    if (out.size() > static_cast<std::size_t>(kStackSize))
        return MovePointer(-kStackSize - 1, quiet);
    if (!MovePointer(-static_cast<int32_t>(out.size()), quiet)) return false;
    if (!out.empty()) std::memcpy(out.data(), buffer_.data() + pointer_, out.size());
    return true;
}

bool TStack::PopChecked(int32_t& value, bool quiet)
{
    uint8_t bytes[4];
    if (!PopBytes(bytes, quiet)) return false;
    value = loadLE<int32_t>(bytes);
    // The marker counts only as the bottom entry; the same number popped from higher up is plain
    // data.
    if (pointer_ == 0 && value == kEventRunMarker) {
        // The event run that began with this frame is over; its temporaries go with it.
        owner_.TempMemory(0);
        owner_.tempMark = 0;
    }
    return true;
}

// The target takes the first four bytes and the kind the fifth, as PopTrap reads them. The trap
// number is not stored, so pops must name the traps in reverse order of the pushes.
bool TStack::PushTrap(int trapNumber)
{
    const TrapEntry e = GetTrap(owner_, trapNumber);
    uint8_t bytes[kTrapEntrySize];
    storeLE<int32_t>(bytes, e.target);
    bytes[4] = e.kind;
    return Push(bytes);
}

bool TStack::PopTrap(int trapNumber)
{
    uint8_t bytes[kTrapEntrySize];
    if (!PopBytes(bytes, false)) return false;
    SetTrap(owner_, trapNumber, {loadLE<int32_t>(bytes), bytes[4]});
    return true;
}

bool TStack::PushField(VAddr address, int32_t count)
{
    if (count < 0) return false;
    const int32_t at = pointer_;
    if (!MovePointer(count, false)) return false;
    try {
        ProgramMemory().readBytes(address, {buffer_.data() + at, std::size_t(count)});
    } catch (...) {
        pointer_ = at;  // nothing half-pushed stays behind
        throw;
    }
    return true;
}

bool TStack::PopField(VAddr address, int32_t count)
{
    // Negated, a negative count would raise the pointer and act as a push.
    if (count < 0) return false;
    if (!MovePointer(-count, false)) return false;
    ProgramMemory().writeBytes(address, {buffer_.data() + pointer_, std::size_t(count)});
    return true;
}

}  // namespace qel
