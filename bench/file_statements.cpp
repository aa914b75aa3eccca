// Runs the data-file benchmark's source programs (bench/files/add.qel, find.qel, scan.qel)
// on one engine's file and prints the milliseconds of each step, what the steps found and
// how much the resident set grew over the scan. bench/files/compare sets them against the
// same work in Python's sqlite3 module.
//   qel_file_statements table|recman SOURCE_FOLDER DATA_FOLDER
//     ->  "add_ms find_ms scan_ms found scanned last scan_growth_kib"
//
// The data folder stands for drive C and holds a dictionary of the two files (a table with
// two tags, a record-manager file with two keys), both made empty here. Every box is written
// to standard error and answered with its default, so a program that fails says so there.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictionary_services.h"
#include "bench/bench_program.h"
#include "compiler/rt_compiler.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/dictionary/dict_builder.h"
#include "data/manager/assignment_hooks.h"
#include "data/manager/data_manager.h"
#include "data/manager/value_services.h"
#include "data/recman/record_manager.h"
#include "functions/function_library.h"
#include "platform/bytes.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace {

using namespace qel;

// Both files hold the same three fields under different first letters, so one source text can
// serve either engine. The key numbers here match the order in which the keys are made below: 1 is
// the text key, 2 the number key.
constexpr const char* kDictionary = R"(FILE BT
  NAME BENCHT
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD TKEY  A 10
  FIELD TNUM  R 6
  FIELD TNAME A 20
  KEY TKEYK 1 TKEY
  KEY TNUMK 2 TNUM
END
FILE BR
  NAME BENCHR
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD RKEY  A 10
  FIELD RNUM  R 6
  FIELD RNAME A 20
  KEY RKEYK 1 RKEY
  KEY RNUMK 2 RNUM
END
)";

// What differs between the two runs of one source program. Source() puts these three texts in
// place of {X}, {FD} and {FILE}.
struct EngineFile {
    const char* letter;  // the fields' first letter
    const char* fd;
    const char* file;  // as OPENV names it
};
constexpr EngineFile kTable{"T", "BT", "BENCHT.C"};
constexpr EngineFile kRecman{"R", "BR", "BENCHR.B"};

// Creates the empty table and closes it again at once, so that the program reaches it through its
// own OPENV and not through a handle left over from here. A zero handle means the create failed.
bool MakeTable(Code4 context, const std::filesystem::path& folder)
{
    // The number's tag is built on text: STR right-aligns it in six places, so 42 becomes four
    // blanks and "42" and sorts before 100, as the number would. The tag names are those of the
    // dictionary's KEY lines.
    const Data4 t = d4create(context, (folder / "BENCHT.DBF").string(),
                             {{"TKEY", 'C', 10, 0}, {"TNUM", 'N', 6, 0}, {"TNAME", 'C', 20, 0}},
                             {Tag4Info{"TKEYK", "TKEY", "", false, false},
                              Tag4Info{"TNUMK", "STR(TNUM,6,0)", "", false, false}});
    if (t == 0) return false;
    d4close(t);
    return true;
}

bool MakeRecordManagerFile(files::TBtrv& m, const std::filesystem::path& folder)
{
    // The create call takes one block: a header, then one segment description for each key. The
    // vector starts zeroed, so whatever is not poked below stays zero.
    std::vector<uint8_t> spec(rm::spec::kHeaderSize + 2 * rm::spec::kSegmentSize);
    std::span<uint8_t> s(spec);
    // 34 bytes are 10 for RKEY, 4 for RNUM and 20 for RNAME. The number is a 4-byte binary integer
    // in this file, although the dictionary shows it 6 wide.
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, 34);
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 4096);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, 2);
    // Positions count from 1, so the second key starts at 11, right after the ten bytes of the
    // first. A change to a field's length must be carried into these positions, the record length
    // and the dictionary together.
    const struct {
        uint16_t position, length;
        rm::KeyType type;
    } segments[] = {{1, 10, rm::KeyType::String}, {11, 4, rm::KeyType::Integer}};
    std::size_t at = rm::spec::kHeaderSize;
    for (const auto& g : segments) {
        pokeLE<uint16_t>(s, at + rm::spec::kSegPosition, g.position);
        pokeLE<uint16_t>(s, at + rm::spec::kSegLength, g.length);
        // The extended flag makes the type byte below count. The duplicates flag is left out, so
        // both keys are unique.
        pokeLE<uint16_t>(s, at + rm::spec::kSegFlags, rm::kFlagExtended);
        s[at + rm::spec::kSegExtendedType] = static_cast<uint8_t>(g.type);
        at += rm::spec::kSegmentSize;
    }
    files::TFileControl file;
    file.client = files::SystemClient();
    const std::string path = (folder / "BENCHR.B").string();
    // The create operation takes the file's path in the key buffer; the data buffer is already
    // used for the specification.
    std::copy(path.begin(), path.end(), file.keyBuffer.begin());
    uint32_t n = static_cast<uint32_t>(spec.size());
    return m.BtrieveCall(rm::kOpCreate, file, spec.data(), n, 0) == 0;
}

// Reads a source program and fills in its placeholders: for the table, "{X}KEY" becomes "TKEY". A
// file that can't be opened gives an empty list, with no error from here.
std::vector<std::string> Source(const std::filesystem::path& path, const EngineFile& e)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        for (const auto& [from, to] :
             {std::pair<std::string_view, std::string_view>{"{X}", e.letter},
              {"{FD}", e.fd},
              {"{FILE}", e.file}}) {
            // Each search starts again at the front of the line, so a replacement must never
            // contain its own placeholder, or the loop would not end.
            for (std::size_t at; (at = line.find(from)) != std::string::npos;)
                line.replace(at, from.size(), to);
        }
        lines.push_back(line);
    }
    return lines;
}

