// FindRecord on a table: the key number selects a tag (255 record-number order), the mode
// letter becomes a move of the table engine (top, bottom, skip, seek, go, position), and a
// found record takes the read lock of multi-user mode.
//
// Invariants:
//  - An equal find that misses, and a move that runs off either end, answer 9; a seek that
//    lands on the next greater key counts as found only for G and Z.
//  - A second handle on the table (NOCLR's seek, key-only finds, the duplicate check) is
//    closed on every path, so the main handle's record and position never move for it.
//  - Clearing the record marks it unchanged, so a later move never writes the blanks.
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "data/manager/data_manager.h"
#include "data/manager/find_state.h"

namespace qel::files {

namespace {

Tag4 NthTag(Data4 table, int32_t keyNumber)
{
    Tag4 tag = 0;
    for (int32_t i = 0; i < keyNumber; ++i) {
        tag = d4tagNext(table, tag);
        if (tag == 0) break;
    }
    return tag;
}

// Another handle on the same table, closed with this object.
class SecondHandle {
public:
    explicit SecondHandle(Data4 table) : clone_(d4openClone(table)) { }
    ~SecondHandle()
    {
        if (clone_ != 0) d4close(clone_);
    }
    SecondHandle(const SecondHandle&) = delete;
    SecondHandle& operator=(const SecondHandle&) = delete;
    Data4 get() const { return clone_; }

private:
    Data4 clone_;
};

}  // namespace

bool OtherRecordHolds(Data4 table, int32_t keyNumber, const std::string& seek, long current,
                      long& found)
{
    found = 0;
    const Tag4 tag = NthTag(table, keyNumber);
    if (tag == 0 || d4tagSelectP(table, tag) != 0) return false;
    if (d4seek(table, seek) != table::kSuccess) return false;
    // Equal keys lie together: the current record may be only the first of them.
    do {
        found = d4recNoLow(table);
        if (found != current) return true;
    } while (d4skip(table, 1) == table::kSuccess && d4eof(table) == 0 &&
             TBtrv::EvalTagKey(tag).starts_with(seek));
    return false;
}

void TBtrv::ClearTableRecord(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->table == 0) return;
    d4blank(slot->table);
    d4changed(slot->table, 0);
    slot->current = false;
    UnlockRecord(handle);
}

