// The order in which a report's data is read: which band prints for which records, as a
// report engine drives the pipelines. A layout walks a report through here and places each
// band it is handed; tests follow the pipelines without any layout.
//
// The main report's pipeline is opened and traversed from its first record to its end; each
// record prints the detail band, after the group footers and headers its break fields call
// for. A band that holds a sub-report prints the sub-report after the band: its pipeline goes
// to the first record of the master's current record (GotoFirstRecord) and is traversed to
// its end, so a detail pipeline yields the records linked to that master record. Title and
// summary bands open and close each report; page headers and footers are the layout's, since
// only it knows where pages end. A report bound to no pipeline prints its detail band once.
//
// Invariants:
//  - The pipelines are moved only through their operations (report_pipelines.h), and every
//    traversal ends: a loop moves on only while its pipeline is not at its end.
//  - Every pipeline the walk opened is closed when it returns.
#pragma once

#include "print/report/report_data.h"

namespace qel {

class ReportWalkVisitor {
public:
    virtual ~ReportWalkVisitor() = default;
    // `band` of `report` prints now, for the current records of the pipelines; `depth` is 0
    // for the main report and one more for each sub-report inside it.
    virtual void Band(const ReportDef& report, const ReportBand& band, int depth) = 0;
};

// Walks the report's main report (report component 1). The report must be reset and bound
// (RunReport does both).
void WalkReport(TReport& report, ReportWalkVisitor& visitor);

}  // namespace qel
