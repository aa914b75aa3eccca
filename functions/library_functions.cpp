// The library-program functions: loading form programs as libraries next to the running
// program (LOAD_PRG), running their labels (CALL_PRG; TLLFC is the calling frame's own, in
// core/vm/function_args_library.h), finding and unloading them, the current form's handle and
// the program chooser.
//
// Invariants:
//  - A handle is used only once core/runtime/library_programs.h knows it as a live library
//    program; any other number gives 0 or false without touching memory.
//  - The caller is the current program again before any result is set, and its result is
//    stored where its own call asked, whatever the library's label did meanwhile.
//  - A library program that runs (the current one, one whose label is being run, a parent of
//    the current one) is never unloaded: REMOVE_PRG warns and gives false.
#include <optional>
#include <string>

#include "core/program/program.h"
#include "core/runtime/library_programs.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/pickers.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr std::string_view kRunProgramFilter =
    "QEL Pro Run Programs (RWN)|*.RWN|QEL 5.1 Run Programs (RUN)|*.RUN";

void FnLOAD_PRG(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const int32_t handle = LoadLibraryProgram(p, ArgTrimmed(p, 1));
    SetLongResult(p, handle, resultRef);
}

void FnCALL_PRG(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    TPrgData* library = FindProgramByHandle(ArgInt(p, 1));
    const std::string label = ArgTrimmed(p, 2);
    const bool ran = library != nullptr && RunLibraryLabel(p, *library, label);
    // The label may have run a call of the caller's that reused its argument area.
    SetFunctionResultRef(p, resultRef);
    SetLogicalResult(p, ran ? 1 : 0, resultRef);
}

void FnFORM_PTR(TPrgData& p)
{
    SetLongResult(p, static_cast<int32_t>(p.screen.currentForm), ResultRef(p));
}

void FnIS_PRG_LOADED(TPrgData& p)
{
    SetLongResult(p, LibraryProgramHandle(FindLoadedProgram(ArgTrimmed(p, 1))), ResultRef(p));
}

void FnREMOVE_PRG(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const LibraryRemoval removal = RemoveLibraryProgram(ArgInt(p, 1));
    SetLogicalResult(p, removal == LibraryRemoval::Removed ? 1 : 0, resultRef);
}

std::string ChooseFromFileManager(std::string kind, std::string title)
{
    if (kind.empty()) kind = "RUN";
    if (title.empty()) title = "Find RUN/RWN program in File Manager";
    files::TBtrv* manager = Services().dataManager;
    return manager != nullptr ? manager->dictionary().LoadFromFileManager(kind, title)
                              : std::string();
}

std::string ChooseFromDisk(const std::string& kind, const std::string& folder,
                           const std::string& title)
{
    FileRequest request;
    request.folder = PickerFolder(folder.empty() ? Settings().dataPath : AddBackslash(folder));
    request.filter =
        kind.empty() ? std::string(kRunProgramFilter) : title + " (*." + kind + ") |*." + kind;
    request.filter = Utf8From1252(request.filter);
    request.title = Utf8From1252(title.empty() ? "Find QEL Program" : title);
    const bool run = UpperCase1252(kind) == "RUN";
    request.defaultExt = run ? "RUN" : "RWN";
    request.filterIndex = run ? 2 : 1;
    const std::optional<std::string> chosen = Dialogs().openFileName(request);
    return chosen ? Utf8To1252(*chosen) : std::string();
}

void FnGET_RUN_PRG(TPrgData& p)
{
    const std::string kind = ArgTrimmed(p, 1);
    const std::string folder = ArgTrimmed(p, 2);
    const std::string title = ArgTrimmed(p, 3);
    const std::string chosen = Settings().fileMgrInUse || ArgBool(p, 4)
                                   ? ChooseFromFileManager(kind, title)
                                   : ChooseFromDisk(kind, folder, title);
    SetAlphaResult(p, chosen, ResultRef(p));
}

constexpr FunctionEntry kLibraryFunctions[] = {
    {"LOAD_PRG", FnLOAD_PRG},     {"CALL_PRG", FnCALL_PRG},
    {"FORM_PTR", FnFORM_PTR},     {"IS_PRG_LOADED", FnIS_PRG_LOADED},
    {"REMOVE_PRG", FnREMOVE_PRG}, {"GET_RUN_PRG", FnGET_RUN_PRG},
};

}  // namespace

std::span<const FunctionEntry> LibraryFunctions()
{
    return kLibraryFunctions;
}

}  // namespace qel
