// Filling a report pipeline with a million records, as OUTPUT_REPORT_DATA does.
//
// ReportFill_Grid appends 1,000,000 detail records to a record grid, each with its link and
// three value cells. ReportFill_Raw is the reference: the same texts (the record's number and
// its link as the link columns show them, and the three cells) pushed into one
// std::vector<std::string>. bench/run prints the ratio of their times.
//
// `report_pipeline_bench --fill-memory` is no timed test: it fills both once and prints the
// bytes each holds per record and the time per record, each as a ratio of grid to vector.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "print/report/record_grid.h"

namespace {

using namespace qel;

constexpr int kRecords = 1'000'000;
constexpr int kDetailsPerMaster = 4;

struct RecordTexts {
    std::string name, amount, city;
};

// The cells of record i, as a program's fields would show them.
RecordTexts TextsOf(int i)
{
    char amount[16];
    std::snprintf(amount, sizeof amount, "%10.2f", i * 0.25);
    return {"Customer " + std::to_string(i), amount, i % 2 ? "Springfield" : "Riverside"};
}

int32_t LinkOf(int i)
{
    return i / kDetailsPerMaster + 1;
}

RecordGrid FillGrid()
{
    RecordGrid grid;
    for (const char* column : {"NAME", "AMOUNT", "CITY"})
        grid.AddColumn({column, ReportDataType::String, {}});
    for (int i = 0; i < kRecords; ++i) {
        const RecordTexts t = TextsOf(i);
        const uint32_t row = grid.AppendRecord(LinkOf(i));
        grid.SetCell(row, 2, t.name);
        grid.SetCell(row, 3, t.amount);
        grid.SetCell(row, 4, t.city);
    }
    return grid;
}

std::vector<std::string> FillVector()
{
    std::vector<std::string> cells;
    for (int i = 0; i < kRecords; ++i) {
        RecordTexts t = TextsOf(i);
        cells.push_back(RecordNumberText(i + 1));
        cells.push_back(RecordNumberText(LinkOf(i)));
        cells.push_back(std::move(t.name));
        cells.push_back(std::move(t.amount));
        cells.push_back(std::move(t.city));
    }
    return cells;
}

// What the vector and its strings hold: each string's object, and its heap block when its
// text does not fit in the object.
std::size_t VectorBytes(const std::vector<std::string>& cells)
{
    std::size_t bytes = cells.capacity() * sizeof(std::string);
    const std::string empty;
    for (const std::string& s : cells)
        if (s.capacity() > empty.capacity()) bytes += s.capacity() + 1;
    return bytes;
}

void ReportFill_Grid(benchmark::State& state)
{
    for (auto _ : state) {
        RecordGrid grid = FillGrid();
        benchmark::DoNotOptimize(grid.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ReportFill_Grid)->Unit(benchmark::kMillisecond);

void ReportFill_Raw(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::string> cells = FillVector();
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ReportFill_Raw)->Unit(benchmark::kMillisecond);

template <class Fill>
double NanosecondsPerRecord(Fill fill)
{
    const auto start = std::chrono::steady_clock::now();
    fill();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kRecords;
}

int FillMemory()
{
    std::size_t gridBytes = 0, vectorBytes = 0;
    const double gridTime = NanosecondsPerRecord([&] { gridBytes = FillGrid().RecordBytes(); });
    const double vectorTime =
        NanosecondsPerRecord([&] { vectorBytes = VectorBytes(FillVector()); });
    const double gridPer = static_cast<double>(gridBytes) / kRecords;
    const double vectorPer = static_cast<double>(vectorBytes) / kRecords;
    std::printf("report_pipeline_bench: %d records: grid %.1f bytes and %.0f ns a record, "
                "vector<string> %.1f bytes and %.0f ns: bytes %.2fx, time %.2fx\n",
                kRecords, gridPer, gridTime, vectorPer, vectorTime, gridPer / vectorPer,
                gridTime / vectorTime);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--fill-memory") == 0) return FillMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
