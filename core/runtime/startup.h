// The runtime's start and end: the start-up sequence that reads the command line and the
// settings file, claims the data folder in the instance table and creates the runtime's single
// objects; the default program's start; the close query and the close.
//
// The window layer (app/) owns the main window and calls in here; nothing here touches a
// widget. What start-up needs of the windows and of the compiler comes in as hooks, so the
// sequence runs the same in the product and under test.
//
// Invariants:
//  - A start-up that fails sets ClosingRuntime, says why (a box through the dialog service,
//    unless that failure ends silently) and returns a non-zero exit code; nothing after the
//    failing step has run.
//  - The objects created here live until Close() (or the destructor), which frees them in the
//    reverse of their order: programs first, then the settings object, the trace, the table.
//  - The command line never carries a secret: a child's password arrives through its pipe.
//  - A settings file that is there but cannot be read or is not text ends start-up, as a
//    missing one does; it is never taken as empty, which would lose its data folder and
//    default program without a word.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/child_instance.h"
#include "core/runtime/instance_table.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_settings.h"

namespace qel {

class InstanceEndpoint;

// Exit codes of a runtime that ends during start-up.
inline constexpr int kExitStartFailed = 1;
// Another runtime already serves this data folder and was brought to the front instead.
inline constexpr int kExitOtherInstance = 2;
// Exit codes of a run that started: the default program could not be started (missing,
// refused by the loader, or of a kind this runtime does not run); a fatal error was reported
// while programs ran; a headless runtime had nothing to run. The first that applies wins.
inline constexpr int kExitProgramNotStarted = 3;
inline constexpr int kExitFatalError = 4;
inline constexpr int kExitNothingToRun = 5;
// A test's key script could not go on: its click found the control disabled.
inline constexpr int kExitKeyScriptFailed = 6;

inline constexpr std::string_view kMissingSettingsText =
    "The file QELPRO.INI doesn't exist in either your default or system directory.  This "
    "program will exit, please run QL7SETUP and create the file before continuing.";
inline constexpr std::string_view kCentralStorageText =
    "Unable to open the central storage needed to run this program - 101";
inline constexpr std::string_view kOtherInstanceText =
    "You already have an instance of QEL Pro Runtime for this particular path: ";
inline constexpr std::string_view kRunFormRefusedText =
    "This runtime does not start a program named on its command line (RUN). Name the program "
    "as DfltRunPrg in QELPRO.INI instead.";
inline constexpr std::string_view kScreenBusyText =
    "Please Finish the process on the Screen or Press Esc or Exist the Program Correctly";
inline constexpr std::string_view kChildScreensOpenText =
    "One or more of the programs must be exited before you can close this window.";
inline constexpr std::string_view kOldStyleFileLocText =
    "FileLoc is incorrect (Old Style) Please run WQelBTRVcnvt with Btrieve Dictionary Switch off";
inline constexpr std::string_view kDictionaryNotOpenedText =
    "Data dictionary file could not be opened: ";
inline constexpr std::string_view kNothingToRunText =
    "There is nothing to run: no default program (DfltRunPrg) is set, and without a screen "
    "nobody can start one.  This program will exit.";

// "Default Data Path is invalid :" + folder + CR LF + "Please run QL7RTSETUP to Fix".
std::string InvalidDataPathText(std::string_view folder);
// What is said of a dictionary the settings name that did not open; `failed` is what the
// open hook answered (the path, "!" first for an old-style location table). The compiler
// tool says the same.
std::string DictionaryNotOpenedText(std::string_view failed);

struct StartupInput {
    std::vector<std::string> params;     // the command line after the executable's name
    std::filesystem::path exeFolder;     // the runtime's own folder
    std::filesystem::path systemFolder;  // stands where the Windows system folder stood
    std::string fileVersion;             // "a.b.c.d", for the trace header and the about box
};

struct StartupHooks {
    // Creates the one run-time compiler and installs it (the compiler is not a core part).
    std::function<void()> createCompiler;
    // Fills the function table with the built-in function library (not a core part either).
    std::function<void()> installFunctions;
    // Fills the command table with the statements of the layers above the core (the file
    // statements, the screen's field output).
    std::function<void()> installCommands;
    // Brings another runtime's window to the front; false when it is not alive.
    std::function<bool(InstanceId)> activateInstance;
    // Whether another runtime's window is minimised; nothing when it does not answer.
    std::function<std::optional<bool>(InstanceId)> isInstanceMinimised;
    // Opens the data dictionary (the data layer is not a core part): nothing when it opened,
    // else the path that failed, "!" first for an old-style location table. Without it the
    // runtime runs with no dictionary.
    std::function<std::optional<std::string>()> openDictionary;
    // Closes the dictionary; called after a failed open and at the close.
    std::function<void()> closeDictionary;
    // Creates the data-file manager (the data layer's); false when it cannot start, which
    // has said why and ends start-up. Without it the runtime runs with no data files.
    std::function<bool()> createDataManager;
    // Logs on to the database server when the data layer's tables live on one (`child`: with
    // what a child's starter handed it). False ends start-up: it has said why, or, for a
    // child, ends silently.
    std::function<bool(bool child)> logOnToServer;
};

struct StartupResult {
    bool running = false;  // false: the runtime ends now with exitCode
    int exitCode = 0;
    bool child = false;
    bool showMainWindow = false;  // the runtime's own main window is shown
    bool saveRecentFiles = true;  // a child's and a refused start's list is not saved
    std::string mainCaption;      // "QEL Professional [" + IniFolder + "]"
    std::string dictionaryLabel;  // "     Btrieve Dictionaries" or "CodeBase Dictionaries"
};

// Which window stays hidden, as a pure rule: the runtime's main
// window is shown exactly when it is not a child, MainMenu is off and no default program is
// set. Also sets StandAloneStart when the program will run alone.
bool DecideMainWindowShown(RuntimeSettings& s, bool child, bool childStandAlone);

class RuntimeStartup {
public:
    explicit RuntimeStartup(StartupHooks hooks = {});
    ~RuntimeStartup();
    RuntimeStartup(const RuntimeStartup&) = delete;
    RuntimeStartup& operator=(const RuntimeStartup&) = delete;

