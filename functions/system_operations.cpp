// SYSOPS: the small system operations chosen by number in argument 1: the runtime's
// instances, folders and unique file names, the file-manager mode, menus on the current form
// (through FormServices), shortcuts (functions/shell_link.h), writing over the start of a
// file, restarting the runtime and the screen's size.
//
// Invariants:
//  - Every operation sets one result; an operation number outside the table shows
//    "invalid Operation" and answers true, as programs have known it to.
//  - Operation 14 writes only inside the existing file it names, never past the text given,
//    and never creates a file.
//  - The restart starts the runtime's own executable with an argument list, never through a
//    shell, and ends the program that asked.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/runtime/instance_table.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "data/manager/data_manager.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/shell_link.h"
#include "platform/child_process.h"
#include "platform/dialogs.h"
#include "platform/disk_files.h"
#include "platform/message_queue_links.h"
#include "platform/paths.h"

namespace qel {

namespace {

void SetBool(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

void ActivateNextInstance()
{
    InstanceTable* table = Services().chainInstances;
    if (table != nullptr && table->nextInstance() != 0) ActivateInstance(table->nextInstance());
}

// Operation 7: a menu item under a menu of the current form.
bool AddMenuItem(TPrgData& p)
{
    switch (Services().forms->AddMenuItem(p, ArgTrimmed(p, 2), ArgTrimmed(p, 3), ArgTrimmed(p, 4),
                                          ArgTrimmed(p, 5))) {
    case MenuItemAdded::Added:
        return true;
    case MenuItemAdded::NoParent:
        return false;
    case MenuItemAdded::Refused:
        Dialogs().messageBox({"Error while creating menu item", Settings().caption, MB_OK});
        return false;
    }
    return false;
}

// Operation 12: the shortcut, with the main window's one shortcut maker.
void CreateShortcut(TPrgData& p)
{
    TFastShellLink& link = MainShellLink();
    // Only an upper-case "S" is the startup folder.
    link.CreateIn.ShellFolder =
        ArgTrimmed(p, 2) == "S" ? TFastShellFolder::sfStartup : TFastShellFolder::sfDesktop;
    link.CreateIn.SetSubfolder(ArgTrimmed(p, 3));
    link.LinkName = ArgTrimmed(p, 4);
    link.LinkTarget = ArgTrimmed(p, 5);
    link.ParamString = ArgTrimmed(p, 6);
    link.WorkingDirectory = ArgTrimmed(p, 7);
    if (const std::string icon = ArgTrimmed(p, 8); !icon.empty()) link.IconLoc = icon;
    link.CreateLink();
}

// Operation 14: the first `count` bytes of the text over the start of the existing file.
bool WriteFileStart(TPrgData& p)
{
    const std::optional<std::filesystem::path> path = ResolvePath(ArgTrimmed(p, 2));
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) return false;
    const std::string text = ValueText(p, Arg(p, 3));
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(ArgInt(p, 4), 0)), text.size());
    const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n =
            ::pwrite(fd, text.data() + written, count - written, static_cast<off_t>(written));
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && written == count;
}

// Operation 15: a new runtime with this one's parameter text (a child's data folder), and
// the end of the program that asked.
void RestartRuntime(TPrgData& p)
{
    const RuntimeSettings& s = Settings();
    std::vector<std::string> args;
    if (s.commandLine.size() > 1)
        args.push_back(s.dataPath);
    else if (!s.commandLine.empty())
        args.push_back(s.commandLine.front());
    const std::string executable = RuntimeExecutable();
    if (!executable.empty()) SpawnProcess(executable, args);
    p.run.stopFlag = true;
}

void FnSYSOPS(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    switch (ArgInt(p, 1)) {
    case 0:
        ActivateNextInstance();
        return SetBool(p, true);
    case 1:
        return SetBool(p, Services().screen->QueryCloseAll());
    case 2:
        return SetBool(p, Services().dataManager != nullptr);
    case 3:
        return SetAlphaResult(p, UniqueFileName(ArgTrimmed(p, 2), ArgTrimmed(p, 3)), resultRef);
    case 4:
        return SetBool(p, FolderExists(ArgTrimmed(p, 2)));
    case 5:
        return SetBool(p, MakeFolder(ArgTrimmed(p, 2), true));
    case 6: {
        const bool before = Settings().fileMgrInUse;
        Settings().fileMgrInUse = ArgBool(p, 2);
        return SetBool(p, before);
    }
    case 7:
        return SetBool(p, AddMenuItem(p));
    case 8:
        return SetBool(p,
                       Services().forms->SetToolButtonMenu(p, ArgTrimmed(p, 2), ArgTrimmed(p, 3)));
    case 9:
        return SetBool(p, Services().forms->AddPopupMenu(p, ArgTrimmed(p, 2)));
    case 10:
        return SetBool(p, Settings().childInstancePid != 0);
    case 11:
        return SetBool(p, Settings().useFileMgr);
    case 12:
        CreateShortcut(p);
        return SetBool(p, true);
    case 14:
        return SetBool(p, WriteFileStart(p));
    case 15:
        RestartRuntime(p);
        return SetBool(p, true);
    case 16:
        return SetIntResult(p, Services().screen->DesktopSize().width, resultRef);
    case 17:
        return SetIntResult(p, Services().screen->DesktopSize().height, resultRef);
    default:
        Dialogs().messageBox({"invalid Operation", Settings().caption, MB_OK});
        return SetBool(p, true);
    }
}

constexpr FunctionEntry kSystemOperations[] = {
    {"SYSOPS", FnSYSOPS},
};

}  // namespace

std::span<const FunctionEntry> SystemOperations()
{
    return kSystemOperations;
}

}  // namespace qel
