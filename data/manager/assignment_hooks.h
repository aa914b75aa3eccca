// The data layer's part of the assignment statements' hooks: record buffers of open files
// (ADD and REDEF place fields in them), the bytes of a table field (XFER) and the record
// copy between tables (XFER's record option), all through the data-file manager.
//
// The screen part does nothing here (no screen shows the fields); the character screen and
// designed forms derive from this class and override it, keeping the data part. An
// "@object.property" assignment goes to the forms' property access (FormServices), which
// answers that there is no form where no designed forms are installed.
//
// Invariants: a handle that names no open file, or a field of no live table, gives nothing;
// a view never reaches past its record.
#pragma once

#include "core/vm/assignment_commands.h"
#include "core/vm/object_properties.h"

namespace qel::files {

class DataAssignmentHooks : public AssignmentHooks {
public:
    void RefreshScreenFields(TPrgData&) override { }
    void RefreshScreenField(TPrgData&, char, uint32_t, int32_t) override { }
    bool NeedsRefresh(const TPrgData&, char, uint32_t) override { return false; }
    void SetFormProperty(TPrgData& program, std::string_view target, const TFldDesc& value) override
    {
        AssignObjectProperty(program, target, value);
    }

    std::optional<RecordBufferView> RecordBuffer(int32_t fileHandle) override;
    bool CopyTableRecord(int32_t fromHandle, int32_t toHandle) override;
    std::optional<RecordBufferView> TableFieldBytes(const TFldDesc& field) override;
};

}  // namespace qel::files
