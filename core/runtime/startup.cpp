// The start-up sequence, the default program and the close. See startup.h.
#include "core/runtime/startup.h"

#include <algorithm>
#include <system_error>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/runtime/library_programs.h"
#include "core/runtime/program_control.h"
#include "core/runtime/start_program.h"
#include "core/runtime/startup_settings.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/message_queue_links.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"

namespace qel {

namespace {

// Looked for only in the executable's folder, near the end of Run, where a regular file of this
// name sets companionPresent.
constexpr std::string_view kCompanionFile = "QL5WDBA.EXE";

// Only the first three characters count, so "runner" matches as well as "RUN". A shorter text such
// as "ru" is compared whole and does not match.
bool StartsWithRunNoCase(std::string_view text)
{
    return UpperCase1252(text.substr(0, 3)) == "RUN";
}

// An empty caption means the caption in the settings at the time of the call, which is why it
// cannot be a plain default argument.
void ShowBox(std::string_view text, uint32_t flags = MB_OK | MB_ICONERROR,
             std::string_view caption = {})
{
    Dialogs().messageBox(
        {std::string(text), caption.empty() ? Settings().caption : std::string(caption), flags});
}

// Marks the start as failed in the caller's result and also returns a copy, so Run can write
// `return Ending(...)` while its helpers ignore the copy and answer false. closingRuntime makes
// StartProgram refuse from here on. Nothing is released: what Run has made so far stays in the
// members until Close.
StartupResult Ending(StartupResult& result, int code)
{
    Settings().closingRuntime = true;
    result.running = false;
    result.exitCode = code;
    return result;
}

// First, whatever a previous run of this process (a test) may have left.
void ResetProcessState()
{
    RuntimeSettings& s = Settings();
    Services().screen->SetKeyMapping(false);
    CloseTrace();
    // Left set, this would make StartProgram and RunDfltPrg refuse every program of the new run.
    s.closingRuntime = false;
    s.standAloneStart = false;
    s.launchedAsChild = false;
    s.pidSuffixInUse = false;
    s.childInstancePid = 0;
    s.cmdLineParams.clear();
    s.chainNoDelete = false;
    s.chainNoSave = false;
    s.fileMgrInUse = false;
    s.iniFolder.clear();
    // RunExitStatus reads this flag and the next one, so an earlier run's failure would otherwise
    // become this run's exit code.
    s.defaultProgramFailed = false;
    s.fatalErrorReported = false;
    SetCurrentProgram(nullptr);
}

}  // namespace

std::string InvalidDataPathText(std::string_view folder)
{
    return "Default Data Path is invalid :" + std::string(folder) +
           "\r\nPlease run QL7RTSETUP to Fix";
}

// A leading '!' is a mark and no part of a name: the whole text is then replaced by the old-style
// message. Anything else is appended to the general message as the name that failed.
std::string DictionaryNotOpenedText(std::string_view failed)
{
    return failed.starts_with('!') ? std::string(kOldStyleFileLocText)
                                   : std::string(kDictionaryNotOpenedText) + std::string(failed);
}

// Settles standAloneStart as well as the answer, so the default program must already be final. For
// a main instance with mainMenu off, a default program "A.RUN" sets standAloneStart and the answer
// is false; with no default program the answer is true, unless standAloneStart was already set.
// With mainMenu on the answer is false either way. StartProgram later moves the flag to the
// program it starts, or ends the application if that start fails.
bool DecideMainWindowShown(RuntimeSettings& s, bool child, bool childStandAlone)
{
    if (!child) {
        if (!s.mainMenu && !s.dfltRunPrg.empty()) s.standAloneStart = true;
    } else if (childStandAlone) {
        s.standAloneStart = true;
        s.mainMenu = false;
    }
    // A child always runs its one program in place of the main window.
    return !child && !s.mainMenu && !s.standAloneStart;
}

RuntimeStartup::RuntimeStartup(StartupHooks hooks) : hooks_(std::move(hooks))
{
    // This hook and the next are called without a test, so they need a default. The other hooks
    // are optional and are tested before each call.
    if (!hooks_.activateInstance)
        hooks_.activateInstance = [](InstanceId id) { return ActivateInstance(id); };
    if (!hooks_.isInstanceMinimised)
        hooks_.isInstanceMinimised = [](InstanceId id) { return IsInstanceMinimised(id); };
}

RuntimeStartup::~RuntimeStartup()
{
    Close();
}

// Moves the whole process into the data folder. On failure it has shown the message and put the
// ending into `result`, so the caller only has to return it. Run may come here twice for a child:
// for the folder its starter gave, and again when the settings file changes it.
bool RuntimeStartup::ChangeDataFolder(StartupResult& result)
{
    const std::string& folder = Settings().dataPath;
    std::error_code error;
    const auto path = ResolvePath(folder);
    if (path) std::filesystem::current_path(*path, error);
    if (!path || error || !std::filesystem::is_directory(*path)) {
        ShowBox(InvalidDataPathText(folder));
        Ending(result, kExitStartFailed);
        return false;
    }
    return true;
}

// Needs endpoint_, whose id names this instance in the table. childInstancePid is this instance's
// own id unless the starter named a main instance; then it is that one's id, and the suffix and
// child flags are set too.
bool RuntimeStartup::OpenChildTable(const ChildStart& start, StartupResult& result)
{
    RuntimeSettings& s = Settings();
    s.childInstancePid = endpoint_->id();
    if (start.mainInstance) {
        s.childInstancePid = *start.mainInstance;
        s.pidSuffixInUse = true;
        s.launchedAsChild = true;
    }
    table_ = std::make_unique<InstanceTable>(endpoint_->id());
    try {
        // Without a live main instance the child runs without the table.
        table_->openAsChild(start.TableKey());
    } catch (const std::system_error&) {
        RunWarning(kCentralStorageText);
        result.saveRecentFiles = false;
        Ending(result, kExitStartFailed);
        return false;
    }
    return true;
}

// Needs the final data path and multiRT, since both shape the table's key. Without multiRT, two
// runtimes on the same data path get the same key, so the second finds the first and ends with
// kExitOtherInstance. With multiRT the runtime's own id is part of the key.
bool RuntimeStartup::ClaimInstanceTable(StartupResult& result)
{
    RuntimeSettings& s = Settings();
    s.pidSuffixInUse = s.multiRT;
    const std::optional<InstanceId> suffix =
        s.multiRT ? std::optional<InstanceId>(endpoint_->id()) : std::nullopt;
    table_ = std::make_unique<InstanceTable>(endpoint_->id());
    InstanceId other = 0;
    try {
        other = table_->claimAsMain(CentralStorageKey(s.dataPath, suffix), s.multiRT);
    } catch (const std::system_error&) {
        RunWarning(kCentralStorageText);
        result.saveRecentFiles = false;
        Ending(result, kExitStartFailed);
        return false;
    }
    // Zero means that the table is ours; any other value is the id of the instance that already
    // holds it.
    if (other == 0) return true;
    // When the state cannot be told, the other instance is treated as not minimised and activated.
    // Only one known to be minimised gets the warning instead.
    if (hooks_.isInstanceMinimised(other).value_or(false))
        RunWarning(std::string(kOtherInstanceText) + s.dataPath);
    else
        hooks_.activateInstance(other);
    result.saveRecentFiles = false;
    Ending(result, kExitOtherInstance);
    return false;
}

// The steps depend on each other: the endpoint gives the tables their id, a child's handed-over
// values decide whether the settings folder is searched for, and the settings supply the key for
// the instance claim. Every failure leaves through Ending, and `running` becomes true only at the
// end. Close must follow a failed Run too, to release what was already made.
StartupResult RuntimeStartup::Run(const StartupInput& input)
{
    StartupResult result;
    RuntimeSettings& s = Settings();
    ResetProcessState();
    s.fileVersion = input.fileVersion;
    const std::vector<std::string>& params = input.params;
    s.commandLine = params;

    s.exeFolder = IncludeTrailingBackslash(UpperCase1252(input.exeFolder.string()));
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    // Where the search for the settings starts: a single parameter names the folder, no parameter
    // means the executable's folder, and with two or more it stays the current folder.
    std::string firstFolder = current;
    if (params.size() == 1)
        firstFolder = ExpandName(params[0], current);
    else if (params.empty())
        firstFolder = s.exeFolder;
    firstFolder = IncludeTrailingBackslash(firstFolder);
    s.dataPath = UpperCase1252(current);
    s.workingFolder = s.dataPath;
    if (auto folder = ResolvePath(firstFolder)) RenameOldSettingsFile(*folder);
    s.csServerName = s.csUserName = s.csPassword = std::string(kNotGivenOnCommandLine);
    s.companyCode.clear();

    // The run form's meaning was never settled; running a guess would be worse than saying no.
    if (params.size() >= 2 && StartsWithRunNoCase(params[1])) {
        ShowBox(kRunFormRefusedText);
        return Ending(result, kExitStartFailed);
    }

    try {
        endpoint_ = std::make_unique<InstanceEndpoint>();
    } catch (const std::system_error&) {
        RunWarning(kCentralStorageText);
        return Ending(result, kExitStartFailed);
    }

    // Stays empty for a main instance; the later steps test it to tell the two kinds of start
    // apart.
    std::optional<ChildStart> child;
    ChildCommandLineResult parsed = ParseChildCommandLine(params);
    if (parsed.form == ChildCommandLineResult::Form::Refused) {
        ShowBox(parsed.problem);
        return Ending(result, kExitStartFailed);
    }
    if (parsed.form == ChildCommandLineResult::Form::Child) {
        child = std::move(parsed.start);
        result.child = true;
        result.saveRecentFiles = false;
        // Done before the fields of `child` are copied into the settings, so a failure here leaves
        // none of them taken over.
        if (!ReceiveChildSecrets(*child)) {
            ShowBox("This runtime could not read what its starter handed it.");
            return Ending(result, kExitStartFailed);
        }
        s.cmdLineParams = child->cmdLineParams;
        s.dataPath = UpperCase1252(child->list.dataPath);
        s.csServerName = child->list.csServerName;
        s.csUserName = child->list.csUserName;
        s.csPassword = child->list.csPassword;
        s.iniFolder = child->list.iniFolder;
        if (!ChangeDataFolder(result)) return result;
        if (!OpenChildTable(*child, result)) return result;
    }

    // A child that was handed a settings folder skips the search and reads the same settings as
    // its starter.
    if (s.iniFolder.empty()) {
        const std::optional<std::string> found =
            FindSettingsFolder(firstFolder, input.systemFolder.string());
        if (!found) {
            // Tells a settings file that is there but cannot be used from one that is missing; an
            // empty text means the latter.
            const std::string unusable =
                UnusableSettingsFileText(firstFolder, input.systemFolder.string());
            RunWarning(unusable.empty() ? std::string(kMissingSettingsText) : unusable);
            return Ending(result, kExitStartFailed);
        }
        s.iniFolder = *found;
    }
    result.mainCaption = "QEL Professional [" + s.iniFolder + "]";

    const IniFile ini(SettingsFilePath(s.iniFolder));
    // Read as empty, it would start a runtime that has lost its data folder and program.
    if (ini.loadFailed()) {
        RunWarning(SettingsFileProblemText(ini.path(), ini.loadProblem()));
        return Ending(result, kExitStartFailed);
    }
    // Must come before ClaimInstanceTable, which builds its key from the data path and multiRT
    // that the settings may change.
    const StartupSettingsRead read = ReadStartupSettings(ini, s);
    if (read.dataPathChanged && !ChangeDataFolder(result)) return result;

    if (!child && !ClaimInstanceTable(result)) return result;

    // Applied after the settings file so that the starter's values win: with "A.RUN" in the
    // settings and "B.RUN" in the list, "B.RUN" is run. An empty company code or program keeps
    // what the settings gave, but the two chain flags are taken over as they are.
    if (child) {
        const ChildInstanceList& list = child->list;
        s.chainNoDelete = list.noDelete;
        s.chainNoSave = list.noSave;
        if (!list.companyCode.empty()) s.companyCode = list.companyCode;
        if (!list.program.empty()) s.dfltRunPrg = list.program;
    }
    result.showMainWindow = DecideMainWindowShown(s, child.has_value(), child && child->standAlone);

    // The system data is created on these areas, so they must outlive it; Close frees them in that
    // order.
    areas_ = SharedMemoryAreaSource(ProgramMemory());
    if (!CreateSysData(areas_.get()).ready()) return Ending(result, kExitStartFailed);
    Services().extraAreas = &SysDataExtraAreas();
    if (s.companyCode.empty()) s.companyCode = CompanyCodeFromDefault(read.defaultCompanyCode);

    // The data-file manager, the database-server logon and the dictionary come with the data
    // layer; nothing opens a table before the logon.
    if (hooks_.createDataManager && !hooks_.createDataManager())
        return Ending(result, kExitStartFailed);
    if (hooks_.logOnToServer && !hooks_.logOnToServer(child.has_value()))
        return Ending(result, kExitStartFailed);
    SetCurrentProgram(nullptr);
    // The core's own tables come first, so that the install hooks below add to tables that are
    // already set up.
    InitCommandTable();
    InitFunctionTable();
    InstallExpressionLayer();
    if (hooks_.installFunctions) hooks_.installFunctions();
    if (hooks_.installCommands) hooks_.installCommands();
    s.fileMgrInUse = false;
    if (hooks_.openDictionary) {
        if (const std::optional<std::string> failed = hooks_.openDictionary()) {
            ShowBox(DictionaryNotOpenedText(*failed), MB_OK | MB_ICONERROR, "Fatal Error");
            // Close calls this hook again after a failed opening, so it must bear being called
            // twice.
            if (hooks_.closeDictionary) hooks_.closeDictionary();
            return Ending(result, kExitStartFailed);
        }
    }
    // The starter can only switch the file manager off here: if opening the dictionary left the
    // flag false, it stays false whatever the list says.
    if (child && s.fileMgrInUse) s.fileMgrInUse = child->list.fileMgrInUse;

    if (hooks_.createCompiler) hooks_.createCompiler();
    // CHAIN ... NEWRUNTIME marks this table for the child it starts.
    Services().chainInstances = table_.get();
    RunningPrograms().Clear();
    FreeLibraryPrograms();

    s.companionPresent = false;
    if (auto exe = ResolvePath(s.exeFolder))
        if (auto companion = ResolvePath(kCompanionFile, *exe))
            s.companionPresent = std::filesystem::is_regular_file(*companion);
    result.dictionaryLabel =
        s.btrieveDictionary ? "     Btrieve Dictionaries" : "CodeBase Dictionaries";
    result.running = true;
    return result;
}

// Refuses while a character program runs or the table reports that closing is not allowed.
// Otherwise it sends the close messages to the form programs and answers true, but it closes
// nothing of this runtime itself; that is left to Close.
bool RuntimeStartup::CanCloseAll()
{
    if (CharacterProgramsRunning()) {
        RunWarning(kScreenBusyText);
        return false;
    }
    if (table_ == nullptr) return true;
    const InstanceTable::CloseCheck check = table_->closeCheck();
    if (!check.allowed) {
        RunWarning(kChildScreensOpenText);
        return false;
    }
    for (InstanceId formProgram : check.formPrograms) PostToInstance(formProgram, WM_CLOSE);
    if (check.activate != 0) hooks_.activateInstance(check.activate);
    return true;
}

// Runs once, though the destructor calls it again, and copes with a Run that stopped halfway.
// Programs go first, while the dictionary and system data they may use still exist. The borrowed
// pointers in Services() are cleared before their objects are freed, and the endpoint goes last
// because the table carries its id.
void RuntimeStartup::Close()
{
    if (closed_) return;
    closed_ = true;
    FreeProgramLists();
    if (hooks_.closeDictionary) hooks_.closeDictionary();
    Services().extraAreas = nullptr;
    if (SysDataExists()) FreeSysData();
    Services().programs->FreeCharacterScreen();
    CloseTrace();
    Services().chainInstances = nullptr;
    if (table_) table_->close();
    table_.reset();
    areas_.reset();
    endpoint_.reset();
}

// The two kinds answer differently. A ".RUN" program has run to its end when StartProgram returns
// true, while a form program may still be open, so its success is read from the current program
// and the running list.
bool StartProgramByName(std::string_view name)
{
    if (HasExtensionNoCase(name, ".RUN")) return StartProgram(name);
    // A form program that starts stays registered while its forms are open.
    Services().screen->StartFormProgram(name);
    return CurrentProgram() != nullptr || !RunningPrograms().Entries().empty();
}

void RunDfltPrg()
{
    RuntimeSettings& s = Settings();
    if (s.dfltRunPrg.empty() || s.closingRuntime) return;
    if (StartProgramByName(s.dfltRunPrg)) return;
    // Turned into kExitProgramNotStarted by RunExitStatus.
    s.defaultProgramFailed = true;
    // A failed stand-alone start has already set closingRuntime and asked the application to quit,
    // so it is not asked twice.
    if (!s.closingRuntime) Services().screen->QuitApplication();
}

// The first cause found wins: with a loop code of 0 and both flags set, the answer is
// kExitProgramNotStarted.
int RunExitStatus(int loopCode)
{
    const RuntimeSettings& s = Settings();
    if (loopCode != 0) return loopCode;
    if (s.defaultProgramFailed) return kExitProgramNotStarted;
    if (s.fatalErrorReported) return kExitFatalError;
    return 0;
}

// Only raises flags and frees nothing, so programs end at their own next check. closingRuntime
// also ends the waits in StartProgram and ShellExecuteWait. The current program is flagged
// separately because it may be in neither list.
void StopAllPrograms()
{
    Settings().closingRuntime = true;
    for (const RunningProgramEntry& e : RunningPrograms().Entries()) e.program->run.stopFlag = true;
    for (const RunningProgramEntry& e : LoadedPrograms().Entries()) e.program->run.stopFlag = true;
    if (TPrgData* current = CurrentProgram()) current->run.stopFlag = true;
}

bool CharacterProgramsRunning()
{
    const auto& running = RunningPrograms().Entries();
    // Kind 0 is what StartProgram registers its character-screen programs with.
    return std::any_of(running.begin(), running.end(),
                       [](const RunningProgramEntry& e) { return e.kind == 0; });
}

void FreeProgramLists()
{
    // Destroy runs once, so whoever owns the object may still delete it later.
    TPrgData* const before = CurrentProgram();
    auto freeOne = [](TPrgData* program) {
        // Each program is made current first, so that whatever Destroy runs sees the program being
        // destroyed and not another.
        SetCurrentProgram(program);
        program->Destroy();
    };
    // The pointers are copied so that the walk does not depend on a list that Destroy may change.
    std::vector<TPrgData*> running;
    for (const RunningProgramEntry& e : RunningPrograms().Entries()) running.push_back(e.program);
    // Newest first: if A chained to B, B is destroyed before the A it would go back to.
    for (auto it = running.rbegin(); it != running.rend(); ++it) freeOne(*it);
    RunningPrograms().Clear();
    std::vector<TPrgData*> loaded;
    // Noted before FreeLibraryPrograms; afterwards these pointers are only compared, never
    // followed.
    for (const RunningProgramEntry& e : LoadedPrograms().Entries()) loaded.push_back(e.program);
    FreeLibraryPrograms();
    const bool beforeFreed = std::find(running.begin(), running.end(), before) != running.end() ||
                             std::find(loaded.begin(), loaded.end(), before) != loaded.end();
    // A program that was in neither list has not been destroyed here and becomes current again;
    // one that was must not stay reachable.
    SetCurrentProgram(beforeFreed ? nullptr : before);
}

}  // namespace qel
