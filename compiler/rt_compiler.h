// The run-time compiler: turns source text of the language into code of the program that is
// running now. It appends instructions, operand records, constants, labels and fields to the
// current program object; nothing is written to a file.
//
// One object per runtime, used on the user-interface thread only, one compile at a time. A
// compile runs its passes in order (lines and statements of the main source, include files,
// label resolution, format links, field allocation); every error goes through ReportError,
// which shows it as a fatal error of the program being compiled into, and the compile goes on
// with the next statement. Only an empty source or an exception that ends the passes makes
// Compile answer false; ErrorCount() says whether the source compiled cleanly.
//
// The passes live in separate files by the part of the language they handle:
//   rt_compiler.cpp   settings, Compile and its passes, label resolution, ReportError
//   source_lines.cpp  the line pass, format sections, statement tokens, constants replacement
//   symbols.cpp       constants, labels, fields, data files, DEFINE, field allocation
//   expressions.cpp   expressions and operands (the expression code itself is the core's)
//   statements.cpp    keyword records, options, instruction emission
//   structures.cpp    IF, WHILE, SELECT, FOR, SCAN, braces, ON, FUNC, CMD, command calls
//   directives.cpp    directives, the include and library table, source files, library routines
//   format_sections.cpp  MOUNT and REMOUNT, format sections built into format constants
//   form_binding.cpp  the forms and report templates #WINFORM and #WINREPORT name
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/program/language_tables.h"
#include "core/program/operand.h"
#include "core/program/program_file.h"
#include "core/program/run_errors.h"

namespace qel {

class IniFile;
class TPrgData;

namespace forms {
struct FormNode;
}

// The "Compiler Settings" section of "QELPRO.INI". The five sizes are read and kept; the
// program object's buffers grow on demand, so they limit nothing.
struct CompilerSettings {
    int32_t runCodeSize = 99;
    int32_t compiledCodeSize = 99;
    int32_t constantBuffSize = 99;
    int32_t screenBuffLines = 500;
    int32_t numberOfFields = 600;
    int32_t numberOfLabels = 600;
    bool includeWarningErrors = true;
    bool debugMode = false;
    std::string libDirectory;  // empty, or ends in "\"
    // Bounds on the input, so that no source can take a compile's memory or time without
    // end; far above any program written by hand.
    uint64_t maxSourceSize = uint64_t{64} << 20;        // bytes of all lines together
    std::size_t maxSourceLines = std::size_t{1} << 20;  // lines (each costs more than its bytes)
    std::size_t maxLineLength = std::size_t{64} << 10;  // one line, its continuations joined
};
CompilerSettings ReadCompilerSettings(const IniFile& ini);
// From "QELPRO.INI" in the runtime settings' INI folder; defaults when it cannot be read.
CompilerSettings ReadCompilerSettings();

// What the compiler asks of the data dictionary. This one knows nothing; the dictionary
// provides the real answers.
class CompilerDictionary {
public:
    struct Field {
        std::string name;
        std::string fdName;  // the data file it belongs to, up to 8 characters
        char type = 0;
        int32_t offset = 0;  // in the record
        uint8_t decimals = 0;
        int32_t dispLen = 0;
        int32_t storageSize = 0;
        int32_t elemCount = 0;
        bool tableField = false;  // known to FILEDBF, with its field number there
        int32_t tableFieldNumber = 0;
    };
    struct Key {
        std::string fdName;
        int32_t keyNumber = 0;
    };
    virtual ~CompilerDictionary() = default;
    virtual std::optional<Field> DictField(std::string_view) { return std::nullopt; }  // FILEDICT
    virtual std::optional<Field> DfldField(std::string_view) { return std::nullopt; }  // FILEDFLD
    virtual std::optional<Key> DictKey(std::string_view) { return std::nullopt; }      // FILEKNUM
};

// What the compiler asks of a report template. The reports layer gives the reader; without
// one, #WINREPORT registers no fields.
class CompilerReportReader {
public:
    virtual ~CompilerReportReader() = default;
    // The DataField of every DB text, DB barcode and DB image object of the template's bands,
    // band by band and object by object, a sub-report whose Tag is not 0 walked in its place;
    // as the template gives them. nullopt when the bytes hold no report template.
    virtual std::optional<std::vector<std::string>> DataFields(std::span<const uint8_t> bytes) = 0;
};

// Blanks (spaces only) removed at both ends.
std::string TrimBlanks(std::string_view text);

// Raised inside the passes to end them; its message has been reported already.
class CompileAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open control structure.
struct StructureEntry {
    std::string closing;        // "ENDIF", "ENDW", "ENDC", "NEXT", "ENDS" or "END BRACE"
    int32_t ownSpec = 0;        // spec offset of the opening statement's record; -1 after ELSE
    int32_t endCell = 0;        // spec offset of the cell that gets the end position
    int32_t head = 0;           // instruction position of the opening statement
    bool firstCase = false;     // SELECT: no CASE seen yet
    std::vector<uint8_t> forSpec;  // FOR: its operand record, copied by NEXT
};

// An entry of the include and library table (kinds "I" INC, "L" LIB, "i" INCX, "l" LIBX),
// which holds at most kMaxLibraryFiles; entry n - 1 holds its file in source slot n.
inline constexpr std::size_t kMaxLibraryFiles = 30;
struct LibraryEntry {
    std::string fileName;
    char kind = 0;
    std::size_t namedIn = 0;  // the slot whose directive named it
    std::string readFrom;     // the file it was read from (its real path, or the table's name)
};

class TRTCompilerFull {
public:
    explicit TRTCompilerFull(CompilerSettings settings = ReadCompilerSettings());

