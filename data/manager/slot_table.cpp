// The slot table: giving out and taking back slots, the per-program shared-buffer table
// (files opened under one FD name in one program share one record buffer), ROPEN's
// borrowers, and closing a file or all of a program's files.
//
// Invariants:
//  - Entry i (1..100) of a program's shared-buffer table is fileTable[i - 1]; a first name
//    byte of 0 ends the used part, 255 marks a free entry.
//  - A program's fields are bound only inside the record buffer (the file's record, and the
//    block that holds the buffer).
//  - A slot's record buffer always holds its record length: a file whose records are longer
//    than its entry's buffer keeps a buffer of its own outside the entry.
//  - A buffer is freed only when no other slot of the program's entry still uses it; a
//    slot that does takes it over (and the fields with it), so a field never points into
//    freed memory.
//  - Closing never pumps messages: no program code can run against a slot half closed (a
//    record-manager wait inside it sleeps).
//  - A closed handle stays in none of the closing program's sequential-file positions, so
//    a handle given out again never reaches a position that named the old file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/recman/record_manager.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

// The bytes from `buffer` to the end of the block that holds it; 0 outside every block.
uint64_t BufferRoom(VAddr buffer)
{
    const std::optional<AddressSpace::Block> block = ProgramMemory().blockOf(buffer);
    return block ? block->end() - buffer : 0;
}

FileTableEntry* Entry(TPrgData& program, int32_t index)
{
    if (index < 1 || index > kSharedEntries) return nullptr;
    return &program.files.fileTable[static_cast<std::size_t>(index - 1)];
}

std::array<uint8_t, 8> EntryName(std::string_view fdName)
{
    std::array<uint8_t, 8> name;
    name.fill(' ');
    std::copy_n(fdName.begin(), std::min(fdName.size(), name.size()), name.begin());
    return name;
}

bool OwnedBy(const TFileControl& slot, const TPrgData* program)
{
    return program != nullptr && slot.owner == program->serialNumber;
}

// While a file closes, the engines' waits (for a busy file) sleep instead of pumping.
class SleepingWaits {
public:
    SleepingWaits() : saved_(rm::TheRecordManager().waits().wait) { SetEngineWaits({}); }
    ~SleepingWaits() { SetEngineWaits(std::move(saved_)); }
    SleepingWaits(const SleepingWaits&) = delete;
    SleepingWaits& operator=(const SleepingWaits&) = delete;

private:
    std::function<void(std::chrono::milliseconds)> saved_;
};

}  // namespace

const ClientId& SystemClient()
{
    return dict::kSystemClientId;
}

ClientId TBtrv::ProgramClient(const TPrgData& program)
{
    // Twelve zero bytes, "QL", then the client's number; 1 is the system's, so programs
    // count from 2.
    ClientId id{};
    id[12] = 'Q';
    id[13] = 'L';
    const uint16_t number = static_cast<uint16_t>(program.serialNumber % 0xFFFE + 2);
    id[14] = static_cast<uint8_t>(number >> 8);
    id[15] = static_cast<uint8_t>(number);
    return id;
}

TFileControl* TBtrv::Slot(int32_t handle)
{
    if (handle < 1 || handle > kMaxHandle) return nullptr;
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    return slot.inUse ? &slot : nullptr;
}

bool TBtrv::ValidHandle(int32_t handle)
{
    if (Slot(handle) != nullptr) return true;
    BadHandleError();
    return false;
}

void TBtrv::BadHandleError()
{
    RunFatal(kBadHandleText);
}

