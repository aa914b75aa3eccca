// Start-up's settings keys and the settings file's search. See startup_settings.h.
#include "core/runtime/startup_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/runtime/cipher.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Finds the settings file, explains why one that is there cannot be used, and copies its keys into
// RuntimeSettings. FindSettingsFolder picks the folder, SettingsFilePath turns a folder into the
// file's path, and ReadStartupSettings works on an IniFile made by the caller. That last step
// takes some of its defaults from the RuntimeSettings it fills, so the runtime's folder, the data
// path and the server values from the command line must be in there first.
// UnusableSettingsFileText searches the same two folders in the same order, but answers with a
// message instead of a folder.
constexpr std::string_view kSetup = "Setup";
constexpr std::string_view kFileManager = "FileManager";
constexpr std::string_view kUserOptions = "User Options";
constexpr std::string_view kEmail = "EMail Settings";
constexpr std::string_view kPreview = "Report Preview";
constexpr std::string_view kLibraries = "Libraries";
constexpr std::string_view kSerialPorts = "Serial Ports";
constexpr std::string_view kXCharge = "X-Charge";
constexpr std::string_view kFax = "Fax";
// No wait for outside software lasts longer than this, whatever the settings say.
constexpr int kLongestOutsideWaitMs = 10 * 60 * 1000;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsAbsoluteName(std::string_view name)
{
    // A leading separator is enough, so "\DATA" is not joined to a base folder.
    if (!name.empty() && IsSeparator(name.front())) return true;
    // Setting bit 0x20 folds ASCII capitals to small letters, so "C:" and "c:" both pass while
    // "1:" does not. No separator is needed after the colon: "C:DATA" counts as absolute too.
    const bool letter = name.size() >= 2 && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z');
    return letter && name[1] == ':';
}

int WaitSetting(const IniFile& ini, std::string_view section, std::string_view key, int dflt)
{
    // Clamping keeps a negative or huge entry from becoming a wait: -5 gives 0, and 900000 gives
    // 600000, which is ten minutes.
    return std::clamp(ini.readInteger(section, key, dflt), 0, kLongestOutsideWaitMs);
}

bool IsBlank(std::string_view text)
{
    // Only spaces count as blank; an empty text does too, but a tab is content.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// An enciphered key: blank stays empty, and so does anything that cannot be deciphered.
std::string ReadSecret(const IniFile& ini, std::string_view section, std::string_view key)
{
    const std::string stored = ini.readString(section, key, "");
    if (IsBlank(stored)) return {};
    return DecipherSetting(stored);
}

bool FileIn(const std::filesystem::path& folder, std::string_view name)
{
    const auto path = ResolvePath(name, folder);
    // A folder that happens to bear the name does not count as the file.
    return path && std::filesystem::is_regular_file(*path);
}

std::string UnreadableFolderText(const std::filesystem::path& folder, int error)
{
    return "The folder " + folder.string() + " cannot be searched for QELPRO.INI: " +
           FileErrorText(error) + ".  This program will exit; correct its permissions before "
           "continuing.";
}

}  // namespace

// With base "C:\QEL", an empty name gives "C:\QEL", "DATA" gives "C:\QEL\DATA", and "D:\X" stays
// as it is.
std::string ExpandName(std::string_view name, std::string_view base)
{
    if (name.empty()) return std::string(base);
    if (IsAbsoluteName(name)) return std::string(name);
    return IncludeTrailingBackslash(base) + std::string(name);
}

bool RenameOldSettingsFile(const std::filesystem::path& folder)
{
    // A file under the current name wins and the old one is left alone. False therefore also means
    // that there was nothing to do, not just that the rename failed.
    if (FileIn(folder, kSettingsFileName)) return false;
    const auto old = ResolvePath(kOldSettingsFileName, folder);
    if (!old || !std::filesystem::is_regular_file(*old)) return false;
    std::error_code error;
    // The target is built from the parent of the path found on disk, so the file stays in its
    // folder and only its name changes.
    std::filesystem::rename(*old, old->parent_path() / std::string(kSettingsFileName), error);
    return !error;
}

std::optional<std::string> FindSettingsFolder(const std::string& firstFolder,
                                              const std::string& systemFolder)
{
    if (auto first = ResolvePath(firstFolder); first && FileIn(*first, kSettingsFileName)) {
        // The two folders come back in different forms: the first loses its trailing separators
        // ("C:\QEL\" gives "C:\QEL"), the system folder gains a backslash. The size test keeps a
        // lone "/" from becoming empty.
        std::string folder = firstFolder;
        while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
        return folder;
    }
    if (auto system = ResolvePath(systemFolder); system && FileIn(*system, kSettingsFileName))
        return IncludeTrailingBackslash(systemFolder);
    return std::nullopt;
}

