// A program's own settings store: the one INI file or settings-store key (the registry of the
// Windows runtime) that a program opens, reads, writes and closes through its INI functions.
//
// Invariants: at most one store is open; with none open every read answers 0, false or the
// empty text whatever default it is given, and every write or erase does nothing. The store
// behind a registry key lives exactly as long as the key is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace qel {

class SettingsStore;

class TQELIni {
public:
    TQELIni();
    ~TQELIni();
    TQELIni(const TQELIni&) = delete;
    TQELIni& operator=(const TQELIni&) = delete;

    // The program's name for the file (Windows-style); its extension becomes ".INI". False,
    // with nothing open, when the file cannot be had (no such folder, an unreadable file).
    bool OpenIniFile(std::string_view name);
    // A key path of the settings store (current user).
    bool OpenRegistry(std::string_view keyPath);
    void CloseStore();

    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void EraseSection(std::string_view section);

    bool IsOpen() const { return store_ != nullptr; }
    bool IsRegistry() const { return registry_; }
    // The INI file open now; empty for none or a registry key.
    std::filesystem::path IniPath() const;

    // Where registry keys are kept; empty means the settings store's default file. Tests
    // point it at a file of their own.
    static void SetRegistryFile(std::filesystem::path file);

private:
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<IniStore> store_;
    bool registry_ = false;
};

}  // namespace qel
