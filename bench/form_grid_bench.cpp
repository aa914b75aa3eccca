// A designed form's data grid over a table of 100,000 records, as a program sets it up: the
// grid reaches the table through the form binder's grid host, the program's fields and
// the data-file manager, never through the table directly.
//
// FormGridOpen_Qel starts the grid over the file (its first page read and shown in the
// cells); FormGridPage_Qel turns one page (PgDn to the last record, then PgUp to the first,
// and round again). Their floors, FormGridOpen_Raw and FormGridPage_Raw, read the same
// records as a program's FIND loop does: the manager's find, first or next, and each
// column's field as text. bench/run prints the ratios. The grid never reads more than its
// page, so the open costs no more on 100,000 records than on a hundred.
//
// Notes: the page once cost 35x to 60x its floor (848 to 1692 us against 25 to 28 us, more
// the further the grid had paged), nearly all of it the scroll bar's percentage, a count
// over every key before the current record. The tag store now keeps the count and the rank
// a walk moves along, and the page costs about 2.3x (60 us against 26 us); the open stays
// near 1.2x.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dictionary_services.h"
#include "bench/bench_program.h"
#include "compiler/rt_compiler.h"
#include "controls/grid/data_grid_control.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/field_transfer.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/dbase/table_api.h"
#include "data/dictionary/dict_builder.h"
#include "data/manager/assignment_hooks.h"
#include "data/manager/data_manager.h"
#include "data/manager/value_services.h"
#include "forms/grid_host.h"
#include "functions/function_library.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace {

using namespace qel;

constexpr int kRecords = 100'000;
constexpr int kRows = 20;

constexpr const char* kDictionary = R"(FILE GR
  NAME GRIDT
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD GKEY  A 10
  FIELD GNAME A 20
  FIELD GCITY A 16
  KEY GKEYK 1 GKEY
END
)";
const char* const kColumns[] = {"GKEY", "GNAME", "GCITY"};

// The program, the manager and the table they stand on, made once for every benchmark.
struct Fixture {
    std::filesystem::path folder;
    ServicesScope services;
    DictionaryServices dictionary;
    std::unique_ptr<files::TBtrv> manager;
    files::DataValueServices values;
    files::DataAssignmentHooks hooks;
    std::unique_ptr<TPrgData> program;
    int32_t handle = 0;
    std::vector<GridFieldRecord> fields;

