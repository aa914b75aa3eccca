// The report engine PRINT_REPORT runs reports on: the banded layout (report_layout.h) into
// the device the run's output settings name.
//
// Invariants:
//  - A file device that cannot write its file says so with a warning and print error 1003;
//    nothing is reported as written that was not.
//  - The engine never runs program code: events cannot re-enter it while a report is laid out.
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
