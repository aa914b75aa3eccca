/*
 * Maps registry-style key paths onto INI sections, then leaves reading and writing of the file to
 * ini_. Paths first pass through NormalizeKeyPath, or through NamedKey where the root is not
 * allowed; a path that fails there turns a read into its default and a write into false before
 * ini_ is asked. Writes of values and new keys then make the folder before they touch the file.
 * Key tests, deletion and subkey listing scan the section names, since a parent key may have no
 * section of its own. RegistryIniStore keeps no values: it joins its key path with a section name
 * and forwards to the SettingsStore it refers to.
 */
#include "platform/settings_store.h"

#include "platform/codepage.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The section name of a key path: no blanks around it, no "\" at either end. nullopt when a
// part is empty ("A\\B"), which no registry key can be. "" is the root.
std::optional<std::string> NormalizeKeyPath(std::string_view path)
{
    while (!path.empty() && (IsBlank(path.front()) || path.front() == '\\')) path.remove_prefix(1);
    while (!path.empty() && (IsBlank(path.back()) || path.back() == '\\')) path.remove_suffix(1);
    if (path.find("\\\\") != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

// A named key: the root holds no values and cannot be written or deleted.
std::optional<std::string> NamedKey(std::string_view path)
{
    std::optional<std::string> key = NormalizeKeyPath(path);
    if (key && key->empty()) return std::nullopt;
    return key;
}

// The part of `section` below `key`, or nullopt when it does not lie below it.
std::optional<std::string_view> BelowKey(std::string_view section, std::string_view key)
{
    // Everything lies below the root, so the whole section name is the remainder.
    if (key.empty()) return section;
    // The length test must come first, as it keeps section[key.size()] in range and ensures that
    // something follows the separator. Testing for "\" at that place stops a mere name prefix from
    // matching: for key "A", "A\B\C" gives "B\C", while "AB\C" has 'B' at index 1 and is refused.
    // The result is a view into `section` and must not outlive it.
    if (section.size() <= key.size() + 1 || section[key.size()] != '\\' ||
        !EqualNoCase1252(section.substr(0, key.size()), key))
        return std::nullopt;
    return section.substr(key.size() + 1);
}

// An INI read trims blanks and strips one pair of matching quotes; a registry value must come
// back as written, so such a value is stored inside one more pair.
std::string StoredValue(std::string_view value)
{
    // Two characters are the least that can form a pair, so a lone quote is stored as it is. The
    // value "a" with its quotes goes out as ""a"", and the read that strips one pair gives "a"
    // with quotes again.
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                  value.back() == value.front();
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || quoted))
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

// Folders the store creates are private to the user, as configuration folders should be.
bool MakeFolders(const std::filesystem::path& dir)
{
    // Works from the top down by recursion: a missing parent is made before its child, and the
    // climb ends at the first path that exists. An empty path, from a file name without a folder,
    // needs nothing made. Folders that already exist keep their mode.
    struct stat st { };
    if (dir.empty() || ::stat(dir.c_str(), &st) == 0) return true;
    if (dir.has_relative_path() && dir.parent_path() != dir && !MakeFolders(dir.parent_path()))
        return false;
    // EEXIST counts as success because another process may have made the folder between the stat
    // above and this call.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::filesystem::path SettingsStore::DefaultPath()
{
    if (const char* file = std::getenv("QELPRO_SETTINGS"); file && *file) return file;
    // A relative XDG_CONFIG_HOME is passed over, as the XDG convention asks; it would make the
    // file depend on the current directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "qelpro" / "settings.ini";
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        return {};  // nowhere to keep settings: everything reads as default, writes fail
    }
    return home / ".config" / "qelpro" / "settings.ini";
}

// The environment is consulted once, here; later changes to it do not move a store that exists.
SettingsStore::SettingsStore() : SettingsStore(DefaultPath()) { }

SettingsStore::SettingsStore(std::filesystem::path file) : ini_(std::move(file)) { }

bool SettingsStore::makeFolder() const
{
    return MakeFolders(ini_.path().parent_path());
}

bool SettingsStore::keyExists(std::string_view keyPath) const
{
    std::optional<std::string> key = NormalizeKeyPath(keyPath);
    if (!key) return false;
    if (key->empty()) return true;
    // Either match is enough: with only a section "A\B" in the file, "A" exists through BelowKey
    // although it has no section.
    for (const std::string& section : ini_.readSections())
        if (EqualNoCase1252(section, *key) || BelowKey(section, *key)) return true;
    return false;
}

bool SettingsStore::createKey(std::string_view keyPath)
{
    std::optional<std::string> key = NamedKey(keyPath);
    if (!key) return false;
    // A key that exists only through its subkeys counts as existing, so no section is added for it
    // and the file is not written.
    if (keyExists(*key)) return true;
    return makeFolder() && ini_.addSection(*key);
}

bool SettingsStore::deleteKey(std::string_view keyPath)
{
    std::optional<std::string> key = NamedKey(keyPath);
    if (!key) return false;
    // Names are collected as the file spells them and handed over together, so the key and its
    // subtree go in one call.
    std::vector<std::string> doomed;
    for (const std::string& section : ini_.readSections())
        if (EqualNoCase1252(section, *key) || BelowKey(section, *key)) doomed.push_back(section);
    return ini_.eraseSections(doomed);
}

bool SettingsStore::valueExists(std::string_view keyPath, std::string_view name) const
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key && ini_.valueExists(*key, name);
}

