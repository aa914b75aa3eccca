// The settings that start-up takes from "QELPRO.INI", and where that file is found.
//
// Pure functions over an INI file and the runtime settings record, so the key defaults and the
// search order can be checked without starting a runtime. Folder values are Windows-style
// names (cp1252, "\" and "/" alike) as the rest of the runtime keeps them; a Linux folder is
// a name of that kind too.
//
// Invariants:
//  - A key that is missing, unreadable or cannot be deciphered gives its default (an empty
//    text for an enciphered key); reading never fails.
//  - The logon values that a child's command line handed down ("~~" marks one that was not)
//    are never replaced by the settings file.
//  - A deciphered secret is kept only in the settings record; nothing here logs or shows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared/runtime_settings.h"

namespace qel {

class IniFile;

inline constexpr std::string_view kSettingsFileName = "QELPRO.INI";
// The name settings files had before, renamed on sight when the new name is not there yet.
inline constexpr std::string_view kOldSettingsFileName = "qelpro6.ini";
inline constexpr std::string_view kDefaultCompanyCode = "B  ";

// The absolute name of `name` taken against `base` when it is relative (a name starting with
// a separator or a drive letter is absolute already); an empty name is `base` itself.
std::string ExpandName(std::string_view name, std::string_view base);

// Renames "qelpro6.ini" in `folder` (a Linux folder) to "QELPRO.INI" when only the old name
// is there. True when it renamed.
bool RenameOldSettingsFile(const std::filesystem::path& folder);

// The folder whose "QELPRO.INI" start-up reads: `firstFolder` (without its trailing
// separator) when the file is there, else `systemFolder` with a trailing "\" when it is
// there, else nothing. Both are Linux folders.
std::optional<std::string> FindSettingsFolder(const std::string& firstFolder,
                                              const std::string& systemFolder);

// The settings file in the settings folder; a file that does not exist reads as empty.
std::filesystem::path SettingsFilePath(std::string_view iniFolder);

// "The settings file " + file + " cannot be read: " + reason + ...: what start-up says of a
// settings file that is there but cannot serve.
std::string SettingsFileProblemText(const std::filesystem::path& file, std::string_view reason);
// When neither folder has a usable settings file, but one of them has something of that name
// (a folder, a FIFO) or cannot be searched by this user: the message that names it and says
// what it is. Empty when there is nothing of that name, so that the missing file's own
// message stands.
std::string UnusableSettingsFileText(const std::string& firstFolder,
                                     const std::string& systemFolder);

// What reading the settings leaves for start-up to do.
struct StartupSettingsRead {
    bool dataPathChanged = false;    // [Setup] DefaultPath named another data folder
    std::string defaultCompanyCode;  // [Setup] DfltCompanyCode as read (default "B  ")
};

// Reads every start-up key of `ini` into `s`, in the order start-up reads them: [Setup],
// [FileManager], [User Options], [EMail Settings], [Report Preview], [Libraries],
// [Serial Ports]. `s.dataPath` and `s.exeFolder` must already be set: they are the defaults
// of DefaultPath and DataDictPath.
StartupSettingsRead ReadStartupSettings(const IniFile& ini, RuntimeSettings& s);

// The company code of a DfltCompanyCode value: its characters 2 and 3 ("B  " gives two
// blanks); shorter values give what is there.
std::string CompanyCodeFromDefault(std::string_view dfltCompanyCode);

}  // namespace qel
