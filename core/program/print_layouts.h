// Where the printing and report statements keep their operands. The same rules as
// core/program/statement_layouts.h hold here: a record is named after its statement (or the
// family that shares it), its option list in the language tables
// (core/program/language_tables_data.cpp) writes through these names, its handler in print/
// reads through them, and stored programs carry the records, so no offset ever moves.
//
// PTW is the one-statement destination letter (D, S or P); AT writes the column and then the
// row, two operands side by side.
#pragma once

#include <cstdint>

#include "core/program/statement_layouts.h"

namespace qel {

// PTOF: the destination of the page break.
struct PtofRecord {
    static constexpr uint16_t kPtw = 0;
    static constexpr uint16_t kSize = 1;
};

// PBLNK and PVERT: a count (of blank lines, or the line to go down to), then PTW.
struct PblnkRecord {
    static constexpr uint16_t kCount = 0;
    static constexpr uint16_t kPtw = 5;
    static constexpr uint16_t kSize = 6;
};

// PBOX: the box's corner and size, the border letter, the CLR and ABS bytes, its colour and
// the line's width.
struct PboxRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kLength = 10;
    static constexpr uint16_t kWidth = 15;
    static constexpr uint16_t kStyle = 20;
    static constexpr uint16_t kClear = 21;
    static constexpr uint16_t kColor = 22;
    static constexpr uint16_t kLine = 27;
    static constexpr uint16_t kAbs = 32;
    static constexpr uint16_t kSize = 33;
};

// PFMT: the values to print come first in source although AT lies before them.
struct PfmtRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kWait = 10;
    static constexpr uint16_t kNoCr = 11;
    static constexpr uint16_t kList = 12;
    static constexpr uint16_t kPtw = 17;
    static constexpr uint16_t kThru = 18;
    static constexpr uint16_t kAbs = 23;
    static constexpr uint16_t kBookmark = 24;
    static constexpr uint16_t kSize = 25;
};

// PON: PFN's file name, then the destination letter that comes first in source.
struct PonRecord {
    static constexpr uint16_t kFileName = 0;
    static constexpr uint16_t kLetter = 5;
    static constexpr uint16_t kSize = 6;
};

// PCHR: PTW, the printer code's name (which comes first in source) and CHR's codes.
struct PchrRecord {
    static constexpr uint16_t kPtw = 0;
    static constexpr uint16_t kName = 1;
    static constexpr uint16_t kList = 6;
    static constexpr uint16_t kSize = 11;
};

// PSET: the page's width and lines, where the output goes (PWHR), and RTM_FN, TAG and
// BOOKMARK, which only designed reports read.
struct PsetRecord {
    static constexpr uint16_t kWidth = 0;
    static constexpr uint16_t kPaperLines = 5;
    static constexpr uint16_t kPrintedLines = 10;
    static constexpr uint16_t kWhere = 15;
    static constexpr uint16_t kRuntimeFunction = 20;
    static constexpr uint16_t kTag = 25;
    static constexpr uint16_t kBookmark = 30;
    static constexpr uint16_t kSize = 35;
};

// SHOW_PLINE: where the count of printed lines is shown.
struct ShowPlineRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kSize = 10;
};

struct PrintProgressRecord {
    static constexpr uint16_t kColumn = 0;
    static constexpr uint16_t kRow = kColumn + kOperandSize;
    static constexpr uint16_t kWidth = 10;
    static constexpr uint16_t kMaximum = 15;
    static constexpr uint16_t kOff = 20;
    static constexpr uint16_t kSize = 21;
};

// ---- Designed reports: the report buffers and the report run -----------------------------

// SETUP_REPORT_BUFF: the pipeline, the template's name and the master pipeline.
struct SetupReportBuffRecord {
    static constexpr uint16_t kPipeline = 0;
    static constexpr uint16_t kReportName = 5;
    static constexpr uint16_t kLinkTo = 10;
    static constexpr uint16_t kSize = 15;
};

// OUTPUT_REPORT_DATA and UPDATE_REPORT_DATA: the pipeline, then UPDATE's list of the names
// of the columns to refill. OUTPUT_REPORT_DATA keeps the 16 bytes stored programs give it.
struct ReportDataRecord {
    static constexpr uint16_t kPipeline = 0;
    static constexpr uint16_t kFieldList = 5;
    static constexpr uint16_t kOutputSize = 16;
    static constexpr uint16_t kUpdateSize = 10;
};

// PRINT_REPORT: the printer, the export file's device code and name, whether to print
// without a dialog (Y/N) and the copies.
struct PrintReportRecord {
    static constexpr uint16_t kUsePrinter = 0;
    static constexpr uint16_t kPrintToFile = 5;
    static constexpr uint16_t kName = 10;
    static constexpr uint16_t kNoDialog = 15;
    static constexpr uint16_t kCopies = 20;
    static constexpr uint16_t kSize = 25;
};

}  // namespace qel
