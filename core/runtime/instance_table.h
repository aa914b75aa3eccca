// The instance table: how the runtimes working on one data folder find each other.
//
// The first runtime on a data folder is its main instance and owns the table; child
// instances started for one program register in its slots. Instances are process ids
// (InstanceId), where the original kept window handles; requests between them go through
// the instances' endpoints (platform/shared_memory.h).
//
// Invariants:
//  - The table's bytes keep the layout every runtime on the folder relies on: the main
//    instance at 0, the last registered child at 4, 248 slots of 8 bytes from 8 (window,
//    kind, 3 spare bytes), 8 spare bytes at 1992.
//  - Every operation reads, decides and writes under the table's lock, so two runtimes
//    starting at once never both become main and never take one slot.
//  - Nothing read from the table is trusted: a value that cannot be an instance reads as
//    none, a slot whose instance no longer lives is free, and a table whose main instance
//    no longer lives is taken over as new. A crash never blocks a later start.
//  - Every operation does nothing while the table is not open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_memory.h"

namespace qel {

enum class InstanceKind : uint8_t {
    FormProgram = 0,      // a child's form program
    CharacterScreen = 1,  // a runtime's character screen
};

inline constexpr InstanceId kFreeSlot = -1;

struct InstanceSlot {
    InstanceId window = kFreeSlot;
    InstanceKind kind = InstanceKind::FormProgram;
    friend bool operator==(const InstanceSlot&, const InstanceSlot&) = default;
};

// The table's contents, with its byte codec.
struct CentralStorage {
    static constexpr std::size_t kDataSize = 2000;
    static constexpr std::size_t kSlotsOffset = 8;
    static constexpr std::size_t kSlotSize = 8;
    static constexpr std::size_t kSlotCount = kDataSize / kSlotSize - 2;  // 248

    InstanceId mainWindow = 0;  // 0: no main instance
    InstanceId lastChild = kFreeSlot;
    std::array<InstanceSlot, kSlotCount> slots{};

    // A window that is neither -1 nor a positive id, or a kind other than 0 and 1, reads as
    // a free slot; a main window that is not a positive id reads as 0.
    static CentralStorage decode(std::span<const uint8_t, kDataSize> bytes);
    // Writes every field and zeroes each slot's spare bytes; the 8 spare bytes at the end
    // are left as they are.
    void encode(std::span<uint8_t, kDataSize> bytes) const;

    friend bool operator==(const CentralStorage&, const CentralStorage&) = default;
};

// The table's identity key for a data folder: the folder made absolute, every "\" made "_",
// trimmed, then "QL6RT_FHS", all upper-cased; with a pid suffix (MultiRT, or a child of a
// MultiRT main) that id in decimal follows.
std::string CentralStorageKey(std::string_view dataPath,
                              std::optional<InstanceId> pidSuffix = std::nullopt);

// The runtime's one reference to its data folder's table.
class InstanceTable {
public:
    using AliveTest = std::function<bool(InstanceId)>;

    // `self` is this runtime's instance id. `alive` tells whether an id is a live runtime;
    // tests give their own.
    explicit InstanceTable(InstanceId self, AliveTest alive = InstanceAlive);
    ~InstanceTable();
    InstanceTable(const InstanceTable&) = delete;
    InstanceTable& operator=(const InstanceTable&) = delete;

    // Claim as main. Returns 0 when this runtime is now the main instance of the table named
    // by `key` (the table stays open); otherwise the id of the live main instance, and the
    // table is closed again. With `multiRT` (whose key carries this runtime's own id) the
    // claim always succeeds. Throws std::system_error when the table cannot be opened.
    InstanceId claimAsMain(std::string_view key, bool multiRT = false);

    // Open as child. True when a live main instance holds the table (it stays open); false
    // when there is none, and the child runs without the table. Throws like claimAsMain.
    bool openAsChild(std::string_view key);

    bool isOpen() const { return segment_ != nullptr; }
    // True in the runtime that claimed the table as main.
    bool isMain() const { return isMain_; }
    void close();

    // The first free slot gets (window, kind) and the window is written at offset 4. The
    // slot's index, or nothing when every slot is taken.
    std::optional<std::size_t> registerWindow(InstanceId window, InstanceKind kind);
    // The first slot holding this runtime's id becomes free.
    void releaseInstanceSlot();
    // Writes -1 at offset 4, before a child is launched.
    void clearLastChild();
    // The main instance when it lives, else 0: the owner of a child's windows, and the
    // runtime Alt+F12 brings to the front.
    InstanceId mainInstance() const;
    // The runtime Alt+F11 brings to the front, or 0 for none.
    InstanceId nextInstance() const;

    struct CloseCheck {
        bool allowed = true;
        std::vector<InstanceId> formPrograms;  // children's form programs to ask to close
        InstanceId activate = 0;               // in a child: the main instance to bring forward
    };
    // The table's part of the main window's close query. In the main instance it is refused
    // while another runtime's character screen is registered; otherwise it lists the
    // children's form programs to close and closes the table.
    CloseCheck closeCheck();

    // The table as it stands now; an empty table when it is not open.
    CentralStorage snapshot() const;

private:
    template <class F>
    auto update(F&& change) const;
    bool inUse(const InstanceSlot& slot) const;
    void open(std::string_view key);

    InstanceId self_;
    AliveTest alive_;
    std::unique_ptr<SharedSegment> segment_;
    bool isMain_ = false;
};

}  // namespace qel
