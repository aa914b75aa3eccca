// Directives, include files and libraries: the "#" statements that switch the compiler's
// modes, the table of include and library files, how such a file is found and read (plain or
// enciphered, from disk or from the file-manager table), and how a routine is found in a
// library by its label.
//
// Invariants:
//  - Library entry n - 1 holds its file in source slot n. A slot without lines did not load:
//    its entry stays in the table, and the include pass and the routine search pass it by.
//  - The table holds at most kMaxLibraryFiles entries; one more ends the compile.
//  - A file on disk is looked for under the name as written (its folder or the current
//    folder), then in the library folder; the path resolver matches names without regard to
//    case, so the upper-cased names of the source find files in any case.
//  - An include file is never read while it is being included: a file whose directive lies in
//    it, or in a file that it includes however far down, is refused, so files that include
//    each other end in one error instead of filling the table.
//  - The main source and every file loaded for it together hold at most the source's limits
//    of bytes and lines of text; a file is read with what is left as its limit (and room for
//    an enciphered file's check block), never whole first.
//  - Enciphered sources are read only through the runtime's cipher routines, whose key comes
//    from the key file; nothing here holds or shows a key.
#include <algorithm>
#include <charconv>
#include <filesystem>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// The four kinds of the table: the directive, its kind letter and the extension its files
// are read with (".SCY" and ".LCY" enciphered).
struct LibraryKind {
    std::string_view directive;
    char kind;
    std::string_view extension;
};
constexpr LibraryKind kLibraryKinds[] = {
    {"INC", 'I', "SRC"},
    {"INCX", 'i', "SCY"},
    {"LIB", 'L', "LIB"},
    {"LIBX", 'l', "LCY"},
};

