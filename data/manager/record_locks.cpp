// Locked records: what a find does when another user holds the record it reads (the lock
// trap, the retries, the question), the lock taken and released on request, and the
// duplicate-key check of IFDUPCB.
//
// A record-manager find raises a character-screen program's lock trap before any retry; a
// table's find tries its lock first and raises the trap only when the tries are used up.
// After the tries a form program's lock trap decides (return false gives up, a gosub label
// runs as an event and a false answer gives up), else the user is asked. "No" ends the
// program the same way on both engines: a form program after its running event, a
// character-screen program through its leave-exit trap when set, else by stopping.
//
// Invariants:
//  - A wait never exceeds 4 seconds and keeps the application's messages flowing.
//  - After every wait, trap and question the program is asked for again; a find whose
//    program is gone stops.
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/event_runs.h"
#include "core/vm/traps.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/manager/find_state.h"
#include "platform/bytes.h"

namespace qel::files {

namespace {

inline constexpr int kTrapLeaveExit = 17;
inline constexpr int kLongestRetryDelay = 4;

bool Locked(int32_t status)
{
    return status == kStatusRecordLocked || status == kStatusFileLocked;
}

}  // namespace

int32_t TBtrv::HandleLockedRecord(FindState& f, int32_t status,
                                  const std::function<int32_t()>& retry)
{
    TPrgData* p = f.program;
    const TFileControl* slot = Slot(f.r.handle);
    if (p == nullptr || slot == nullptr) return status;
    const bool table = slot->IsTable();
    const RuntimeSettings& settings = Settings();
    const int tries = std::max(settings.muNumRetries, 0);
    const auto delay = std::chrono::seconds(std::clamp(settings.muRetryDelay, 0, kLongestRetryDelay));
    if (!table) {
        if (!p->formProgram && TrapIsSet(*p, kTrapRLCK)) {
            RaiseTrap(*p, kTrapRLCK);
            return status;
        }
        if (f.r.failureLabel == kNoRetries) return status;
    }
    // A table's first try has been made: its round holds one try less.
    int left = table ? tries - 1 : tries;
    for (;;) {
        for (; left > 0 && Locked(status); --left) {
            Wait(delay);
            if (!f.StillRunning() || Slot(f.r.handle) == nullptr) return status;
            status = retry();
        }
        if (!Locked(status)) return status;
        if (table) {
            if (!p->formProgram && TrapIsSet(*p, kTrapRLCK)) {
                RaiseTrap(*p, kTrapRLCK);
                return status;
            }
            if (f.r.keyOnly || f.r.failureLabel == kNoRetries) return status;
        }
        if (!LockRetriesRenewed(f)) return status;
        left = std::max(tries, 1);
    }
}

bool TBtrv::LockRetriesRenewed(FindState& f)
{
    TPrgData* p = f.program;
    const TFileControl* slot = Slot(f.r.handle);
    if (slot == nullptr) return false;
    const std::string fileName = slot->fileName;
    if (p->formProgram && GetTrap(*p, kTrapRLCK).kind != kTrapUnset) {
        const uint8_t kind = GetTrap(*p, kTrapRLCK).kind;
        if (kind == kTrapReturnFalse) return false;
        if (kind == kTrapGosub) {
            const std::optional<int32_t> location = TrapLocation(*p, kTrapRLCK);
            if (!location) return false;
            RunEventLabel(*location);
            if (!f.StillRunning() || Slot(f.r.handle) == nullptr) return false;
            if (!EventSucceeded(EventResult())) return false;
        }
        return true;
    }
    if (AskLockRetry(fileName, kTrapRLCK)) return f.StillRunning() && Slot(f.r.handle) != nullptr;
    if (!f.StillRunning()) return false;
    if (p->formProgram) {
        // The running event ends first; the form layer then ends the program.
        p->run.eventReturn = true;
        p->run.stopFlag = true;
    } else if (TrapIsSet(*p, kTrapLeaveExit)) {
        RaiseTrap(*p, kTrapLeaveExit);
    } else {
        p->run.stopFlag = true;
    }
    return false;
}

bool TBtrv::LockCurrentRecord(int32_t handle, bool lock)
{
    if (!ValidHandle(handle)) return false;
    TFileControl* slot = Slot(handle);
    if (!lock) {
        if (slot->locked) UnlockRecord(handle);
        return true;
    }
    if (!Settings().multiUser || slot->openMode != 'O' || !slot->current) return true;
    bool locked = false;
    if (slot->IsTable()) {
        const long recno = d4recNoLow(slot->table);
        locked = d4lockInternal(slot->table, recno) == 0;
        // Read again as the file holds it under the lock, as the record manager's locked
        // read does: an unsaved change in the buffer is not written first.
        DropPendingWrite(*slot);
        if (locked) d4goLow(slot->table, recno);
        code4errorCode(context_, 0);
    } else if (slot->IsBtrieve() && slot->recordBuffer != kNil && slot->recordLength >= 4) {
        uint8_t at[4] = {};
        uint32_t length = sizeof at;
        if (BtrieveCall(rm::kOpGetPosition, *slot, at, length, 0) == 0) {
            std::span<uint8_t> record = ProgramMemory().span(
                slot->recordBuffer, static_cast<std::size_t>(slot->recordLength));
            std::copy(at, at + 4, record.begin());
            length = static_cast<uint32_t>(record.size());
            locked = BtrieveCall(rm::kOpGetDirect + rm::kBiasLockNoWait, *slot, record.data(),
                                 length, RecordManagerKeyOf(slot->keyNumber)) == 0;
        }
    }
    if (!locked) {
        UnlockRecord(handle);
        return false;
    }
    slot->locked = true;
    TakeCompareCopy(handle);
    if (TPrgData* p = CurrentProgram()) Services().assignmentHooks->RefreshScreenFields(*p);
    return true;
}

void TBtrv::UnlockRecord(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return;
    if (slot->locked && Settings().multiUser) {
        if (slot->IsTable()) {
            const TPrgData* p = CurrentProgram();
            if (p == nullptr || !p->files.transactionOpen) {
                DropPendingWrite(*slot);
                d4unlock(slot->table);
                d4flush(slot->table);
            }
        } else if (slot->IsBtrieve()) {
            uint32_t length = 0;
            BtrieveCall(rm::kOpUnlock, *slot, nullptr, length, 0);
        }
    }
    slot->locked = false;
}

void TBtrv::UnlockAll()
{
    const TPrgData* p = CurrentProgram();
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        const TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (slot.inUse && (p == nullptr || slot.owner == p->serialNumber)) UnlockRecord(h);
    }
}

