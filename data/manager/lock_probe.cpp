// Whether another user holds the record a key finds, asked without touching the program's
// own view of the file.
//
// Invariants: the question is asked through a second open of the file by the slot's own
// client. That open has its own currency and its own lock, so the slot's current record,
// its key buffer and any lock it holds are exactly as they were afterwards, and the lock the
// probe may take is released and its open closed before the answer. The program's own locks
// never count: two opens of one client do not conflict.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/manager/data_manager.h"
#include "data/manager/find_state.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace qel::files {

bool TBtrv::KeyRecordLockedByOther(int32_t handle, int32_t keyNumber)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || !slot->IsBtrieve()) return false;
    const int32_t keyCount =
        peekLE<uint16_t>(std::span<const uint8_t>(slot->stat), rm::spec::kKeyCount);
    if (keyNumber < 1 || keyNumber > keyCount) {
        lastStatus_ = rm::kStatusInvalidKeyNumber;
        return false;
    }
    // The key from the record as it stands, built as an equal find builds it.
    const uint8_t keyBefore = slot->keyNumber;
    const auto bufferBefore = slot->keyBuffer;
    slot->keyNumber = static_cast<uint8_t>(keyNumber);
    BuildKeyFromRecord(handle);
    const auto key = slot->keyBuffer;
    slot->keyNumber = keyBefore;
    slot->keyBuffer = bufferBefore;

    const std::optional<std::filesystem::path> path = ResolvePath(slot->path);
    if (!path) return false;
    TFileControl probe;
    probe.client = slot->client;
    const std::string onDisk = path->string();
    std::copy_n(onDisk.begin(), std::min(onDisk.size(), probe.keyBuffer.size() - 1),
                probe.keyBuffer.begin());
    uint8_t noOwner = 0;
    uint32_t length = 1;
    int16_t status = BtrieveCall(rm::kOpOpen, probe, &noOwner, length, rm::kModeNormal);
    if (status != 0) {
        lastStatus_ = status;
        return false;
    }
    std::vector<uint8_t> record(static_cast<std::size_t>(std::max(slot->recordLength, 1)));
    probe.keyBuffer = key;
    length = static_cast<uint32_t>(record.size());
    status = BtrieveCall(rm::kOpGetEqual + rm::kBiasLockNoWait, probe, record.data(), length,
                         RecordManagerKeyOf(static_cast<uint8_t>(keyNumber)));
    uint32_t none = 0;
    if (status == 0) BtrieveCall(rm::kOpUnlock, probe, nullptr, none, 0);
    BtrieveCall(rm::kOpClose, probe, nullptr, none, 0);
    lastStatus_ = status;
    return status == kStatusRecordLocked;
}

}  // namespace qel::files
