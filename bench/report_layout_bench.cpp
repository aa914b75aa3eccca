// A banded report of 10,000 records laid out and written to PDF, as PRINT_REPORT does.
//
// ReportPdf_Layout lays out a report whose page header shows "Page n of m" (so the layout
// runs twice, once to count) with three data fields a record, and draws its pages into a PDF
// file. ReportPdf_Raw is the reference: the same texts at the same places drawn straight into
// a PDF file with the same page breaks, with no template, pipeline or layout. bench/run prints
// the ratio of their times; both report pages per second.
//
// `report_layout_bench --layout-memory` is no timed test: for 10,000 and 40,000 records, each
// in a process of its own, it fills the pipeline, then prints how much the peak resident set
// grew while the report was laid out and written. It stays flat as records grow.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "print/report/report_data.h"
#include "print/report/report_layout.h"
#include "print/report/report_text.h"
#include "print/report_devices/page_devices.h"

namespace {

using namespace qel;

constexpr int kRecords = 10'000;

const char kTemplate[] =
    "object ppReport1: TppReport\n"
    "  object ppHeaderBand1: TppHeaderBand\n"
    "    mmHeight = 8000\n"
    "    object lblHead: TppLabel\n"
    "      Caption = 'Customers'\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 60000\n"
    "    end\n"
    "    object varPage: TppSystemVariable\n"
    "      VarType = vtPageNoDesc\n"
    "      mmLeft = 150000\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 50000\n"
    "    end\n"
    "  end\n"
    "  object ppDetailBand1: TppDetailBand\n"
    "    mmHeight = 5000\n"
    "    object txtName: TppDBText\n"
    "      DataField = 'NAME'\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 60000\n"
    "    end\n"
    "    object txtAmount: TppDBText\n"
    "      DataField = 'AMOUNT'\n"
    "      DisplayFormat = '#,0.00'\n"
    "      mmLeft = 70000\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 40000\n"
    "    end\n"
    "    object txtCity: TppDBText\n"
    "      DataField = 'CITY'\n"
    "      mmLeft = 120000\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 60000\n"
    "    end\n"
    "  end\n"
    "end\n";

std::string NameOf(int i)
{
    return "Customer " + std::to_string(i);
}
std::string CityOf(int i)
{
    return i % 2 ? "Springfield" : "Riverside";
}
double AmountOf(int i)
{
    return i * 0.25;
}

std::unique_ptr<TReport> FilledReport(int records)
{
    ReportTemplate model;
    TemplateRead read;
    const std::string_view text(kTemplate);
    ReadReportTemplateBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, model, read);
    auto report = std::make_unique<TReport>(std::move(model));
    report->Template().report.tag = 1;
    report->RegisterSubReportPipelines(report->Template().report);
    auto grid = std::make_unique<RecordGrid>();
    grid->AddColumn({"NAME", ReportDataType::String, {}});
    grid->AddColumn({"AMOUNT", ReportDataType::Double, {}});
    grid->AddColumn({"CITY", ReportDataType::String, {}});
    char amount[32];
    for (int i = 0; i < records; ++i) {
        const uint32_t row = grid->AppendRecord(kNoLink);
        std::snprintf(amount, sizeof amount, "%.2f", AmountOf(i));
        grid->SetCell(row, 2, NameOf(i));
        grid->SetCell(row, 3, amount);
        grid->SetCell(row, 4, CityOf(i));
    }
    report->Pipelines().State(1).grid = std::move(grid);
    return report;
}

std::string PdfPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("report_layout_bench_") + std::to_string(getpid()) + name))
        .string();
}

int32_t LayOutToPdf(TReport& report, const std::string& path)
{
    report.ResetPipelines();
    report.BindPipelines(report.Template().report);
    PdfFileDevice pdf(path, "Customers");
    return LayOutReport(report, pdf, 0);
}

void ReportPdf_Layout(benchmark::State& state)
{
    const std::unique_ptr<TReport> report = FilledReport(kRecords);
    const std::string path = PdfPath(".pdf");
    int64_t pages = 0;
    for (auto _ : state) pages += LayOutToPdf(*report, path);
    std::filesystem::remove(path);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(ReportPdf_Layout)->Unit(benchmark::kMillisecond);

// The same pages drawn with no layout: the rows a page holds between the same margins.
void ReportPdf_Raw(benchmark::State& state)
{
    const std::string path = PdfPath("-raw.pdf");
    const PageSetup setup;
    const Microns body = setup.paperHeight - setup.marginTop - setup.marginBottom - 8000;
    const int rowsPerPage = body / 5000;
    const int pageCount = (kRecords + rowsPerPage - 1) / rowsPerPage;
    ReportFont font;
    const QFont qfont = ReportQFont(font);
    int64_t pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QSizeF(setup.paperWidth / 1000.0, setup.paperHeight / 1000.0),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        const double k = 1200 / 25400.0;
        const auto text = [&](Microns left, Microns top, Microns width, const std::string& s) {
            p.drawText(QRectF(left * k, top * k, width * k, 4500 * k), Qt::AlignLeft | Qt::AlignTop,
                       QStringFrom1252(s));
        };
        char amount[32];
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0) writer.newPage();
            p.fillRect(QRectF(0, 0, setup.paperWidth * k, setup.paperHeight * k), Qt::white);
            p.setFont(qfont);
            text(setup.marginLeft, setup.marginTop, 60000, "Customers");
            text(setup.marginLeft + 150000, setup.marginTop, 50000,
                 "Page " + std::to_string(page + 1) + " of " + std::to_string(pageCount));
            for (int r = 0; r < rowsPerPage; ++r) {
                const int i = page * rowsPerPage + r;
                if (i >= kRecords) break;
                const Microns top = setup.marginTop + 8000 + r * 5000;
                std::snprintf(amount, sizeof amount, "%.2f", AmountOf(i));
                text(setup.marginLeft, top, 60000, NameOf(i));
                text(setup.marginLeft + 70000, top, 40000, amount);
                text(setup.marginLeft + 120000, top, 60000, CityOf(i));
            }
        }
        p.end();
        pages += pageCount;
    }
    std::filesystem::remove(path);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(ReportPdf_Raw)->Unit(benchmark::kMillisecond);

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In a process of its own, so that each peak is its own.
int LayoutMemory()
{
    for (const int records : {kRecords, 4 * kRecords}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const std::unique_ptr<TReport> report = FilledReport(records);
            const long before = PeakKb();
            const std::string path = PdfPath("-memory.pdf");
            const int32_t pages = LayOutToPdf(*report, path);
            const long after = PeakKb();
            std::filesystem::remove(path);
            std::printf("report_layout_bench: %d records, %d pages: peak resident set grew %ld KiB "
                        "while laying out and writing\n",
                        records, pages, after - before);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--layout-memory") return LayoutMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
