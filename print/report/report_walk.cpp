// The data order of a report run. See report_walk.h.
#include "print/report/report_walk.h"

#include <set>
#include <string>
#include <vector>

namespace qel {
namespace {

// One walker serves the whole run, sub-reports included, so that `opened_` knows every pipeline
// the walk has opened.
class Walker {
public:
    Walker(TReport& report, ReportWalkVisitor& visitor) : report_(report), visitor_(visitor) { }

    // Closing here covers an exception from the visitor as well.
    ~Walker()
    {
        for (int n : opened_) report_.PipelineOfTag(n).Close();
    }

    void walk(const ReportDef& def, int depth)
    {
        band(def, BandKind::Title, depth);
        // A tag outside 1 to kReportPipelines counts as bound to no pipeline.
        if (def.pipeline < 1 || def.pipeline > kReportPipelines) {
            band(def, BandKind::Detail, depth);
        } else {
            records(def, depth);
        }
        band(def, BandKind::Summary, depth);
    }

private:
    void records(const ReportDef& def, int depth)
    {
        JitPipeline pipeline = report_.PipelineOfTag(def.pipeline);
        // A sub-report comes through here once per master record; its pipeline is opened the first
        // time only, but sent to its first record each time.
        if (opened_.insert(def.pipeline).second) pipeline.Open();
        pipeline.GotoFirstRecord();
        std::vector<std::string> breaks(def.groups.size());
        bool first = true;
        for (; !pipeline.Eof(); pipeline.TraverseBy(1)) {
            // The outermost group whose break value changed; the group count means none did. A
            // change in group 0 restarts every inner group too, even where their values stayed the
            // same.
            std::size_t changed = def.groups.size();
            for (std::size_t g = 0; g < def.groups.size() && changed == def.groups.size(); ++g) {
                const std::string value = pipeline.FieldAsString(def.groups[g].breakName);
                if (first || value != breaks[g]) changed = g;
            }
            if (!first && changed < def.groups.size()) {
                // The footers belong to the records before the break.
                pipeline.TraverseBy(-1);
                footers(def, changed, depth);
                pipeline.TraverseBy(1);
            }
            for (std::size_t g = changed; g < def.groups.size(); ++g) {
                breaks[g] = pipeline.FieldAsString(def.groups[g].breakName);
                bandAt(def, def.groups[g].header, depth);
            }
            first = false;
            band(def, BandKind::Detail, depth);
        }
        // At the end the pipeline steps back so that the last footers read the last record.
        // Without any record there are no footers.
        if (!first) {
            pipeline.TraverseBy(-1);
            footers(def, 0, depth);
            pipeline.TraverseBy(1);
        }
    }

    // The footers of the groups from the innermost out to group `outer`.
    void footers(const ReportDef& def, std::size_t outer, int depth)
    {
        // The test comes before the decrement: with three groups and `outer` 1, this visits 2,
        // then 1.
        for (std::size_t g = def.groups.size(); g-- > outer;)
            bandAt(def, def.groups[g].footer, depth);
    }

    void band(const ReportDef& def, BandKind kind, int depth)
    {
        for (std::size_t i = 0; i < def.bands.size(); ++i)
            if (def.bands[i].kind == kind) bandAt(def, static_cast<int32_t>(i), depth);
    }

    void bandAt(const ReportDef& def, int32_t index, int depth)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= def.bands.size()) return;
        const ReportBand& b = def.bands[static_cast<std::size_t>(index)];
        // An invisible band takes its sub-reports with it.
        if (!b.visible) return;
        visitor_.Band(def, b, depth);
        ForEachBandObject(b, [&](const ReportObject& o) {
            if (o.kind == ReportObjectKind::SubReport && o.report && o.visible)
                walk(*o.report, depth + 1);
        });
    }

    TReport& report_;
    ReportWalkVisitor& visitor_;
    std::set<int> opened_;
};

}  // namespace

void WalkReport(TReport& report, ReportWalkVisitor& visitor)
{
    ReportDef* main = report.ReportOfTag(1);
    if (!main) return;
    // The temporary walker is destroyed at the end of this statement, which closes the pipelines.
    Walker(report, visitor).walk(*main, 0);
}

}  // namespace qel
