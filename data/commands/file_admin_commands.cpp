// The statements about whole files: owner names (OWNER), deleting and renaming disk files
// (DELF, RENF), moving the data dictionary to another folder (CDPATH) and creating a
// record-manager file from a specification (INIFLE).
//
// Invariants:
//  - DELF and RENF give no warning; their outcome is the manager's last status: 0 done, 12
//    no such file, 59 the new name is taken, 1 any other refusal of the system.
//  - RENF never replaces a file that already has the new name.
//  - CDPATH reopens the dictionary's tables in their own form and touches no program's file;
//    when the new folder cannot serve them they stay where they were.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "data/commands/element_values.h"
#include "data/commands/installers.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

std::string TrimmedText(TPrgData& p, std::size_t offset)
{
    std::string text = OperandText(p, offset);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int32_t SystemStatus(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kStatusFileNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return kStatusFileExists;
    default:
        return kStatusFailure;
    }
}

int32_t DeleteDiskFile(const std::string& name)
{
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    if (!path) return kStatusFileNotFound;
    // unlink, never remove: a folder of that name is not the file asked for.
    return ::unlink(path->c_str()) == 0 ? kStatusOk : SystemStatus(errno);
}

int32_t RenameDiskFile(const std::string& from, const std::string& to)
{
    const std::optional<std::filesystem::path> source = ResolvePath(from);
    if (!source) return kStatusFileNotFound;
    const std::optional<std::filesystem::path> target = ResolveNewPath(to);
    if (!target) return kStatusFileNotFound;
    if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0)
        return kStatusOk;
    if (errno != EINVAL && errno != ENOSYS) return SystemStatus(errno);
    // A file system without the no-replace rename: look first.
    std::error_code error;
    if (std::filesystem::symlink_status(*target, error).type() !=
        std::filesystem::file_type::not_found)
        return kStatusFileExists;
    return std::rename(source->c_str(), target->c_str()) == 0 ? kStatusOk : SystemStatus(errno);
}

void CmdOWNER(TPrgData&)
{
    if (TBtrv* m = Services().dataManager) m->SetOwner();
}

void CmdDELF(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    const std::string name = TrimmedText(p, LeadingRecord::kValue);
    if (m == nullptr || !StillRunning(p)) return;
    m->SetLastStatus(name.empty() ? kStatusFileNotFound : DeleteDiskFile(name));
}

void CmdRENF(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    const std::string from = TrimmedText(p, RenfRecord::kFrom);
    const std::string to = TrimmedText(p, RenfRecord::kTo);
    if (m == nullptr || !StillRunning(p)) return;
    m->SetLastStatus(from.empty() || to.empty() ? kStatusFileNotFound : RenameDiskFile(from, to));
}

void CmdCDPATH(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    const std::string folder = TrimmedText(p, LeadingRecord::kValue);
    if (m == nullptr || folder.empty() || !StillRunning(p)) return;
    const std::string path = IncludeTrailingBackslash(folder);
    std::string failed;
    if (!m->dictionary().ReopenIn(path, failed)) {
        RunFatalNo(kErrDictionaryFolder);
        return;
    }
    Settings().dataDictPath = path;
}

void CmdINIFLE(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const std::string name = TrimmedText(p, InifleRecord::kName);
    const TFldDesc specs = Resolve(p, GetOperand(p, InifleRecord::kSpecs));
    if (!StillRunning(p)) return;
    std::vector<uint8_t> bytes;
    if (specs.type == kTypeAlpha && specs.data != kNil && specs.size > 0) {
        bytes.resize(static_cast<std::size_t>(specs.size));
        ProgramMemory().checkBlock(specs.data, bytes.size());
        ProgramMemory().readBytes(specs.data, bytes);
    } else if (specs.type != kTypeNone) {
        const std::string text = ValueText(p, GetOperand(p, InifleRecord::kSpecs));
        bytes.assign(text.begin(), text.end());
    }
    m->SetLastStatus(0);
    m->CreateBtrieveFile(name, bytes.data(), static_cast<uint32_t>(bytes.size()),
                         OperandIsY(p, InifleRecord::kConfirm));
    if (StillRunning(p) && m->LastStatus() != 0)
        RunWarningNamed(0, kErrCreateFailed, name, static_cast<int>(name.size()), m->LastStatus());
}

}  // namespace

void InstallFileAdminCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeOWNER] = CmdOWNER;
    table[kOpcodeDELF] = CmdDELF;
    table[kOpcodeRENF] = CmdRENF;
    table[kOpcodeCDPATH] = CmdCDPATH;
    table[kOpcodeINIFLE] = CmdINIFLE;
}

}  // namespace qel::files
