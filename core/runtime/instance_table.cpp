// The instance table. The invariants are listed at the top of instance_table.h.
#include "core/runtime/instance_table.h"

#include <filesystem>
#include <mutex>

#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel {

namespace {

bool validId(InstanceId id)
{
    return id > 0;
}

// Slot 0 starts at 8 and the last, slot 247, at 8 + 247 * 8 = 1984; it ends at 1992, where the
// trailing spare bytes begin.
std::size_t slotOffset(std::size_t index)
{
    return CentralStorage::kSlotsOffset + index * CentralStorage::kSlotSize;
}

}  // namespace

// ---- CentralStorage ----------------------------------------------------------------------

CentralStorage CentralStorage::decode(std::span<const uint8_t, kDataSize> bytes)
{
    CentralStorage table;
    const std::span<const uint8_t> b = bytes;
    table.mainWindow = peekI32(b, 0);
    if (!validId(table.mainWindow)) table.mainWindow = 0;
    table.lastChild = peekI32(b, 4);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const InstanceId window = peekI32(b, slotOffset(i));
        const uint8_t kind = peekU8(b, slotOffset(i) + 4);
        // The kind is checked before the cast, so no value outside the enum gets in. A slot that
        // fails either test keeps its default, kFreeSlot; the stored free marker -1 takes this
        // path too.
        if (validId(window) && kind <= 1)
            table.slots[i] = {window, static_cast<InstanceKind>(kind)};
    }
    return table;
}

void CentralStorage::encode(std::span<uint8_t, kDataSize> bytes) const
{
    const std::span<uint8_t> b = bytes;
    pokeI32(b, 0, mainWindow);
    pokeI32(b, 4, lastChild);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        pokeI32(b, slotOffset(i), slots[i].window);
        pokeU8(b, slotOffset(i) + 4, static_cast<uint8_t>(slots[i].kind));
        for (std::size_t k = 5; k < kSlotSize; ++k) pokeU8(b, slotOffset(i) + k, 0);
    }
}

// Runtimes meet only if they build the same key, so a change here separates them from those still
// using the old form. For example, "/data/shop" with suffix 1234 gives "/DATA/SHOPQL6RT_FHS1234".
// A blank path is not made absolute and gives the bare "QL6RT_FHS".
std::string CentralStorageKey(std::string_view dataPath, std::optional<InstanceId> pidSuffix)
{
    // Trimmed first: a blank in front would otherwise make the path relative.
    const auto first = dataPath.find_first_not_of(" \t\r\n");
    const auto last = dataPath.find_last_not_of(" \t\r\n");
    dataPath = first == std::string_view::npos ? std::string_view{}
                                               : dataPath.substr(first, last - first + 1);
    std::string path =
        dataPath.empty() ? std::string{} : std::filesystem::absolute(dataPath).string();
    for (char& c : path)
        if (c == '\\') c = '_';
    std::string key = UpperCase1252(path + "QL6RT_FHS");
    if (pidSuffix) key += std::to_string(*pidSuffix);
    return key;
}

// ---- InstanceTable -----------------------------------------------------------------------

InstanceTable::InstanceTable(InstanceId self, AliveTest alive)
    : self_(self), alive_(std::move(alive))
{
}

InstanceTable::~InstanceTable()
{
    close();
}

// Runs `change` on the decoded table under the lock and writes the table back when it
// returns true (or, for a change returning a pair, when its first member is true).
template <class F>
auto InstanceTable::update(F&& change) const
{
    // The segment must be open: callers test isOpen() or have just called open(). change runs with
    // the lock held, so it must not call a method that itself goes through update, and it must not
    // hand out references to table, which is a local copy.
    std::lock_guard guard(segment_->lock());
    const auto bytes = segment_->data().first<CentralStorage::kDataSize>();
    CentralStorage table = CentralStorage::decode(bytes);
    auto [write, result] = change(table);
    if (write) table.encode(bytes);
    return result;
}

bool InstanceTable::inUse(const InstanceSlot& slot) const
{
    return slot.window != kFreeSlot && alive_(slot.window);
}

// Closing first clears isMain_ and leaves the table closed should the new segment's constructor
// throw.
void InstanceTable::open(std::string_view key)
{
    close();
    segment_ = std::make_unique<SharedSegment>(key, CentralStorage::kDataSize);
}

// Writes nothing to the table. A slot this runtime holds stays until releaseInstanceSlot, which
// has to run before this, or until other runtimes find its id no longer alive.
void InstanceTable::close()
{
    segment_.reset();
    isMain_ = false;
}

