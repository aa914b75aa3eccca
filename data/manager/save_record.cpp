// The write side of a slot: saving the record (an update when one is current, an insert
// otherwise), deleting the current record and clearing the buffer for a new one, on the
// table engine and the record manager (text files: text_files.cpp).
//
// Invariants:
//  - A save or delete the engine refused answers false and leaves the engine's status in
//    the manager and the slot; success is never reported for a write that did not happen.
//  - A program's no-save and no-delete restrictions warn once, then succeed silently with
//    status 0 and write nothing.
//  - After a save the record is either current with its compare copy taken (keep) or
//    cleared; after a delete or a clear no record is current and no record lock is held.
//  - No slot pointer is kept across a find, a box or the screen refresh: the slot is looked
//    up again by its handle.
//  - A record-manager save writes its changed memos before the record, each under a new
//    number; the memos they replace go only after the record was written, and a refused
//    record write takes the new ones away again (record_memos.cpp).
//  - With the save conflict check on, an update writes only while the file still holds the
//    record as it was read (auto_save.cpp).
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/traps.h"
#include "data/manager/data_manager.h"
#include "platform/dialogs.h"

namespace qel::files {

int8_t RecordManagerKeyOf(uint8_t keyNumber);

namespace {

// The warning of a restriction, shown once per program.
void WarnOnce(bool& warned, std::string_view text)
{
    if (warned) return;
    warned = true;
    BoxRequest box;
    box.text = std::string(text);
    box.caption = "Warning";
    box.flags = MB_OK | MB_ICONWARNING;
    Dialogs().messageBox(box);
}

}  // namespace

bool TBtrv::SaveRecord(int32_t handle, bool keep, bool release)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->dictionaryFile) return false;
    if (TPrgData* p = CurrentProgram(); p != nullptr && p->files.noSave) {
        WarnOnce(p->files.noSaveWarned, kNoSaveText);
        lastStatus_ = kStatusOk;
        return true;
    }
    if (slot->IsTable()) return SaveTableRecord(handle, keep, release);
    if (slot->recordBuffer == kNil || slot->recordLength <= 0) {
        RunFatalNo(kErrNoFileHandle);
        return false;
    }
    if (slot->IsText()) return SaveTextRecord(handle, keep);
    const bool update = slot->current;
    bool tookLock = false;
    if (!ConflictFree(handle, tookLock)) return false;
    std::vector<MemoSave> memos;
    if (!SaveMemos(handle, memos)) {
        EndConflictLock(handle, tookLock);
        return false;
    }
    slot = Slot(handle);
    int32_t status = kStatusFailure;
    if (slot != nullptr) {
        uint32_t length = static_cast<uint32_t>(slot->recordLength);
        std::span<uint8_t> record = ProgramMemory().span(slot->recordBuffer, length);
        status = BtrieveCall(update ? rm::kOpUpdate : rm::kOpInsert, *slot, record.data(), length,
                             RecordManagerKeyOf(slot->keyNumber));
        slot->status = status;
    }
    lastStatus_ = status;
    FinishMemos(handle, memos, status == kStatusOk, update);
    EndConflictLock(handle, tookLock);
    if (status != kStatusOk) return false;
    ClearMemos(handle);
    slot = Slot(handle);
    slot->memoChanged = false;
    if (!keep) {
        ClearRecord(handle, false, true);
        return true;
    }
    slot->current = true;
    if (release) {
        UnlockRecord(handle);
        return true;
    }
    if (Settings().multiUser && slot->openMode == 'R') {
        // The record was written under its read lock; read it again to hold that lock.
        FindRequest again;
        again.handle = handle;
        again.mode = 'D';
        again.position = RecordPosition(handle);
        saveReread_ = true;
        FindRecord(again);
        saveReread_ = false;
        lastStatus_ = kStatusOk;
        if (TFileControl* s = Slot(handle)) s->status = kStatusOk;
    }
    SnapshotRecord(handle);
    return true;
}

