// Handles from statement operands: a file named by a constant, a shared-buffer number, or a
// value holding a handle, with the program's current and default files.
//
// Invariants:
//  - A constant name finds only a file the current program opened itself.
//  - The program's last handle resolved is set by every resolution, found or not.
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/vm/operands.h"
#include "data/manager/data_manager.h"
#include "platform/codepage.h"

namespace qel::files {

int32_t TBtrv::HandleFromOperand(std::size_t offset, bool setCurrent)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return 0;
    const Operand op = GetOperand(*program, offset);
    return ResolveHandle(op.type, op.ref, setCurrent, false);
}

int32_t TBtrv::ResolveHandle(char operandType, uint32_t reference, bool setCurrent, bool quiet)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return 0;
    qel::FileState& files = program->files;
    int32_t handle = 0;
    switch (operandType) {
    case 0:
        handle = files.searchFile != 0 ? files.searchFile : files.lastFile;
        break;
    case 'B':
        if (reference >= 1 && reference <= static_cast<uint32_t>(kSharedEntries))
            handle = static_cast<int32_t>(files.fileTable[reference - 1].activeHandle);
        break;
    case 'C': {
        std::string name = UpperCase1252(TrimRight(ValueText(*program, Operand{'C', reference})));
        if (name.size() > kSlotFileNameWidth) name.resize(kSlotFileNameWidth);
        for (int32_t h = 1; h <= kMaxHandle && handle == 0; ++h) {
            const TFileControl& slot = slots_[static_cast<std::size_t>(h)];
            if (slot.inUse && slot.owner == program->serialNumber &&
                TrimRight(slot.fileName) == name)
                handle = h;
        }
        break;
    }
    default:
        handle = ValueInt(*program, Operand{operandType, reference});
        break;
    }
    // Resolving may have run program code (an expression): ask for the program again.
    program = CurrentProgram();
    if (program == nullptr) return 0;
    if (setCurrent && handle != 0) program->files.lastFile = handle;
    if (handle == 0 && !quiet) RunFatal(kNoFileText);
    program->files.lastHandleResolved = handle;
    return handle;
}

int32_t TBtrv::EffectiveHandle(int32_t handle)
{
    if (handle == 0) return 0;
    const TFileControl* slot = Slot(handle);
    TPrgData* program = CurrentProgram();
    if (slot == nullptr || program == nullptr || slot->entryIndex < 1 ||
        slot->entryIndex > kSharedEntries)
        return handle;
    const uint32_t active =
        program->files.fileTable[static_cast<std::size_t>(slot->entryIndex - 1)].activeHandle;
    return active != 0 ? static_cast<int32_t>(active) : handle;
}

}  // namespace qel::files
