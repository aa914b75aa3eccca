// What a record is measured against: the snapshot taken when it is read or saved (the
// compare copy), the auto-save check that saves a changed record before it is left, and
// the save conflict check that refuses to overwrite a change another user made meanwhile.
//
// Invariants:
//  - "Changed" is a byte comparison with the compare copy (a table's own changed flag and
//    a changed memo count too), never a comparison of texts, so a change that only touches
//    trailing blanks, NULs or look-alike characters is still a change.
//  - The auto-save never runs inside a save's own re-read, and an auto-save check that does
//    not save (also where no UPDATE expression is set) leaves a table with no pending
//    change, so moving off the record writes nothing.
//  - A lock the conflict check takes lasts only until the write it guards is done; a lock
//    the record already held is left as it was.
#include <algorithm>
#include <vector>

#include "core/program/program.h"
#include "core/vm/operands.h"
#include "data/manager/data_manager.h"
#include "platform/bytes.h"

namespace qel::files {

int8_t RecordManagerKeyOf(uint8_t keyNumber);

void TBtrv::SnapshotRecord(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->compareCopy == kNil) return;
    const VAddr record = RecordBuffer(handle);
    if (record != kNil)
        ProgramMemory().move(slot->compareCopy, record,
                             static_cast<std::size_t>(RecordWidth(handle)));
}

bool TBtrv::RecordChanged(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    if (slot == nullptr) return false;
    if (slot->memoChanged) return true;
    if (slot->IsTable() && d4changed(slot->table, -1) > 0) return true;
    return FileState(4, handle);
}

void TBtrv::AutoSaveCheck(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    if (slot->AutoSaveOn() && !saveReread_ && RecordChanged(handle)) {
        TPrgData* p = CurrentProgram();
        const Operand expression = Operand::FromBytes(slot->autoSave);
        // A save the engine refused leaves the change unsaved, and so not pending either.
        if (p != nullptr && ValueBool(*p, expression) && SaveRecord(handle, false, false)) return;
        slot = Slot(handle);  // the expression or the save may have run program code
        if (slot == nullptr) return;
    }
    DropPendingWrite(*slot);
}

void TBtrv::DropPendingWrite(const TFileControl& slot)
{
    // The table engine, like the library it stands for, writes a changed record before it
    // moves, unlocks, commits or closes; a program's change goes to disk only by its save.
    if (slot.IsTable() && slot.table != 0) d4changed(slot.table, 0);
}

int32_t TBtrv::CheckForConflict(int32_t handle, bool& tookLock)
{
    tookLock = false;
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->compareCopy == kNil || !slot->current) return kStatusOk;
    const auto width = static_cast<std::size_t>(RecordWidth(handle));
    std::vector<uint8_t> now(std::max<std::size_t>(width, rm::kPositionSize));
    std::size_t read = width;
    if (slot->IsTable()) {
        const long recno = d4recNoLow(slot->table);
        if (!slot->locked) {
            if (d4lockInternal(slot->table, recno) != 0) return kStatusRecordLocked;
            tookLock = true;
        }
        // A second handle reads what the file holds without touching the edited buffer.
        const Data4 clone = d4openClone(slot->table);
        const int rc = clone != 0 ? d4goLow(clone, recno) : table::kErrHandle;
        if (rc == 0) ProgramMemory().readBytes(d4recordLow(clone), std::span(now).first(width));
        if (clone != 0) d4close(clone);
        if (rc != 0) return kStatusFailure;
    } else {
        const int8_t key = RecordManagerKeyOf(slot->keyNumber);
        uint32_t length = static_cast<uint32_t>(now.size());
        int32_t status = BtrieveCall(rm::kOpGetPosition, *slot, now.data(), length, key);
        if (status != kStatusOk) return status;
        const uint16_t bias = slot->locked ? 0 : rm::kBiasLockNoWait;
        length = static_cast<uint32_t>(now.size());
        status = BtrieveCall(static_cast<uint16_t>(rm::kOpGetDirect + bias), *slot, now.data(),
                             length, key);
        if (status != kStatusOk) return status;
        tookLock = bias != 0;
        read = std::min<std::size_t>(length, width);
    }
    const std::span<const uint8_t> before = ProgramMemory().span(slot->compareCopy, width);
    return std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(read),
                      now.begin())
               ? kStatusOk
               : kStatusConflict;
}

void TBtrv::EndConflictLock(int32_t handle, bool tookLock)
{
    TFileControl* slot = Slot(handle);
    if (!tookLock || slot == nullptr) return;
    if (slot->IsTable()) {
        // After a refused write the change is still in the buffer: the unlock would write
        // it, and keep the lock when that fails too.
        DropPendingWrite(*slot);
        d4unlock(slot->table);
    } else {
        uint32_t length = 0;
        BtrieveCall(rm::kOpUnlock, *slot, nullptr, length, 0);
    }
}

}  // namespace qel::files