int32_t TBtrv::AllocSlot(const SlotRequest& r)
{
    ForgetBindWarnings();
    int32_t handle = 0;
    for (int32_t h = 1; h <= kMaxHandle && handle == 0; ++h)
        if (!slots_[static_cast<std::size_t>(h)].inUse) handle = h;
    if (handle == 0) return 0;
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    slot = TFileControl{};
    slot.inUse = true;
    slot.fileName = (r.baseName + std::string(7, ' ')).substr(0, kSlotFileNameWidth);
    slot.kind = r.kind;
    slot.recordLength = r.recordLength;
    slot.roomLeft = r.recordLength;
    slot.openMode = r.openMode;
    slot.keyNumber = 255;
    slot.path = r.path;
    slot.textHandle = r.textHandle;
    slot.fdName = r.fdName;
    TPrgData* program = CurrentProgram();
    if (program != nullptr) slot.owner = program->serialNumber;
    if (!slot.IsTable()) slot.stat = stat_;

    AddressSpace& mem = ProgramMemory();
    const auto length = static_cast<std::size_t>(std::max(r.recordLength, 1));
    if (r.givenBuffer != kNil) {
        slot.recordBuffer = r.givenBuffer;
        slot.givenBuffer = true;
        ++givenBuffers_;
    } else if (r.programOpen && !slot.IsTable()) {
        slot.recordBuffer = mem.allocate(length);
        slot.ownsBuffer = slot.recordBuffer != kNil;
        slot.createdEntry = slot.ownsBuffer;
        if (program != nullptr && slot.ownsBuffer)
            ShareProgramBuffer(*program, handle, slot.recordBuffer);
    }
    if (!slot.IsTable()) slot.compareCopy = mem.allocate(length);
    if (r.autoSave[0] == 'X') {
        slot.autoSave = r.autoSave;
        if (slot.recordBuffer != kNil && slot.compareCopy != kNil)
            mem.move(slot.compareCopy, slot.recordBuffer, static_cast<std::size_t>(r.recordLength));
    }
    return handle;
}

void TBtrv::FreeSlot(int32_t handle)
{
    if (handle < 1 || handle > kMaxHandle) return;
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    if (slot.givenBuffer) --givenBuffers_;
    slot = TFileControl{};
}

void TBtrv::StorageReleased(const AddressSpace::Block& block)
{
    if (givenBuffers_ == 0) return;
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (slot.inUse && slot.givenBuffer && slot.recordBuffer >= block.start &&
            slot.recordBuffer < block.end())
            slot.recordBuffer = kNil;
    }
}

bool TBtrv::ShareProgramBuffer(TPrgData& program, int32_t handle, VAddr buffer)
{
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    // A file without a definition has no fields to share a buffer with.
    if (slot.fdName.empty()) return true;
    const std::array<uint8_t, 8> name = EntryName(slot.fdName);
    int32_t firstFree = 0, firstUnused = 0;
    for (int32_t i = 1; i <= kSharedEntries; ++i) {
        FileTableEntry& e = *Entry(program, i);
        if (e.name[0] == 0) {
            firstUnused = i;
            break;
        }
        if (e.name[0] == 255) {
            if (firstFree == 0) firstFree = i;
            continue;
        }
        if (e.name != name) continue;
        if (e.recordBuffer != 0 && e.recordBuffer != buffer &&
            BufferRoom(e.recordBuffer) < static_cast<uint64_t>(std::max(slot.recordLength, 1))) {
            // Longer records than the shared buffer holds (a file made under another version
            // of the definition): the file keeps its own buffer, which no field sees, rather
            // than reading past the shared one into whatever follows it.
            slot.createdEntry = false;
            return true;
        }
        if (e.recordBuffer != 0 && e.recordBuffer != buffer) {
            if (slot.ownsBuffer) ProgramMemory().free(slot.recordBuffer);
            slot.recordBuffer = e.recordBuffer;
            slot.ownsBuffer = false;
        } else {
            e.recordBuffer = buffer;
            e.activeHandle = static_cast<uint32_t>(handle);
        }
        slot.createdEntry = false;
        slot.entryIndex = i;
        BindProgramFields(program, handle);
        return true;
    }
    const int32_t index = firstFree != 0 ? firstFree : firstUnused;
    if (index == 0) {
        // A full table: the file keeps a buffer of its own that no field sees.
        slot.createdEntry = false;
        return true;
    }
    FileTableEntry& e = *Entry(program, index);
    e.name = name;
    e.recordBuffer = buffer;
    e.activeHandle = static_cast<uint32_t>(handle);
    slot.entryIndex = index;
    BindProgramFields(program, handle);
    return true;
}

void TBtrv::BindProgramFields(TPrgData& program, int32_t handle)
{
    const TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    const FileTableEntry* e = Entry(program, slot.entryIndex);
    if (e == nullptr || e->recordBuffer == 0) return;
    const uint64_t length =
        std::min<uint64_t>(BufferRoom(e->recordBuffer), std::max(slot.recordLength, 0));
    std::string warning = program.BindFileRecord(
        slot.entryIndex, e->recordBuffer, static_cast<uint32_t>(length), static_cast<uint16_t>(handle));
    if (bindWarning_.empty()) bindWarning_ = std::move(warning);
}

