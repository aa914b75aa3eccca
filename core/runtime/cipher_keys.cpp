// The key file: where it is, reading it, and making a fresh one.
//
// Invariants: no message built here contains a key byte; every buffer that held key text is
// wiped before it is freed.
#include "core/runtime/cipher_keys.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string.h>

#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/input_file.h"

namespace qel {

namespace {

constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
constexpr std::string_view kNoKeysAdvice =
    " Enciphered programs, forms, reports and sources cannot be read, and enciphered settings "
    "read as empty. Name a key file in the environment variable QELPRO_KEYS.";

void Wipe(std::string& s)
{
    if (!s.empty()) explicit_bzero(s.data(), s.size());
}

std::string PathText(const std::filesystem::path& path)
{
    return path.empty() ? std::string("(none)") : "\"" + path.string() + "\"";
}

// Reads at most kMaxKeyFileSize + 1 bytes, so an oversized file is seen as such. A file that
// others may change is refused: whoever can write it decides the keys. `othersMayRead` tells
// whether anyone but its owner (and root) can read it.
bool ReadKeyFile(const std::filesystem::path& path, std::string& text, std::string& reason,
                 bool& othersMayRead)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = FileErrorText(errno);
        return false;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "other users may change it (make it writable by its owner alone: chmod 600)";
        ::close(fd);
        return false;
    }
    othersMayRead = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    text.assign(kMaxKeyFileSize + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > kMaxKeyFileSize) {
        reason = "it is larger than a key file can be";
        return false;
    }
    // Shrinking in place keeps the one buffer, which is wiped later.
    text.resize(got);
    return true;
}

// Uniform random characters from `alphabet`, by rejection so that none is favoured.
bool RandomText(std::string_view alphabet, std::size_t length, std::string& out)
{
    const unsigned limit = 256 - 256 % alphabet.size();
    out.clear();
    std::array<unsigned char, 64> pool{};
    while (out.size() < length) {
        if (::getrandom(pool.data(), pool.size(), 0) != static_cast<ssize_t>(pool.size()))
            return false;
        for (unsigned char b : pool) {
            if (b >= limit) continue;
            out.push_back(alphabet[b % alphabet.size()]);
            if (out.size() == length) break;
        }
    }
    explicit_bzero(pool.data(), pool.size());
    return true;
}

}  // namespace

CipherKeys::~CipherKeys()
{
    Wipe(formSuffix);
    Wipe(sourceKey);
    Wipe(programKey);
    Wipe(settingsKey);
}

std::string CipherKeys::FormKey(std::string_view phrase) const
{
    return UpperCase1252(phrase) + formSuffix;
}

std::filesystem::path CipherKeyFilePath()
{
    if (const char* env = std::getenv("QELPRO_KEYS"); env && *env) return env;
    if (!Settings().cipherKeyFile.empty()) return Settings().cipherKeyFile;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "qelpro" / "cipher-keys";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".config" / "qelpro" / "cipher-keys";
    return {};
}

bool ParseCipherKeys(std::string_view text, CipherKeys& keys, std::string* problem)
{
    auto fail = [&](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    struct Entry {
        std::string_view name;
        std::string* value;
    };
    const std::array<Entry, 4> entries{{{"form-suffix", &keys.formSuffix},
                                        {"source-key", &keys.sourceKey},
                                        {"program-key", &keys.programKey},
                                        {"settings-key", &keys.settingsKey}}};
    std::array<bool, 4> seen{};
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        const std::string_view name = line.substr(0, eq);
        std::size_t i = 0;
        while (i < entries.size() && entries[i].name != name) ++i;
        // The line number alone locates a fault: the line may hold a key.
        if (eq == std::string_view::npos || i == entries.size())
            return fail("line " + std::to_string(lineNumber) + " is not a key entry");
        if (seen[i]) return fail(std::string(name) + " is given twice");
        seen[i] = true;
        entries[i].value->assign(line.substr(eq + 1));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!seen[i] || entries[i].value->empty())
            return fail(std::string(entries[i].name) + " is missing or empty");
    return true;
}

bool LoadCipherKeys(CipherKeys& keys, std::string* problem)
{
    const std::filesystem::path path = CipherKeyFilePath();
    std::string reason;
    std::string text;
    bool othersMayRead = false;
    bool ok = !path.empty() && ReadKeyFile(path, text, reason, othersMayRead) &&
              ParseCipherKeys(text, keys, &reason);
    if (path.empty()) reason = "no key file is configured";
    Wipe(text);
    if (!ok && problem)
        *problem = "The cipher key file " + PathText(path) + " cannot be used: " + reason + "." +
                   std::string(kNoKeysAdvice);
    // Said once per file and process: the keys are read again for every enciphered file.
    static std::set<std::filesystem::path> warned;
    if (ok && othersMayRead && warned.insert(path).second)
        RunWarning("The cipher key file " + PathText(path) +
                   " can be read by other users, who can then read every enciphered file.  "
                   "Make it readable by its owner alone (chmod 600).");
    return ok;
}

std::string CipherKeysProblem()
{
    CipherKeys keys;
    std::string problem;
    return LoadCipherKeys(keys, &problem) ? std::string() : problem;
}

bool EnsureCipherKeyFile(const std::filesystem::path& path, std::string* problem)
{
    auto fail = [&](std::string why) {
        if (problem) *problem = "The cipher key file " + PathText(path) + " cannot be made: " + why;
        return false;
    };
    if (path.empty()) return fail("no name");
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;
    if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ec)) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return fail(ec.message());
        // Only the owner may look into a folder made for keys.
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all, ec);
    }

    constexpr std::string_view kSuffixAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::string_view kKeyAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The lengths of the original key texts; any length works.
    struct Part {
        std::string_view name;
        std::string_view alphabet;
        std::size_t length;
    };
    constexpr std::array<Part, 4> parts{{{"form-suffix", kSuffixAlphabet, 8},
                                         {"source-key", kKeyAlphabet, 136},
                                         {"program-key", kKeyAlphabet, 96},
                                         {"settings-key", kKeyAlphabet, 30}}};
    std::string text = "# Cipher keys of the runtime. Keep this file private; enciphered files\n"
                       "# made under these keys can be read only with them.\n";
    // Room for everything up front: a growing buffer would leave key copies behind.
    text.reserve(1024);
    std::string value;
    value.reserve(256);
    for (const Part& part : parts) {
        if (!RandomText(part.alphabet, part.length, value)) {
            Wipe(value);
            Wipe(text);
            return fail("no random numbers");
        }
        text.append(part.name).append("=").append(value).append("\n");
    }
    Wipe(value);

    // O_EXCL: a file another process made in the meantime wins and is kept.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        Wipe(text);
        return err == EEXIST ? true : fail(std::strerror(err));
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    Wipe(text);
    if (!written) {
        // A half-written key file would be taken for a broken one by every later start.
        ::unlink(path.c_str());
        return fail(std::strerror(err));
    }
    return true;
}

}  // namespace qel