std::string SettingsStore::readString(std::string_view keyPath, std::string_view name,
                                      std::string_view defaultValue) const
{
    std::optional<std::string> key = NamedKey(keyPath);
    // The root and malformed paths read like a missing value: the caller gets the default and
    // cannot tell the cases apart.
    return key ? ini_.readString(*key, name, defaultValue) : std::string(defaultValue);
}

int32_t SettingsStore::readInteger(std::string_view keyPath, std::string_view name,
                                   int32_t defaultValue) const
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key ? ini_.readInteger(*key, name, defaultValue) : defaultValue;
}

bool SettingsStore::readBool(std::string_view keyPath, std::string_view name,
                             bool defaultValue) const
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key ? ini_.readBool(*key, name, defaultValue) : defaultValue;
}

// Unlike readInteger, this tells a missing or non-numeric value from a real number, so 0 is never
// ambiguous.
std::optional<int32_t> SettingsStore::readDword(std::string_view keyPath,
                                               std::string_view name) const
{
    if (!valueExists(keyPath, name)) return std::nullopt;
    const std::string text = readString(keyPath, name, "");
    int32_t value = 0;
    // from_chars takes decimal digits with an optional minus, and reports an error for empty text
    // or a number beyond int32_t. The end check below refuses leftovers: "0x10" parses as 0 and
    // stops at 'x', so it yields nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

constexpr std::string_view kBinaryPrefix = "hex:";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The text form is "hex:" and then two digits a byte, parted by commas. "hex:" alone is a present
// value of zero bytes, which differs from the nullopt for a missing value or other text.
std::optional<std::vector<uint8_t>> SettingsStore::readBinary(std::string_view keyPath,
                                                               std::string_view name) const
{
    if (!valueExists(keyPath, name)) return std::nullopt;
    const std::string text = readString(keyPath, name, "");
    if (text.rfind(kBinaryPrefix, 0) != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    // Steps over two digits and a comma. In "hex:0a,ff" (9 characters) the pairs start at 4 and 7;
    // for the last one at + 2 equals the size, so no comma is looked for.
    for (std::size_t at = kBinaryPrefix.size(); at < text.size(); at += 3) {
        // The first test guards the reads of text[at] and text[at + 1] below: "hex:0" has 5
        // characters and fails, as 6 > 5.
        if (at + 2 > text.size() || (at + 2 < text.size() && text[at + 2] != ',')) return std::nullopt;
        const int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Produces the form readBinary parses: the bytes 10 and 255 become "hex:0a,ff". The text neither
// starts nor ends with a blank or quote, so StoredValue leaves it alone.
bool SettingsStore::writeBinary(std::string_view keyPath, std::string_view name,
                                std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kBinaryPrefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ',';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return writeString(keyPath, name, text);
}

bool SettingsStore::writeString(std::string_view keyPath, std::string_view name,
                                std::string_view value)
{
    std::optional<std::string> key = NamedKey(keyPath);
    // The order matters: a refused path creates no folders, and the file is written only once its
    // folder is there. Only string values need StoredValue.
    return key && makeFolder() && ini_.writeString(*key, name, StoredValue(value));
}

bool SettingsStore::writeInteger(std::string_view keyPath, std::string_view name, int32_t value)
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key && makeFolder() && ini_.writeInteger(*key, name, value);
}

bool SettingsStore::writeBool(std::string_view keyPath, std::string_view name, bool value)
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key && makeFolder() && ini_.writeBool(*key, name, value);
}

bool SettingsStore::deleteValue(std::string_view keyPath, std::string_view name)
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key && ini_.deleteKey(*key, name);
}

std::vector<std::string> SettingsStore::subKeys(std::string_view keyPath) const
{
    std::vector<std::string> names;
    // Uses NormalizeKeyPath rather than NamedKey because the root is valid here and lists the
    // top-level keys.
    std::optional<std::string> key = NormalizeKeyPath(keyPath);
    if (!key) return names;
    for (const std::string& section : ini_.readSections()) {
        std::optional<std::string_view> below = BelowKey(section, *key);
        if (!below) continue;
        // Cuts the remainder at its first "\", so deeper sections still reveal the direct child:
        // "A\B\C" seen from "A" gives "B". Without a separator, find returns npos and the whole
        // remainder is taken.
        std::string_view child = below->substr(0, below->find('\\'));
        if (child.empty()) continue;
        bool known = false;
        // Sections "A\B" and "A\b\C" name the same child, so it is listed once, in the spelling
        // met first.
        for (const std::string& name : names) known = known || EqualNoCase1252(name, child);
        if (!known) names.emplace_back(child);
    }
    return names;
}

std::vector<std::string> SettingsStore::valueNames(std::string_view keyPath) const
{
    std::optional<std::string> key = NamedKey(keyPath);
    return key ? ini_.readSection(*key) : std::vector<std::string>{};
}

// The path is not checked here; a malformed one shows later, as reads that give defaults and
// writes that return false.
RegistryIniStore::RegistryIniStore(SettingsStore& settings, std::string keyPath)
    : settings_(settings), keyPath_(std::move(keyPath))
{
}

// An empty keyPath_ works too: the join then starts with "\", which SettingsStore trims, leaving a
// top-level key.
std::string RegistryIniStore::subKey(std::string_view section) const
{
    return section.empty() ? keyPath_ : keyPath_ + "\\" + std::string(section);
}

std::string RegistryIniStore::readString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const
{
    return settings_.readString(subKey(section), key, defaultValue);
}

int32_t RegistryIniStore::readInteger(std::string_view section, std::string_view key,
                                      int32_t defaultValue) const
{
    return settings_.readInteger(subKey(section), key, defaultValue);
}

bool RegistryIniStore::readBool(std::string_view section, std::string_view key,
                                bool defaultValue) const
{
    return settings_.readBool(subKey(section), key, defaultValue);
}

bool RegistryIniStore::writeString(std::string_view section, std::string_view key,
                                   std::string_view value)
{
    return settings_.writeString(subKey(section), key, value);
}

bool RegistryIniStore::writeInteger(std::string_view section, std::string_view key, int32_t value)
{
    return settings_.writeInteger(subKey(section), key, value);
}

bool RegistryIniStore::writeBool(std::string_view section, std::string_view key, bool value)
{
    return settings_.writeBool(subKey(section), key, value);
}

bool RegistryIniStore::eraseSection(std::string_view section)
{
    // Checking the section before the join protects the opened key. A section of "\" or a blank
    // would join to a path that normalizes back to keyPath_, and deleteKey would then remove the
    // whole opened key.
    std::optional<std::string> sub = NamedKey(section);
    return sub && settings_.deleteKey(subKey(*sub));
}

}  // namespace qel