InstanceId InstanceTable::claimAsMain(std::string_view key, bool multiRT)
{
    open(key);
    const InstanceId other = update([&](CentralStorage& table) {
        const InstanceId main = table.mainWindow;
        if (!multiRT && main != self_ && alive_(main)) return std::pair{false, main};
        // New, or left behind by a main instance that died: start afresh. Offset 4 is not
        // ours to reset.
        table.mainWindow = self_;
        table.slots.fill(InstanceSlot{});
        return std::pair{true, InstanceId{0}};
    });
    // Closed only after update has returned: the lock is reached through the segment, which must
    // not go away while the lock is held.
    if (other != 0) {
        close();
        return other;
    }
    isMain_ = true;
    return 0;
}

bool InstanceTable::openAsChild(std::string_view key)
{
    open(key);
    if (mainInstance() != 0) return true;
    close();
    return false;
}

// With slot 0 live, slot 1 left by a dead instance and slot 2 free, the window goes into slot 1.
// Existing entries are not searched for the same window, so registering it twice takes two slots,
// and releaseInstanceSlot frees one per call.
std::optional<std::size_t> InstanceTable::registerWindow(InstanceId window, InstanceKind kind)
{
    if (!isOpen() || !validId(window)) return std::nullopt;
    return update([&](CentralStorage& table) {
        for (std::size_t i = 0; i < table.slots.size(); ++i) {
            if (inUse(table.slots[i])) continue;
            table.slots[i] = {window, kind};
            table.lastChild = window;
            return std::pair{true, std::optional<std::size_t>{i}};
        }
        return std::pair{false, std::optional<std::size_t>{}};
    });
}

void InstanceTable::releaseInstanceSlot()
{
    if (!isOpen()) return;
    update([&](CentralStorage& table) {
        for (auto& slot : table.slots) {
            if (slot.window == self_) {
                slot = InstanceSlot{};
                return std::pair{true, 0};
            }
        }
        return std::pair{false, 0};
    });
}

void InstanceTable::clearLastChild()
{
    if (!isOpen()) return;
    update([](CentralStorage& table) {
        table.lastChild = kFreeSlot;
        return std::pair{true, 0};
    });
}

InstanceId InstanceTable::mainInstance() const
{
    if (!isOpen()) return 0;
    return update([&](CentralStorage& table) {
        return std::pair{false, alive_(table.mainWindow) ? table.mainWindow : 0};
    });
}

// The main instance gets the first live slot. A child starts after its own slot and wraps round,
// so repeated switching walks through the instances. With A in slot 0, this child in 1 and B in 3,
// the answer is B, or A once B is dead. A child without a slot gets 0.
InstanceId InstanceTable::nextInstance() const
{
    if (!isOpen()) return 0;
    return update([&](CentralStorage& table) {
        const auto& slots = table.slots;
        auto found = [](InstanceId id) { return std::pair{false, id}; };
        if (isMain_) {
            for (const auto& slot : slots)
                if (inUse(slot)) return found(slot.window);
            return found(0);
        }
        std::size_t own = 0;
        while (own < slots.size() && slots[own].window != self_) ++own;
        if (own == slots.size()) return found(0);
        for (std::size_t i = own + 1; i < slots.size(); ++i)
            if (slots[i].window != self_ && inUse(slots[i])) return found(slots[i].window);
        // The wrap takes in the child's own slot, so a child with no other live instance gets its
        // own id back.
        for (std::size_t i = 0; i <= own; ++i)
            if (inUse(slots[i])) return found(slots[i].window);
        return found(0);
    });
}

InstanceTable::CloseCheck InstanceTable::closeCheck()
{
    CloseCheck check;
    if (!isOpen()) return check;
    if (!isMain_) {
        check.activate = mainInstance();
        return check;
    }
    check = update([&](CentralStorage& table) {
        CloseCheck result;
        for (const auto& slot : table.slots) {
            if (!inUse(slot) || slot.window == self_) continue;
            // One character screen of another runtime settles the answer, so the form programs
            // gathered so far are dropped: a refused check lists nothing to close.
            if (slot.kind == InstanceKind::CharacterScreen) {
                result.allowed = false;
                result.formPrograms.clear();
                break;
            }
            result.formPrograms.push_back(slot.window);
        }
        return std::pair{false, result};
    });
    // From here on the table is closed in this runtime, so later calls such as releaseInstanceSlot
    // do nothing.
    if (check.allowed) close();
    return check;
}

CentralStorage InstanceTable::snapshot() const
{
    if (!isOpen()) return {};
    return update([](CentralStorage& table) { return std::pair{false, table}; });
}

}  // namespace qel