void TBtrv::ShowBindWarning()
{
    // Both are taken before either is shown: what runs while a box is up may open a file.
    const std::string bound = std::move(bindWarning_);
    const std::string added = std::move(addFieldsWarning_);
    ForgetBindWarnings();
    if (!bound.empty()) RunWarning(bound);
    if (!added.empty()) RunWarning(added);
}

void TBtrv::ForgetBindWarnings()
{
    bindWarning_.clear();
    addFieldsWarning_.clear();
}

void TBtrv::ReleaseSharedEntry(TPrgData* program, int32_t handle)
{
    TFileControl& slot = slots_[static_cast<std::size_t>(handle)];
    const VAddr buffer = slot.recordBuffer;
    FileTableEntry* e = program != nullptr ? Entry(*program, slot.entryIndex) : nullptr;

    // Another file of the same entry that still reads this buffer takes it over.
    int32_t heir = 0;
    for (int32_t h = 1; h <= kMaxHandle && heir == 0 && e != nullptr && buffer != kNil; ++h) {
        const TFileControl& other = slots_[static_cast<std::size_t>(h)];
        if (h != handle && other.inUse && other.recordBuffer == buffer &&
            other.entryIndex == slot.entryIndex && other.owner == slot.owner)
            heir = h;
    }
    if (heir != 0) {
        TFileControl& other = slots_[static_cast<std::size_t>(heir)];
        other.ownsBuffer = other.ownsBuffer || slot.ownsBuffer;
        other.createdEntry = other.createdEntry || slot.createdEntry;
        e->activeHandle = static_cast<uint32_t>(heir);
        // The fields keep their addresses in the buffer; only their owner changes (after
        // any field not bound yet has been bound to the buffer).
        BindProgramFields(*program, heir);
        // The fields that did not fit were named when the file opened; closing shows nothing.
        ForgetBindWarnings();
        program->BindFileFields(slot.fdName, static_cast<uint16_t>(heir), true);
        slot.ownsBuffer = false;
        return;
    }
    if (program != nullptr) program->UnbindFileFields(static_cast<uint16_t>(handle), buffer);
    if (slot.ownsBuffer && buffer != kNil && !ProgramMemory().free(buffer))
        RunWarning("File buffer Currupted on file " + slot.path);
    slot.ownsBuffer = false;
    if (e == nullptr) return;
    if (slot.createdEntry) {
        e->name[0] = 255;
        e->recordBuffer = 0;
        e->activeHandle = 0;
    } else if (e->recordBuffer == buffer) {
        e->recordBuffer = 0;
        e->activeHandle = 0;
    }
}

bool TBtrv::ReopenForProgram(int32_t handle, char autoSaveType, uint32_t autoSaveRef,
                             bool addFields)
{
    TPrgData* program = CurrentProgram();
    TFileControl* slot = Slot(handle);
    if (program == nullptr || slot == nullptr) return false;
    if (slot->IsTable()) {
        std::vector<uint32_t>& bound = program->files.boundTables;
        if (std::find(bound.begin(), bound.end(), static_cast<uint32_t>(handle)) != bound.end())
            return true;
        ForgetBindWarnings();
        if (addFields || program->qel32) addFieldsWarning_ = AddFileFieldsToProgram(handle, true);
        RebindCodeBaseFields(handle);
        bound.push_back(static_cast<uint32_t>(handle));
        ShowBindWarning();
        return true;
    }
    if (!slot->borrowers.empty() && slot->borrowers.back().program == program->serialNumber)
        return true;
    if (OwnedBy(*slot, program)) return true;

    // The called program's entry of the FD name reads the caller's buffer. An entry of that
    // name that already holds another buffer would leave the called program's other file
    // without one, so such a ROPEN is refused.
    const std::array<uint8_t, 8> name = EntryName(slot->fdName);
    int32_t index = 0, firstFree = 0, firstUnused = 0;
    for (int32_t i = 1; i <= kSharedEntries && index == 0; ++i) {
        const FileTableEntry& e = *Entry(*program, i);
        if (e.name[0] == 0) {
            firstUnused = i;
            break;
        }
        if (e.name[0] == 255) {
            if (firstFree == 0) firstFree = i;
        } else if (e.name == name) {
            index = i;
        }
    }
    bool created = false;
    if (index == 0) {
        index = firstFree != 0 ? firstFree : firstUnused;
        created = true;
    }
    FileTableEntry* e = Entry(*program, index);
    if (e == nullptr || (e->recordBuffer != 0 && e->recordBuffer != slot->recordBuffer))
        return false;
    if (created) e->name = name;
    e->recordBuffer = slot->recordBuffer;
    e->activeHandle = static_cast<uint32_t>(handle);

    BorrowerState state;
    state.entryIndex = slot->entryIndex;
    state.autoSave = slot->autoSave;
    state.program = program->serialNumber;
    state.createdEntry = created;
    slot->borrowers.push_back(state);
    slot->entryIndex = index;
    slot->autoSave = Operand{autoSaveType, autoSaveRef}.Bytes();
    ForgetBindWarnings();
    BindProgramFields(*program, handle);
    if (addFields) addFieldsWarning_ = AddFileFieldsToProgram(handle, false);
    ShowBindWarning();
    return true;
}

