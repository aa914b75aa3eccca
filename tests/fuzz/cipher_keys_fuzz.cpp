// Reads arbitrary bytes as the cipher key file, as text and through the file the runtime
// loads it from. A file that parses must give four non-empty keys; one that does not must
// say why without a byte of its keys: the refusal is one of the parser's own sentences,
// which name a line number or an entry name and nothing else. Every input must be read
// without a crash, a leak or a sanitizer report.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "core/runtime/cipher_keys.h"

namespace {

// The refusal with its line number left out; the parser's sentences only.
bool IsParserSentence(const std::string& problem)
{
    std::string shape;
    for (const char c : problem)
        if (!std::isdigit(static_cast<unsigned char>(c))) shape += c;
    for (const char* name : {"form-suffix", "source-key", "program-key", "settings-key"})
        if (shape == std::string(name) + " is given twice" ||
            shape == std::string(name) + " is missing or empty")
            return true;
    return shape == "line  is not a key entry";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = [] {
        char tmpl[] = "/tmp/qel-keys-fuzz-XXXXXX";
        const std::string path = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/cipher-keys";
        ::setenv("QELPRO_KEYS", path.c_str(), 1);
        return path;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qel::CipherKeys keys;
    std::string problem;
    if (qel::ParseCipherKeys(text, keys, &problem)) {
        if (keys.formSuffix.empty() || keys.sourceKey.empty() || keys.programKey.empty() ||
            keys.settingsKey.empty())
            std::abort();
    } else if (!IsParserSentence(problem)) {
        std::abort();
    }

    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ::chmod(file.c_str(), 0600);
    qel::CipherKeys loaded;
    std::string loadProblem;
    const bool usable = qel::LoadCipherKeys(loaded, &loadProblem);
    if (usable != problem.empty()) std::abort();  // the file reads as its text parses
    return 0;
}
