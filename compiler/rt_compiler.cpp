// The compiler object: its settings, one compile from start to end, label resolution and the
// way every compile error reaches the user.
//
// Invariants:
//  - Nothing of one compile's work state outlives it: Compile prepares the format-line buffer,
//    the constants list and the source slots, and releases them on every way out, an
//    exception included. Only the settings and the counters of the last compile stay.
//  - An error is shown as a fatal error of the program compiled into (it stops that program);
//    a warning is shown without stopping it, and not at all when warnings are left out.
//  - A label referenced and never defined keeps the position -1, which the jump code treats
//    as no target; it never becomes 0, which would rerun the program from its start.
//  - A name found undefined only after the passes (a label, a field) is reported at the
//    source and line that first used it, not where the compile happened to end.
#include "compiler/rt_compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr std::string_view kSection = "Compiler Settings";
constexpr std::string_view kConstantsFile = "compilerconstants.txt";

std::string TrimWhite(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The name=value lines of the constants file; empty when there is none or it cannot be read,
// which is no error.
std::vector<std::pair<std::string, std::string>> LoadConstants()
{
    std::vector<std::pair<std::string, std::string>> out;
    const auto folder = ResolvePath(Settings().exeFolder);
    if (!folder) return out;
    const auto file = ResolvePath(kConstantsFile, *folder);
    if (!file) return out;
    std::ifstream in(*file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto equal = line.find('=');
        if (equal == std::string::npos) continue;
        std::string name = TrimWhite(std::string_view(line).substr(0, equal));
        if (name.empty()) continue;
        out.emplace_back(std::move(name), TrimWhite(std::string_view(line).substr(equal + 1)));
    }
    return out;
}

}  // namespace

CompilerSettings ReadCompilerSettings(const IniFile& ini)
{
    CompilerSettings s;
    s.runCodeSize = ini.readInteger(kSection, "Run Code Size", s.runCodeSize);
    s.compiledCodeSize = ini.readInteger(kSection, "Compiled Code Size", s.compiledCodeSize);
    s.constantBuffSize = ini.readInteger(kSection, "Constant Buff Size", s.constantBuffSize);
    s.screenBuffLines = ini.readInteger(kSection, "Screen Buff Lines", s.screenBuffLines);
    s.numberOfFields = ini.readInteger(kSection, "Number of Fields", s.numberOfFields);
    s.numberOfLabels = ini.readInteger(kSection, "Number of Labels", s.numberOfLabels);
    s.includeWarningErrors =
        ini.readBool(kSection, "Include Warning Errors", s.includeWarningErrors);
    s.debugMode = ini.readBool(kSection, "Compile in Debug Mode", s.debugMode);
    s.libDirectory = ini.readString(kSection, "Lib Directory", "");
    if (!s.libDirectory.empty() && s.libDirectory.back() != '\\') s.libDirectory += '\\';
    return s;
}

CompilerSettings ReadCompilerSettings()
{
    const std::filesystem::path folder =
        ResolvePath(Settings().iniFolder).value_or(std::filesystem::path{});
    const std::filesystem::path file =
        ResolvePath("QELPRO.INI", folder).value_or(folder / "QELPRO.INI");
    return ReadCompilerSettings(IniFile(file));
}

TRTCompilerFull::TRTCompilerFull(CompilerSettings settings) : settings_(std::move(settings)) { }

CompilerDictionary& TRTCompilerFull::dictionary()
{
    static CompilerDictionary none;
    return dictionary_ != nullptr ? *dictionary_ : none;
}

