// FindRecord, the one place a record is found and read: a mode letter turned into a
// record-manager operation (or a table's positioning, find_table.cpp, or a text file's read),
// the key chosen and built, a WHILE and FOR walk, a locked record handled, and after the
// read the compare copy, the related files and the read trap.
//
// Mode letters: F first, L last, N next, P previous, G/Z greater or equal, M/R/Y equal,
// D by record position, % by percentage. G, M and R build the key; Y and Z use the one the
// slot holds; a key-only find builds it for every letter and reads nothing.
//
// Invariants:
//  - No slot pointer is kept across anything that may run program code (a condition, a
//    trap, an event, a wait): the slot is looked up again by its handle afterwards, and a
//    find whose program is no longer current stops.
//  - A walk puts the temporary memory back every round, so it uses no more than one test
//    of its conditions however many records it reads.
//  - A failed find leaves no record current; a second failing N in a row leaves the buffer
//    empty.
//  - A walk steps past the records it is asked to pass over without testing them, so a loop
//    that moved a record ahead of itself by changing its key never takes it twice.
#include <algorithm>
#include <cstring>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/manager/data_manager.h"
#include "data/manager/find_state.h"
#include "platform/bytes.h"

namespace qel::files {

namespace {

inline constexpr int kTrapRead = 31;

bool BuildsKey(char mode)
{
    return mode == 'G' || mode == 'M' || mode == 'R';
}

}  // namespace

int8_t RecordManagerKeyOf(uint8_t keyNumber)
{
    return keyNumber == 255 ? 0 : static_cast<int8_t>(keyNumber - 1);
}

uint16_t ChooseOperation(char mode, const TFileControl& slot, bool lock)
{
    const bool physical = slot.keyNumber == 255;
    uint16_t op = 0;
    switch (mode) {
    case 'F':
        op = physical ? rm::kOpStepFirst : rm::kOpGetFirst;
        break;
    case 'L':
        op = physical ? rm::kOpStepLast : rm::kOpGetLast;
        break;
    case 'N':
        op = physical ? rm::kOpStepNext
                      : (slot.atBeginning && !slot.current ? rm::kOpGetFirst : rm::kOpGetNext);
        break;
    case 'P':
        op = physical ? rm::kOpStepPrevious
                      : (slot.atEnd && !slot.current ? rm::kOpGetLast : rm::kOpGetPrevious);
        break;
    case 'G':
    case 'Z':
        op = physical ? rm::kOpStepFirst : rm::kOpGetGreaterOrEqual;
        break;
    case 'M':
    case 'R':
    case 'Y':
        op = physical ? rm::kOpStepFirst : rm::kOpGetEqual;
        break;
    case 'D':
        op = rm::kOpGetDirect;
        break;
    case '%':
        op = physical ? rm::kOpStepFirst : rm::kOpGetByPercentage;
        break;
    default:
        return 0;
    }
    return lock ? static_cast<uint16_t>(op + rm::kBiasLockNoWait) : op;
}

bool TBtrv::FindState::StillRunning() const
{
    const TPrgData* now = CurrentProgram();
    return now == program && (now == nullptr || now->serialNumber == serial);
}

void TBtrv::Wait(std::chrono::milliseconds delay)
{
    if (retryWait_)
        retryWait_(delay);
    else
        PaintingWait(delay);
}

void TBtrv::FindRecord(const FindRequest& request)
{
    if (!ValidHandle(request.handle)) return;
    FindState f;
    f.r = request;
    f.program = CurrentProgram();
    f.serial = f.program != nullptr ? f.program->serialNumber : 0;
    const int32_t h = request.handle;
    AutoSaveCheck(h);
    TFileControl* slot = Slot(h);
    if (slot == nullptr || !f.StillRunning()) return;
    f.lockAsked = Settings().multiUser && slot->openMode == 'R' && !request.noLock;
    if (!request.keyOnly && slot->locked && request.noLock) UnlockRecord(h);
    if (slot->IsTable()) {
        FindTable(f);
        return;
    }
    ClearMemos(h);
    const uint8_t keyBefore = slot->keyNumber;
    if (!slot->IsText()) {
        // The key: the one asked for, the default search key, the slot's, the last one.
        int32_t key = request.keyNumber;
        if (key == 0 && f.program != nullptr) key = f.program->files.searchKey;
        if (key == 0) key = slot->keyNumber;
        if (key == 0 && f.program != nullptr) key = f.program->files.lastKey;
        const int32_t keyCount =
            peekLE<uint16_t>(std::span<const uint8_t>(slot->stat), rm::spec::kKeyCount);
        if (key <= 0 || key > 255 || (key != 255 && key > keyCount)) {
            RunWarning("Key setup error in file" + slot->path + ":" +
                       std::to_string(slot->keyNumber));
            return;
        }
        slot->keyNumber = static_cast<uint8_t>(key);
        if (!request.keyOnly && f.program != nullptr) f.program->files.lastKey = key;
    }
    if (!request.keyOnly) slot->lastMode = request.mode;

    bool keyBuilt = true;
    if (!slot->IsText() && !request.keyFromBuffer && (request.keyOnly || BuildsKey(request.mode))) {
        if (request.keyValues.type != 0)
            keyBuilt = BuildKeyFromFields(h, slot->keyNumber, request.keyValues);
        else
            BuildKeyFromRecord(h);
        slot = Slot(h);
        if (slot == nullptr || !f.StillRunning()) return;
    }
    if ((request.mode == 'D' || request.mode == '%') && slot->recordBuffer != kNil) {
        const auto width = static_cast<std::size_t>(std::clamp(slot->recordLength, 0, 8));
        std::array<uint8_t, 8> start{};
        const uint32_t position = static_cast<uint32_t>(
            request.mode == '%' ? std::clamp(request.position, 0, 100) * 100 : request.position);
        storeLE<uint32_t>(start.data(), position);
        ProgramMemory().writeBytes(slot->recordBuffer, std::span<const uint8_t>(start.data(), width));
    }
    if (!request.keyOnly && f.program != nullptr) f.program->files.lastFile = h;
    const uint16_t operation = request.keyOnly ? rm::kOpGetEqualKeyOnly
                                               : ChooseOperation(request.mode, *slot, f.lockAsked);
    if (!request.keyOnly) {
        slot->atBeginning = false;
        slot->atEnd = false;
        slot->status = 0;
    }

    if (request.keyOnly) {
        if (slot->IsText()) return;
        keyOnlyResult_ = keyBuilt && KeyOnlyBtrieve(f, operation);
        if ((slot = Slot(h)) == nullptr) return;
        slot->keyNumber = keyBefore;
        if (keyBefore != 255) BuildKeyFromRecord(h);
        return;
    }

    // A key that could not be built must not find a record for the key left from before.
    int32_t status = kStatusEof;
    if (keyBuilt)
        status = slot->IsText() ? ReadTextRecord(h, request.mode, request.position)
                                : BtrieveRead(f, operation);
    if (!f.StillRunning() || (slot = Slot(h)) == nullptr) return;
    if (keyBuilt && status == 0) status = Walk(f);
    if ((slot = Slot(h)) == nullptr || !f.StillRunning()) return;
    // A text file has no record count to tell an empty file by.
    if (status == 0 && !slot->IsText() && (request.mode == 'F' || request.mode == 'L')) {
        const bool empty = RecordCount(h) == 0;
        slot->atBeginning = request.mode == 'F' ? true : empty;
        slot->atEnd = request.mode == 'L' ? true : empty;
    }
    slot->status = status;
    lastStatus_ = status;
    if (status == kStatusRecordLocked || status == kStatusFileLocked) {
        const auto retry = [this, &f, operation]() -> int32_t {
            const int32_t again = BtrieveRead(f, operation);
            if (TFileControl* s = Slot(f.r.handle)) s->status = again;
            return again;
        };
        status = HandleLockedRecord(f, status, retry);
        if ((slot = Slot(h)) == nullptr || !f.StillRunning()) return;
        slot->status = status;
        lastStatus_ = status;
    }

    slot->current = true;
    if (status != 0) {
        FinishFailedFind(f, status);
        TakeCompareCopy(h);
        return;
    }
    TakeCompareCopy(h);
    slot->findStatus = 0;
    slot->memoChanged = false;
    if (f.lockAsked) slot->locked = true;
    AfterRead(f);
}

int32_t TBtrv::BtrieveRead(FindState& f, uint16_t operation)
{
    TFileControl* slot = Slot(f.r.handle);
    if (slot == nullptr) return rm::kStatusFileNotOpen;
    if (operation == 0) return kStatusFailure;  // a mode letter outside the table
    // A dictionary table opened as a system file has no buffer to read into.
    if (slot->recordBuffer == kNil || slot->recordLength <= 0) return rm::kStatusDataBufferLength;
    uint32_t length = static_cast<uint32_t>(slot->recordLength);
    std::span<uint8_t> record = ProgramMemory().span(slot->recordBuffer, length);
    return BtrieveCall(operation, *slot, record.data(), length, RecordManagerKeyOf(slot->keyNumber));
}

int32_t TBtrv::Walk(FindState& f)
{
    const bool passing = f.r.passOver != nullptr && !f.r.passOver->empty();
    if (f.r.whileCondition.type == 0 && f.r.forCondition.type == 0 && !passing) return 0;
    TFileControl* slot = Slot(f.r.handle);
    slot->memoChanged = false;
    const char direction = f.r.mode == 'P' || f.r.mode == 'L' ? 'P' : 'N';
    if (slot->IsText())
        return WalkWith(f, [&]() { return ReadTextRecord(f.r.handle, direction, 0); });
    const uint16_t next = ChooseOperation(direction, *slot, f.lockAsked);
    return WalkWith(f, [&]() { return BtrieveRead(f, next); });
}

int32_t TBtrv::WalkWith(FindState& f, const std::function<int32_t()>& step)
{
    TPrgData* p = f.program;
    if (p == nullptr) return 0;
    const int32_t used = p->tempUsed;
    for (;;) {
        p->tempUsed = used;
        if (PassedOver(f)) {
            if (step() != 0) break;
            continue;
        }
        if (f.r.whileCondition.type != 0 && !ValueBool(*p, f.r.whileCondition)) break;
        if (!f.StillRunning() || Slot(f.r.handle) == nullptr) break;
        if (f.r.forCondition.type == 0) return 0;
        const bool holds = ValueBool(*p, f.r.forCondition);
        if (!f.StillRunning() || Slot(f.r.handle) == nullptr) break;
        if (holds) return 0;
        if (step() != 0) break;
    }
    if (f.StillRunning()) p->tempUsed = used;
    return kStatusEof;
}

bool TBtrv::PassedOver(const FindState& f)
{
    if (f.r.passOver == nullptr || f.r.passOver->empty()) return false;
    TFileControl* slot = Slot(f.r.handle);
    if (slot == nullptr || slot->IsText()) return false;
    int32_t position = 0;
    if (slot->IsTable()) {
        position = static_cast<int32_t>(d4recNoLow(slot->table));
    } else {
        uint8_t bytes[4] = {};
        uint32_t length = sizeof bytes;
        if (BtrieveCall(rm::kOpGetPosition, *slot, bytes, length, 0) != 0) return false;
        position = static_cast<int32_t>(loadLE<uint32_t>(bytes));
    }
    return f.r.passOver->contains(position);
}

std::string TBtrv::CurrentKey(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->IsText() || slot->keyNumber == 255) return {};
    if (slot->IsTable()) return slot->tag != 0 ? EvalTagKey(slot->tag) : std::string();
    const auto saved = slot->keyBuffer;
    BuildKeyFromRecord(handle);
    const std::string key(slot->keyBuffer.begin(), slot->keyBuffer.end());
    slot->keyBuffer = saved;
    return key;
}

