// Reads arbitrary bytes as a report template the way SETUP_REPORT_BUFF does, in whichever
// form of the stream they begin as. Templates come from outside, so every input must be read
// to its end or refused with a reason; a model that is read must keep its group bands inside
// its band list, and must register, bind and be walked (every pipeline empty) without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>

#include "print/report/report_data.h"
#include "print/report/report_template.h"
#include "print/report/report_walk.h"

namespace {

using namespace qel;

class CountingVisitor final : public ReportWalkVisitor {
public:
    void Band(const ReportDef&, const ReportBand&, int) override { ++bands; }
    long bands = 0;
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
    return 0;
}
