// The registry of handles: the 32-bit ids that programs keep in integer fields for the
// programs, forms, windows and libraries they work with. A 64-bit pointer fits no program
// field, and a program can store any number there, so every id is checked on every use.
//
// Invariants:
// - an id is never 0 and always positive as a signed 32-bit integer;
// - an id names one registration for ever: once released it stays "not found", even after
//   its slot holds another object (the id carries the slot's generation, and a slot whose
//   generations are used up is retired rather than wrapped);
// - find() of an unknown, released, forged or wrong-kind id gives nullptr, never a crash.
//
// The registry does not own the objects; their owners release the id before they go.
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace qel {

enum class HandleKind : uint8_t {
    Program = 1,
    Form,
    Window,
    Library,
    TableContext,
    Table,
    TableTag,
    TableField,
    TableExpr,
    TextWindow,  // a window of the character screen, as WINDEF stores it
    KeyButtonSet,  // a set of key buttons, as BUTTON SAVE_TO stores it
};

class HandleRegistry {
public:
    // 20 bits of slot, 11 of generation, the sign bit always clear.
    static constexpr unsigned kSlotBits = 20;
    static constexpr uint32_t kMaxSlots = 1u << kSlotBits;
    static constexpr uint32_t kMaxGeneration = (1u << (31 - kSlotBits)) - 1;

    HandleRegistry() = default;
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // A new id for the object; 0 when object is null or every id is used up.
    uint32_t add(HandleKind kind, void* object);
    void* find(uint32_t id, HandleKind kind) const;
    // Returns whether the id was live; releasing anything else does nothing.
    bool release(uint32_t id);
    // How many ids are live.
    std::size_t size() const { return live_; }

    // Typed forms for classes that declare `static constexpr HandleKind kHandleKind`. Adding
    // and finding through the same T keeps the void* round trip exact.
    template <class T>
    uint32_t add(T* object)
    {
        return add(T::kHandleKind, static_cast<void*>(object));
    }
    template <class T>
    T* find(uint32_t id) const
    {
        return static_cast<T*>(find(id, T::kHandleKind));
    }

private:
    struct Slot {
        void* object = nullptr;  // null while free
        HandleKind kind{};
        uint16_t generation = 0;  // of the last id this slot gave out
    };

    const Slot* live(uint32_t id) const;

    std::vector<Slot> slots_;
    // Oldest free slot first, so that a released id's slot is the last to be used again.
    std::deque<uint32_t> free_;
    std::size_t live_ = 0;
};

// The process-wide registry.
HandleRegistry& Handles();

}  // namespace qel