void TBtrv::RestoreSharedOwner(TPrgData& program, int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->borrowers.empty()) return;
    const BorrowerState state = slot->borrowers.back();
    slot->borrowers.pop_back();
    program.UnbindFileFields(static_cast<uint16_t>(handle), slot->recordBuffer);
    if (FileTableEntry* e = Entry(program, slot->entryIndex)) {
        if (state.createdEntry) e->name[0] = 255;
        e->recordBuffer = 0;
        e->activeHandle = 0;
    }
    slot->entryIndex = state.entryIndex;
    slot->autoSave = state.autoSave;
}

void TBtrv::CloseFile(int32_t handle, bool forced, bool deleteFile)
{
    if (!forced) AutoSaveCheck(handle);
    CloseFileFor(CurrentProgram(), handle, forced, deleteFile);
}

void TBtrv::CloseFileFor(TPrgData* program, int32_t handle, bool forced, bool deleteFile)
{
    const SleepingWaits sleeping;
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    if (program != nullptr && !forced && !OwnedBy(*slot, program)) {
        if (!slot->borrowers.empty() && slot->borrowers.back().program == program->serialNumber) {
            RestoreSharedOwner(*program, handle);
            ForgetRelations(*program, handle);
        }
        return;
    }
    if (forced) slot->borrowers.clear();

    if (slot->IsBtrieve()) {
        uint32_t length = 0;
        const int16_t status = BtrieveCall(rm::kOpClose, *slot, nullptr, length, 0);
        if (status != 0) {
            slot->status = status;
            lastStatus_ = status;
            return;
        }
    } else if (slot->IsTable()) {
        DropPendingWrite(*slot);
        d4close(slot->table);
        code4errorCode(context_, 0);
        if (program != nullptr) {
            std::erase(program->files.boundTables, static_cast<uint32_t>(handle));
            program->UnbindFileFields(static_cast<uint16_t>(handle), kNil);
        }
    } else if (slot->textHandle >= 0) {
        ::close(slot->textHandle);
    }

    if (program != nullptr) ForgetRelations(*program, handle);
    // The owner's table is the one the slot's entry lives in.
    ReleaseSharedEntry(OwnedBy(*slot, program) ? program : nullptr, handle);
    ClearMemos(handle);
    if (slot->compareCopy != kNil) ProgramMemory().free(slot->compareCopy);
    if (deleteFile && !slot->IsTable())
        if (auto path = ResolvePath(slot->path)) std::filesystem::remove(*path);
    // A position still naming the handle would reach whatever file is given it next.
    if (program != nullptr) std::ranges::replace(program->sequential.handles, handle, 0);
    FreeSlot(handle);
}

std::string TBtrv::CloseProgramFiles(TPrgData& program)
{
    const SleepingWaits sleeping;
    // Its transaction never outlives it, whichever way it ends.
    std::string rollbackFailed = RollbackProgramTransaction(program);
    for (int32_t i = 1; i <= kSharedEntries; ++i) {
        const FileTableEntry& e = *Entry(program, i);
        if (e.name[0] == 0) break;
        if (e.name[0] == 255 || e.activeHandle == 0) continue;
        CloseFileFor(&program, static_cast<int32_t>(e.activeHandle), false, false);
    }
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (slot.inUse && OwnedBy(slot, &program)) CloseFileFor(&program, h, false, false);
        // A borrowed file whose entry it no longer names still goes back to its opener.
        while (slot.inUse && !slot.borrowers.empty() &&
               slot.borrowers.back().program == program.serialNumber)
            RestoreSharedOwner(program, h);
    }
    program.files.boundTables.clear();
    CloseMemoOpen(ProgramClient(program));
    return rollbackFailed;
}

}  // namespace qel::files
