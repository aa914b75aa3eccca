// The printing functions: the print position, destination, settings and status of the
// program's character printing, the printer's name and the printer set-up.
//
// Invariants:
//  - They read the print state the print statements keep; only PERR (which clears the
//    error it gives), SETUP_PRINTER (which changes the printer) and GFL (which counts the
//    line it gives while SHOW_PLINE shows the count) change anything.
//  - A printer's name never comes back with its port part.
#include <string>

#include "core/output/control_services.h"
#include "core/output/print_destination.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "print/print_files.h"
#include "print/report/report_data.h"
#include "print/report_lines.h"

namespace qel {

namespace {

constexpr std::size_t kMaxPrinterName = 40;

void FnPCOL(TPrgData& p)
{
    SetIntResult(p, OutputColumn(p), ResultRef(p));
}

void FnPROW(TPrgData& p)
{
    SetIntResult(p, OutputLine(p), ResultRef(p));
}

// The call's arguments are its own copy, so the fields the line evaluates cannot touch the
// result reference.
void FnGFL(TPrgData& p)
{
    const auto line = FormatPrintLine(p, ArgInt(p, 1));
    if (line && p.print.lineCountShown) ShowPrintLineCount(p);
    std::string text = line.value_or(std::string());
    text.resize(static_cast<std::size_t>(TextEndLength(text)));
    SetAlphaResult(p, text, ResultRef(p));
}

void FnPWHR(TPrgData& p)
{
    SetAlphaResult(p, std::string(1, p.print.destination), ResultRef(p));
}

void FnPERR(TPrgData& p)
{
    const int32_t error = p.print.error;
    p.print.error = 0;
    SetIntResult(p, error, ResultRef(p));
}

// A disk or list destination whose file is gone (CLSPF) takes no output, whatever the status
// of its last write.
void FnPSTAT(TPrgData& p)
{
    const char destination = p.print.destination;
    const bool fileGone = (destination == 'D' || destination == 'W') && !PrintFileOpen(p);
    SetIntResult(p, fileGone ? kPrintFileFailed : p.print.status, ResultRef(p));
}

void FnPSET(TPrgData& p)
{
    const char letter = ArgLetter(p, 1);
    char destination = ArgLetter(p, 2);
    if (destination == 0 || destination == ' ' || destination == 'D')
        destination = p.print.destination;
    int32_t value = 0;
    switch (destination) {
    case 'D':
    case 'L':
    case 'P':
    case 'W':
        value = letter == 'M'   ? p.print.paperLines
                : letter == 'P' ? p.print.lines
                : letter == 'W' ? p.print.width
                                : 0;
        break;
    case 'S':
        value = letter == 'M' || letter == 'P' ? OutputRowCount(p)
                : letter == 'W'                ? OutputColCount(p)
                                               : 0;
        break;
    default:
        break;
    }
    SetIntResult(p, value, ResultRef(p));
}

void FnPRINT_CANCEL(TPrgData& p)
{
    SetLogicalResult(p, p.print.cancelled ? 1 : 0, ResultRef(p));
}

void FnPRINTER_NAME(TPrgData& p)
{
    std::string name = Services().print->CurrentPrinterName();
    if (name.size() > kMaxPrinterName) name.resize(kMaxPrinterName);
    SetAlphaResult(p, name, ResultRef(p));
}

void FnSETUP_PRINTER(TPrgData& p)
{
    std::string chosen = Services().print->ChoosePrinter().value_or(std::string());
    const std::size_t on = UpperCaseChars(chosen).find(" ON ");
    if (on != std::string::npos) chosen.resize(on);
    SetAlphaResult(p, chosen, ResultRef(p));
}

void FnWLASER_PRT(TPrgData& p)
{
    SetLogicalResult(p, ControlState(p).printer.laser ? 1 : 0, ResultRef(p));
}

void FnDIRECT(TPrgData& p)
{
    SetLogicalResult(p, ControlState(p).printer.direct ? 1 : 0, ResultRef(p));
}

// The records collected for the program's banded report: pipeline 1's rows but its names.
void FnREPORT_LINES(TPrgData& p)
{
    const RecordGrid* grid = p.print.report ? p.print.report->Pipelines().Grid(1) : nullptr;
    SetNumResult(p, ResultRef(p), grid ? grid->RowCount() - 1 : 0);
}

const FunctionEntry kPrintFunctions[] = {
    {"PCOL", FnPCOL},
    {"PROW", FnPROW},
    {"GFL", FnGFL},
    {"PWHR", FnPWHR},
    {"PERR", FnPERR},
    {"PSTAT", FnPSTAT},
    {"PSET", FnPSET},
    {"PRINT_CANCEL", FnPRINT_CANCEL},
    {"PRINTER_NAME", FnPRINTER_NAME},
    {"SETUP_PRINTER", FnSETUP_PRINTER},
    {"WLASER_PRT", FnWLASER_PRT},
    {"DIRECT", FnDIRECT},
    {"REPORT_LINES", FnREPORT_LINES},
};

}  // namespace

std::span<const FunctionEntry> PrintFunctions()
{
    return kPrintFunctions;
}

}  // namespace qel
