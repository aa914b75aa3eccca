// The path and machine helpers: folder and file pickers, the parts of a file name, the
// runtime's own folders, the computer's and user's names, environment variables, the width
// of a text on the current form and line breaks.
//
// Invariants:
//  - Pickers go through the dialog service (platform/dialogs.h), which is handed resolved
//    Linux folders; what they give back is turned into the program's cp1252 text.
//  - GET_FILE leaves the process in the settings file's folder, as programs have known it to;
//    every relative name of every program is taken against that folder afterwards.
//  - The runtime's folders are stored back with their trailing backslash.
//  - No count a program passes makes a text longer than the longest value (CRLF, TEXT_WIDTH).
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/pickers.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/disk_files.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr std::size_t kMachineNameRoom = 128;
constexpr std::string_view kNoName = "No name returned";

void SetStoredFolderResult(TPrgData& p, std::string& folder)
{
    folder = AddBackslash(folder);
    SetAlphaResult(p, folder, ResultRef(p));
}

void FnGET_PATH(TPrgData& p)
{
    std::string start = ArgTrimmed(p, 1);
    if (start.empty()) start = Settings().dataPath;
    std::string title = ArgTrimmed(p, 2);
    if (title.empty()) title = "Choose a path";
    const std::optional<std::string> chosen =
        Dialogs().chooseFolder(FolderRequest{Utf8From1252(title), PickerFolder(start)});
    SetAlphaResult(p, chosen ? AddBackslash(UpperCase1252(Utf8To1252(*chosen))) : std::string(),
                   ResultRef(p));
}

// The filter when the program gives none: the default extension's own, else all files.
std::string GetFileFilter(std::string_view defaultExt, std::string_view filter)
{
    if (!filter.empty()) return std::string(filter);
    if (defaultExt.empty() || defaultExt == "*" || defaultExt == "*.*")
        return "All Files (*.*)|*.*";
    return "File Type: " + std::string(defaultExt) + "|*." + std::string(defaultExt);
}

void FnGET_FILE(TPrgData& p)
{
    const std::string ext = ArgTrimmed(p, 1);
    std::string start = ArgTrimmed(p, 2);
    start = start.empty() ? Settings().dataPath : AddBackslash(start);
    std::string title = ArgTrimmed(p, 3);
    if (title.empty()) title = "Find File";
    std::error_code ec;
    const std::filesystem::path remembered = std::filesystem::current_path(ec);
    FileRequest request;
    request.title = Utf8From1252(title);
    request.folder = PickerFolder(start);
    request.defaultExt = Utf8From1252(ext);
    request.filter = Utf8From1252(GetFileFilter(ext, ArgTrimmed(p, 4)));
    const std::optional<std::string> chosen = Dialogs().openFileName(request);
    if (!remembered.empty()) std::filesystem::current_path(remembered, ec);
    if (const std::optional<std::filesystem::path> ini = ResolvePath(Settings().iniFolder);
        ini && !Settings().iniFolder.empty())
        std::filesystem::current_path(*ini, ec);
    SetAlphaResult(p, chosen ? Utf8To1252(*chosen) : std::string(), ResultRef(p));
}

void FnTEXT_WIDTH(TPrgData& p)
{
    std::string text = ValueText(p, Arg(p, 1));
    int32_t count = std::clamp(ArgInt(p, 2), 0, kMaxValueDisplayLength);
    if (count == 0) count = static_cast<int32_t>(text.size());
    const std::string fill = ValueText(p, Arg(p, 3));
    const char fillChar = fill.empty() ? 'F' : fill[0];
    const FormId form = p.screen.currentForm;
    if (count == 0 || form == 0) {
        SetIntResult(p, 0, ResultRef(p));
        return;
    }
    if (text.empty()) text.assign(static_cast<std::size_t>(count), fillChar);
    SetIntResult(p, Services().forms->TextWidth(form, text), ResultRef(p));
}

void FnXPATH(TPrgData& p)
{
    SetStoredFolderResult(p, Settings().exeFolder);
}

