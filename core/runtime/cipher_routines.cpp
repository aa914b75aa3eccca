// The cipher routines under the runtime's keys: the decipher routines the loaders and the
// compiler call (the program services' default decipher among them), the encipher routines,
// settings texts, and the encipher tool's work.
//
// Invariants: every routine loads the keys itself and wipes them (and the key text it builds)
// before it returns; a routine that refuses leaves its caller's bytes untouched.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

using KeyOf = std::function<std::string(const CipherKeys&)>;

// Holds a key text built for one call and wipes it when the scope ends, on the refusing paths too.
// explicit_bzero is used because a plain memset on a string about to be destroyed may be dropped
// as a dead store. Copying is deleted so that no second buffer arises by accident.
class KeyText {
public:
    explicit KeyText(std::string text) : text_(std::move(text)) { }
    ~KeyText()
    {
        if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    std::string_view view() const { return text_; }

private:
    std::string text_;
};

// No enciphered file the runtime reads comes near this; a larger one is no such file.
constexpr uint64_t kMaxFileSize = uint64_t{512} << 20;

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path)
{
    std::string why;
    return ReadInputFile(path, kMaxFileSize, why);
}

std::optional<std::vector<uint8_t>> ReadNamedFile(std::string_view fileName)
{
    auto path = ResolvePath(fileName);
    if (!path) return std::nullopt;
    return ReadFileBytes(*path);
}

// Shared by the decipher routines: keyOf picks or builds the key, and the deciphering goes to a
// new buffer. False means either that the keys did not load or that DecipherImage refused; the
// result alone does not tell which.
bool DecipherInPlace(std::vector<uint8_t>& stream, const KeyOf& keyOf)
{
    CipherKeys keys;
    if (!LoadCipherKeys(keys)) return false;
    const KeyText key(keyOf(keys));
    auto plain = DecipherImage(key.view(), stream);
    // The stream is replaced only once the key has proved right: a refusal must not cost
    // the caller its bytes.
    if (!plain) return false;
    stream = std::move(*plain);
    return true;
}

bool DecipherNamedFile(std::string_view fileName, std::vector<uint8_t>& out, const KeyOf& keyOf)
{
    auto bytes = ReadNamedFile(fileName);
    if (!bytes || !DecipherInPlace(*bytes, keyOf)) return false;
    out = std::move(*bytes);
    return true;
}

std::optional<std::vector<uint8_t>> EncipherWith(std::span<const uint8_t> plain, const KeyOf& keyOf,
                                                 const EncipherProgress& progress = {})
{
    CipherKeys keys;
    if (!LoadCipherKeys(keys)) return std::nullopt;
    const KeyText key(keyOf(keys));
    return EncipherImage(key.view(), plain, RandomCheckValue(), progress);
}

// The closure holds a view of the phrase, not a copy, so the phrase's characters must stay alive
// until the KeyOf has been called. The callers here use it up within the same statement.
KeyOf FormKeyOf(std::string_view phrase)
{
    return [phrase](const CipherKeys& k) { return k.FormKey(phrase); };
}
std::string SourceKeyOf(const CipherKeys& k)
{
    return k.sourceKey;
}
std::string ProgramKeyOf(const CipherKeys& k)
{
    return k.programKey;
}

// An empty text is blank too, since the search then finds nothing. A tab counts as content.
bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

void Box(std::string_view text, std::string_view caption, uint32_t flags)
{
    Dialogs().messageBox({std::string(text), std::string(caption), flags});
}
void ErrorBox(std::string_view text)
{
    Box(text, "Error", MB_OK | MB_ICONERROR);
}

}  // namespace

// The text in why has meaning only when the result is false; it is set ahead of the steps that can
// fail. out is assigned last, so a failure leaves it unchanged.
bool DecipherFormFile(std::string_view fileName, std::string_view phrase, std::vector<uint8_t>& out,
                      uint64_t plainLimit, std::string& why)
{
    why = "it does not exist";
    const std::optional<std::filesystem::path> path = ResolvePath(fileName);
    if (!path) return false;
    // The check block comes on top of the plain contents, so the caller's limit is raised by its
    // size. Taking the minimum first keeps the sum from wrapping: a plainLimit of UINT64_MAX gives
    // exactly kMaxFileSize, where adding first would give a tiny limit.
    const uint64_t limit = std::min(plainLimit, kMaxFileSize - kCheckBlockSize) + kCheckBlockSize;
    std::optional<std::vector<uint8_t>> bytes = ReadInputFile(*path, limit, why);
    if (!bytes) return false;
    if (!DecipherInPlace(*bytes, FormKeyOf(phrase))) {
        why = "it cannot be deciphered";
        return false;
    }
    out = std::move(*bytes);
    return true;
}
bool DecipherFormStream(std::vector<uint8_t>& stream, std::string_view phrase)
{
    return DecipherInPlace(stream, FormKeyOf(phrase));
}
bool DecipherSourceFile(std::string_view fileName, std::vector<uint8_t>& out)
{
    return DecipherNamedFile(fileName, out, SourceKeyOf);
}
bool DecipherSourceStream(std::vector<uint8_t>& stream)
{
    return DecipherInPlace(stream, SourceKeyOf);
}
bool DecipherProgramFile(std::string_view fileName, std::string_view, std::vector<uint8_t>& out)
{
    return DecipherNamedFile(fileName, out, ProgramKeyOf);
}
bool DecipherProgramStream(std::vector<uint8_t>& stream, std::string_view)
{
    return DecipherInPlace(stream, ProgramKeyOf);
}