    StartupResult Run(const StartupInput& input);

    // Valid after a Run that got as far as the instance table; nullptr before.
    InstanceTable* table() { return table_.get(); }
    InstanceEndpoint* endpoint() { return endpoint_.get(); }

    // The main window's close query: refused while a character-screen program runs or while
    // another runtime's character screen on this data folder is open; otherwise the
    // children's form programs are asked to close and the table is closed.
    bool CanCloseAll();
    // The main window's close: frees every program, the settings object, the trace and the
    // table. Runs once.
    void Close();

private:
    bool ChangeDataFolder(StartupResult& result);
    bool ClaimInstanceTable(StartupResult& result);
    bool OpenChildTable(const ChildStart& start, StartupResult& result);

    StartupHooks hooks_;
    std::unique_ptr<InstanceEndpoint> endpoint_;
    std::unique_ptr<InstanceTable> table_;
    std::unique_ptr<ExtraMemoryAreaSource> areas_;
    bool closed_ = false;
};

// Starts a program by its file name: ".RUN" as a character-screen program, anything else as
// a form program. False when it could not start.
bool StartProgramByName(std::string_view name);
// UM_RUNDFLTPRG: the default program, when there is one and the runtime is not closing. One
// that cannot start ends the runtime: it stood in place of the main window, which stays
// hidden, so nothing would be left to use.
void RunDfltPrg();
// The exit status of a run that started, once its message loop has ended with `loopCode`.
int RunExitStatus(int loopCode);
// Frees every running program (last first), then every loaded program (in list order), each
// made the current program while it goes.
void FreeProgramLists();
// The runtime's end asked from outside the programs (a signal, UM_EXITALL, File > Exit): sets
// ClosingRuntime, so that nothing starts any more and every wait ends, and the stop flag of
// every running and loaded program, as QUIT sets it. Only flags: it runs no program code, so
// it may be called between two statements.
void StopAllPrograms();
// Whether a character-screen program still runs: its start, which frees it, is on the stack.
bool CharacterProgramsRunning();

}  // namespace qel
