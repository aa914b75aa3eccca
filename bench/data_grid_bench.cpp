// The data grid in file mode over a table of 100,000 records, paged offscreen.
//
// GridPage_Qel turns one page per iteration (PgDn until the last record, then PgUp until
// the first, and round again) through a shown grid, and paints it. GridPage_Raw is the
// floor for the same work: it steps the table over one page's records, reads the same
// fields and draws the same texts into an image of the viewport's size, with no grid in
// between. bench/run prints their ratio.
//
// `data_grid_bench --page-memory` is no timed test: it pages once from top to bottom and
// back, and prints the time per page (the goal is one frame, 16 ms) and how far the
// resident set grew, which must stay flat: the grid holds only the visible rows' records.
//
// The grid reaches the table through a host of its own here, as the form binder's host
// would: FindRecord by letter, the fields' texts, the position and the percentage.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/table_bench_support.h"
#include "controls/grid/data_grid_view.h"
#include "data/dbase/table_api.h"

namespace {

using namespace qel;
using bench::StatusKiB;
using namespace qel::ui;

constexpr int kRecords = 100'000;
constexpr int kRows = 20;
const std::vector<Field4Info> kFields = {
    {"NAME", 'C', 20, 0}, {"NO", 'N', 10, 0}, {"CITY", 'C', 30, 0}};

bench::TableRun& Run()
{
    return bench::TableRunOf("qel-grid-bench");
}

Data4 Table()
{
    static const Data4 table = [] {
        const std::string path = Run().dir.path + "/GRID.DBF";
        const Data4 d = d4create(Run().context, path, kFields, {});
        const Field4 name = d4field(d, "NAME"), no = d4field(d, "NO"), city = d4field(d, "CITY");
        for (int i = 1; i <= kRecords; ++i) {
            d4appendStart(d, 0);
            f4assign(name, "Customer " + std::to_string(i));
            f4assignLong(no, i);
            f4assign(city, i % 2 ? "Springfield" : "Riverside");
            d4append(d);
        }
        d4top(d);
        return d;
    }();
    return table;
}

// A file-mode host over one table in record order.
class TableHost : public NullGridHost {
public:
    explicit TableHost(Data4 table) : table_(table) { }
    bool Bound() const override { return true; }
    bool FileState(int selector, int32_t) override
    {
        return selector == kFileHasRecord && d4recNoLow(table_) > 0;
    }
    char FileKind(int32_t) override { return 'C'; }
    void FindRecord(int32_t, char mode, int32_t, const Operand&, const Operand&, const Operand&,
                    FindFlags, int32_t number) override
    {
        int rc = 0;
        switch (mode) {
        case kFindFirst: rc = d4top(table_); break;
        case kFindLast: rc = d4bottom(table_); break;
        case kFindNext: rc = d4skip(table_, 1); break;
        case kFindPrior: rc = d4skip(table_, -1); break;
        case kFindDirect: rc = d4goLow(table_, number); break;
        case kFindPercent: rc = d4positionSet(table_, number / 100.0); break;
        default: break;
        }
        status_ = rc == 0 && !d4eof(table_) && !d4bof(table_) ? kStatusOk : kStatusEnd;
    }
    bool StartScan(int32_t, int32_t, const Operand&, const Operand&, const Operand&,
                   bool backwards) override
    {
        const int rc = backwards ? d4bottom(table_) : d4top(table_);
        status_ = rc == 0 ? kStatusOk : kStatusEnd;
        return rc == 0;
    }
    int GetStatus(int32_t) override { return status_; }
    void SetStatus(int32_t, int status) override { status_ = status; }
    int32_t RecordCount(int32_t) override { return static_cast<int32_t>(d4recCountDo(table_)); }
    int32_t RecordPosition(int32_t) override { return static_cast<int32_t>(d4recNoLow(table_)); }
    int PercentPosition(int32_t) override
    {
        double fraction = 0;
        d4position2(table_, fraction);
        return static_cast<int>(fraction * 100);
    }
    int32_t LookupField(const QString& name, GridFieldRecord& record) override
    {
        for (int j = 1; j <= d4numFields(table_); ++j) {
            if (QString::fromStdString(kFields[static_cast<std::size_t>(j - 1)].name) != name)
                continue;
            record.type = 'A';
            record.fieldRef = j;
            return j;
        }
        return -1;
    }
    QString FieldText(char, int32_t ref, int32_t) override
    {
        return QString::fromLatin1(f4str(d4fieldJ(table_, ref)));
    }

private:
    Data4 table_;
    int status_ = kStatusOk;
};

struct ShownGrid {
    TableHost host{Table()};
    TQELDataGrid grid;
    DataGridView view{grid};
    bool down = true;

