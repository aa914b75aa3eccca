// OPEN, OPENV, ROPEN and CLOSE: the open statements go through the manager's one open
// routine, which reads their operands itself and raises the lock trap for a locked file.
//
// Invariants: the program's last open result is that of its last open statement; OPENV
// stores a handle only for a file it opened.
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void StoreShortNumber(TPrgData& p, std::size_t offset, int32_t value)
{
    const Operand field = GetOperand(p, offset);
    if (field.type == 0) return;
    const VAddr at = TempAlloc(p, 2);
    if (at == kNil) return;
    ProgramMemory().writeI16(at, static_cast<int16_t>(value));
    StoreToOperand(p, field.type, field.ref, MakeFldDesc(kTypeShort, at, 5, 2, 0));
}

void CmdOPEN(TPrgData& p)
{
    int32_t handle = 0;
    const int32_t result = Services().dataManager->OpenFile(handle);
    if (CurrentProgram() != &p) return;
    p.files.lastOpenResult = result;
    if (result != kOpenDone || handle == 0) return;
    if (p.run.currentInstruction.opcode != kOpcodeOPENV) return;
    StoreShortNumber(p, OpenRecord::kHandleField, handle);
}

void CmdROPEN(TPrgData& p)
{
    const int32_t handle = OperandInt(p, RopenRecord::kHandle);
    const Operand update = GetOperand(p, RopenRecord::kUpdate);
    if (!Services().dataManager->ReopenForProgram(handle, update.type, update.ref,
                                                  OperandIsY(p, RopenRecord::kAddAllFields)))
        RunWarningNo(kErrNoFileHandle);
}

// CLOSE DEL closes without deleting the file: what deleting it should mean is still open.
void CmdCLOSE(TPrgData&)
{
    TBtrv& m = *Services().dataManager;
    const int32_t handle = m.FileFromOperand(CloseRecord::kFile, false);
    if (handle != 0) m.CloseFile(handle, false, false);
}

}  // namespace qel::files
