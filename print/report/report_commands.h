// The report statements: SETUP_REPORT_BUFF, OUTPUT_REPORT_DATA, UPDATE_REPORT_DATA and
// PRINT_REPORT over the program's report data module (report_data.h), the loading of report
// templates, and the engine that prints a prepared report.
//
// Templates come from the file-manager table while it is in use, else from disk: ".RCY"
// deciphered under the program's form phrase when the program enciphers its forms, else
// ".RTM", in the folder of the program's own file when the name has none.
//
// Invariants:
//  - While a report of the program runs (its running-report flag), SETUP_REPORT_BUFF and
//    PRINT_REPORT are refused with a warning and OUTPUT_REPORT_DATA and UPDATE_REPORT_DATA
//    do nothing, so the engine never reads grids that change under it.
//  - A template that cannot be loaded leaves the program without a report and sets print
//    error 1001; an export the runtime cannot write is refused with print error 1003 and
//    writes nothing.
//  - After a run the program that ran it is current again, unless it ended meanwhile; the
//    working folder is the one the run started in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/vm/command_table.h"
#include "print/report/report_data.h"

namespace qel {

class TPrgData;

inline constexpr std::string_view kReportRunningText =
    "A report is currently running.  You cannot start another until this one is finished.";

// Prints, previews or exports a report that is reset and bound, as `output` says.
class ReportEngine {
public:
    virtual ~ReportEngine() = default;
    virtual void RunReport(TPrgData& program, TReport& report, const ReportOutput& output) = 0;
};

// The engine PRINT_REPORT runs reports on; until one is installed, one that says that this
// runtime prints no banded reports.
ReportEngine& InstalledReportEngine();
// nullptr puts the default back.
void InstallReportEngine(ReportEngine* engine);

// A PRINT_TO_FILE code's file device: its class and extension; nothing for a code that
// names no file (1..12 do).
struct ReportFileDevice {
    int32_t code;
    std::string_view deviceClass;
    std::string_view extension;
    bool written;  // false for the spreadsheet formats, which this runtime cannot write
};
std::optional<ReportFileDevice> ReportDeviceCode(int32_t code);

// The export file: `name` (the program's own file name when empty) in the folder of the
// program's file when it has no folder, with the extension replaced.
std::string ReportOutputFileName(const TPrgData& program, std::string_view name,
                                 std::string_view extension);

// The template `name` stands for, read into the model; nothing after the warning "The
// Report File Name: ... could not be found/run." (the reason goes to the trace).
std::optional<ReportTemplate> LoadReportTemplate(TPrgData& program, std::string_view name);

// The run: pipelines reset, the main report tagged 1 and bound, the engine, the working
// folder and the current program restored, the running-report flag set meanwhile.
void RunReport(TPrgData& program);

void CmdPRINT_REPORT(TPrgData& program);        // 199
void CmdSETUP_REPORT_BUFF(TPrgData& program);   // 204
void CmdOUTPUT_REPORT_DATA(TPrgData& program);  // 205
void CmdUPDATE_REPORT_DATA(TPrgData& program);  // 206

void InstallReportCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