// The second number in statm is the resident set in pages; with 4096-byte pages, 250 pages give
// 1000 KiB. The result is 0 where the file can't be read.
long ResidentKib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Reads a program field by name once the steps have run. Names are looked up blank-padded to full
// width, and the operand wants the byte offset of the field's entry, not its index. An absent
// field gives -1, which looks the same as a field holding -1.
int32_t FieldValue(TPrgData& p, std::string_view name)
{
    std::string padded(name);
    padded.resize(kFieldNameSize, ' ');
    const int32_t index = p.FindFieldIndex(padded);
    if (index < 0) return -1;
    return ValueInt(p, Operand{'F', static_cast<uint32_t>(index * p.FieldEntrySize())});
}

int Usage()
{
    std::fprintf(stderr, "usage: qel_file_statements table|recman SOURCE_FOLDER DATA_FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return Usage();
    const std::string_view engine = argv[1];
    if (engine != "table" && engine != "recman") return Usage();
    const EngineFile& e = engine == "table" ? kTable : kRecman;
    const std::filesystem::path sources = argv[2];
    const std::filesystem::path folder = argv[3];

    SetDialogs(std::make_unique<StderrDialogs>());
    ProgramMemory();
    std::string error;
    const auto description = dict::ParseDictionaryDescription(kDictionary, folder, error);
    if (!description ||
        !dict::WriteDictionary(*description, folder, dict::DictForm::DBase, error)) {
        std::fprintf(stderr, "qel_file_statements: the dictionary: %s\n", error.c_str());
        return 1;
    }
    SetDriveRoot('C', folder);
    RuntimeSettings& s = Settings();
    s.dataDictPath = "C:\\";
    s.dataPath = "C:\\";
    s.btrieveDictionary = false;
    s.useCodeBase = false;
    s.useFileMgr = false;
    s.multiUser = true;
    s.muRetryDelay = 0;
    s.companyCode = "01";

    ServicesScope services;
    DictionaryServices dictionary;
    // Open() returns true on failure, the opposite of the manager's Create() below.
    if (dictionary.Open()) {
        std::fprintf(stderr, "qel_file_statements: the dictionary did not open\n");
        return 1;
    }
    int status = 0;
    {
        // The manager works on the dictionary's context, so this inner block ends its life before
        // dictionary.Close() runs.
        files::TBtrv manager(dictionary.context(), dictionary.dictionary());
        if (!manager.Create() || !MakeTable(dictionary.context(), folder) ||
            !MakeRecordManagerFile(manager, folder)) {
            std::fprintf(stderr, "qel_file_statements: the data files could not be made\n");
            return 1;
        }
        Services().dataManager = &manager;
        files::DataValueServices values;
        files::DataAssignmentHooks hooks;
        services->values = &values;
        services->assignmentHooks = &hooks;

        bench::InstallStatementTables();
        files::InstallFileCommands();
        // Checked before anything is timed, so that a missing handler is reported by number and
        // not met halfway through a step.
        for (const uint16_t opcode : {kOpcodeOPENV, kOpcodeSAVE, kOpcodeFINDV, kOpcodeSCAN}) {
            if (CommandTable()[opcode] == nullptr) {
                std::fprintf(stderr, "qel_file_statements: statement %u has no handler\n",
                             static_cast<unsigned>(opcode));
                return 1;
            }
        }
        std::unique_ptr<TPrgData> program = bench::BenchProgram();
        TRTCompilerFull compiler;
        compiler.SetDictionary(&dictionary);

        double ms[3] = {};
        long growth = 0;
        const char* steps[] = {"add.qel", "find.qel", "scan.qel"};
        for (int i = 0; i < 3 && status == 0; ++i) {
            // All steps compile into one program, each behind the last, so fields keep their
            // values between steps. If the first step takes instructions 0 to 39, the second
            // starts at 40.
            const int32_t start = program->InstructionCount();
            compiler.SourceList = Source(sources / steps[i], e);
            if (!compiler.Compile(steps[i]) || compiler.ErrorCount() > 0) {
                std::fprintf(stderr, "qel_file_statements: %s did not compile\n", steps[i]);
                status = 1;
                break;
            }
            // Clears any stop left by the step before, which would otherwise carry over into this
            // run.
            program->run.stopFlag = false;
            program->run.programCounter = start;
            const long before = ResidentKib();
            const auto begin = std::chrono::steady_clock::now();
            RunProgramLoop();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - begin;
            ms[i] = took.count();
            // The difference between two samples, not a peak: memory given back before the scan
            // ends doesn't show, and the figure can be negative.
            if (i == 2) growth = ResidentKib() - before;
        }
        // Standard output stays empty unless all three steps compiled, so a reader never gets a
        // partial line.
        if (status == 0)
            std::printf("%.1f %.1f %.1f %d %d %d %ld\n", ms[0], ms[1], ms[2],
                        FieldValue(*program, "F"), FieldValue(*program, "N"),
                        FieldValue(*program, "L"), growth);
        // The current-program pointer is cleared before the program is freed, and the manager's
        // before the block destroys it, so neither is left dangling.
        SetCurrentProgram(nullptr);
        program.reset();
        Services().dataManager = nullptr;
    }
    dictionary.Close();
    ClearDriveRoots();
    return status;
}
