// The report data module of one program (TReport): the report template it loaded, the
// fifteen pipelines with their record grids, the report components registered for each
// pipeline by Tag, and the output settings of the next run.
//
// A program prepares pipeline 1 with the template (SETUP_REPORT_BUFF), then the pipelines
// of its tagged sub-reports with their masters, appends records statement by statement
// (OUTPUT_REPORT_DATA: a detail record takes the master's current record as its link),
// updates fields of the current record (UPDATE_REPORT_DATA) and runs the report
// (PRINT_REPORT). Everything travels as text: a program value becomes a cell's text when
// the record is appended and a typed value again only when the engine asks for one.
//
// Invariants:
//  - Report component n (1..15) is the main report for n = 1 and otherwise the own report
//    of a sub-report tagged n, or none; it points into the template this module owns.
//  - A pipeline has a grid from its preparation until FreeGrids; its value columns are the
//    data fields and override columns of its report component's objects.
//  - Nothing here reads a grid cell as anything but text, or keeps a program pointer: the
//    program is handed to each call that reads its fields.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "print/report/report_pipelines.h"
#include "print/report/report_template.h"

namespace qel {

class TPrgData;

// What PRINT_REPORT sets for the next run.
struct ReportOutput {
    std::string deviceKind;   // "FILE", a printer's name, "ASK", or empty for the preview
    std::string deviceClass;  // a file device ("PDFFile" ...) when the kind is "FILE"
    std::string fileName;     // the export file
    bool noDialog = false;
    int32_t copies = 1;
};

// The print error codes reports set (PERR reads them).
inline constexpr int32_t kReportTemplateError = 1001;
inline constexpr int32_t kReportColumnError = 1002;
inline constexpr int32_t kReportDeviceError = 1003;

inline constexpr std::string_view kReportOutOfMemoryText = "Out of memory during report.";

// The column name a data field binds to: upper-cased, cut before the first "{" and
// right-trimmed ("CUSTNAME {sorted}" binds to CUSTNAME).
std::string PipelineFieldName(std::string_view dataField);

class TReport {
public:
    explicit TReport(ReportTemplate report) : template_(std::move(report)) { }
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    ReportTemplate& Template() { return template_; }
    ReportPipelines& Pipelines() { return pipelines_; }
    // Report component n; nullptr outside 1..15 or when none is registered.
    ReportDef* ReportOfTag(int n) const;
    // The pipeline of number n (1..15).
    JitPipeline PipelineOfTag(int n) { return pipelines_.Pipeline(n); }

    // Registers `report` for its Tag, then every sub-report with a Tag in its bands, depth
    // first.
    void RegisterSubReportPipelines(ReportDef& report);
    // Prepares pipeline n (1..15) under `master` (0 none): its grid with the two link
    // columns when it has none, then a column for each data field and override of its
    // report component's objects. n = 0 frees every grid. A column that cannot be made
    // gives the warning kReportOutOfMemoryText and print error 1002.
    void BuildPipeline(TPrgData& program, int n, int master);
    void FreeGrids();
    // A record of the program's current field values at the end of grid n, which becomes
    // its current record; nothing without a grid.
    void AppendRecord(TPrgData& program, int n);
    // New texts, from their fields, for the columns named in the current record of grid n.
    void UpdateRecordFields(TPrgData& program, int n, std::span<const std::string> names);

    // The run's start: every pipeline at 0 with its grid's row count.
    void ResetPipelines() { pipelines_.ResetPipelines(); }
    // Binds a report (its Tag t) and its bands and objects to pipeline t, its tagged
    // sub-reports to theirs; data fields become their column names.
    void BindPipelines(ReportDef& report);

    // The run-time overrides of one object from its pipeline's current record (the
    // object's Tag): visibility, position and size in the report's units, colour, font.
    // Empty texts change nothing.
    void PrintCheck(ReportObject& object);
    // The text a DBText or DBCalc shows for a value of that data type: strings as they are,
    // numbers under the object's DisplayFormat, or, without one, under the picture of the
    // program field behind its column.
    std::string FormatFieldText(const ReportObject& sender, ReportDataType type,
                                const ReportValue& value);

    ReportOutput output;

private:
    bool addColumn(TPrgData& program, int n, const std::string& name, ReportDataType type,
                   ReportObject* typed);
    const ReportColumn* columnOf(const ReportObject& object) const;

    ReportTemplate template_;
    ReportPipelines pipelines_;
    std::array<ReportDef*, kReportPipelines + 1> tagged_{};
};

}  // namespace qel