void TBtrv::FindTable(FindState& f)
{
    const int32_t h = f.r.handle;
    TFileControl* slot = Slot(h);
    const auto setStatus = [&](int32_t status) {
        slot->status = status;
        lastStatus_ = status;
    };
    if (slot->table == 0) {
        setStatus(kStatusTableSetup);
        return;
    }
    const Data4 table = slot->table;
    const int32_t key = f.r.keyNumber != 0 ? f.r.keyNumber : slot->keyNumber;
    if (key == 255) {
        d4tagSelectP(table, 0);
        slot->tag = 0;
    } else {
        const Tag4 tag = key >= 1 && key <= static_cast<int32_t>(slot->tags.size())
                             ? slot->tags[static_cast<std::size_t>(key - 1)]
                             : 0;
        if (tag == 0 || d4tagSelectP(table, tag) != 0) {
            setStatus(kStatusTableSetup);
            return;
        }
        slot->tag = tag;
    }
    slot->keyNumber = static_cast<uint8_t>(key);
    const char mode = f.r.mode;
    const bool equal = mode == 'M' || mode == 'R' || mode == 'Y';

    if (f.r.keyOnly || mode == 'G' || mode == 'M' || mode == 'R') {
        bool built = true;
        if (f.r.keyFromBuffer) {
            // The seek string stands as the caller set it.
        } else if (f.r.keyValues.type != 0) {
            built = BuildSeekString(h, key, f.r.keyValues);
        } else {
            slot->seek = EvalTagKey(slot->tag);
        }
        if ((slot = Slot(h)) == nullptr || !f.StillRunning()) return;
        if (!built) {
            // No key: a find for the key left from before would read the wrong record.
            if (f.r.keyOnly) {
                keyOnlyResult_ = false;
                return;
            }
            setStatus(kStatusEof);
            if (equal && !f.r.keepRecord) ClearTableRecord(h);
            return;
        }
    }
    if (f.r.keyOnly) {
        SecondHandle second(table);
        long found = 0;
        const long current = slot->current ? d4recNoLow(table) : 0;
        bool other = false;
        if (second.get() == 0)
            RunWarning(kDupCheckText);
        else
            other = OtherRecordHolds(second.get(), key, slot->seek, current, found);
        keyOnlyResult_ = f.program != nullptr && f.program->qel32 ? found != 0 : other;
        lastStatus_ = found != 0 ? 0 : kStatusEof;
        return;
    }

    int rc = table::kSuccess;
    switch (mode) {
    case 'F':
        rc = d4top(table);
        break;
    case 'L':
        rc = d4bottom(table);
        break;
    case 'N':
        // After running off the beginning, next is the first record.
        rc = slot->atBeginning && !slot->current ? d4top(table) : d4skip(table, 1);
        break;
    case 'P':
        rc = slot->atEnd && !slot->current ? d4bottom(table) : d4skip(table, -1);
        break;
    case 'G':
    case 'Z':
    case 'M':
    case 'R':
    case 'Y':
        if (equal && f.r.keepRecord) {
            SecondHandle second(table);
            if (second.get() == 0) {
                RunWarning(kDupCheckText);
                setStatus(kStatusTableSetup);
                return;
            }
            const Tag4 tag = key == 255 ? 0 : NthTag(second.get(), key);
            d4tagSelectP(second.get(), tag);
            rc = d4seek(second.get(), slot->seek);
            if (rc == table::kSuccess) rc = d4goLow(table, d4recNoLow(second.get()));
        } else {
            rc = d4seek(table, slot->seek);
        }
        if (rc == table::kAfter) rc = equal ? kStatusEof : table::kSuccess;
        break;
    case 'D':
        rc = f.r.position == 0 ? table::kEof : d4goLow(table, f.r.position);
        break;
    case '%':
        rc = d4positionSet(table, std::clamp(f.r.position, 0, 100) / 100.0);
        break;
    default:
        rc = kStatusFailure;
        break;
    }
    if (rc == table::kEof || rc == table::kBof) rc = kStatusEof;
    slot->atBeginning = false;
    slot->atEnd = false;
    int32_t status = rc;
    if (status == 0 && d4eof(table) > 0) status = kStatusEof;
    if (status == 0) {
        slot->memoChanged = false;
        const long step = mode == 'P' || mode == 'L' ? -1 : 1;
        status = WalkWith(f, [&]() {
            const int moved = d4skip(table, step);
            return moved == table::kSuccess && d4eof(table) == 0 && d4bof(table) == 0 ? 0 : 1;
        });
        if ((slot = Slot(h)) == nullptr || !f.StillRunning()) return;
    }
    if (status == 0 && !TableReadLock(f)) {
        if (Slot(h) != nullptr && f.StillRunning()) ClearTableRecord(h);
        return;
    }
    if ((slot = Slot(h)) == nullptr || !f.StillRunning()) return;
    if (status != 0) {
        slot->atBeginning = d4bof(table) > 0;
        slot->atEnd = d4eof(table) > 0;
        if (mode == 'F' || mode == 'L') {
            const bool empty = d4recCountDo(table) == 0;
            slot->atBeginning = empty;
            slot->atEnd = empty;
        }
        if (slot->atEnd || (equal && !f.r.keepRecord)) ClearTableRecord(h);
        slot->current = false;
        slot->findStatus = status;
        setStatus(status);
        if (f.program != nullptr && f.r.failureLabel > 0) JumpToLabel(*f.program, f.r.failureLabel);
        return;
    }
    if (mode == 'F' || mode == 'L') {
        const bool empty = d4recCountDo(table) == 0;
        slot->atBeginning = mode == 'F' ? true : empty;
        slot->atEnd = mode == 'L' ? true : empty;
    } else {
        slot->atBeginning = d4bof(table) > 0;
        slot->atEnd = d4eof(table) > 0;
    }
    slot->current = true;
    slot->findStatus = 0;
    d4changed(table, 0);
    setStatus(0);
    TakeCompareCopy(h);
    AfterRead(f);
}

int32_t TBtrv::FollowingTablePosition(int32_t handle, const std::unordered_set<int32_t>& passOver)
{
    TFileControl* slot = Slot(handle);
    // A second handle reads the record as the file holds it, so its place in the tag is
    // where the record stood before the buffer changed its key.
    SecondHandle second(slot->table);
    const Data4 table = second.get();
    if (table == 0) return 0;
    const Tag4 tag = NthTag(table, slot->keyNumber);
    if (tag == 0 || d4tagSelectP(table, tag) != 0) return 0;
    if (d4goLow(table, d4recNoLow(slot->table)) != table::kSuccess) return 0;
    while (d4skip(table, 1) == table::kSuccess && d4eof(table) == 0) {
        const auto at = static_cast<int32_t>(d4recNoLow(table));
        if (!passOver.contains(at)) return at;
    }
    return 0;
}

bool TBtrv::TableReadLock(FindState& f)
{
    const int32_t h = f.r.handle;
    TFileControl* slot = Slot(h);
    slot->locked = false;
    if (std::string_view("DFNO").find(slot->openMode) != std::string_view::npos ||
        !Settings().multiUser || f.r.noLock)
        return true;
    const long recno = d4recNoLow(slot->table);
    bool failedBefore = false;
    const auto tryLock = [&]() -> int32_t {
        TFileControl* s = Slot(h);
        if (s == nullptr) return kStatusFailure;
        if (d4lockInternal(s->table, recno) == 0) {
            s->locked = true;
            // Another runtime may have changed it while we waited (and a trap's label may
            // have changed the buffer, which is no save).
            if (failedBefore) {
                DropPendingWrite(*s);
                d4goLow(s->table, recno);
            }
            return 0;
        }
        failedBefore = true;
        code4errorCode(context_, 0);
        return code4lockItem(context_) == -1 ? kStatusFileLocked : kStatusRecordLocked;
    };
    int32_t status = tryLock();
    if (status == 0) return true;
    status = HandleLockedRecord(f, status, tryLock);
    if ((slot = Slot(h)) != nullptr) slot->status = status;
    lastStatus_ = status;
    return status == 0;
}

}  // namespace qel::files
