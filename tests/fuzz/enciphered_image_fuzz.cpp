// Deciphers arbitrary bytes the ways the runtime does: as an enciphered file (a designed
// form, report, source or program under the key file's keys) and as an enciphered text
// (a settings text, or a program's text under each of the four ciphers). What deciphers
// must encipher back to the same bytes, since the format is fixed; a refused file must leave
// the bytes as they were. The first byte chooses the way; the rest is the file or text.
// Every input must be refused or deciphered without a crash, a leak or a sanitizer report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/cipher.h"

namespace {

constexpr std::string_view kKeyText = "a program's own key text";

void InstallKeyFile()
{
    char tmpl[] = "/tmp/qel-cipher-fuzz-XXXXXX";
    const std::string path = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/cipher-keys";
    std::ofstream(path) << "form-suffix=FORMS\nsource-key=sources\nprogram-key=programs\n"
                           "settings-key=settings\n";
    ::chmod(path.c_str(), 0600);
    ::setenv("QELPRO_KEYS", path.c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool keys = (InstallKeyFile(), true);
    (void)keys;
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0: {
        const auto plain = qel::DecipherImage(kKeyText, bytes);
        if (plain && plain->size() + qel::kCheckBlockSize != bytes.size()) std::abort();
        // Enciphering and deciphering give back the bytes, whatever they are.
        const auto again = qel::DecipherImage(kKeyText, qel::EncipherImage(kKeyText, bytes, 77));
        if (!again || *again != bytes) std::abort();
        break;
    }
    case 1:
    case 2:
    case 3: {
        std::vector<uint8_t> stream = bytes;
        const bool ok = data[0] % 8 == 1   ? qel::DecipherFormStream(stream, "Phrase")
                        : data[0] % 8 == 2 ? qel::DecipherSourceStream(stream)
                                           : qel::DecipherProgramStream(stream, "FUZZKEY1");
        if (!ok && stream != bytes) std::abort();
        break;
    }
    case 4:
        (void)qel::DecipherSetting(text);
        // A blank text enciphers to nothing; any other comes back as it was.
        if (text.find_last_not_of(' ') != std::string_view::npos &&
            qel::DecipherSetting(qel::EncipherSetting(text)) != text)
            std::abort();
        break;
    default: {
        const auto cipher = static_cast<qel::TextCipher>((data[0] >> 3) % qel::kTextCipherCount);
        (void)qel::DecipherText(kKeyText, text, cipher);
        const auto again = qel::DecipherText(kKeyText, qel::EncipherText(kKeyText, text, cipher), cipher);
        if (!again || *again != text) std::abort();
        break;
    }
    }
    return 0;
}
