// The process-wide runtime settings: the values that start-up works out from the command line,
// the folders it finds and "QELPRO.INI", and that many parts of the runtime read afterwards.
//
// Invariants: the record exists from the first call of Settings() to the end of the process;
// until start-up fills it, every value is the default the settings file gives when a key is
// missing, so code that runs before start-up (tests, tools) sees a well-defined runtime.
// Folder values that end in "\" keep it (they are Windows-style names, cp1252 bytes). Texts
// are cp1252 byte strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// What the database-server logon values hold while the command line gave none; the settings
// file replaces it.
inline constexpr std::string_view kNotGivenOnCommandLine = "~~";

struct MailSettings {
    std::string smtpServer;  // "NONE" once read and found empty
    int smtpPort = 25;
    std::string smtpPassword;
    std::string smtpUserName;
    std::string userEmailAddress;
    std::string userName;
    std::string pop3Server;  // "NONE" once read and found empty
    int pop3Port = 110;
    std::string pop3Password;
    std::string pop3UserName;
    // Not enciphered: "Require TLS" refuses a server that offers no TLS (the passwords would
    // travel in clear), "Timeout" bounds every wait on a server (seconds), "CA File" names
    // certificates to trust besides the system's (a company's own mail server).
    bool requireTls = false;
    int timeoutSeconds = 30;
    std::string caFile;
};

struct ReportPreviewPlacement {
    std::string windowState = "wsMaximized";  // "wsNormal", "wsMinimized" or "wsMaximized"
    int width = 900;
    int height = 600;
};

struct RuntimeSettings {
    // ---- Folders and names ----------------------------------------------------------------
    std::string exeFolder;      // the runtime's own folder, upper-cased, ends in "\"
    std::string dataPath;       // the data folder, upper-cased; also the current folder
    std::string workingFolder;  // the process's folder at start-up, upper-cased
    std::string iniFolder;      // where "QELPRO.INI" was found
    std::string dataDictPath;   // the data dictionary's folder, ends in "\"
    std::string companyCode;    // 2 characters, appended to data file names
    std::string dfltRunPrg;     // the default program, upper-cased; empty: none
    std::string caption = "QEL Pro Runtime";  // the application title
    std::string dfltSkin;
    // The runtime's own four-part file version ("6.2.0.123"), which the trace header shows.
    // Start-up sets it from the build.
    std::string fileVersion;
    // The file that holds the cipher keys (a Linux path, outside any application folder);
    // the environment variable QELPRO_KEYS overrides it, and empty means the user's
    // configuration folder (see core/runtime/cipher_keys.h).
    std::string cipherKeyFile;

    // ---- [Setup] ----------------------------------------------------------------------------
    bool btrieveDictionary = false;
    bool multiUser = false;
    // The first program loaded becomes the main-menu program; forced off while dfltRunPrg is
    // empty.
    bool mainMenu = false;
    int autoAddFlds = 1000;  // spare field entries added to each program's field table
    int muNumRetries = 2;
    int muRetryDelay = 2;
    // "SaveConflictCheck": a save that updates a record first checks, under a short lock,
    // that the file still holds the record as this runtime read it; when another user
    // changed it meanwhile the save is refused (status 80, the record-lock trap) instead
    // of overwriting that change.
    bool saveConflictCheck = false;

    // ---- [FileManager] ----------------------------------------------------------------------
    bool useCodeBase = false;
    bool useBtrvMemos = false;
    bool useFileMgr = false;
    bool cbTransProcActive = false;

    // ---- [User Options] ---------------------------------------------------------------------
    std::string csServerName{kNotGivenOnCommandLine};
    std::string csUserName{kNotGivenOnCommandLine};
    std::string csPassword{kNotGivenOnCommandLine};
    bool csSilent = false;
    bool askYesNo = true;
    std::string amString = "AM";
    std::string pmString = "PM";
    int msgSizeChg = 0;  // how much message boxes are enlarged
    bool multiRT = false;

    // ---- [Misc], read by the system settings; the loader needs them early -------------------
    std::string initCaption;
    bool allowGray = false;

    MailSettings mail;
    ReportPreviewPlacement reportPreview;

    // "[Setup] ReportDesigner": the full path of the report designer EDIT_RTM starts; empty
    // when none is installed.
    std::string reportDesigner;
    // "[Setup] SpellDictionaries": the folder of the spelling dictionaries CHECK_SPELLING
    // reads ("<language>.dic" and ".aff").
    std::string spellDictionaries = "/usr/share/hunspell";

    // ---- [Libraries] and [Serial Ports] -----------------------------------------------------
    // "Folders": where LOAD_DLL looks for a library named without a folder, before the
    // runtime's own folder; ";" between folders, relative ones taken against the runtime's.
    std::string libraryFolders;
    // "COM1".."COM9": the device of each port; empty: the standard serial device.
    std::array<std::string, 9> serialDevices;

    // ---- [X-Charge] and [Fax]: waits for outside software, in milliseconds ---------------
    // "AnswerWait": how long X_CHARGE waits for the answer to a request; "ReportWait": for
    // the answer to a report request.
    int xChargeAnswerWaitMs = 60000;
    int xChargeReportWaitMs = 5000;
    // "SpoolFolder": where FAX leaves each fax as a job; empty: no fax software.
    std::string faxSpoolFolder;
    // "ConfirmWait": how long FAX waits for the fax software to confirm a fax.
    int faxConfirmWaitMs = 60000;

    // ---- Run state of the process ----------------------------------------------------------
    bool fileMgrInUse = false;      // program files come from the file-manager table
    bool companionPresent = false;  // the companion screen program is in exeFolder
    bool closingRuntime = false;    // nothing may be started any more
    bool quitRequested = false;     // the user asked to close the character screen's window
    bool captionLocked = false;     // a CAPTION with DONTCHANGE ran: the caption stays
    bool standAloneStart = false;   // the next program started closes the runtime when it ends
    int32_t childInstancePid = 0;   // not 0: this runtime is a child instance
    bool pidSuffixInUse = false;    // the instance table's name carries a process id
    bool launchedAsChild = false;   // PARAM takes nothing from a calling program
    bool chainNoDelete = false;     // options of the CHAIN that started this instance
    bool chainNoSave = false;
    std::string cmdLineParams;  // the parameter text for PARAM, consumed once
    std::vector<std::string> commandLine;  // the runtime's own, after the executable's name
    // What the exit status reports of the run (core/runtime/startup.h).
    bool defaultProgramFailed = false;  // the default program could not be started
    bool fatalErrorReported = false;    // a fatal error was reported since start-up
};

// The one record of the process.
RuntimeSettings& Settings();

}  // namespace qel
