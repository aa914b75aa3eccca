// Enciphered files and settings texts: the one cipher format of the runtime and the routines
// that the program loader, the form and report loaders and the compiler call.
//
// The cipher is keyed with the SHA-1 digest of a key text (core/runtime/block_cipher.h), with
// its encryption of a zero block as initial vector. It is used two ways:
//  - Whole files, always under Twofish: an 8-byte check block (a 32-bit value written twice),
//    then the file's bytes, same length, in CFB mode with full-block feedback. A trailing
//    part of r < 16 bytes is XORed with the first r bytes of the next keystream block, and
//    that block stays the chain, so the 8-byte check block moves the chain on by one block
//    without feeding it. This is not a library's CFB over the whole file, which is why the
//    format is built here on the block function.
//  - Texts (settings texts under Twofish, the program's texts under any of the four
//    ciphers): CFB with 8-bit feedback, as many bytes as the text, written in standard Base64
//    with "=" padding.
//
// The stored format has a fixed initial vector and no authentication: every file under one key
// starts with the same keystream, and changes to the body go unnoticed. Files already made in
// this format must stay readable, so it is kept as it is; it hides, it does not protect.
//
// The keys come from the key file (core/runtime/cipher_keys.h). Without a usable key file the
// decipher routines refuse, the encipher routines give nothing, and settings texts read as
// empty.
//
// Invariants: a refused decipher leaves the caller's bytes as they were; key material, the
// cipher state and the check block are wiped after every call.
//
// Limits: nothing in an enciphered file or text is a number the reader trusts: a file is its
// check block and then as many bytes as follow it, a text as many bytes as its Base64 gives.
// The files themselves are read through platform/input_file.h, at most 512 MiB each, and a
// form file no more than its caller's limit of form text and the check block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/block_cipher.h"

namespace qel {

inline constexpr std::size_t kCheckBlockSize = 8;

// ---- The format under a given key text --------------------------------------------------

// Told how many bytes of the body are enciphered, after each call of kEncipherCall bytes
// (and after the last, shorter one).
using EncipherProgress = std::function<void(std::size_t done)>;
inline constexpr std::size_t kEncipherCall = 32768;

// The enciphered file: check block from `checkValue`, then the body.
std::vector<uint8_t> EncipherImage(std::string_view keyText, std::span<const uint8_t> plain,
                                   uint32_t checkValue, const EncipherProgress& progress = {});
// The plain bytes; nullopt when the image is shorter than the check block or its check block
// does not match (a wrong key or a file that is not enciphered).
std::optional<std::vector<uint8_t>> DecipherImage(std::string_view keyText,
                                                  std::span<const uint8_t> image);

// A text: 8-bit CFB, then Base64.
std::string EncipherText(std::string_view keyText, std::string_view text,
                         TextCipher cipher = TextCipher::Twofish);
// nullopt when `base64` is not valid Base64 (blanks and line breaks in it are skipped).
std::optional<std::string> DecipherText(std::string_view keyText, std::string_view base64,
                                        TextCipher cipher = TextCipher::Twofish);

// A fresh check value: low and high 16 bits each a random number 0..65534.
uint32_t RandomCheckValue();

// ---- The routines under the runtime's keys ----------------------------------------------

// File variants take a Windows-style file name; on success `out` holds the plain bytes.
// False when the file is missing or unreadable, no key file is usable, or the check block
// does not match; `out` is then unchanged. Stream variants decipher `stream` in place and
// leave it unchanged when they refuse.

// Designed forms (".DCY") and report templates (".RCY"): the key is the upper-cased phrase
// followed by the form suffix, so the phrase's letter case does not matter.
// A form file is refused by its size, before a byte of it is read, when its body could hold
// more than `plainLimit` bytes; `why` then says why, in the input-file rules' words, or that
// the file does not exist or cannot be deciphered.
bool DecipherFormFile(std::string_view fileName, std::string_view phrase,
                      std::vector<uint8_t>& out, uint64_t plainLimit, std::string& why);
bool DecipherFormStream(std::vector<uint8_t>& stream, std::string_view phrase);
// Include sources (".SCY") and libraries (".LCY").
bool DecipherSourceFile(std::string_view fileName, std::vector<uint8_t>& out);
bool DecipherSourceStream(std::vector<uint8_t>& stream);
// Compiled form programs (".RWN"). `keyArgument` is the caller's 8-letter argument; the
// program key does not depend on it.
bool DecipherProgramFile(std::string_view fileName, std::string_view keyArgument,
                         std::vector<uint8_t>& out);
bool DecipherProgramStream(std::vector<uint8_t>& stream, std::string_view keyArgument);

// The enciphered file of each kind, with a fresh check value; nullopt without usable keys.
std::optional<std::vector<uint8_t>> EncipherFormImage(std::span<const uint8_t> plain,
                                                      std::string_view phrase);
std::optional<std::vector<uint8_t>> EncipherSourceImage(std::span<const uint8_t> plain);
std::optional<std::vector<uint8_t>> EncipherProgramImage(std::span<const uint8_t> plain);

// Settings texts under the settings key. A text that is blank (trailing blanks removed,
// nothing left) gives ""; otherwise the text is taken as given, trailing blanks included.
// Without usable keys both give "", and so does DecipherSetting for a text that is not
// valid Base64 (start-up takes a setting that cannot be read as empty).
std::string EncipherSetting(std::string_view text);
std::string DecipherSetting(std::string_view text);

// The encipher tool's work: enciphers a ".DFM" (into ".DCY", under the form key from
// `phrase`), ".SRC" (".SCY") or ".LIB" (".LCY", both under the source key) next to the
// input. Every refusal shows its box through the dialog service and says which it was; an
// existing output is replaced only when the user answers Yes. `progress` hears the percentage
// of the input enciphered so far.
enum class EncryptOutcome : uint8_t {
    Written,
    NoInput,
    NoPhrase,
    NotEncipherable,
    Declined,
    Failed
};
EncryptOutcome EncryptFileWithProgress(std::string_view fileName, std::string_view phrase,
                                       const std::function<void(int percent)>& progress);
// The same without its window (the ENCRYPT function): true when the file was written.
bool EncryptFile(std::string_view fileName, std::string_view phrase);

}  // namespace qel