    Fixture()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("qel-form-grid-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SetDialogs(std::make_unique<StderrDialogs>());
        ProgramMemory();
        std::string error;
        const auto description = dict::ParseDictionaryDescription(kDictionary, folder, error);
        if (!description ||
            !dict::WriteDictionary(*description, folder, dict::DictForm::DBase, error))
            Fail("the dictionary: " + error);
        SetDriveRoot('C', folder);
        RuntimeSettings& s = Settings();
        s.dataDictPath = "C:\\";
        s.dataPath = "C:\\";
        s.useCodeBase = false;
        s.useFileMgr = false;
        s.companyCode = "01";
        if (dictionary.Open()) Fail("the dictionary did not open");
        manager = std::make_unique<files::TBtrv>(dictionary.context(), dictionary.dictionary());
        if (!manager->Create()) Fail("the manager did not start");
        MakeTable();
        Services().dataManager = manager.get();
        services->values = &values;
        services->assignmentHooks = &hooks;
        bench::InstallStatementTables();
        files::InstallFileCommands();
        program = bench::BenchProgram();
        TRTCompilerFull compiler;
        compiler.SetDictionary(&dictionary);
        compiler.SourceList = {"DEFINE H TYPE R", "OPENV 'GRIDT.C' FNUM H ADDALLFLDS", "QUIT"};
        if (!compiler.Compile("BENCH.SRC") || compiler.ErrorCount() > 0) Fail("no compile");
        program->run.programCounter = 0;
        RunProgramLoop();
        GridFieldRecord h{};
        if (LookupField(*program, "H", h) < 0) Fail("no handle field");
        handle = ValueInt(*program, Operand{'F', static_cast<uint32_t>(h.fieldRef)});
        for (const char* name : kColumns) {
            GridFieldRecord f{};
            if (LookupField(*program, name, f) < 0) Fail(std::string("no field ") + name);
            fields.push_back(f);
        }
    }
    ~Fixture()
    {
        SetCurrentProgram(nullptr);
        program.reset();
        Services().dataManager = nullptr;
        manager.reset();
        dictionary.Close();
        ClearDriveRoots();
        std::filesystem::remove_all(folder);
    }
    [[noreturn]] static void Fail(const std::string& why)
    {
        std::fprintf(stderr, "form_grid_bench: %s\n", why.c_str());
        std::exit(1);
    }
    void MakeTable()
    {
        const Data4 d = d4create(dictionary.context(), (folder / "GRIDT.DBF").string(),
                                 {{"GKEY", 'C', 10, 0}, {"GNAME", 'C', 20, 0}, {"GCITY", 'C', 16, 0}},
                                 {Tag4Info{"GKEYK", "GKEY", "", false, false}});
        if (d == 0) Fail("the table could not be made");
        const Field4 key = d4field(d, "GKEY"), name = d4field(d, "GNAME"), city = d4field(d, "GCITY");
        char text[16];
        for (int i = 1; i <= kRecords; ++i) {
            std::snprintf(text, sizeof text, "K%09d", i);
            d4appendStart(d, 0);
            f4assign(key, text);
            f4assign(name, "Customer " + std::to_string(i));
            f4assign(city, i % 2 ? "Springfield" : "Riverside");
            d4append(d);
        }
        d4close(d);
    }
    // One record as a FIND loop's program reads it: every column's field as text.
    std::size_t ReadFields() const
    {
        std::size_t n = 0;
        for (const GridFieldRecord& f : fields) n += FieldToText(f.type, f.fieldRef, 0).size();
        return n;
    }
    void Find(char mode)
    {
        files::FindRequest request;
        request.handle = handle;
        request.mode = mode;
        request.keyNumber = 1;
        request.noLock = true;
        manager->FindRecord(request);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

struct FormGrid {
    ui::DataGridControl grid;
    bool down = true;

    FormGrid()
    {
        Fixture& f = TheFixture();
        forms::BindGridHost(grid);
        grid.SetOptions(ui::kDataGridOptions);
        grid.SetColCount(3);
        for (int i = 0; i < 3; ++i) {
            grid.Columns.GetItem(i)->SetFieldName(kColumns[i]);
            grid.Columns.GetItem(i)->PrePrgLoc = -1;
        }
        grid.SetWidth(480);
        grid.SetHeight((kRows + 1) * grid.DefaultRowHeight() + 4);
        grid.SetGridFileHandle(f.handle);
        grid.SetGridFileKeyNum(1);
    }
    void turnPage()
    {
        if (down && grid.AtEnd()) down = false;
        else if (!down && grid.AtTop()) down = true;
        if (down) grid.PageDown();
        else grid.PageUp();
    }
};

void FormGridOpen_Qel(benchmark::State& state)
{
    FormGrid shown;
    for (auto _ : state) {
        shown.grid.StartGrid();
        benchmark::DoNotOptimize(shown.grid.Grid().Cell(0, kRows));
    }
}
BENCHMARK(FormGridOpen_Qel)->Unit(benchmark::kMicrosecond);

void FormGridOpen_Raw(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        std::size_t n = 0;
        f.Find('F');
        for (int row = 0; row < kRows; ++row) {
            n += f.ReadFields();
            f.Find('N');
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(FormGridOpen_Raw)->Unit(benchmark::kMicrosecond);

void FormGridPage_Qel(benchmark::State& state)
{
    FormGrid shown;
    shown.grid.StartGrid();
    for (auto _ : state) shown.turnPage();
}
BENCHMARK(FormGridPage_Qel)->Unit(benchmark::kMicrosecond);

void FormGridPage_Raw(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.Find('F');
    char step = 'N';
    for (auto _ : state) {
        std::size_t n = 0;
        for (int row = 0; row < kRows; ++row) {
            f.Find(step);
            if (f.manager->GetFileStatus(f.handle) != 0) {
                step = step == 'N' ? 'P' : 'N';
                f.Find(step);
            }
            n += f.ReadFields();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(FormGridPage_Raw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TheFixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
