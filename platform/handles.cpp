// The handle registry: see handles.h for the invariants it keeps.
#include "platform/handles.h"

namespace qel {

namespace {

constexpr uint32_t kSlotMask = HandleRegistry::kMaxSlots - 1;

uint32_t MakeId(uint32_t slot, uint32_t generation)
{
    return (generation << HandleRegistry::kSlotBits) | slot;
}

}  // namespace

uint32_t HandleRegistry::add(HandleKind kind, void* object)
{
    if (!object) return 0;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.front();
        free_.pop_front();
    } else if (slots_.size() < kMaxSlots) {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        return 0;
    }
    Slot& s = slots_[slot];
    ++s.generation;
    s.object = object;
    s.kind = kind;
    ++live_;
    return MakeId(slot, s.generation);
}

const HandleRegistry::Slot* HandleRegistry::live(uint32_t id) const
{
    const uint32_t slot = id & kSlotMask;
    const uint32_t generation = id >> kSlotBits;
    // Generation 0 is never given out, which also rules out id 0; the sign bit would show as
    // a generation above the maximum.
    if (generation == 0 || generation > kMaxGeneration || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    if (!s.object || s.generation != generation) return nullptr;
    return &s;
}

void* HandleRegistry::find(uint32_t id, HandleKind kind) const
{
    const Slot* s = live(id);
    return s && s->kind == kind ? s->object : nullptr;
}

bool HandleRegistry::release(uint32_t id)
{
    if (!live(id)) return false;
    const uint32_t slot = id & kSlotMask;
    Slot& s = slots_[slot];
    s.object = nullptr;
    --live_;
    // A slot that has given out its last generation is retired: wrapping would bring an old
    // id back to life.
    if (s.generation < kMaxGeneration) free_.push_back(slot);
    return true;
}

HandleRegistry& Handles()
{
    static HandleRegistry registry;
    return registry;
}

}  // namespace qel