int32_t TBtrv::FollowingPosition(int32_t handle, const std::unordered_set<int32_t>& passOver)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->IsText() || !slot->current) return 0;
    if (slot->IsTable()) return FollowingTablePosition(handle, passOver);
    const int32_t here = RecordPosition(handle);
    if (here == 0) return 0;
    // The walk reads into a buffer of its own: the slot's holds the changes still to save.
    std::vector<uint8_t> scratch(0xFFFF);
    const auto key = slot->keyBuffer;
    const int8_t keyNumber = RecordManagerKeyOf(slot->keyNumber);
    int32_t found = 0;
    for (;;) {
        uint32_t length = static_cast<uint32_t>(scratch.size());
        if (BtrieveCall(rm::kOpGetNext, *slot, scratch.data(), length, keyNumber) != 0) break;
        const int32_t at = RecordPosition(handle);
        if (at != 0 && !passOver.contains(at)) {
            found = at;
            break;
        }
    }
    // Back onto the record as the file holds it: the save updates it, and the key order
    // goes on from where it stood. A read without a lock keeps the lock the slot holds.
    storeLE<uint32_t>(scratch.data(), static_cast<uint32_t>(here));
    uint32_t length = static_cast<uint32_t>(scratch.size());
    BtrieveCall(rm::kOpGetDirect, *slot, scratch.data(), length, keyNumber);
    slot->keyBuffer = key;
    return found;
}

