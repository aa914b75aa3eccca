// The settings store: the current user's registry of the Windows runtime, kept in one INI file.
//
// Keys keep their registry paths ("Software\Dunvale\QEL Pro\Form Loc Size Storage\MyForm") and
// values their names, so every caller speaks in the terms it always did. Each key that holds
// values (or was created empty) is one section named by its full path; a key whose only content
// is subkeys exists because some section lies below it. Invariants:
//  - Key paths and value names are found without regard to case (1252 table); "\" separates
//    the parts of a path, and "\" at either end of a path means nothing.
//  - A value reads back exactly as it was written: values that an INI read would trim or
//    unquote are stored in quotes. Values with line breaks cannot be stored and are refused.
//  - Deleting a key deletes its subkeys with it, in one write of the file.
//
// Limits: the file's, as ini_file.h reads it (a regular text file of at most 16 MiB).
#pragma once

#include "platform/ini_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class SettingsStore {
public:
    // $QELPRO_SETTINGS when set; else $XDG_CONFIG_HOME/qelpro/settings.ini (when absolute);
    // else ~/.config/qelpro/settings.ini.
    static std::filesystem::path DefaultPath();

    SettingsStore();
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& path() const { return ini_.path(); }

    // The empty path is the root, which always exists.
    bool keyExists(std::string_view keyPath) const;
    // True when the key exists afterwards.
    bool createKey(std::string_view keyPath);
    // The key and all its subkeys. True when the key is gone afterwards (also when it never
    // was); the root cannot be deleted.
    bool deleteKey(std::string_view keyPath);
    bool valueExists(std::string_view keyPath, std::string_view name) const;

    std::string readString(std::string_view keyPath, std::string_view name,
                           std::string_view defaultValue) const;
    int32_t readInteger(std::string_view keyPath, std::string_view name,
                        int32_t defaultValue) const;
    bool readBool(std::string_view keyPath, std::string_view name, bool defaultValue) const;

    // Writing a value creates its key (and, implicitly, the keys above it).
    bool writeString(std::string_view keyPath, std::string_view name, std::string_view value);
    bool writeInteger(std::string_view keyPath, std::string_view name, int32_t value);
    bool writeBool(std::string_view keyPath, std::string_view name, bool value);
    bool deleteValue(std::string_view keyPath, std::string_view name);

    // Names of the keys directly below, each once, in the order they were first stored.
    std::vector<std::string> subKeys(std::string_view keyPath) const;
    std::vector<std::string> valueNames(std::string_view keyPath) const;

private:
    bool makeFolder() const;

    IniFile ini_;
};

// A key of the settings store opened as an INI-like store: a section is a subkey of the opened
// key (the empty section is the key itself). The settings store must outlive it.
class RegistryIniStore final : public IniStore {
public:
    RegistryIniStore(SettingsStore& settings, std::string keyPath);

    const std::string& keyPath() const { return keyPath_; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const override;
    int32_t readInteger(std::string_view section, std::string_view key,
                        int32_t defaultValue) const override;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const override;

    bool writeString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    bool writeInteger(std::string_view section, std::string_view key, int32_t value) override;
    bool writeBool(std::string_view section, std::string_view key, bool value) override;

    // Deletes the subkey and everything below it. The empty section would be the opened key
    // itself, which is refused.
    bool eraseSection(std::string_view section) override;

private:
    std::string subKey(std::string_view section) const;

    SettingsStore& settings_;
    std::string keyPath_;
};

}  // namespace qel