const LibraryKind* KindOf(char kind)
{
    for (const LibraryKind& k : kLibraryKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The name's last part, after its folder.
std::string_view FilePart(std::string_view name)
{
    const std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

constexpr std::string_view kLoadFailed =
    "Error while trying to load source file (you may have run out of memory or resources):";

}  // namespace

std::vector<std::string> SplitSourceLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> SourceFileLines(std::string_view bytes)
{
    return SplitSourceLines(TextFileIn1252(bytes));
}

void TRTCompilerFull::CompileDirective(std::string_view text)
{
    const std::string word(text.starts_with('#') ? text.substr(1) : text);
    const std::string& argument = Token(2);
    for (const LibraryKind& k : kLibraryKinds) {
        if (word == k.directive) {
            AddLibraryFile(argument, k.kind);
            return;
        }
    }
    if (word == "UDX") {
        udx = true;
    } else if (word == "UDC") {
        udc = true;
    } else if (word == "UDF") {
        udf = true;
    } else if (word == "TDATA") {
        int32_t value = 0;
        const char* end = argument.data() + argument.size();
        const auto [at, error] = std::from_chars(argument.data(), end, value);
        // A value that is no number ends the compile, as it always has.
        if (argument.empty() || error != std::errc() || at != end)
            throw std::invalid_argument("TDATA value is no integer");
        tdata = value;
    } else if (word == "ADD_FLDS") {
    } else if (word == "WINFORM") {
        BindFormFile(argument);
    } else if (word == "WINREPORT") {
        BindReportFile(argument);
    } else if (word == "FORMSENCRYPTED") {
        formsEncrypted = true;
        formsPhrase = argument;
    } else if (word == "FORCERWN") {
        forcerwn = true;
    } else if (word == "MAINMENU") {
        mainMenu = true;
    } else if (word == "FMT") {
        fmt = true;
    } else if (word == "PROC") {
        // The counter is the program's: procedures of later compiles get numbers of their own.
        if (program != nullptr)
            procedureNumber = static_cast<int32_t>(++program->header.procCounter);
        procLocal = true;
    } else if (word == "ENDP") {
        procLocal = false;
    } else if (word == "ALL_LOC") {
        allLocal = true;
    } else if (word == "DONTCOMPILE") {
        dontCompile = true;
    } else {
        ReportError("Invalid Compiler Directive: ", word);
    }
}

void TRTCompilerFull::AddLibraryFile(std::string_view name, char kind)
{
    const LibraryKind* k = KindOf(kind);
    if (k == nullptr) return;
    if (libraries.size() >= kMaxLibraryFiles) {
        ReportError("Too many library/Include files: ", name);
        throw CompileAbort("Too many Lib/Inc files");
    }
    // Only the file's own name counts: a dot in a folder name ("..\LIB\UTIL") is no extension.
    const std::string_view filePart = FilePart(name);
    const std::size_t dot = filePart.find('.');
    LibraryEntry entry;
    entry.namedIn = static_cast<std::size_t>(std::max(currentSlot, 0));
    entry.fileName = dot != std::string_view::npos
                         ? std::string(name)
                         : std::string(name) + "." + std::string(k->extension);
    entry.kind = kind;
    libraries.push_back(entry);
    const std::size_t slot = libraries.size();
    if (slotNames.size() <= slot) slotNames.resize(slot + 1);
    slotNames[slot] = entry.fileName;
    // The kind's own extension is read whatever extension the name was written with.
    const std::size_t cut = dot == std::string_view::npos
                                ? name.size()
                                : name.size() - filePart.size() + dot;
    LoadSourceFile(name.substr(0, cut), k->extension, slot);
}

bool TRTCompilerFull::LoadSourceFile(std::string_view name, std::string_view extension,
                                     std::size_t slot)
{
    const std::string ext = UpperCase1252(extension);
    const std::string fileName = ChangeFileExt(UpperCase1252(name), "." + ext);
    const bool enciphered = ext == "SCY" || ext == "LCY";

    std::vector<uint8_t> bytes;
    std::string path = fileName;
    std::string readFrom = fileName;
    bool tooLarge = false;
    if (Settings().fileMgrInUse) {
        std::optional<ProgramStream> stream = Services().programs->FindProgramStream(fileName);
        if (!stream) {
            RunWarningAt("The file: " + EchoedText(fileName) + " could not be found in WQELFMGR",
                         Position());
            return false;
        }
        bytes = std::move(stream->bytes);
    } else {
        std::optional<std::filesystem::path> found;
        for (const std::string& candidate : {fileName, settings_.libDirectory + fileName}) {
            found = ResolvePath(candidate);
            if (found && std::filesystem::is_regular_file(*found)) {
                path = candidate;
                break;
            }
            found.reset();
        }
        if (!found) {
            RunWarningAt("The file: " + EchoedText(fileName) +
                             " could not be found in either the Source Path or in the Library "
                             "Path.",
                         Position());
            return false;
        }
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(*found, error);
        readFrom = (error ? *found : real).string();
    }
    // Its own directive's file and those that include that one are being compiled from it.
    const bool include = libraries[slot - 1].kind == 'I' || libraries[slot - 1].kind == 'i';
    for (std::size_t from = libraries[slot - 1].namedIn; include && from != 0;
         from = libraries[from - 1].namedIn) {
        if (libraries[from - 1].readFrom == readFrom) {
            ReportError("The include file includes itself through the files it includes and is "
                        "not included again: ",
                        path);
            return false;
        }
    }
    libraries[slot - 1].readFrom = readFrom;
    if (!Settings().fileMgrInUse) {
        // What counts is the text; an enciphered file also holds its check block.
        const uint64_t limit = sourceBytesLeft + (enciphered ? kCheckBlockSize : 0);
        std::string why;
        std::optional<std::vector<uint8_t>> read = ReadInputFile(readFrom, limit, why);
        if (!read) {
            if (why != FileTooLargeText(limit)) {
                ReportError(kLoadFailed, path);
                return false;
            }
            tooLarge = true;
        } else {
            bytes = std::move(*read);
        }
    }
    if (!tooLarge && enciphered && !DecipherSourceStream(bytes)) {
        // The load message names the file; this one says what to set up.
        if (std::string problem = CipherKeysProblem(); !problem.empty())
            RunWarningAt(problem, Position());
        ReportError(kLoadFailed, path);
        return false;
    }

    std::vector<std::string> lines;
    if (!tooLarge && bytes.size() <= sourceBytesLeft) {
        lines = SourceFileLines(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (tooLarge || bytes.size() > sourceBytesLeft || lines.size() > sourceLinesLeft) {
        ReportError("The source with the files it includes is larger than " +
                        std::to_string(settings_.maxSourceSize) + " bytes or " +
                        std::to_string(settings_.maxSourceLines) + " lines; not loaded: ",
                    path);
        return false;
    }
    if (lines.empty()) {
        ReportError("The source file did not have any lines:", path, -1, true);
        return false;
    }
    sourceBytesLeft -= bytes.size();
    sourceLinesLeft -= lines.size();
    if (slotLines.size() <= slot) slotLines.resize(slot + 1);
    slotLines[slot] = std::move(lines);
    slotCount = std::max(slotCount, static_cast<int32_t>(slot) + 1);
    return true;
}

bool TRTCompilerFull::CompileLibraryRoutine(std::string_view name)
{
    const std::string header = ":" + UpperCase1252(name);
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (libraries[i].fileName.empty() || libraries[i].kind == 'I' ||
            libraries[i].kind == 'i')
            continue;
        const std::size_t slot = i + 1;
        if (slot >= slotLines.size() || slotLines[slot].empty()) continue;
        // A copy: a directive in the routine may add slots.
        const std::vector<std::string> lines = slotLines[slot];
        std::size_t at = 0;
        while (at < lines.size() && UpperCase1252(lines[at]) != header) ++at;
        if (at == lines.size()) continue;

        currentSlot = static_cast<int>(slot);
        sourceName = slotNames[slot];
        // Line bytes name the library file, as they name an include file.
        if (slotNameIndex.size() <= slot) slotNameIndex.resize(slot + 1);
        slotNameIndex[slot] = program->AddProgramName(sourceName);
        const std::size_t open = structures.size();
        CompileRoutine(lines, at + 1);
        currentSlot = 0;
        sourceName = slotNames.empty() ? std::string() : slotNames[0];
        if (abort) return false;
        if (structures.size() > open) {
            ReportError("You have reached the end of the source file and a structure is still "
                        "open.  You have forgoten a(n): ",
                        structures.back().closing);
            // What the routine left open is not carried into the next routine.
            structures.resize(open);
        }
        return true;
    }
    return false;
}

}  // namespace qel
