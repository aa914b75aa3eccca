// Handles from statement operands: a file named by a constant, a shared-buffer number, or a
// value holding a handle, with the program's current and default files.
//
// A file operand (the file a statement names, as the compiler writes it) and a handle value
// (FNUM, ROPEN's handle) both arrive as 5-byte operands, and both may be an "N" literal:
// in a file operand the literal is the number of the program's shared-buffer entry the
// compiler made for the file's name (counted from 0 in a QEL32 program), in a handle value
// it is the handle. FileFromOperand reads the first, HandleFromOperand the second; any other
// operand ("@" field, constant name, none) means the same to both.
//
// Invariants:
//  - A constant name finds only a file the current program opened itself.
//  - A file operand's entry reaches the entry's active file (the file whose definition
//    shares the entry, or the one SETACT made active), else the file the program opened
//    under that name, else one it opened under a definition of that name.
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

int32_t TBtrv::FileFromOperand(std::size_t offset, bool setCurrent)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return 0;
    return ResolveFileOperand(GetOperand(*program, offset), setCurrent, false);
}

int32_t TBtrv::ResolveFileOperand(Operand op, bool setCurrent, bool quiet)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return 0;
    if (op.type != 'N') return ResolveHandle(op.type, op.ref, setCurrent, quiet);
    const int32_t entry = ValueInt(*program, op) + (program->qel32 ? 1 : 0);
    int32_t handle = 0;
    if (entry >= 1 && entry <= kSharedEntries) {
        const FileTableEntry& e = program->files.fileTable[static_cast<std::size_t>(entry - 1)];
        handle = static_cast<int32_t>(e.activeHandle);
        if (handle == 0 && e.name[0] != 0 && e.name[0] != 255) {
            const std::string name =
                UpperCase1252(TrimRight(std::string(e.name.begin(), e.name.end())));
            handle = OwnFileNamed(*program, name, e.name.size());
        }
    }
    return Resolved(*program, handle, setCurrent, quiet);
}

int32_t TBtrv::OwnFileNamed(const TPrgData& program, std::string_view name, std::size_t width)
{
    const auto own = [&](const TFileControl& slot) {
        return slot.inUse && slot.owner == program.serialNumber;
    };
    // A table shares no record buffer, so its definition has no entry of its own: the name
    // may be the definition's as well as the file's.
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        const TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (own(slot) && TrimRight(slot.fileName.substr(0, width)) == name) return h;
    }
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        const TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (own(slot) && UpperCase1252(TrimRight(slot.fdName.substr(0, width))) == name) return h;
    }
    return 0;
}

int32_t TBtrv::Resolved(TPrgData& program, int32_t handle, bool setCurrent, bool quiet)
{
    if (setCurrent && handle != 0) program.files.lastFile = handle;
    if (handle == 0 && !quiet) RunFatal(kNoFileText);
    program.files.lastHandleResolved = handle;
    return handle;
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
    return Resolved(*program, handle, setCurrent, quiet);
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
