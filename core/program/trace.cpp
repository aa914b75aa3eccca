// The trace log writer. One file at a time, owned here; the flag that callers test is the
// file's presence.
#include "core/program/trace.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/shared/runtime_settings.h"
#include "platform/paths.h"

namespace qel {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets a null file here.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::unique_ptr<std::FILE, FileCloser>& TraceFile()
{
    // Built on the first call and closed at normal program exit. Callers get a reference to the
    // owner itself, so assigning to it or resetting it is what switches tracing on or off.
    static std::unique_ptr<std::FILE, FileCloser> file;
    return file;
}

void WriteLine(std::FILE* file, std::string_view text)
{
    // Written by length, since a string_view need not end in a NUL and may hold one. Both open
    // modes are binary, so the CR LF below reaches the file unchanged.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputs("\r\n", file);
    std::fflush(file);
}

// The local date and time in the platform's short date and long time form.
std::string DateTimeNowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
    // strftime returns 0 when the text does not fit and leaves the buffer undefined; building the
    // string from the length then gives an empty one.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return std::string(buffer, length);
}

}  // namespace

bool TraceOn() noexcept
{
    return TraceFile() != nullptr;
}

bool OpenTrace(std::string_view fileName, bool append)
{
    // Closing comes before any step that can fail, so each false return leaves tracing off rather
    // than going on in the earlier file.
    CloseTrace();
    const auto path = ResolveNewPath(fileName);
    if (!path) return false;
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing. With append
    // set and no such file yet, the mode is therefore "wbe", which creates it.
    const bool continues = append && std::filesystem::is_regular_file(*path, error);
    // Close-on-exec ("e"): a program that EXEC starts must not inherit the log, writable.
    std::unique_ptr<std::FILE, FileCloser> file(
        std::fopen(path->c_str(), continues ? "abe" : "wbe"));
    if (!file) return false;
    WriteLine(file.get(), "QELPRo verion " + TraceVersionText(Settings().fileVersion));
    WriteLine(file.get(), "Trace log Started at " + DateTimeNowText());
    // Handed over only after the header is written; until then the local owner closes the file if
    // building a header text throws.
    TraceFile() = std::move(file);
    return true;
}

void CloseTrace()
{
    TraceFile().reset();
}

void TraceLine(std::string_view text)
{
    if (auto& file = TraceFile()) WriteLine(file.get(), text);
}

void TraceStatement(std::string_view keyword, uint16_t sourceLine, std::string_view sourceName)
{
    // TraceLine makes the same test, but its argument would be built before the call; testing here
    // saves that work.
    if (TraceOn()) TraceLine(TraceStatementText(keyword, sourceLine, sourceName));
}

void TraceInterrupt(uint16_t sourceLine, std::string_view sourceName)
{
    if (TraceOn()) TraceLine(TraceInterruptText(sourceLine, sourceName));
}

void TraceError(std::string_view text)
{
    if (TraceOn()) TraceLine(TraceErrorText(text));
}

std::string TraceStatementText(std::string_view keyword, uint16_t sourceLine,
                               std::string_view sourceName)
{
    constexpr std::size_t kKeywordWidth = 21;
    // The blank, a 21-character keyword and the 13 characters of " PrgLineNum: " make 35, one too
    // many; a 20-character keyword makes exactly 34 and keeps its last blank.
    constexpr std::size_t kLeadWidth = 34;
    std::string line = " ";
    line += keyword.substr(0, kKeywordWidth);
    line += " PrgLineNum: ";
    // A keyword of the full width loses the blank before the line number; the log has always
    // looked so.
    if (line.size() > kLeadWidth) line.resize(kLeadWidth);
    line += std::to_string(sourceLine);
    line += ' ';
    line += sourceName;
    return line;
}

std::string TraceInterruptText(uint16_t sourceLine, std::string_view sourceName)
{
    std::string line = " INT Trap @ PrgLineNum: ";
    line += std::to_string(sourceLine);
    line += ' ';
    line += sourceName;
    return line;
}

std::string TraceErrorText(std::string_view text)
{
    std::string line = " *** ERROR *** ";
    line += text;
    return line;
}

std::string TraceVersionText(std::string_view fileVersion)
{
    std::string_view version = fileVersion;
    if (version.ends_with(".0")) version.remove_suffix(2);
    const std::size_t firstDot = version.find('.');
    if (firstDot == std::string_view::npos) return std::string(version);
    const std::size_t secondDot = version.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos) return std::string(version);
    std::string text(version.substr(0, secondDot));
    text += " Build ";
    text += version.substr(secondDot + 1);
    return text;
}

}  // namespace qel