bool TRTCompilerFull::Compile(std::string_view name)
{
    if (SourceList.empty()) {
        RunFatal("Source code to be compiled could not be found.  Form: " + std::string(name));
        return false;
    }
    program = CurrentProgram();
    if (program == nullptr || !program->loaded) {
        RunFatal("There is no program to compile into.  Form: " + std::string(name));
        return false;
    }
    if (program->qel32) {
        // Its opcodes, code positions and call records differ from what the passes write.
        errors = warnings = 0;
        ReportError("Source code cannot be compiled into a program of the QEL32 form: ", name);
        return false;
    }
    uint64_t sourceSize = 0;
    for (const std::string& line : SourceList) sourceSize += line.size() + 1;
    if (sourceSize > settings_.maxSourceSize || SourceList.size() > settings_.maxSourceLines) {
        errors = warnings = 0;
        ReportErrorAt({std::string(name), 0},
                      "The source is larger than " + std::to_string(settings_.maxSourceSize) +
                          " bytes or " + std::to_string(settings_.maxSourceLines) +
                          " lines and is not compiled: ",
                      name);
        return false;
    }
    // The include and library files share the limits with the main source.
    sourceBytesLeft = settings_.maxSourceSize - sourceSize;
    sourceLinesLeft = settings_.maxSourceLines - SourceList.size();

    // The work buffers of this compile; whatever way the passes end, they go with it.
    struct Release {
        TRTCompilerFull& c;
        ~Release()
        {
            c.formatLines.clear();
            c.constants.clear();
            c.slotLines.clear();
            c.labelFirstUse.clear();
            c.slotCount = -1;
        }
    } release{*this};
    formatLines.assign(static_cast<std::size_t>(std::max(settings_.screenBuffLines, 0)), {});
    try {
        constants = LoadConstants();
    } catch (const std::exception&) {
        constants.clear();
    }

    errorReported = false;
    bool result = true;
    try {
        RunPasses(name);
    } catch (const std::exception&) {
        // CompileAbort included: its own message is out already, this one says the compile
        // did not finish.
        ReportError("Fatal error during compilation process.");
        result = false;
    }
    return result;
}

void TRTCompilerFull::RunPasses(std::string_view name)
{
    Reset();
    slotNames.assign(1, std::string(name));
    slotNameIndex.assign(1, program->AddProgramName(name));
    sourceName = std::string(name);
    slotLines.assign(1, SourceList);
    slotCount = 1;
    // Directives add slots while the main source compiles; the pass reads the caller's lines.
    CompileSource(SourceList, true);
    if (abort) return;
    IncludePass();
    if (abort) return;
    ResolveLabels();
    // Also without sections, so that a MOUNT of a format that does not exist is reported.
    if (abort) return;
    if (!formatSections.empty() || !mountReferences.empty()) LinkMountFormats();
    if (abort) return;
    AllocateFields();
}

void TRTCompilerFull::Reset()
{
    slotCount = -1;
    currentSlot = 0;
    currentLine = 0;
    formatSections.clear();
    mountReferences.clear();
    nextFormatLine = 1;
    structures.clear();
    errors = warnings = 0;
    abort = false;
    dontCompile = procLocal = allLocal = false;
    firstNewLabel = program != nullptr ? static_cast<int32_t>(program->Labels().size()) + 1 : 1;
    firstNewField = -1;
    udx = true;
    udc = udf = forcerwn = fmt = mainMenu = false;
    commentOpen = false;
    again = false;
    libraries.clear();
    fieldEntrySize = program != nullptr ? program->FieldEntrySize() : 0;
    formsEncrypted = false;
    formsPhrase.clear();
    tdata = 0;
    tokens.clear();
    labelOffset = 0;
    tokenIndex = 2;
    record = nullptr;
    opcode = kOpcodeCOMMENT;
    specSize = 0;
    spec.fill(0);
    labelFirstUse.clear();
    labelIndex_.clear();
    labelIndexProgram_ = nullptr;
    labelsIndexed_ = 0;
    // Line bytes go exactly where the program's loader and error routines expect them.
    debugMode = program != nullptr && program->HasLineInfo();
}

