// The cipher keys: four key texts that decide every enciphered file and settings text, read
// from a key file outside the application's folders. The runtime has no built-in keys, so a
// copy of the runtime alone deciphers nothing; files enciphered under one key file are read
// only with the same key file.
//
// Key file format (text, one entry a line, the file readable by its owner alone; one that
// others may write is refused, one that others may read is used with a warning):
//
//     # comment
//     form-suffix=<text>     appended to the upper-cased form phrase (designed forms, reports)
//     source-key=<text>      include sources and libraries
//     program-key=<text>     compiled form programs
//     settings-key=<text>    settings texts and the child command line
//
// A value is every byte after the first "=" up to the line end (a CR before the LF is
// dropped); blank lines and lines starting with "#" are skipped. All four must be present and
// non-empty; a name given twice or an unknown name makes the file unusable, so a typo never
// silently leaves a key out. The file is at most 64 KiB.
//
// Where the file is: the environment variable QELPRO_KEYS, else Settings().cipherKeyFile,
// else "$XDG_CONFIG_HOME/qelpro/cipher-keys" (or "~/.config/qelpro/cipher-keys").
//
// Invariants: key texts never leave this layer and the cipher layer: they are not logged,
// traced, shown or passed on a command line, and no message here contains one. Key material
// is wiped when a CipherKeys goes, and the buffer the file was read into is wiped after
// parsing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qel {

struct CipherKeys {
    std::string formSuffix;
    std::string sourceKey;
    std::string programKey;
    std::string settingsKey;

    CipherKeys() = default;
    ~CipherKeys();
    // Copies would be further key material to wipe; nothing needs them.
    CipherKeys(const CipherKeys&) = delete;
    CipherKeys& operator=(const CipherKeys&) = delete;

    // The form key: the upper-cased phrase followed by the suffix.
    std::string FormKey(std::string_view phrase) const;
};

// The key file in use (see above); empty when none can be named (no HOME).
std::filesystem::path CipherKeyFilePath();

// Parses the key file's text into `keys`. False, with the reason in `problem`, when the text
// is not a complete key file; `keys` is then left incomplete.
bool ParseCipherKeys(std::string_view text, CipherKeys& keys, std::string* problem = nullptr);

// Reads the key file in use. False when it is missing or unusable; `problem` then gets a
// message for the user that names the file and the reason.
bool LoadCipherKeys(CipherKeys& keys, std::string* problem = nullptr);

// Empty when the key file in use is usable, else the message LoadCipherKeys gives.
std::string CipherKeysProblem();

// Makes a key file with fresh random keys at `path` when no file is there (folders made as
// needed, owner-only). True when a file is there afterwards, made now or before; an existing
// file is never changed. False, with the reason in `problem`, when it cannot be made.
bool EnsureCipherKeyFile(const std::filesystem::path& path, std::string* problem = nullptr);

}  // namespace qel