bool TBtrv::SaveTableRecord(int32_t handle, bool keep, bool release)
{
    bool tookLock = false;
    if (!ConflictFree(handle, tookLock)) return false;
    TFileControl* slot = Slot(handle);
    const int rc = slot->current ? d4writeLow(slot->table, -1) : d4append(slot->table);
    slot->status = rc;
    lastStatus_ = rc;
    EndConflictLock(handle, tookLock);
    if (rc != table::kSuccess) return false;
    slot->current = true;
    slot->memoChanged = false;
    if (!keep) {
        ClearRecord(handle, false, true);
        return true;
    }
    if (release) UnlockRecord(handle);  // held to a transaction's end by UnlockRecord itself
    SnapshotRecord(handle);
    return true;
}

bool TBtrv::ConflictFree(int32_t handle, bool& tookLock)
{
    tookLock = false;
    if (!Settings().saveConflictCheck) return true;
    const int32_t status = CheckForConflict(handle, tookLock);
    if (status == kStatusOk) return true;
    if (TFileControl* slot = Slot(handle)) {
        slot->status = status;
        // Nor may an unlock or the next move write the refused change behind the
        // program's back.
        if (status == kStatusConflict) DropPendingWrite(*slot);
    }
    EndConflictLock(handle, tookLock);
    tookLock = false;
    lastStatus_ = status;
    // Someone else's change stands: the program hears of it as of a record held by another
    // user, through its lock trap when set, else from the caller's file error.
    if (TPrgData* p = CurrentProgram();
        p != nullptr && !p->formProgram && (status == kStatusConflict || status == kStatusRecordLocked) &&
        TrapIsSet(*p, kTrapRLCK))
        RaiseTrap(*p, kTrapRLCK);
    return false;
}

bool TBtrv::DeleteRecord(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return false;
    if (TPrgData* p = CurrentProgram(); p != nullptr && p->files.noDelete) {
        WarnOnce(p->files.noDeleteWarned, kNoDeleteText);
        lastStatus_ = kStatusOk;
        return true;
    }
    if (!slot->current || slot->IsText()) {
        const std::string path = slot->path;
        RunWarningNamed(0, slot->current ? kErrTextDelete : kErrNoCurrentRecord, path,
                        static_cast<int>(path.size()), 0);
        return false;
    }
    int32_t status = kStatusOk;
    if (slot->IsTable()) {
        // Only the deletion mark is written: the record's unsaved changes stay unsaved (a
        // changed unique key would otherwise refuse the delete).
        DropPendingWrite(*slot);
        status = d4goLow(slot->table, d4recNoLow(slot->table));
        if (status == kStatusOk) {
            d4delete(slot->table);
            status = d4flush(slot->table);
        }
    } else {
        uint32_t length = 0;
        status = BtrieveCall(rm::kOpDelete, *slot, nullptr, length, 0);
    }
    slot->status = status;
    lastStatus_ = status;
    ClearRecord(handle, false, true);
    return status == kStatusOk;
}

void TBtrv::ClearRecord(int32_t handle, bool keepContents, bool noAutoSave)
{
    if (!noAutoSave) AutoSaveCheck(handle);
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    slot->atBeginning = false;
    slot->atEnd = false;
    slot->current = false;
    slot->memoChanged = false;
    UnlockRecord(handle);
    if (slot->IsTable()) {
        d4recall(slot->table);
        d4changed(slot->table, 0);
        d4appendStart(slot->table, slot->memoEntries);
    }
    if (keepContents) return;
    if (slot->IsTable()) {
        d4blank(slot->table);
        d4changed(slot->table, 0);
    } else if (slot->recordBuffer != kNil && slot->recordLength > 0) {
        ProgramMemory().fill(slot->recordBuffer, static_cast<std::size_t>(slot->recordLength), 0);
        slot->roomLeft = slot->recordLength;
        ClearMemos(handle);
    }
    SnapshotRecord(handle);
    if (TPrgData* p = CurrentProgram()) Services().assignmentHooks->RefreshScreenFields(*p);
}

}  // namespace qel::files