std::optional<std::vector<uint8_t>> EncipherFormImage(std::span<const uint8_t> plain,
                                                      std::string_view phrase)
{
    return EncipherWith(plain, FormKeyOf(phrase));
}
std::optional<std::vector<uint8_t>> EncipherSourceImage(std::span<const uint8_t> plain)
{
    return EncipherWith(plain, SourceKeyOf);
}
std::optional<std::vector<uint8_t>> EncipherProgramImage(std::span<const uint8_t> plain)
{
    return EncipherWith(plain, ProgramKeyOf);
}

// An empty result stands for a blank text as well as for keys that did not load. The blank test
// comes first, so a blank setting does not load the keys at all.
std::string EncipherSetting(std::string_view text)
{
    CipherKeys keys;
    if (IsBlank(text) || !LoadCipherKeys(keys)) return {};
    return EncipherText(keys.settingsKey, text);
}

// Blank input, keys that did not load and a text DecipherText refuses all give an empty result, so
// the caller cannot tell them apart.
std::string DecipherSetting(std::string_view text)
{
    CipherKeys keys;
    if (IsBlank(text) || !LoadCipherKeys(keys)) return {};
    return DecipherText(keys.settingsKey, text).value_or(std::string());
}

// The input, phrase, extension and overwrite question are settled before the file is read, and the
// output is opened only once the whole image is in memory. A refusal up to that point leaves an
// existing output file as it was. Each outcome other than Written has already shown the user a
// box.
EncryptOutcome EncryptFileWithProgress(std::string_view fileName, std::string_view phrase,
                                       const std::function<void(int percent)>& progress)
{
    auto input = ResolvePath(fileName);
    if (!input || !std::filesystem::is_regular_file(*input)) {
        ErrorBox("Input file doesn't exist");
        return EncryptOutcome::NoInput;
    }
    const std::string ext = UpperCase1252(ExtractFileExt(fileName));
    // The phrase matters for form files alone, whose key is built from it. For .SRC and .LIB it is
    // ignored, so an empty one passes.
    if (ext == ".DFM" && phrase.empty()) {
        Box("Please enter an encryption phrase", "Information", MB_OK | MB_ICONINFORMATION);
        return EncryptOutcome::NoPhrase;
    }
    std::string outExt;
    if (ext == ".DFM")
        outExt = ".DCY";
    else if (ext == ".SRC")
        outExt = ".SCY";
    else if (ext == ".LIB")
        outExt = ".LCY";
    else {
        ErrorBox("You may only encrypt .DFM, .SRC & .LIB files.");
        return EncryptOutcome::NotEncipherable;
    }
    const std::string outName = ChangeFileExt(fileName, outExt);
    if (ResolvePath(outName) &&
        Dialogs().messageBox({"Output file already exists - Overwrite?", "Confirm",
                              MB_YESNOCANCEL | MB_ICONQUESTION}) != IDYES)
        return EncryptOutcome::Declined;

    auto plain = ReadFileBytes(*input);
    if (!plain) {
        ErrorBox("Unable to open input file");
        return EncryptOutcome::Failed;
    }
    EncipherProgress done;
    // An empty input would divide by zero in the percentage, so it gets no callback. The lambda
    // refers to progress and plain, which both outlive the encipher call below.
    if (progress && !plain->empty())
        done = [&](std::size_t bytes) {
            // Widened to 64 bits before multiplying, as 512 MiB times 100 does not fit in 32 bits.
            // With 300 of 1200 bytes done, the result is 25.
            progress(static_cast<int>(static_cast<uint64_t>(bytes) * 100 / plain->size()));
        };
    // The key follows the input's kind: a folder name holding ".DCY" must not turn a source
    // into a form file that no source reader could open.
    auto image = ext == ".DFM" ? EncipherWith(*plain, FormKeyOf(phrase), done)
                               : EncipherWith(*plain, SourceKeyOf, done);
    if (!image) {
        ErrorBox(CipherKeysProblem());
        return EncryptOutcome::Failed;
    }
    auto outPath = ResolveNewPath(outName);
    std::ofstream out;
    if (outPath) out.open(*outPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        ErrorBox("Unable to create output file");
        return EncryptOutcome::Failed;
    }
    out.write(reinterpret_cast<const char*>(image->data()),
              static_cast<std::streamsize>(image->size()));
    // Closing flushes what is still buffered, so a full disk may show up only here. That is why
    // the stream is tested after the close.
    out.close();
    if (!out) {
        // A cut-off file would read as deciphered garbage, so none is left.
        std::error_code ec;
        std::filesystem::remove(*outPath, ec);
        ErrorBox("Unable to create output file");
        return EncryptOutcome::Failed;
    }
    return EncryptOutcome::Written;
}

bool EncryptFile(std::string_view fileName, std::string_view phrase)
{
    return EncryptFileWithProgress(fileName, phrase, {}) == EncryptOutcome::Written;
}

// The image is a read-only view while DecipherProgramStream replaces a vector's contents, so the
// work is done on a copy.
std::optional<std::vector<uint8_t>> ProgramServices::DecipherProgram(std::span<const uint8_t> image,
                                                                     std::string_view keyArgument)
{
    std::vector<uint8_t> stream(image.begin(), image.end());
    if (DecipherProgramStream(stream, keyArgument)) return stream;
    // The loader's own message names the program; this one says what to set up.
    if (std::string problem = CipherKeysProblem(); !problem.empty()) RunWarning(problem);
    return std::nullopt;
}

}  // namespace qel
