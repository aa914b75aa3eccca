// Reads arbitrary bytes as an INI file (QELPRO.INI or a program's own): every section and key
// the way the INI functions read them, and every start-up key the way start-up reads them.
// Then it writes one value and checks what a write promises: the value reads back (trimmed
// and without one pair of quotes, as values read), the file still reads, and every other key
// reads as it did before. The first three bytes are the lengths (up to 15) of the section,
// key and value written, which follow; the rest is the file. Every input must be read
// without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime/startup_settings.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace {

using Keys = std::map<std::pair<std::string, std::string>, std::string>;

// Every key as a read finds it, by its section's and its own upper-cased name.
Keys Walk(const qel::IniFile& ini)
{
    Keys keys;
    for (const std::string& section : ini.readSections())
        for (const auto& [key, value] : ini.readSectionValues(section)) {
            (void)ini.readInteger(section, key, 0);
            (void)ini.readFloat(section, key, 0);
            if (ini.readString(section, key, "") != value) std::abort();
            keys[{qel::UpperCase1252(section), qel::UpperCase1252(key)}] = value;
        }
    return keys;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = [] {
        char tmpl[] = "/tmp/qel-ini-fuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/QELPRO.INI";
    }();
    if (size < 3) return 0;
    size_t at = 3;
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        const size_t n = std::min<size_t>(data[i] % 16, size - at);
        parts[i].assign(reinterpret_cast<const char*>(data) + at, n);
        at += n;
    }
    const auto& [section, key, value] = parts;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data) + at, static_cast<std::streamsize>(size - at));

    qel::IniFile ini{std::filesystem::path(file)};
    const Keys before = Walk(ini);
    qel::RuntimeSettings settings;
    settings.dataPath = "C:\\DATA\\";
    settings.exeFolder = "C:\\QEL\\";
    (void)qel::ReadStartupSettings(ini, settings);

    if (!ini.writeString(section, key, value)) return 0;
    if (ini.loadFailed()) std::abort();  // a write never leaves a file that cannot be read
    const Keys after = Walk(ini);
    std::string read = std::string(Trim(value));
    if (read.size() >= 2 && (read.front() == '"' || read.front() == '\'') && read.back() == read.front())
        read = read.substr(1, read.size() - 2);
    const std::pair<std::string, std::string> written{qel::UpperCase1252(std::string(Trim(section))),
                                                      qel::UpperCase1252(std::string(Trim(key)))};
    if (ini.readString(section, key, "") != read) std::abort();
    Keys expected = before;
    expected[written] = read;
    if (after != expected) std::abort();
    return 0;
}