std::filesystem::path SettingsFilePath(std::string_view iniFolder)
{
    // A folder that cannot be resolved still yields an absolute path, so the file is not looked up
    // relative to the current directory.
    const std::filesystem::path folder =
        ResolvePath(iniFolder).value_or(std::filesystem::path("/nonexistent"));
    // When the folder holds no such file, the plain joined name is returned, so the caller has a
    // path to open or to name in a message.
    return ResolvePath(kSettingsFileName, folder).value_or(folder / std::string(kSettingsFileName));
}

std::string SettingsFileProblemText(const std::filesystem::path& file, std::string_view reason)
{
    return "The settings file " + file.string() + " cannot be read: " + std::string(reason) +
           ".  This program will exit; correct or replace the file before continuing.";
}

// Returns the first problem met, the first folder before the system folder; an empty text means
// that neither showed one, as when the file is simply missing. A folder needs both read
// permission, to list its names, and search permission, to reach them, tested for the effective
// user.
std::string UnusableSettingsFileText(const std::string& firstFolder,
                                     const std::string& systemFolder)
{
    for (const std::string& folder : {firstFolder, systemFolder}) {
        // A folder shut to this user cannot be searched without regard to case either.
        std::optional<std::filesystem::path> dir = ResolvePath(folder);
        if (!dir) dir = ToLinuxPath(folder);
        std::error_code error;
        // The overload with an error code makes a failed check skip the folder instead of
        // throwing.
        if (!dir || !std::filesystem::is_directory(*dir, error)) continue;
        // There, the file is not missing: the folder is what the user must mend.
        if (::faccessat(AT_FDCWD, dir->c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
            // Copied at once, because building the path and the text may change errno.
            const int denied = errno;
            return UnreadableFolderText(dir->lexically_normal(), denied);
        }
        const auto entry = ResolvePath(kSettingsFileName, *dir);
        if (!entry) continue;
        const IniFile ini(*entry);
        if (ini.loadFailed()) return SettingsFileProblemText(*entry, ini.loadProblem());
    }
    return {};
}

std::string CompanyCodeFromDefault(std::string_view dfltCompanyCode)
{
    // The first character is skipped and at most two are taken: "X01" gives "01" and "X1" gives
    // "1". The length test also keeps substr from throwing on an empty text.
    if (dfltCompanyCode.size() <= 1) return {};
    return std::string(dfltCompanyCode.substr(1, 2));
}

// The order matters in places: the data path is settled before the dictionary path that builds on
// it, and the default program is read before the main menu is decided. The company code is handed
// back as read, not yet cut down by CompanyCodeFromDefault.
StartupSettingsRead ReadStartupSettings(const IniFile& ini, RuntimeSettings& s)
{
    StartupSettingsRead read;
    s.btrieveDictionary = ini.readBool(kSetup, "BtrieveDictionary", false);

    // A relative DefaultPath is taken from the present data path: "data" under "C:\QEL" gives
    // "C:\QEL\DATA" and is reported as a change. The result is upper-cased before it is compared,
    // so a present path with small letters counts as changed even when the key is absent.
    const std::string dataPath =
        UpperCase1252(ExpandName(ini.readString(kSetup, "DefaultPath", s.dataPath), s.dataPath));
    if (dataPath != s.dataPath) {
        s.dataPath = dataPath;
        read.dataPathChanged = true;
    }
    // Absent means the runtime's folder; present but empty means the data folder.
    std::string dictPath = ini.readString(kSetup, "DataDictPath", s.exeFolder);
    if (dictPath.empty()) dictPath = s.dataPath;
    // s.dataPath already holds the new folder here, so "DICT" with "C:\QEL\DATA" gives
    // "C:\QEL\DATA\DICT\".
    s.dataDictPath = IncludeTrailingBackslash(ExpandName(dictPath, s.dataPath));

    read.defaultCompanyCode = ini.readString(kSetup, "DfltCompanyCode", kDefaultCompanyCode);
    s.caption = ini.readString(kSetup, "Caption", "QEL Pro Runtime");
    s.dfltRunPrg = UpperCase1252(ini.readString(kSetup, "DfltRunPrg", ""));
    s.multiUser = ini.readBool(kSetup, "MultiUser", false);
    s.mainMenu = ini.readBool(kSetup, "MainMenu", false);
    s.autoAddFlds = ini.readInteger(kSetup, "AutoAddFlds", 1000);
    // DecideMainWindowShown shows the window only with MainMenu off and no default program; left
    // on here, it would hide the window with no program to take its place.
    if (s.dfltRunPrg.empty()) s.mainMenu = false;

    s.useCodeBase = ini.readBool(kFileManager, "UseCodeBase", false);
    s.useBtrvMemos = ini.readBool(kFileManager, "UseBtrvMemos", false);
    s.useFileMgr = ini.readBool(kFileManager, "UseFileMgr", false);
    s.cbTransProcActive = ini.readBool(kFileManager, "CBTransProcActive", false);

    // The marker tells a value that was not given from one given as empty, so whatever the command
    // line supplied stays, even an empty text.
    if (s.csServerName == kNotGivenOnCommandLine)
        s.csServerName = ReadSecret(ini, kUserOptions, "CS Server Name");
    if (s.csUserName == kNotGivenOnCommandLine) {
        s.csUserName = ReadSecret(ini, kUserOptions, "CS User Name");
        // The fallback covers only the name read from the file, where blank and undecipherable
        // entries both arrive empty.
        if (s.csUserName.empty()) s.csUserName = "Public";
    }
    if (s.csPassword == kNotGivenOnCommandLine)
        s.csPassword = ReadSecret(ini, kUserOptions, "CS Password");
    s.csSilent = ini.readBool(kUserOptions, "CS Silent", false);
    s.muNumRetries = ini.readInteger(kSetup, "MU Num Retries", 2);
    s.muRetryDelay = ini.readInteger(kSetup, "MU Retry Delay", 2);
    s.saveConflictCheck = ini.readBool(kSetup, "SaveConflictCheck", false);
    s.askYesNo = ini.readBool(kUserOptions, "AskYesNo", true);
    s.amString = ini.readString(kUserOptions, "AMString", "AM");
    s.pmString = ini.readString(kUserOptions, "PMString", "PM");
    s.msgSizeChg = ini.readInteger(kUserOptions, "Msg Size Chg", 0);
    s.dfltSkin = ini.readString(kSetup, "DfltSkin", "");
    s.multiRT = ini.readBool(kUserOptions, "MultiRT", false);

    MailSettings& m = s.mail;
    m.smtpServer = ReadSecret(ini, kEmail, "SMTP Server");
    // An entry that cannot be deciphered also ends up as "NONE", just like an absent one.
    if (m.smtpServer.empty()) m.smtpServer = "NONE";
    m.smtpPort = ini.readInteger(kEmail, "SMTP Port", 25);
    m.smtpPassword = ReadSecret(ini, kEmail, "SMTP Pswd");
    m.smtpUserName = ReadSecret(ini, kEmail, "SMTP User Name");
    m.userEmailAddress = ReadSecret(ini, kEmail, "User EMail Address");
    m.userName = ReadSecret(ini, kEmail, "User Name");
    m.pop3Server = ReadSecret(ini, kEmail, "POP3 Server");
    if (m.pop3Server.empty()) m.pop3Server = "NONE";
    m.pop3Port = ini.readInteger(kEmail, "POP3 Port", 110);
    m.pop3Password = ReadSecret(ini, kEmail, "POP3 Pswd");
    m.pop3UserName = ReadSecret(ini, kEmail, "POP3 User Name");
    m.requireTls = ini.readBool(kEmail, "Require TLS", false);
    // Kept between one second and one hour, so an entry of 0 becomes 1.
    m.timeoutSeconds = std::clamp(ini.readInteger(kEmail, "Timeout", 30), 1, 3600);
    m.caFile = ini.readString(kEmail, "CA File", "");

    ReportPreviewPlacement& preview = s.reportPreview;
    preview.windowState = ini.readString(kPreview, "WindowState", "wsMaximized");
    preview.width = ini.readInteger(kPreview, "Width", 900);
    preview.height = ini.readInteger(kPreview, "Height", 600);

    s.libraryFolders = ini.readString(kLibraries, "Folders", "");
    s.reportDesigner = ini.readString(kSetup, "ReportDesigner", "");
    s.spellDictionaries = ini.readString(kSetup, "SpellDictionaries", "/usr/share/hunspell");
    // Keys count from 1 and the array from 0: COM1 goes into serialDevices[0]. A port without an
    // entry gets an empty text.
    for (std::size_t i = 0; i < s.serialDevices.size(); ++i)
        s.serialDevices[i] = ini.readString(kSerialPorts, "COM" + std::to_string(i + 1), "");
    // Waits are in milliseconds, so the default of 60000 is one minute.
    s.xChargeAnswerWaitMs = WaitSetting(ini, kXCharge, "AnswerWait", 60000);
    s.xChargeReportWaitMs = WaitSetting(ini, kXCharge, "ReportWait", 5000);
    s.faxSpoolFolder = ini.readString(kFax, "SpoolFolder", "");
    s.faxConfirmWaitMs = WaitSetting(ini, kFax, "ConfirmWait", 60000);
    return read;
}

}  // namespace qel
