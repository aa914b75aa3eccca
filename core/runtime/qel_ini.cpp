// A program's settings store over the platform's INI files and settings store.
#include "core/runtime/qel_ini.h"

#include "platform/paths.h"
#include "platform/settings_store.h"

namespace qel {

namespace {

// One path shared by all TQELIni objects, built at the first call, so it does not depend on the
// order in which statics are initialised.
std::filesystem::path& RegistryFile()
{
    static std::filesystem::path file;
    return file;
}

}  // namespace

// Takes effect at the next OpenRegistry; a key already open keeps the settings store it was opened
// with.
void TQELIni::SetRegistryFile(std::filesystem::path file)
{
    RegistryFile() = std::move(file);
}

TQELIni::TQELIni() = default;

TQELIni::~TQELIni()
{
    CloseStore();
}

bool TQELIni::OpenIniFile(std::string_view name)
{
    // The earlier store is given up before the new name is even looked at, so a failed open does
    // not fall back to it.
    CloseStore();
    // The extension is replaced whatever it was: "SETUP.DAT" opens "SETUP.INI".
    const std::string iniName = ChangeFileExt(name, ".INI");
    // An existing file in any case is the one meant; a new one is made in an existing folder.
    std::optional<std::filesystem::path> path = ResolvePath(iniName);
    if (!path) path = ResolveNewPath(iniName);
    if (!path || std::filesystem::is_directory(*path)) return false;
    // The file is held locally until it has loaded, so store_ never points at one that failed.
    auto file = std::make_unique<IniFile>(*path);
    if (file->loadFailed()) return false;
    store_ = std::move(file);
    registry_ = false;
    return true;
}

bool TQELIni::OpenRegistry(std::string_view keyPath)
{
    CloseStore();
    auto settings = RegistryFile().empty() ? std::make_unique<SettingsStore>()
                                           : std::make_unique<SettingsStore>(RegistryFile());
    // Opening a key the program names creates it, as opening a registry key for writing did.
    if (!settings->createKey(keyPath)) return false;
    // The key's store is built on the object that settings points to. Moving the pointer into
    // settings_ afterwards changes its owner but not its address.
    store_ = std::make_unique<RegistryIniStore>(*settings, std::string(keyPath));
    settings_ = std::move(settings);
    registry_ = true;
    return true;
}

void TQELIni::CloseStore()
{
    // The store goes before the settings object it was built on; the other order would leave it
    // for a moment on a freed object.
    store_.reset();
    settings_.reset();
    registry_ = false;
}

std::filesystem::path TQELIni::IniPath() const
{
    if (registry_ || !store_) return {};
    // The cast has no run-time check. It relies on OpenIniFile being the one place that leaves
    // store_ set with registry_ false, so another kind of store would need its own test here.
    return static_cast<const IniFile&>(*store_).path();
}

int32_t TQELIni::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const
{
    // The default reaches an open store only: with none open, a default of 5 still gives 0.
    return store_ ? store_->readInteger(section, key, defaultValue) : 0;
}

bool TQELIni::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return store_ ? store_->readBool(section, key, defaultValue) : false;
}

std::string TQELIni::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    return store_ ? store_->readString(section, key, defaultValue) : std::string();
}

void TQELIni::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    // With no store open the value is dropped and the caller gets no sign of it; IsOpen tells
    // beforehand.
    if (store_) store_->writeInteger(section, key, value);
}

void TQELIni::WriteBool(std::string_view section, std::string_view key, bool value)
{
    if (store_) store_->writeBool(section, key, value);
}

void TQELIni::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (store_) store_->writeString(section, key, value);
}

void TQELIni::EraseSection(std::string_view section)
{
    if (store_) store_->eraseSection(section);
}

}  // namespace qel