void TBtrv::FinishFailedFind(FindState& f, int32_t status)
{
    const int32_t h = f.r.handle;
    TFileControl* slot = Slot(h);
    if (status == kStatusEof && f.r.mode == 'N') slot->atEnd = true;
    if (status == kStatusEof && f.r.mode == 'P') slot->atBeginning = true;
    UnlockRecord(h);
    const VAddr record = slot->recordBuffer;
    const auto width = static_cast<std::size_t>(std::max(slot->recordLength, 0));
    // The first failing N leaves the last record to look at; the second empties it.
    if (f.r.mode == 'N' && status == kStatusEof && slot->findStatus == kStatusEof &&
        record != kNil)
        ProgramMemory().fill(record, width, 0);
    slot->status = status;
    slot->findStatus = status;
    slot->current = false;
    slot->memoChanged = false;
    if ((f.r.mode == 'M' || f.r.mode == 'R') && !f.r.keepRecord && record != kNil)
        ProgramMemory().fill(record, width, 0);
    lastStatus_ = status;
    TPrgData* p = f.program;
    if (p != nullptr && f.r.failureLabel > 0 && (!slot->IsText() || !p->formProgram))
        JumpToLabel(*p, f.r.failureLabel);
}

void TBtrv::AfterRead(FindState& f)
{
    TPrgData* p = f.program;
    if (p == nullptr) return;
    if (p->files.relationsActive) {
        RunRelations(*p, f.r.handle);
        if (!f.StillRunning()) return;
    }
    if (GetTrap(*p, kTrapRead).kind != kTrapGosub) return;
    const std::optional<int32_t> location = TrapLocation(*p, kTrapRead);
    if (!location) return;
    if (p->formProgram) {
        p->files.lastHandleResolved = f.r.handle;
        RunEventLabel(*location);
        // The label may read other files; the find itself succeeded.
        if (f.StillRunning()) lastStatus_ = 0;
        if (TFileControl* slot = Slot(f.r.handle)) slot->status = 0;
    } else {
        RunNestedAt(*location);
    }
}

