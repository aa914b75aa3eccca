// The small questions functions, commands and data grids ask about an open file.
//
// Invariants: a query that has an answer for a handle that names no open file (FileState,
// FileKind, RecordBuffer, PercentPosition, RecordCount, SlotInUse, IsNotDeleted) gives it
// quietly; the others first give the bad-handle error and then 0 or an empty text.
// "Changed since the last read" compares the record's bytes with the compare copy, for
// tables too, so that two texts that differ only in trailing blanks or after a NUL still
// count as a change.
#include <cmath>

#include "data/manager/data_manager.h"
#include "platform/bytes.h"

namespace qel::files {

namespace {

// Slot key numbers count from 1 and the record manager's from 0, so key 1 goes out as 0; 255
// stands for no key and selects physical order.
int8_t RecordManagerKey(uint8_t keyNumber)
{
    return keyNumber == 255 ? rm::kKeyPhysical : static_cast<int8_t>(keyNumber - 1);
}

}  // namespace

bool TBtrv::FileState(int state, int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    if (slot == nullptr) return false;
    // States 0 to 3 and 5 return slot flags as they stand; the others are worked out, and an
    // unknown number reads as false.
    switch (state) {
    case 0:
        return slot->atBeginning;
    case 1:
        return slot->atEnd;
    case 2:
        return slot->current;
    case 3:
        return slot->locked;
    case 4: {
        const VAddr record = RecordBuffer(handle);
        // Without both a record and its compare copy there is nothing to compare, so the record
        // counts as unchanged.
        if (record == kNil || slot->compareCopy == kNil) return false;
        const auto width = static_cast<std::size_t>(RecordWidth(handle));
        return ProgramMemory().compare(record, slot->compareCopy, width) != 0;
    }
    case 5:
        return slot->ownsBuffer;
    case 6:
        return slot->current && !slot->locked;
    case 7:
        // A current record qualifies unless the file is open in mode 'O' and not locked; in other
        // modes the lock does not matter.
        return slot->current && !(slot->openMode == 'O' && !slot->locked);
    default:
        return false;
    }
}

char TBtrv::FileKind(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    return slot != nullptr ? slot->kind : ' ';
}

VAddr TBtrv::RecordBuffer(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    if (slot == nullptr) return kNil;
    // A table's buffer is asked of the table engine each time, because the slot's own field serves
    // only the other kinds.
    return slot->IsTable() ? d4recordLow(slot->table) : slot->recordBuffer;
}

int32_t TBtrv::RecordWidth(int32_t handle)
{
    // ValidHandle must come first: it reports a bad handle, and the dereference below relies on
    // its answer.
    if (!ValidHandle(handle)) return 0;
    const TFileControl& slot = *Slot(handle);
    return slot.IsTable() ? d4recWidthLow(slot.table) : slot.recordLength;
}

int32_t TBtrv::BufferTableIndex(int32_t handle)
{
    return ValidHandle(handle) ? Slot(handle)->entryIndex : 0;
}

int32_t TBtrv::RecordPosition(int32_t handle)
{
    if (!ValidHandle(handle)) return 0;
    TFileControl& slot = *Slot(handle);
    if (!slot.current) return 0;
    if (slot.IsTable()) return static_cast<int32_t>(d4recNoLow(slot.table));
    // The offset is shifted by one so that a line at offset 0 gives 1, leaving 0 to mean no
    // current record.
    if (slot.IsText()) return static_cast<int32_t>(slot.textPosition + 1);
    uint8_t position[4] = {};
    uint32_t length = sizeof position;
    if (BtrieveCall(rm::kOpGetPosition, slot, position, length, 0) != 0) return 0;
    return static_cast<int32_t>(loadLE<uint32_t>(position));
}

int32_t TBtrv::PercentPosition(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->IsText()) return 0;
    if (slot->IsTable()) {
        double fraction = 0;
        if (d4position2(slot->table, fraction) < 0) return 0;
        // The fraction is cut, not rounded: 0.5 gives 50 and 0.999 gives 99.
        return static_cast<int32_t>(fraction * 100);
    }
    uint8_t hundredths[4] = {};
    uint32_t length = sizeof hundredths;
    if (BtrieveCall(rm::kOpFindPercentage, *slot, hundredths, length,
                    RecordManagerKey(slot->keyNumber)) != 0)
        return 0;
    // The record manager answers in hundredths of a percent, so 5000 becomes 50 and 9999 becomes
    // 99.
    return static_cast<int32_t>(loadLE<uint32_t>(hundredths) / 100);
}

int32_t TBtrv::RecordCount(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->IsText()) return 0;
    if (slot->IsTable()) return static_cast<int32_t>(d4recCountDo(slot->table));
    uint32_t length = static_cast<uint32_t>(slot->stat.size());
    // The call refills the slot's stat buffer, which BuildKeyFromRecord also reads for its key
    // segments.
    const int16_t status = BtrieveCall(rm::kOpStat, *slot, slot->stat.data(), length, 0);
    if (status != 0) {
        // A count of 0 alone cannot tell an empty file from a failed call, so the status is kept
        // where GetFileStatus finds it.
        slot->status = status;
        return 0;
    }
    return static_cast<int32_t>(
        peekLE<uint32_t>(std::span<const uint8_t>(slot->stat), rm::spec::kRecordCount));
}

std::string TBtrv::GetFileName(int32_t handle, char mode)
{
    if (!ValidHandle(handle)) return {};
    const TFileControl& slot = *Slot(handle);
    return mode == 'N' ? slot.fileName : slot.path;
}

int32_t TBtrv::GetFileStatus(int32_t handle)
{
    // A bad handle also gives 0, the same number as success.
    return ValidHandle(handle) ? Slot(handle)->status : 0;
}

void TBtrv::SetFileStatus(int32_t handle, int32_t status)
{
    if (ValidHandle(handle)) Slot(handle)->status = status;
}

bool TBtrv::SlotInUse(int32_t handle)
{
    return Slot(handle) != nullptr;
}

bool TBtrv::CodeBaseChanged(int32_t handle)
{
    if (!ValidHandle(handle)) return false;
    const TFileControl& slot = *Slot(handle);
    // The -1 asks for the changed flag without setting or clearing it; a negative result counts as
    // unchanged.
    return slot.IsTable() && d4changed(slot.table, -1) > 0;
}

Data4 TBtrv::CodeBaseHandle(int32_t handle)
{
    return ValidHandle(handle) ? Slot(handle)->table : 0;
}

bool TBtrv::IsNotDeleted(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    // False does not prove a deleted record: a free slot and a file that is no table give it too.
    return slot != nullptr && slot->IsTable() && d4deleted(slot->table) <= 0;
}

}  // namespace qel::files
