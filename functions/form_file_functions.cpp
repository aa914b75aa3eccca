// The form-file conversions: DFM_TO_TXT turns a binary form file into its text form,
// TXT_TO_DFM a text form file into the binary form behind its resource header, both
// through the one reader and writer of forms/stream/.
//
// Invariants:
//  - The destination is written only once the whole conversion succeeded, so a source that
//    cannot be read or converted leaves an existing destination as it was.
//  - A file that cannot be read, converted or written gives a warning that names it and
//    says why, and false; it never ends the statement that asked.
//  - DFM_TO_TXT copies a source it cannot read as a binary form (one that already holds
//    text) unchanged into the destination.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "forms/stream/binary_form.h"
#include "forms/stream/text_form.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

std::optional<std::vector<uint8_t>> ReadSource(const char* function, const std::string& name)
{
    std::string why = "it does not exist";
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    std::optional<std::vector<uint8_t>> bytes;
    if (path) bytes = ReadInputFile(*path, forms::kMaxFormFileSize, why);
    if (!bytes)
        RunWarning(std::string(function) + ": the form file " + EchoedText(name) +
                   " cannot be read: " + why);
    return bytes;
}

// Replaces the file's contents, or makes it.
bool WriteDestination(const char* function, const std::string& name, std::span<const uint8_t> bytes)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(name);
    const int fd =
        path ? ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
    bool written = fd >= 0;
    for (std::size_t at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written)
        RunWarning(std::string(function) + ": the file " + EchoedText(name) + " cannot be written");
    return written;
}

void SetLogical(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

void FnDFM_TO_TXT(TPrgData& p)
{
    const std::string source = ChangeFileExt(ArgTrimmed(p, 1), ".DFM");
    std::string destination = ArgTrimmed(p, 2);
    if (ExtractFileExt(destination).empty()) destination += ".txt";
    const std::optional<std::vector<uint8_t>> bytes = ReadSource("DFM_TO_TXT", source);
    if (!bytes) return SetLogical(p, false);
    forms::FormNode form;
    QString error;
    if (!forms::ReadBinaryForm(*bytes, form, error))
        return SetLogical(p, WriteDestination("DFM_TO_TXT", destination, *bytes));
    // The text form is printable ASCII, the same bytes in every code page.
    const QByteArray text = forms::WriteTextForm(form).toLatin1();
    SetLogical(p, WriteDestination("DFM_TO_TXT", destination,
                                   std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<std::size_t>(text.size()))));
}

void FnTXT_TO_DFM(TPrgData& p)
{
    std::string source = ArgTrimmed(p, 1);
    if (ExtractFileExt(source).empty()) source += ".txt";
    const std::string destination = ChangeFileExt(ArgTrimmed(p, 2), ".dfm");
    const std::optional<std::vector<uint8_t>> bytes = ReadSource("TXT_TO_DFM", source);
    if (!bytes) return SetLogical(p, false);
    forms::FormNode form;
    QString error;
    std::optional<std::vector<uint8_t>> binary;
    if (forms::ReadTextForm(forms::DecodeFormText(*bytes), form, error))
        binary = forms::WriteFormResource(form, error);
    if (!binary) {
        RunWarning("TXT_TO_DFM: the form file " + EchoedText(source) +
                   " cannot be converted: " + EchoedText(error.toStdString()));
        return SetLogical(p, false);
    }
    SetLogical(p, WriteDestination("TXT_TO_DFM", destination, *binary));
}

const FunctionEntry kFormFileFunctions[] = {
    {"DFM_TO_TXT", FnDFM_TO_TXT},
    {"TXT_TO_DFM", FnTXT_TO_DFM},
};

}  // namespace

std::span<const FunctionEntry> FormFileFunctions()
{
    return kFormFileFunctions;
}

}  // namespace qel
