// Reads arbitrary bytes as the settings store's file and walks every key and value it
// holds, then writes a value and reads it back. Every input must be read without a crash,
// a leak or a sanitizer report, and a value written must read back as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/settings_store.h"

namespace {

void Walk(qel::SettingsStore& store, const std::string& key, int depth)
{
    if (depth > 8) return;
    for (const std::string& name : store.valueNames(key)) {
        (void)store.readString(key, name, "");
        (void)store.readInteger(key, name, 0);
        (void)store.readBool(key, name, false);
    }
    for (const std::string& sub : store.subKeys(key))
        Walk(store, key.empty() ? sub : key + "\\" + sub, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = [] {
        char tmpl[] = "/tmp/qel-settings-fuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/settings.ini";
    }();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qel::SettingsStore store{std::filesystem::path(file)};
    Walk(store, "", 0);
    const std::string value = " kept \"as\" is ";
    if (store.writeString("Software\\Fuzz", "Value", value) &&
        store.readString("Software\\Fuzz", "Value", "") != value)
        std::abort();
    store.deleteKey("Software");
    return 0;
}