    // Compiles SourceList into the current program. False only for an empty source or when an
    // exception ended the passes.
    bool Compile(std::string_view name);

    // The caller's input: source lines, cp1252 bytes.
    std::vector<std::string> SourceList;

    int ErrorCount() const { return errors; }
    int WarningCount() const { return warnings; }
    const CompilerSettings& settings() const { return settings_; }
    // Not owned; null for a dictionary that knows nothing.
    void SetDictionary(CompilerDictionary* dictionary) { dictionary_ = dictionary; }
    CompilerDictionary& dictionary();
    // Not owned; null while no reader of report templates is connected.
    void SetReportReader(CompilerReportReader* reader) { reportReader_ = reader; }

    // ======== Inside the compiler: what the passes share ========

    // ---- rt_compiler.cpp ----
    void RunPasses(std::string_view name);
    void Reset();
    void IncludePass();
    void ResolveLabels();
    // Shows message + the first `length` characters of detail (all of it for -1) as a fatal
    // error of the program and counts it; a warning only when warnings are included. The
    // caption names the source and line being compiled; source text in the message is shown
    // cut and with its control bytes escaped (EchoedText).
    void ReportError(std::string_view message, std::string_view detail = {}, int length = -1,
                     bool warning = false);
    // The same about another place of the source (an unresolved label's first use).
    void ReportErrorAt(const SourcePosition& where, std::string_view message,
                       std::string_view detail = {});
    // A name found undefined only when the source has been read (a label, a field): reported
    // at the line that first used it, which the text names too.
    void ReportUnresolved(const SourcePosition& firstUse, std::string_view message,
                          std::string_view name);
    // The source and line the compile is at.
    SourcePosition Position() const;
    // The lines of source slot n (0 the main source, n the file of library entry n - 1); the
    // include and library loading fills them, and a slot without lines did not load.
    std::vector<std::vector<std::string>> slotLines;
    // Where each label first referenced in this compile was first used, by label number, so
    // an unresolved one can be found in the source.
    std::unordered_map<int32_t, SourcePosition> labelFirstUse;

    // ---- source_lines.cpp ----
    // The line pass over one source: the main source (slot 0) with block comments, the end
    // check and DONTCOMPILE; an include file without them.
    void CompileSource(const std::vector<std::string>& lines, bool mainSource);
    // A library routine: the lines from `first` up to the next line longer than one
    // character that begins with ":", with continuations and "||" only.
    void CompileRoutine(const std::vector<std::string>& lines, std::size_t first);
    // The one line pass behind both.
    enum class SourceKind { Main, Include, Routine };
    void CompileLines(const std::vector<std::string>& lines, std::size_t first, SourceKind kind);
    // Reads the format section that starts at lines[at]; returns the index after its "\\".
    std::size_t ReadFormatSection(const std::vector<std::string>& lines, std::size_t at);
    void CompileLine(std::string_view statement);
    void Tokenize(std::string_view statement);
    std::string ReplaceConstant(std::string_view token) const;
    // Token k of the statement proper (1-based, after a label token); empty beyond the end.
    const std::string& Token(int k) const;
    int TokenCount() const;  // of the statement proper

