// READ, WRITE and PUT_FLD: raw bytes between a text file and memory, and comma-separated
// records built field by field in the record of the selected sequential file. The byte rules
// are the manager's (data/manager/text_files.cpp); the statements add only their reports.
//
// Invariants: PUT_FLD writes a value whole or not at all; a value that no longer fits is
// warning 423 and leaves the record as it was.
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void CmdREAD(TPrgData&)
{
    Services().dataManager->RawReadWrite(true);
}

void CmdWRITE(TPrgData&)
{
    Services().dataManager->RawReadWrite(false);
}

void CmdPUTFLD(TPrgData& p)
{
    const int32_t handle = p.SequentialFile();
    if (handle == 0) return;
    TBtrv& m = *Services().dataManager;
    const Operand field = GetOperand(p, LeadingRecord::kValue);
    if (field.type == 0) {
        m.ClearRecord(handle, false, true);
        return;
    }
    const TFldDesc value = Resolve(p, field);
    if (CurrentProgram() != &p) return;
    // A buffer the program has freed since OPNO is no longer the file's.
    if (m.Slot(handle) != nullptr && m.RecordBuffer(handle) == kNil)
        RunWarningNo(kErrNoFileHandle);
    else if (!m.PutDelimitedField(handle, value))
        RunWarningNo(kErrFieldDoesNotFit);
}

}  // namespace qel::files
