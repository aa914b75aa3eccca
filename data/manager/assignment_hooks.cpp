// Record buffers and table fields for the assignment statements. See assignment_hooks.h.
#include "data/manager/assignment_hooks.h"

#include <algorithm>

#include "core/shared/runtime_services.h"
#include "data/manager/data_manager.h"

namespace qel::files {

// Finds the memory behind an open file's record or a single table field and hands it out as an
// address and a size, and passes record copies on to the data-file manager. File handles go
// through the manager's slots, while TableFieldBytes works on the table handle in the field
// descriptor. Whatever cannot be resolved gives nullopt or false.
std::optional<RecordBufferView> DataAssignmentHooks::RecordBuffer(int32_t fileHandle)
{
    TBtrv* manager = Services().dataManager;
    if (manager == nullptr || manager->Slot(fileHandle) == nullptr) return std::nullopt;
    const VAddr address = manager->RecordBuffer(fileHandle);
    if (address == kNil) return std::nullopt;
    RecordBufferView view;
    view.address = address;
    view.size = static_cast<uint32_t>(std::max(manager->RecordWidth(fileHandle), 0));
    view.bufferIndex = manager->Slot(fileHandle)->entryIndex;
    return view;
}

bool DataAssignmentHooks::CopyTableRecord(int32_t fromHandle, int32_t toHandle)
{
    TBtrv* manager = Services().dataManager;
    // The manager takes the destination first, the reverse of this method's order.
    return manager != nullptr && manager->CopyCodeBaseRecord(toHandle, fromHandle);
}

std::optional<RecordBufferView> DataAssignmentHooks::TableFieldBytes(const TFldDesc& field)
{
    // The fields lie one after the other behind the record's deletion mark; each field's
    // stored text is exactly its width.
    const Data4 table = field.tableHandle;
    const int position = field.tableFieldPos;
    const VAddr record = d4recordLow(table);
    // The field at that position must still be the one the descriptor holds, or the offset would
    // belong to another field.
    if (record == kNil || position < 1 || position > d4numFields(table) ||
        d4fieldJ(table, position) != field.data)
        return std::nullopt;
    // Starts at 1 to pass the deletion mark: behind fields of 10 and 5 bytes, the third begins at
    // 16.
    uint32_t offset = 1;
    for (int j = 1; j < position; ++j)
        offset += static_cast<uint32_t>(f4str(d4fieldJ(table, j)).size());
    const auto width = static_cast<uint32_t>(f4str(field.data).size());
    if (offset + width > static_cast<uint32_t>(d4recWidthLow(table))) return std::nullopt;
    RecordBufferView view;
    view.address = record + offset;
    view.size = width;
    return view;
}

}  // namespace qel::files