bool TBtrv::CheckDuplicateKey(int32_t handle, std::string_view keyName, bool lock)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) {
        RunWarning("The File Handle you have specified in the IFDUPCB function does not exist.");
        BadHandleError();
        return false;
    }
    if (!slot->IsTable()) return false;
    const Data4 second = d4openClone(slot->table);
    if (second == 0) {
        RunWarning(kDupCheckText);
        return false;
    }
    const auto close = [&](bool result) {
        d4close(second);
        return result;
    };
    if (!dictionary_.SeekFileKey(slot->fdName)) {
        RunWarning(MissingFileKeyText(slot->fdName));
        return close(false);
    }
    dict::TCBMgr& cb = dictionary_.cb();
    const std::string wanted = TrimRight(keyName);
    int32_t key = 0;
    for (int i = 1; i <= dict::kKeySegments && key == 0; ++i) {
        const std::string name = TrimRight(cb.GetKeyField(i, 3));
        if (name.empty()) break;
        if (name == wanted) key = cb.GetKeyNumber(i);
    }
    if (key < 1 || key > static_cast<int32_t>(slot->tags.size())) {
        RunWarning("The key name: " + wanted + " does not match one of the keys available " +
                   "for this file.");
        return close(false);
    }
    const std::string seek = EvalTagKey(slot->tags[static_cast<std::size_t>(key - 1)]);
    Tag4 tag = 0;
    for (int32_t i = 0; i < key; ++i) tag = d4tagNext(second, tag);
    if (tag == 0 || d4tagSelectP(second, tag) != 0) {
        RunWarning("The key: " + wanted + " could not be setup properly in the dup file.");
        return close(false);
    }
    long found = 0;
    const long current = slot->current ? d4recNoLow(slot->table) : 0;
    const bool other = OtherRecordHolds(second, key, seek, current, found);
    if (!lock) return close(other);
    if (found == 0) return close(false);
    const bool refused = d4lockInternal(second, other ? d4recNoLow(second) : found) != 0;
    code4errorCode(context_, 0);
    return close(refused);
}

}  // namespace qel::files