    // ---- symbols.cpp ----
    // Appends a constant in the pool layout of `type` ("A", "B", "L", "I", "R", "U", "N"; any
    // other letter: raw bytes); the pool offset. Throws CompileAbort when the pool is full.
    int32_t AddConstant(char type, std::span<const uint8_t> data, uint8_t decimals = 0,
                        int32_t length = 0);
    int32_t AddTextConstant(std::string_view text);
    // The label's number, a new entry made for a name not yet known. Names are found through
    // labelIndex, so a compile with many labels takes linear time.
    int32_t DefineOrFindLabel(std::string_view text, bool define);
    int32_t FieldNumber(std::string_view name, int scope = 0);
    int32_t FindNewField(std::string_view name, int scope) const;
    std::optional<CompilerDictionary::Key> IsDictKey(std::string_view name, bool quiet);
    int FileNumber(std::string_view name);  // 1..100; 0 when the table is full
    void CompileDefine();
    void AllocateFields();
    // A new field entry (a spare one reused or one appended) whatever other entries share
    // its name; its index, the first of the compile noted. -1 when the table cannot grow.
    int32_t AddFieldEntry(const TFieldEntry& entry, int scope);
    // The dictionary's field of that name as a file-bound entry; false when it knows none.
    bool DictFieldEntry(std::string_view name, TFieldEntry& out);
    // What the stored entry has no byte for, of every field this compile created or defined,
    // by field index (cleared when a compile adds its first field).
    struct FieldExtras {
        int32_t scope = 0;      // the procedure number of a PROC-local field, else 0
        bool reset = false;     // RESET
        int32_t keyNumber = 0;  // the dictionary key number when the name is also a key
        SourcePosition firstUse;  // where a field of no type was first used
    };
    std::map<int32_t, FieldExtras> fieldExtras;

    // ---- expressions.cpp ----
    Operand CompileExpr(std::string_view text, bool full = true);
    Operand CompileFieldRef(std::string_view text, bool full = true);
    Operand CompileLiteral(std::string_view token);
    // Cut at `separator` outside quotes, brackets and parentheses; blanks at the item ends
    // removed, empty items kept, items past `maximum` dropped, constants replaced.
    std::vector<std::string> SplitList(std::string_view text, char separator,
                                       std::size_t maximum);

    // ---- statements.cpp ----
    void CompileStatement();
    bool FindCommandKeyword();
    void CompileOptions();
    void CompileOption(const OptionSpec& spec);
    void EmitInstruction();
    // An operand, a 32-bit value or a byte into the spec record buffer.
    void PutSpec(std::size_t offset, Operand op);
    void PutSpecDword(std::size_t offset, int32_t value);

    // ---- structures.cpp ----
    // The statement of a record with its structure flag set.
    void CompileSpecial();

    // ---- format_sections.cpp ----
    void CompileMount();
    void CompileRemount();
    // Notes the statement being compiled as naming format `name` (cut to 8 characters) of
    // `kind` (0 when none was given).
    void AddMountReference(std::string_view name, char kind);
    // Builds every format section into a constant and writes each noted statement's format
    // offset; reports the statements whose format does not exist.
    void LinkMountFormats();
    // The number (from 1) of the first section of that name and kind; 0 when none.
    int FindFormatSection(std::string_view name, char kind) const;

    // ---- directives.cpp ----
    // A directive statement ("#" and its word); emits nothing.
    void CompileDirective(std::string_view text);
    // A new entry of the library table, its file loaded into its slot. Throws CompileAbort
    // when the table is full.
    void AddLibraryFile(std::string_view name, char kind);
    // Reads `name` with `extension` (".SCY" and ".LCY" deciphered) into source slot `slot`;
    // false, with a warning or an error shown, when it cannot, when it is already being
    // included by the slot that names it (directly or further up), or when it does not fit
    // in what is left of the source's size.
    bool LoadSourceFile(std::string_view name, std::string_view extension, std::size_t slot);
    // A library routine of that name compiled at the end of the code; false when none.
    bool CompileLibraryRoutine(std::string_view name);

    // ---- form_binding.cpp ----
    // #WINFORM: the form file's fields registered and its valid expressions compiled.
    void BindFormFile(std::string_view name);
    void BindFormComponents(const std::vector<forms::FormNode>& components);
    // #WINREPORT: the report template's data fields registered.
    void BindReportFile(std::string_view name);
    // One field name a control or report object is bound to: "NAME", "NAME[3]", "NAME[I]".
    void RegisterScreenField(std::string_view text);
    void CompileValidExpr(std::string_view text);
    // A bound file's bytes: from the file-manager table's entry of that name when it is in
    // use and `fromFileManager`, else from disk; nothing when it cannot be read.
    std::optional<std::vector<uint8_t>> ReadBoundFile(const std::string& fileName,
                                                      bool fromFileManager);