    ShownGrid()
    {
        grid.SetHost(&host);
        grid.SetColCount(3);
        const char* names[] = {"NAME", "NO", "CITY"};
        for (int i = 0; i < 3; ++i) {
            grid.Columns.GetItem(i)->SetFieldName(names[i]);
            grid.Columns.GetItem(i)->PrePrgLoc = -1;
            grid.Columns.GetItem(i)->SetWidth(120);
        }
        grid.SetGridFileHandle(1);
        grid.SetGridFileKeyNum(1);
        view.resize(400, (kRows + 1) * 19 + 2 * view.frameWidth());
        view.show();
        // The window is exposed once its show is through the event loop; only then does a
        // repaint paint.
        QCoreApplication::processEvents();
        grid.StartGrid();
    }
    // One page on, turning round at either end; then painted as the screen would.
    void turnPage()
    {
        if (down && grid.AtEnd()) down = false;
        else if (!down && grid.AtTop()) down = true;
        if (down) grid.PageDown();
        else grid.PageUp();
        view.viewport()->repaint();
    }
};

void GridPage_Qel(benchmark::State& state)
{
    ShownGrid shown;
    for (auto _ : state) shown.turnPage();
}
BENCHMARK(GridPage_Qel)->Unit(benchmark::kMicrosecond);

void GridPage_Raw(benchmark::State& state)
{
    const Data4 d = Table();
    const Field4 fields[] = {d4field(d, "NAME"), d4field(d, "NO"), d4field(d, "CITY")};
    QImage image(400, (kRows + 1) * 19, QImage::Format_ARGB32_Premultiplied);
    d4top(d);
    long step = 1;
    for (auto _ : state) {
        QPainter painter(&image);
        image.fill(Qt::white);
        for (int row = 0; row < kRows; ++row) {
            if (d4skip(d, step) != 0 || d4eof(d) || d4bof(d)) {
                step = -step;
                d4skip(d, step);
            }
            for (int col = 0; col < 3; ++col)
                painter.drawText(QRect(col * 121 + 2, (row + 1) * 19 + 2, 116, 18),
                                 Qt::TextSingleLine,
                                 QString::fromLatin1(f4str(fields[col])));
        }
    }
}
BENCHMARK(GridPage_Raw)->Unit(benchmark::kMicrosecond);

int PageMemory()
{
    ShownGrid shown;
    if (!shown.grid.Started() || shown.grid.MaxRows() != kRows) {
        std::fprintf(stderr, "data_grid_bench: the grid did not start with %d rows\n", kRows);
        return 1;
    }
    // One warm-up page, so that the first paint's caches are not counted as growth.
    shown.turnPage();
    shown.grid.GotoFirst();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKiB("VmRSS");
    long worst = start;
    int pages = 0;
    double slowest = 0;
    const auto began = std::chrono::steady_clock::now();
    bool turned = false;
    while (pages < 2 * kRecords) {
        const auto t0 = std::chrono::steady_clock::now();
        shown.turnPage();
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - t0)
                              .count();
        slowest = std::max(slowest, ms);
        ++pages;
        if (pages % 500 == 0) worst = std::max(worst, StatusKiB("VmRSS"));
        if (!shown.down) turned = true;
        if (turned && shown.grid.AtTop()) break;
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    const long peak = std::max(worst, StatusKiB("VmHWM"));
    std::printf("data_grid_bench: %d pages of %d rows over %d records, top to bottom and back: "
                "%.3f ms a page on average, slowest %.3f ms (goal < 16 ms); resident at start "
                "%ld KiB, peak growth %ld KiB\n",
                pages, kRows, kRecords, total / pages, slowest, start, peak - start);
    return turned ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (Run().dir.path.empty()) {
        std::fprintf(stderr, "data_grid_bench: no temporary folder\n");
        return 1;
    }
    int rc = 0;
    if (argc == 2 && std::strcmp(argv[1], "--page-memory") == 0) {
        rc = PageMemory();
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    code4initUndo(Run().context);
    return rc;
}