bool TBtrv::KeyOnlyBtrieve(FindState& f, uint16_t operation)
{
    const int32_t h = f.r.handle;
    TFileControl* slot = Slot(h);
    const TFileControl saved = *slot;
    std::vector<uint8_t> buffer;
    if (slot->recordBuffer != kNil && slot->recordLength > 0) {
        const std::span<const uint8_t> record = std::as_const(ProgramMemory()).span(
            slot->recordBuffer, static_cast<std::size_t>(slot->recordLength));
        buffer.assign(record.begin(), record.end());
    }
    const auto position = [&](uint32_t& at) {
        uint8_t bytes[4] = {};
        uint32_t length = sizeof bytes;
        if (BtrieveCall(rm::kOpGetPosition, *Slot(h), bytes, length, 0) != 0) return false;
        at = loadLE<uint32_t>(bytes);
        return true;
    };
    uint32_t noted = 0;
    const bool hadPosition = slot->current && position(noted);
    uint8_t unused[4] = {};
    uint32_t length = sizeof unused;
    const int16_t status =
        BtrieveCall(operation, *slot, unused, length, RecordManagerKeyOf(slot->keyNumber));
    lastStatus_ = status;
    uint32_t found = 0;
    bool other = status == 0 && (!hadPosition || (position(found) && found != noted));
    if (status == 0 && !other && !buffer.empty()) {
        // The key found first may be the current record's own: equal keys lie together,
        // so the next one tells whether another record shares it.
        const auto key = slot->keyBuffer;
        std::vector<uint8_t> scratch(buffer.size(), 0);
        uint32_t n = static_cast<uint32_t>(scratch.size());
        other = BtrieveCall(rm::kOpGetNext, *slot, scratch.data(), n,
                            RecordManagerKeyOf(slot->keyNumber)) == 0 &&
                slot->keyBuffer == key;
    }
    const bool result = f.program != nullptr && f.program->qel32 ? status == 0 : other;
    if (hadPosition && !buffer.empty()) {
        // Back onto the record that was current, so next and previous go on from it.
        std::vector<uint8_t> again(buffer.size(), 0);
        storeLE<uint32_t>(again.data(), noted);
        uint32_t n = static_cast<uint32_t>(again.size());
        const uint16_t direct =
            saved.locked ? rm::kOpGetDirect + rm::kBiasLockNoWait : rm::kOpGetDirect;
        BtrieveCall(direct, *slot, again.data(), n, RecordManagerKeyOf(saved.keyNumber));
    }
    slot = Slot(h);
    *slot = saved;
    if (!buffer.empty()) ProgramMemory().writeBytes(slot->recordBuffer, buffer);
    return result;
}

}  // namespace qel::files
