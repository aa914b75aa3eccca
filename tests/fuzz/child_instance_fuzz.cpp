// Reads arbitrary bytes as a child runtime's instance list: as the plain text of the list,
// and as the enciphered command line a child starts with. Then it builds a list from the
// bytes, field by field, and checks that it arrives as it was given, commas and per cents
// included. The first byte chooses the way; the rest is the text, or the fields separated by
// NUL bytes. Every input must be read or refused without a crash, a leak or a sanitizer
// report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/child_instance.h"
#include "core/runtime/cipher.h"
#include "tests/fuzz/silent_dialogs.h"

namespace {

void InstallKeyFile()
{
    char tmpl[] = "/tmp/qel-child-fuzz-XXXXXX";
    const std::string path = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/cipher-keys";
    std::ofstream(path) << "form-suffix=F\nsource-key=S\nprogram-key=P\nsettings-key=child lists\n";
    ::chmod(path.c_str(), 0600);
    ::setenv("QELPRO_KEYS", path.c_str(), 1);
}

std::vector<std::string> Split(std::string_view text)
{
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == '\0')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = (InstallKeyFile(), qel::fuzz::InstallSilentDialogs(), true);
    (void)once;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        (void)qel::ParseChildInstanceListText(text);
        break;
    case 1: {
        std::vector<std::string> params = Split(text);
        if (!params.empty()) params[0] = qel::EncipherSetting(params[0]);
        (void)qel::ParseChildCommandLine(params);
        break;
    }
    default: {
        std::vector<std::string> f = Split(text);
        f.resize(8);
        qel::ChildInstanceList list;
        list.noDelete = (data[0] & 8) != 0;
        list.noSave = (data[0] & 16) != 0;
        list.fileMgrInUse = (data[0] & 32) != 0;
        list.companyCode = f[0].substr(0, 2);  // a company code is two characters
        list.dataPath = f[1];
        list.program = f[2];
        list.instance = f[3];
        list.csServerName = f[4];
        list.csUserName = f[5];
        list.iniFolder = f[6];
        const auto read = qel::ParseChildInstanceListText(qel::ChildInstanceListText(list));
        if (!read || *read != list) std::abort();
        break;
    }
    }
    return 0;
}
