// The report engine PRINT_REPORT runs reports on: the banded layout (report_layout.h) into
// the device the run's output settings name. A printer by name prints at once; "FILE" and
// "ASK" go through the report print dialog unless the run asks for none; no device kind
// shows the preview, whose Print goes through the dialog the same way and prints the pages
// the preview holds, without laying them out again.
//
// Invariants:
//  - A device that cannot write its file or reach its printer says so with a warning and
//    print error 1003; nothing is reported as written that was not.
//  - The engine runs no program code; while its preview or dialog waits, PRINT_REPORT of the
//    same program is refused by the running-report flag (report_commands.h).
#pragma once

#include "print/report/report_commands.h"

namespace qel {

class LayoutReportEngine final : public ReportEngine {
public:
    void RunReport(TPrgData& program, TReport& report, const ReportOutput& output) override;
};

// Makes a LayoutReportEngine the installed engine, for the life of the process.
void InstallLayoutReportEngine();

}  // namespace qel
