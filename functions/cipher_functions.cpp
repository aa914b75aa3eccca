// The cipher and digest functions: a text enciphered with one of four block ciphers under a
// key text and carried as Base64, a file's MD5 or SHA-1 digest given or checked, and a form
// or source file turned into its enciphered form.
//
// ENCRYPTSTR hides a text; it does not protect it. The vector is fixed per key, so equal
// texts under one key give equal cipher texts; nothing checks the key, so a wrong one gives
// garbage, not a refusal; and DES is weak. Texts stored by programs stay readable: the format
// (core/runtime/cipher.h) is kept byte for byte.
//
// Invariants:
//  - A blank key gives the empty text, and never the settings key in its place: with that
//    key in reach a program could read the settings' secrets, deciphering them or, since the
//    feedback makes the encipher function its own oracle, enciphering one guess at a time.
//  - Key texts and plain texts are never traced or shown, and the key a call read is wiped
//    before the call returns.
//  - A file is read one chunk at a time, whatever its size, and only a regular file.
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <string.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/cipher.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// A text argument as the program holds it, trailing blanks included (a form program's texts
// are not trimmed here: the blanks are part of what is enciphered).
std::string ArgTextAsGiven(TPrgData& p, int i)
{
    return ValueToTextUntrimmed(ArgDesc(p, i));
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Wipes a text that held a key when the call ends, whichever way it ends.
struct WipeOnExit {
    std::string& text;
    ~WipeOnExit()
    {
        if (!text.empty()) explicit_bzero(text.data(), text.size());
    }
};

// ENCRYPTSTR and DECRYPTSTR: argument 1 the cipher, 2 the text, 3 the key.
void CipherText(TPrgData& p, bool decipher)
{
    const int32_t cipher = ArgInt(p, 1);
    const std::string text = ArgTextAsGiven(p, 2);
    std::string key = ArgTextAsGiven(p, 3);
    const WipeOnExit wipe{key};
    if (IsBlank(text) || cipher < 0 || cipher >= kTextCipherCount) {
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    if (IsBlank(key)) {
        RunWarning(std::string(decipher ? "DECRYPTSTR" : "ENCRYPTSTR") +
                   " needs a key: a blank key gives an empty text.");
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    const auto which = static_cast<TextCipher>(cipher);
    std::string result;
    if (decipher)
        result = DecipherText(key, text, which).value_or(std::string());
    else
        result = EncipherText(key, text, which);
    if (result.empty())
        SetEmptyResult(p, ResultRef(p));
    else
        SetAlphaResult(p, result, ResultRef(p));
    if (decipher && !result.empty()) explicit_bzero(result.data(), result.size());
}

void FnENCRYPTSTR(TPrgData& p)
{
    CipherText(p, false);
}

void FnDECRYPTSTR(TPrgData& p)
{
    CipherText(p, true);
}

// ---- HASHFILE ----

constexpr std::string_view kFileNotFound = "file not found";

// The digest bytes as upper-case hexadecimal digits.
std::string HexDigits(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// The MD5 or SHA-1 digest of the whole file as its digit text; nothing, with the reason in
// `why`, when it cannot be read.
std::optional<std::string> FileDigest(const std::filesystem::path& path, bool sha1,
                                      std::string& why)
{
    std::optional<InputFile> file = InputFile::Open(path, why);
    if (!file) return std::nullopt;
    std::variant<md5_ctx, sha1_ctx> hash;
    if (sha1)
        sha1_init(&hash.emplace<sha1_ctx>());
    else
        md5_init(&hash.emplace<md5_ctx>());
    const bool read = file->ReadChunks(
        [&](std::span<const uint8_t> chunk) {
            if (sha1)
                sha1_update(&std::get<sha1_ctx>(hash), chunk.size(), chunk.data());
            else
                md5_update(&std::get<md5_ctx>(hash), chunk.size(), chunk.data());
        },
        why);
    if (!read) return std::nullopt;
    std::array<uint8_t, SHA1_DIGEST_SIZE> digest{};
    if (sha1) {
        sha1_digest(&std::get<sha1_ctx>(hash), SHA1_DIGEST_SIZE, digest.data());
        return HexDigits(digest);
    }
    md5_digest(&std::get<md5_ctx>(hash), MD5_DIGEST_SIZE, digest.data());
    return HexDigits(std::span(digest).first(MD5_DIGEST_SIZE));
}

// Argument 1: 0 MD5, 1 SHA-1, 2 check MD5, 3 check SHA-1; 2 the file; 3 the expected digits.
void FnHASHFILE(TPrgData& p)
{
    const int32_t kind = ArgInt(p, 1);
    if (kind < 0 || kind > 3) {
        RunWarning("HASHFILE knows the kinds 0 to 3 only: " + std::to_string(kind));
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    const bool check = kind >= 2;
    const auto fail = [&] {
        if (check)
            SetLogicalResult(p, 0, ResultRef(p));
        else
            SetAlphaResult(p, kFileNotFound, ResultRef(p));
    };
    const std::string name = TrimTrailingBlanks(ValueToText(ArgDesc(p, 2)));
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    if (name.empty() || !path) {
        fail();
        return;
    }
    const std::string expected = check ? ValueToTextUntrimmed(ArgDesc(p, 3)) : std::string();
    if (check && IsBlank(expected)) {
        fail();
        return;
    }
    std::string why;
    const std::optional<std::string> digest = FileDigest(*path, kind == 1 || kind == 3, why);
    if (!digest) {
        RunWarning("HASHFILE: the file " + EchoedText(name) + " cannot be read: " + why);
        fail();
        return;
    }
    if (check)
        SetLogicalResult(p, *digest == expected ? 1 : 0, ResultRef(p));
    else
        SetAlphaResult(p, *digest, ResultRef(p));
}

// ---- ENCRYPT ----

// Argument 1 the ".DFM", ".SRC" or ".LIB" file, 2 the phrase. The phrase keys form files
// only, yet every kind needs one, as it always did.
void FnENCRYPT(TPrgData& p)
{
    const std::string name = TrimTrailingBlanks(ValueToText(ArgDesc(p, 1)));
    std::string phrase = TrimTrailingBlanks(ValueToText(ArgDesc(p, 2)));
    const WipeOnExit wipe{phrase};
    const bool done = !name.empty() && !phrase.empty() && EncryptFile(name, phrase);
    SetLogicalResult(p, done ? 1 : 0, ResultRef(p));
}

constexpr FunctionEntry kCipherFunctions[] = {
    {"ENCRYPTSTR", FnENCRYPTSTR},
    {"DECRYPTSTR", FnDECRYPTSTR},
    {"HASHFILE", FnHASHFILE},
    {"ENCRYPT", FnENCRYPT},
};

}  // namespace

std::span<const FunctionEntry> CipherFunctions()
{
    return kCipherFunctions;
}

}  // namespace qel