void TRTCompilerFull::IncludePass()
{
    bool compiled = true;
    while (compiled && !abort) {
        compiled = false;
        for (std::size_t i = 0; i < libraries.size() && !abort; ++i) {
            LibraryEntry& entry = libraries[i];
            if (entry.fileName.empty() || (entry.kind != 'I' && entry.kind != 'i')) continue;
            const std::size_t slot = i + 1;
            const std::string fileName = entry.fileName;
            // Cleared first: an include that names itself is then not compiled forever.
            entry.fileName.clear();
            if (slot >= slotLines.size() || slotLines[slot].empty()) continue;  // not loaded
            currentSlot = static_cast<int>(slot);
            if (slotNames.size() <= slot) slotNames.resize(slot + 1);
            slotNames[slot] = fileName;
            if (slotNameIndex.size() <= slot) slotNameIndex.resize(slot + 1);
            slotNameIndex[slot] = program->AddProgramName(fileName);
            sourceName = fileName;
            const std::vector<std::string> lines = slotLines[slot];
            CompileSource(lines, false);
            compiled = true;
        }
    }
    currentSlot = 0;
    if (!slotNames.empty()) sourceName = slotNames[0];
}

void TRTCompilerFull::ResolveLabels()
{
    if (abort || program == nullptr) return;
    std::unordered_set<int32_t> reported;
    bool compiledRoutine = true;
    while (compiledRoutine && !abort) {
        compiledRoutine = false;
        for (int32_t n = firstNewLabel; n <= static_cast<int32_t>(program->Labels().size()); ++n) {
            LabelEntry entry;
            if (!program->GetLabel(n, entry) || entry.position != -1) continue;
            if (reported.contains(n)) continue;
            const int32_t start = program->InstructionCount();
            if (CompileLibraryRoutine(entry.name)) {
                compiledRoutine = true;
                program->GetLabel(n, entry);
                entry.position = start;
            } else {
                SourcePosition where{slotNames.empty() ? sourceName : slotNames[0], 0};
                if (const auto use = labelFirstUse.find(n); use != labelFirstUse.end())
                    where = use->second;
                if (entry.name.find('(') != std::string::npos)
                    ReportUnresolved(where,
                                     "Label not found with code, it may be due to putting "
                                     "parentheses around values that are passed in a CMD: ",
                                     entry.name);
                else
                    ReportUnresolved(where, "Label not found within code: ", entry.name);
                reported.insert(n);
                entry.position = -1;
            }
            entry.alias = 0;
            program->PutLabel(n, entry);
        }
    }
}

namespace {

// Room for the longest fixed message and an echoed detail; a message that carries source text
// of its own (the expression compiler's) is cut here.
constexpr std::size_t kReportLimit = 2 * kEchoLimit + 100;

}  // namespace

SourcePosition TRTCompilerFull::Position() const
{
    const auto slot = static_cast<std::size_t>(currentSlot);
    return {slot < slotNames.size() ? slotNames[slot] : sourceName,
            static_cast<uint32_t>(std::max(currentLine, 0))};
}

void TRTCompilerFull::ReportError(std::string_view message, std::string_view detail, int length,
                                  bool warning)
{
    if (warning && !settings_.includeWarningErrors) return;
    if (length >= 0) detail = detail.substr(0, std::min(detail.size(), std::size_t(length)));
    const std::string text = EchoedText(std::string(message) + EchoedText(detail), kReportLimit);
    // The line pass and the expression pass both find some mistakes (an unclosed
    // parenthesis): the person hears of each once, and the count says so.
    const SourcePosition where = Position();
    if (inStatement && lastReport == text) {
        errorReported = true;
        return;
    }
    if (inStatement) lastReport = text;
    if (warning) {
        // A warning does not stop the program the source is compiled into.
        RunWarningAt(text, where);
        ++warnings;
    } else {
        RunFatalAt(text, where);
        ++errors;
    }
    errorReported = true;
}

void TRTCompilerFull::ReportErrorAt(const SourcePosition& where, std::string_view message,
                                    std::string_view detail)
{
    const std::string text = EchoedText(std::string(message) + EchoedText(detail), kReportLimit);
    RunFatalAt(text, where);
    ++errors;
    errorReported = true;
}

void TRTCompilerFull::ReportUnresolved(const SourcePosition& firstUse, std::string_view message,
                                       std::string_view name)
{
    const SourcePosition where = firstUse.sourceName.empty() ? Position() : firstUse;
    std::string detail(name);
    if (where.sourceLine > 0)
        detail += "  (" + where.sourceName + " line " + std::to_string(where.sourceLine) + ")";
    ReportErrorAt(where, message, detail);
}

}  // namespace qel
