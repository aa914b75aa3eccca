// StartScan: where a record loop (SCAN, DALL, REPL, EXPORT, relations, data grids) begins.
// A key given starts the loop on the first record of that key (the last, backwards);
// otherwise the loop's order says where: all records from the first, the next n, the rest.
//
// Invariants: a backwards start with a key ends on the last record whose key still matches
// (and whose WHILE holds), never past it; the finds it makes take no lock.
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

// Whether the slot's current record still has the key the scan started with.
bool SameKey(TBtrv& m, int32_t handle, const TFileControl& start)
{
    TFileControl* slot = m.Slot(handle);
    if (slot == nullptr) return false;
    if (slot->IsTable()) {
        if (start.seek.empty()) return true;
        return TBtrv::EvalTagKey(slot->tag).starts_with(start.seek);
    }
    const auto saved = slot->keyBuffer;
    m.BuildKeyFromRecord(handle);
    slot = m.Slot(handle);
    const bool same = slot != nullptr && slot->keyBuffer == start.keyBuffer;
    if (slot != nullptr) slot->keyBuffer = saved;
    return same;
}

}  // namespace

bool TBtrv::StartScan(const ScanRequest& r)
{
    lastStatus_ = 0;
    if (!ValidHandle(r.handle)) return false;
    const int32_t h = r.handle;
    FindRequest find;
    find.handle = h;
    find.keyNumber = r.keyNumber;
    find.forCondition = r.forCondition;
    find.whileCondition = r.whileCondition;
    find.noLock = r.noLock;
    const bool keyed = r.keyValues.type != 0;
    if (keyed) {
        TFileControl* slot = Slot(h);
        const int32_t key = r.keyNumber != 0 ? r.keyNumber : slot->keyNumber;
        const bool built = slot->IsTable() ? BuildSeekString(h, key, r.keyValues)
                                           : BuildKeyFromFields(h, key, r.keyValues);
        if (!built) {
            lastStatus_ = kStatusEof;
            return false;
        }
        if (r.keyOnly) return true;
        find.mode = r.exact ? 'Y' : 'Z';
        FindRecord(find);
        if (lastStatus_ != 0) return false;
        if (r.backwards) {
            const TFileControl start = *Slot(h);
            int32_t last = RecordPosition(h);
            FindRequest next = find;
            next.mode = 'N';
            next.keyNumber = 0;
            next.forCondition = {};
            next.noLock = true;
            for (;;) {
                FindRecord(next);
                if (lastStatus_ != 0 || Slot(h) == nullptr) break;
                if (r.exact && !SameKey(*this, h, start)) break;
                last = RecordPosition(h);
            }
            FindRequest back;
            back.handle = h;
            back.mode = 'D';
            back.position = last;
            back.noLock = true;
            FindRecord(back);
        }
    } else if (r.order != 0 && !r.exact) {
        char order = r.order;
        if ((order == 'F' || order == 'N') && r.count == 0) order = 'R';
        const TFileControl* slot = Slot(h);
        if (order == 'N' && slot != nullptr && !slot->current) {
            find.mode = r.backwards ? 'P' : 'N';
            FindRecord(find);
        } else if (order == 'A' || order == 'F') {
            find.mode = r.backwards ? 'L' : 'F';
            FindRecord(find);
        }
    }
    if (r.redisplay)
        if (TPrgData* p = CurrentProgram()) Services().assignmentHooks->RefreshScreenFields(*p);
    return lastStatus_ == 0;
}

}  // namespace qel::files
