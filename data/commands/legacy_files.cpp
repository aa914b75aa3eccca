// The sequential files of programs of the older character-mode product: three positions, each
// holding a text file that OPNO opened, SSPCF choosing the one the other statements use (PUT_FLD
// is text_commands.cpp's), CLSO closing it, and RDREC and WTREC, which move no record.
//
// Invariants:
//  - A file OPNO opened is held exclusively against every other OPNO of it, in this runtime
//    or another, until it is closed; the hold is a lock of its own, so the text-file writes,
//    which lock the whole file only while they write, neither take it nor give it back.
//  - A position empties whenever its file is closed, by CLSO or by any other statement, so
//    it never names a handle that was given to another file since.
//  - A name is used whole: one that cannot be opened is refused, never cut to another name.
//  - The record buffer OPNO gives a file is never shorter than its record length, so a read
//    into it stays inside the field it names.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/program/trace.h"
#include "core/runtime/path_utils.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/commands/installers.h"
#include "data/manager/data_manager.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

constexpr std::size_t kSlotBaseName = 8;

int32_t& SelectedPosition(TPrgData& p)
{
    const int32_t slot = std::clamp<int32_t>(p.sequential.slot, 1, kSequentialSlots);
    return p.sequential.handles[static_cast<std::size_t>(slot - 1)];
}

void OpenFailed(const std::string& name)
{
    RunWarningNamed(0, kErrTextFile, name, static_cast<int>(name.size()), 0);
}

// The file for reading and writing, held against every other OPNO of it; -1 when it does not
// exist, cannot be opened or is held.
int OpenExclusive(const std::string& name)
{
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    if (!path) return -1;
    const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Bytes from the field's data to the end of its storage (the rest of the array for an element).
int64_t FieldRoom(const TFldDesc& field)
{
    if (field.elemCount <= 0) return field.size;
    return int64_t{field.size} * (field.elemCount - std::max(int32_t{field.elemIndex}, 1) + 1);
}

// RDREC and WTREC accept every call and move nothing: the program is told once that it gets
// no record, and the trace says so at every call.
void UnsupportedRecordTransfer(TPrgData& p, std::string_view statement)
{
    if (p.SequentialFile() == 0) return;
    static_cast<void>(TBtrv::LegacySaveCheck());
    const std::string text = std::string(statement) + " is not supported: no record is moved.";
    if (TraceOn()) TraceLine(text);
    bool& warned = ControlState(p).legacy.recordWarned;
    if (!std::exchange(warned, true)) RunWarning(text);
}

void CmdSSPCF(TPrgData& p)
{
    int32_t n = OperandInt(p, LeadingRecord::kValue);
    if (n == 0) n = 1;
    if (n < 1 || n > 3) {
        RunWarningNo(kErrBadPosition);
        return;
    }
    p.sequential.slot = n;
}

void CmdOPNO(TPrgData& p)
{
    const std::string name =
        AbsoluteFileName(TrimTrailingBlanks(OperandText(p, OpnoRecord::kName)));
    const int32_t length = OperandInt(p, OpnoRecord::kLength);
    VAddr buffer = kNil;
    if (GetOperand(p, OpnoRecord::kBuffer).type != 0) {
        const TFldDesc field = Resolve(p, GetOperand(p, OpnoRecord::kBuffer));
        if (CurrentProgram() != &p) return;
        if (field.type == kTypeNone || field.data == kNil || FieldRoom(field) < length) {
            OpenFailed(name);
            return;
        }
        buffer = field.data;
    }
    const int fd = OpenExclusive(name);
    if (fd < 0 || length <= 0) {
        if (fd >= 0) ::close(fd);
        OpenFailed(name);
        return;
    }
    SlotRequest s;
    s.kind = OperandByte(p, OpnoRecord::kType) == 'F' ? 'F' : 'X';
    s.path = name;
    s.baseName = UpperCase1252(FileBaseName(name).substr(0, kSlotBaseName));
    s.recordLength = length;
    s.openMode = 'N';
    s.givenBuffer = buffer;
    s.textHandle = fd;
    const int32_t handle = Services().dataManager->AllocSlot(s);
    if (handle == 0) {
        ::close(fd);
        OpenFailed(name);
        return;
    }
    p.SetSequentialFile(handle);
}

void CmdCLSO(TPrgData& p)
{
    const int32_t handle = p.SequentialFile();
    if (handle == 0) return;
    Services().dataManager->CloseFile(handle, false, OperandByte(p, OnOffRecord::kOn) == 'Y');
    SelectedPosition(p) = 0;
}

void CmdRDREC(TPrgData& p)
{
    UnsupportedRecordTransfer(p, "RDREC");
}

void CmdWTREC(TPrgData& p)
{
    UnsupportedRecordTransfer(p, "WTREC");
}

}  // namespace

void InstallLegacyFileCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeSSPCF] = CmdSSPCF;
    table[kOpcodeOPNO] = CmdOPNO;
    table[kOpcodeCLSO] = CmdCLSO;
    table[kOpcodeRDREC] = CmdRDREC;
    table[kOpcodeWTREC] = CmdWTREC;
}

}  // namespace qel::files