void FnGET_INI_PATH(TPrgData& p)
{
    SetStoredFolderResult(p, Settings().iniFolder);
}

void FnWHOAMI(TPrgData& p)
{
    SetAlphaResult(p, UpperCase1252(FileBaseName(p.fileName)), ResultRef(p));
}

void FnPARSEFILE(TPrgData& p)
{
    const std::string name = ArgTrimmed(p, 1);
    std::string part;
    switch (ArgInt(p, 2)) {
    case 1:
        part = ExtractFilePath(name);
        break;
    case 2:
        part = FileBaseName(name);
        break;
    case 3:
        part = FileExtOnly(name);
        break;
    default:
        break;
    }
    SetAlphaResult(p, part, ResultRef(p));
}

void FnMAKE_PATH(TPrgData& p)
{
    std::string path = ArgTrimmed(p, 1);
    const int32_t maximum = ArgInt(p, 2);
    AppendPathDelim(path, maximum > 0 ? static_cast<std::size_t>(maximum) : path.size() + 1);
    SetAlphaResult(p, path, ResultRef(p));
}

void FnSETENV(TPrgData& p)
{
    const std::string name = ArgTrimmed(p, 1);
    if (name.empty()) {
        SetAlphaResult(p, "No Value Provided", ResultRef(p));
        return;
    }
    const std::string value = ArgTrimmed(p, 2);
    SetLogicalResult(p, ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 1 : 0, ResultRef(p));
}

void FnUSECODEBASE(TPrgData& p)
{
    SetLogicalResult(p, Settings().useCodeBase ? 1 : 0, ResultRef(p));
}

void FnCRLF(TPrgData& p)
{
    const int32_t pairs = std::clamp(ArgInt(p, 1), 1, kMaxValueDisplayLength / 2);
    std::string text;
    text.reserve(static_cast<std::size_t>(pairs) * 2);
    for (int32_t i = 0; i < pairs; ++i) text += "\r\n";
    SetAlphaResult(p, text, ResultRef(p));
}

void FnGET_COMP_NAME(TPrgData& p)
{
    char name[kMachineNameRoom + 1] = {};
    const bool known = ::gethostname(name, kMachineNameRoom) == 0 && name[0] != '\0';
    SetAlphaResult(p, known ? Utf8To1252(name) : std::string(kNoName), ResultRef(p));
}

void FnGET_USER_NAME(TPrgData& p)
{
    std::string name;
    const struct passwd* entry = ::getpwuid(::geteuid());
    if (entry != nullptr && entry->pw_name != nullptr) name = entry->pw_name;
    if (name.size() > kMachineNameRoom) name.clear();
    SetAlphaResult(p, name.empty() ? std::string(kNoName) : Utf8To1252(name), ResultRef(p));
}

void FnDIR_EXISTS(TPrgData& p)
{
    SetLogicalResult(p, FolderExists(ArgTrimmed(p, 1)) ? 1 : 0, ResultRef(p));
}

const FunctionEntry kPathFunctions[] = {
    {"GET_PATH", FnGET_PATH},
    {"GET_FILE", FnGET_FILE},
    {"TEXT_WIDTH", FnTEXT_WIDTH},
    {"XPATH", FnXPATH},
    {"GET_INI_PATH", FnGET_INI_PATH},
    {"WHOAMI", FnWHOAMI},
    {"PARSEFILE", FnPARSEFILE},
    {"MAKE_PATH", FnMAKE_PATH},
    {"SETENV", FnSETENV},
    {"USECODEBASE", FnUSECODEBASE},
    {"CRLF", FnCRLF},
    {"GET_COMP_NAME", FnGET_COMP_NAME},
    {"GET_USER_NAME", FnGET_USER_NAME},
    {"DIR_EXISTS", FnDIR_EXISTS},
};

}  // namespace

std::span<const FunctionEntry> PathFunctions()
{
    return kPathFunctions;
}

}  // namespace qel
