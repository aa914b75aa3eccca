// Reads arbitrary bytes as a report template the way SETUP_REPORT_BUFF does, in whichever
// form of the stream they begin as. Templates come from outside, so every input must be read
// to its end or refused with a reason; a model that is read must keep its group bands inside
// its band list, and must register, bind, be walked and be laid out (every pipeline empty),
// its pages drawn and written as text, without fault.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>

#include "print/report/report_data.h"
#include "print/report/report_template.h"
#include "print/report/report_layout.h"
#include "print/report/report_walk.h"
#include "print/report_devices/page_devices.h"

namespace {

using namespace qel;

class CountingVisitor final : public ReportWalkVisitor {
public:
    void Band(ReportDef&, ReportBand&, int) override { ++bands; }
    long bands = 0;
};

QGuiApplication& Application()
{
    static int argc = 1;
    static char name[] = "report_template_fuzz";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: libFuzzer ends the run with exit(), after Qt's own statics may be gone.
    static QGuiApplication& app = *new QGuiApplication(argc, argv);
    return app;
}

// Each page as the text file writes it and drawn small, as the preview would.
class DrawingSink final : public PageSink {
public:
    void Page(const ReportPage& page, int32_t count) override
    {
        if (++pages > 20) return;
        TextFileDevice::PageLines(page, count);
        QImage image(64, 64, QImage::Format_RGB32);
        image.setDotsPerMeterX(400);
        image.setDotsPerMeterY(400);
        QPainter painter(&image);
        DrawReportPage(painter, page, count);
    }
    long pages = 0;
};

void CheckGroups(const ReportDef& def)
{
    const auto inside = [&](int32_t band) {
        return band == -1 || (band >= 0 && static_cast<std::size_t>(band) < def.bands.size());
    };
    for (const ReportGroup& g : def.groups)
        if (!inside(g.header) || !inside(g.footer)) std::abort();
    for (const ReportBand& band : def.bands) {
        ForEachBandObject(band, [](const ReportObject& o) {
            if (o.report) CheckGroups(*o.report);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReportTemplate model;
    TemplateRead read;
    if (!ReadReportTemplateBytes(std::span(data, size), model, read)) {
        if (read.error.isEmpty()) std::abort();
        return 0;
    }
    CheckGroups(model.report);
    TReport report(std::move(model));
    report.Template().report.tag = 1;
    report.RegisterSubReportPipelines(report.Template().report);
    report.ResetPipelines();
    report.BindPipelines(report.Template().report);
    CountingVisitor visitor;
    WalkReport(report, visitor);
    Application();
    report.ResetPipelines();
    DrawingSink sink;
    if (LayOutReport(report, sink, 0) < 1) std::abort();
    return 0;
}