    // ======== State ========
    TPrgData* program = nullptr;  // the program being compiled into

    // Source position.
    std::string sourceName;
    int32_t slotCount = -1;
    int currentSlot = 0;
    int currentLine = 0;
    std::vector<std::string> slotNames;  // entry 0: the compile's name
    std::vector<uint16_t> slotNameIndex;  // each slot's entry in the program-name list
    std::vector<LibraryEntry> libraries;
    // What the main source left of the source's limits for the files it includes and loads.
    uint64_t sourceBytesLeft = 0;
    std::size_t sourceLinesLeft = 0;

    // Directive switches.
    bool udx = true, udc = false, udf = false, forcerwn = false, fmt = false,
         mainMenu = false, dontCompile = false, procLocal = false, allLocal = false;
    int32_t procedureNumber = 0;  // the program's procedure counter at the last PROC
    int32_t tdata = 0;
    // The phrase is written in clear in the source, as the enciphered forms have always
    // been opened.
    bool formsEncrypted = false;
    std::string formsPhrase;

    // Status.
    bool abort = false;
    bool errorReported = false;
    // While CompileLine compiles a statement: the last report ReportError showed about it,
    // so that a second pass over the statement does not tell of the same mistake again.
    bool inStatement = false;
    std::string lastReport;
    int errors = 0;
    int warnings = 0;
    int32_t firstNewLabel = 1;
    int32_t firstNewField = -1;
    bool debugMode = false;  // line bytes after each operand record
    int32_t fieldEntrySize = 0;
    std::vector<std::pair<std::string, std::string>> constants;  // compilerconstants.txt

    // Format sections (read here, compiled with the screen formats).
    struct FormatSection {
        char kind = 0;
        std::string name;
        int32_t firstLine = 0;
        int32_t constOffset = -1;  // of its built format; -1 before, or when it was refused
        // Where its header stands in the source, for the reports about its lines.
        int sourceSlot = 0;
        int sourceLine = 0;
    };
    // A MOUNT or REMOUNT statement, by where its operand record begins in the operand code.
    struct MountReference {
        std::string name;
        char kind = 0;
        int32_t specPosition = 0;
        SourcePosition where;
    };
    std::vector<MountReference> mountReferences;
    std::vector<std::string> formatLines;  // entry 0 never used
    int32_t nextFormatLine = 1;
    std::vector<FormatSection> formatSections;

    // The statement being compiled.
    std::vector<std::string> tokens;  // all tokens, a label token included
    int labelOffset = 0;              // 1 when tokens[0] defined a label
    bool commentOpen = false;         // the tokenizer's "(*" state, kept across statements
    int tokenIndex = 2;               // of the statement proper, 1-based
    bool again = false;               // IF ... THEN with a statement after THEN
    const CommandKeywordRecord* record = nullptr;  // the keyword record found
    uint16_t opcode = 0;                           // may be changed by the special paths
    uint16_t specSize = 0;
    std::array<uint8_t, 256> spec{};

    std::vector<StructureEntry> structures;  // at most 50

private:
    // The newest label number of each name in the program's label table, kept up to date
    // with the table's growth; rebuilt when the table is another or has shrunk.
    int32_t IndexedLabel(const std::string& name);

    CompilerSettings settings_;
    CompilerDictionary* dictionary_ = nullptr;
    CompilerReportReader* reportReader_ = nullptr;
    std::unordered_map<std::string, int32_t> labelIndex_;
    const TPrgData* labelIndexProgram_ = nullptr;
    std::size_t labelsIndexed_ = 0;
};

// The lines of a source text as a text list reads them: a line ends at CR LF, LF or CR, and
// a line break at the very end starts no further line. The text is taken as it stands.
std::vector<std::string> SplitSourceLines(std::string_view text);
// The lines of a source file's bytes, the one reading every source file goes through: a file
// saved as UTF-8 with its byte order mark is converted first (TextFileIn1252). Text that a
// program gives is no file and goes to SplitSourceLines.
std::vector<std::string> SourceFileLines(std::string_view bytes);

}  // namespace qel
