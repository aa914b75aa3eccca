// PTOF, CLSPF, PBLNK, PBOX, PON, PVERT, PCHR, PSET, SHOW_PLINE and LD_PDRV, over the output
// position routines of core/output/ and the print files and printers of print/.
#include "print/print_commands.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "core/output/control_services.h"
#include "core/output/output_position.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/fld_desc.h"
#include "core/program/opcodes.h"
#include "core/program/print_layouts.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "print/print_files.h"
#include "print/print_progress.h"
#include "print/printer_control.h"
#include "print/report_lines.h"

namespace qel {

namespace {

constexpr std::string_view kOverwriteText = "This file already exists, overwrite?";
constexpr std::string_view kOverwriteCaption = "Print to File";
constexpr std::string_view kNoFileNameText =
    "You must enter a file name here or press the Cancel button.";

// Programs without character windows print nothing: their output has nowhere to go.
bool Prints(TPrgData& p)
{
    return Windows(p) != nullptr;
}

// Changes only a to z, so 'd' becomes 'D' while a 0 byte stays 0, which CmdPON relies on to
// recognise a missing letter.
char Upper(uint8_t letter)
{
    return static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
}

std::string UpperTrimmed(std::string_view text)
{
    return UpperCaseChars(WithoutOuterBlanks(text));
}

// Starts a list in a spool file. The destination is set to 'S' before the file is opened; 'W' and
// the fresh page, line and column counters, which start at 1, are set only once the file is open.
bool StartList(TPrgData& p)
{
    SetPrintDestination(p, 'S');
    if (!OpenSpoolFile(p)) {
        RunWarningNo(kErrPrintFileNotCreated);
        return false;
    }
    p.print.destination = 'W';
    p.print.spoolFileOpen = true;
    p.print.pageCount = 1;
    p.print.lineCounter = 1;
    p.print.columnCounter = 1;
    return true;
}

// False when the file stays unopened (the user kept it, or it cannot be made).
bool StartDiskFile(TPrgData& p, std::string_view name)
{
    // A name of blanks alone becomes empty and is refused below. Any other name goes on unchanged,
    // including its outer blanks.
    const std::string trimmed =
        UpperTrimmed(std::string(name)).empty() ? std::string() : std::string(name);
    if (trimmed.empty()) {
        RunWarning(kNoFileNameText);
        return false;
    }
    // The question is asked only for an existing regular file; a name that does not resolve goes
    // straight on to be opened.
    if (const auto existing = ResolvePath(trimmed);
        existing && std::filesystem::is_regular_file(*existing)) {
        const int answer =
            Dialogs().messageBox({std::string(kOverwriteText), std::string(kOverwriteCaption),
                                  MB_OKCANCEL | MB_ICONQUESTION});
        // Leaving here, before SetPrintDestination, keeps the current output as it was when the
        // user declines to overwrite.
        if (answer == IDCANCEL) return false;
    }
    SetPrintDestination(p, 'S');
    if (!OpenPrintFile(p, trimmed)) {
        RunWarningNo(kErrPrintFileNotCreated);
        return false;
    }
    p.print.destination = 'D';
    p.print.lineCounter = 1;
    p.print.columnCounter = 1;
    // A disk file starts with its own page size, 60 printed lines on a page of 66 and 80 columns,
    // replacing whatever was set before. PSET can change these afterwards.
    p.print.paperLines = 66;
    p.print.lines = 60;
    p.print.width = 80;
    return true;
}

// "Print Where?". In report mode the choice is only recorded, for the report to act on.
void AskPrintWhere(TPrgData& p, bool reportMode)
{
    // Cleared first, so that a cancel from an earlier dialog does not count for this one.
    p.print.cancelled = false;
    PrintServices& print = *Services().print;
    PrintWhereRequest request;
    request.printerName = print.CurrentPrinterName();
    request.reportMode = reportMode;
    // The callbacks hold references to `print` and `p`, so they must not be kept beyond this call.
    request.selectPrinter = [&print] {
        print.ChoosePrinter();
        return print.CurrentPrinterName();
    };
    // Outside report mode the file or list is started through these callbacks, whose false result
    // says that it could not be started. In report mode they stay empty, so that nothing is
    // opened.
    if (!reportMode) {
        request.acceptFile = [&p](const std::string& name) { return StartDiskFile(p, name); };
        request.acceptList = [&p] { return StartList(p); };
    }
    // The screen's key handling must know that the program is inside a dialog.
    const bool modal = std::exchange(p.entry.modalDialogOpen, true);
    const PrintWhereAnswer answer = Dialogs().printWhere(request);
    // Puts back the earlier value rather than false, so that a dialog opened while another one is
    // up does not clear the outer one's mark.
    p.entry.modalDialogOpen = modal;
    if (answer.choice == PrintWhereChoice::Cancel) p.print.cancelled = true;
    if (reportMode) {
        // Only a list or the printer has a letter of its own; every other answer, Cancel included,
        // is recorded as 'X'.
        p.print.reportChoice = answer.choice == PrintWhereChoice::List      ? 'S'
                               : answer.choice == PrintWhereChoice::Printer ? 'P'
                                                                            : 'X';
        SetPrintDestination(p, 'X');
        return;
    }
    // A file or list has already set its destination in its callback, and a cancel must leave the
    // destination alone, so only the printer is left to handle.
    if (answer.choice == PrintWhereChoice::Printer) SetPrintDestination(p, 'P');
}

}  // namespace

void PrintFormFeed(TPrgData& p)
{
    Services().print->FormFeed(p);
    ControlState(p).newPage = false;
}

// The stop flag is tested before each line, so a stop raised while a line is being output ends the
// loop. A count of zero or less prints nothing.
void PrintBlankLines(TPrgData& p, int32_t count)
{
    for (int32_t n = 0; n < count && !p.run.stopFlag; ++n) OutputNewLine(p);
}

// Draws a box between two cells given as 1-based columns and rows. The corners are turned into
// pixels of the current window for 'S' and into printer units for 'P'; a printer in direct mode
// and all other destinations draw nothing. `clear` has an effect on the screen only.
void DrawPrintBox(TPrgData& p, int32_t column1, int32_t row1, int32_t column2, int32_t row2,
                  bool clear, int32_t color, int32_t lineWidth)
{
    const char destination = p.print.destination;
    TWindow* window = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    if (destination == 'S') {
        TVisualControl* windows = Windows(p);
        window = windows != nullptr ? windows->CurrentWindow() : nullptr;
        if (window == nullptr) return;
        // Clearing does not look at the coordinates and draws no new box.
        if (clear) {
            window->ClearBoxes();
            return;
        }
        const DisplaySettings display = SysDataExists() ? SysData().display : DisplaySettings{};
        cellWidth = display.colPixels;
        cellHeight = display.rowPixels;
    } else if (destination == 'P' && !ControlState(p).printer.direct) {
        cellWidth = Services().print->CharacterWidth(p);
        cellHeight = ControlState(p).printer.lineHeight;
    } else {
        return;
    }
    // Cells are at most 2^30 apart (PBOX clamps them), and a cell is a few dozen pixels.
    const auto centre = [](int32_t cell, int32_t size) {
        // Lines run through the middle of a cell: with cells 8 wide, column 1 gives 0 * 8 + 4 = 4
        // and column 10 gives 9 * 8 + 4 = 76. The product is formed in 64 bits because a far cell
        // times its size can exceed 32 bits; the clamp then brings it back into range.
        return static_cast<int32_t>(
            std::clamp<int64_t>((int64_t{cell} - 1) * size + size / 2, INT32_MIN, INT32_MAX));
    };
    // The pen is one wider than the width asked for: 1 gives 2 and 3 gives 4, while zero or a
    // negative width gives 1.
    const int32_t pen = lineWidth > 0 ? lineWidth + 1 : 1;
    if (window != nullptr) {
        // A colour of zero or less means "not given": the screen then takes the configured box
        // colour, or clWindow when there is no system data. On paper the same case becomes 0,
        // black.
        const int32_t boxColor =
            color > 0 ? color : (SysDataExists() ? SysData().color(ScreenColor::BoxBkg) : clWindow);
        window->DrawBox({centre(column1, cellWidth), centre(row1, cellHeight),
                         centre(column2, cellWidth), centre(row2, cellHeight), pen, boxColor});
        return;
    }
    const uint32_t rgb = color > 0 ? static_cast<uint32_t>(color) : 0;
    Services().print->DrawBox(p, centre(column1, cellWidth), centre(row1, cellHeight),
                              centre(column2, cellWidth), centre(row2, cellHeight), pen, rgb);
}

// `letter` must already be upper case, and an unknown one changes nothing. `fileName` matters only
// for 'D'. The results of StartList and StartDiskFile can be dropped because those functions show
// their own warnings. 'A' and 'L' ask the user and act on the answer, while 'X' only records it.
void SelectPrintDestination(TPrgData& p, char letter, std::string_view fileName)
{
    switch (letter) {
    case 'P':
    case 'S':
        SetPrintDestination(p, letter);
        return;
    case 'W':
        StartList(p);
        return;
    case 'A':
    case 'L':
        AskPrintWhere(p, false);
        return;
    case 'X':
        AskPrintWhere(p, true);
        return;
    case 'D':
        StartDiskFile(p, fileName);
        return;
    default:
        return;
    }
}

// Form programs skip this command, as they do CLSPF, LD_PDRV and SHOW_PLINE.
void CmdPTOF(TPrgData& p)
{
    if (p.formProgram) return;
    PrintPageBreak(p);
}

void CmdCLSPF(TPrgData& p)
{
    if (p.formProgram) return;
    ClosePrintFile(p);
}

void CmdPBLNK(TPrgData& p)
{
    if (!Prints(p)) return;
    // The operand's letter selects the output for this command only; each SwitchOutput needs the
    // matching RestoreOutput, so there must be no early return between the two.
    SwitchOutput(p, static_cast<char>(OperandByte(p, PblnkRecord::kPtw)), false);
    PrintBlankLines(p, OperandInt(p, PblnkRecord::kCount));
    RestoreOutput(p, false);
}

void CmdPVERT(TPrgData& p)
{
    if (!Prints(p)) return;
    // PVERT reads its operands through PblnkRecord too, but here the count field holds the line to
    // move to.
    const int32_t line = OperandInt(p, PblnkRecord::kCount);
    SwitchOutput(p, static_cast<char>(OperandByte(p, PblnkRecord::kPtw)), false);
    if (line <= OutputRowCount(p) && OutputLine(p) < line) PrintBlankLines(p, line - OutputLine(p));
    RestoreOutput(p, false);
}

void CmdPBOX(TPrgData& p)
{
    if (!Prints(p)) return;
    int32_t lineWidth = OperandInt(p, PboxRecord::kLine);
    // Style 'D' without a width counts as width 1, which DrawPrintBox draws with a pen of 2.
    if (lineWidth == 0 && Upper(OperandByte(p, PboxRecord::kStyle)) == 'D') lineWidth = 1;
    const bool abs = OperandIsY(p, PboxRecord::kAbs);
    TVisualControl* windows = Windows(p);
    // True only when this command itself turns full screen on, so that the reset at the end does
    // not switch off a mode that was already set.
    const bool fullScreen = abs && !windows->fullScreen;
    if (fullScreen) windows->fullScreen = true;
    const int32_t column1 = std::max(1, OperandInt(p, PboxRecord::kColumn));
    const int32_t row1 = std::max(1, OperandInt(p, PboxRecord::kRow));
    // The far corner is inclusive: column 5 with width 10 ends at 14. The sum is 64-bit because a
    // large width added to the column could overflow 32 bits.
    const int64_t column2 = int64_t{column1} + OperandInt(p, PboxRecord::kWidth) - 1;
    const int64_t row2 = int64_t{row1} + OperandInt(p, PboxRecord::kLength) - 1;
    // `low` is the near corner, so a width or length of zero or less cannot turn the box inside
    // out: column 5 with width 0 gives 4, which is raised to 5.
    const auto clamp = [](int64_t v, int32_t low) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, low, INT32_MAX / 2));
    };
    DrawPrintBox(p, column1, row1, clamp(column2, column1), clamp(row2, row1),
                 OperandIsY(p, PboxRecord::kClear), OperandInt(p, PboxRecord::kColor), lineWidth);
    if (fullScreen) windows->fullScreen = false;
}

void CmdPON(TPrgData& p)
{
    if (!Prints(p)) return;
    const char letter = Upper(OperandByte(p, PonRecord::kLetter));
    // With no letter given the user is asked, as for 'A'.
    SelectPrintDestination(p, letter == 0 ? 'A' : letter, OperandText(p, PonRecord::kFileName));
}

void CmdPCHR(TPrgData& p)
{
    if (!Prints(p)) return;
    SwitchOutput(p, static_cast<char>(OperandByte(p, PchrRecord::kPtw)), false);
    // Tested after the switch, so it is the selected output that counts. The screen is sent no
    // printer codes, but the output is still restored below.
    if (p.print.destination != 'S') {
        const Operand list = GetOperand(p, PchrRecord::kList);
        // Operand type 0 means that no list was given; the code is then looked for by its name,
        // trimmed and in upper case. A list wins over a name when both are present.
        if (list.type != 0)
            SendPrinterCode(p, list, {});
        else
            SendPrinterCode(p, Operand{}, UpperTrimmed(OperandText(p, PchrRecord::kName)));
    }
    RestoreOutput(p, false);
}

void CmdPSET(TPrgData& p)
{
    if (!Prints(p)) return;
    // Zero keeps the present value, here and in the two lines below, so a program can change one
    // measure alone.
    if (const int32_t v = OperandInt(p, PsetRecord::kWidth); v != 0) p.print.width = v;
    if (const int32_t v = OperandInt(p, PsetRecord::kPaperLines); v != 0) p.print.paperLines = v;
    if (const int32_t v = OperandInt(p, PsetRecord::kPrintedLines); v != 0) p.print.lines = v;
    const std::string where = UpperTrimmed(OperandText(p, PsetRecord::kWhere));
    // Only the first letter counts, so "disk" and "D" mean the same.
    const char letter = where.empty() ? 0 : where[0];
    if (letter == 'P' || letter == 'S') SetPrintDestination(p, letter);
    if (letter == 'D') {
        // PSET never opens a file: 'D' only goes back to one that is already open. Without one the
        // command ends here, with the measures above already changed and the position not reset.
        if (!PrintFileOpen(p)) return;
        p.print.destination = 'D';
    }
    // Also reached when no destination or an unknown letter was given.
    HomeOutput(p);
}

void CmdLD_PDRV(TPrgData& p)
{
    if (p.formProgram) return;
    std::string name = OperandText(p, LeadingRecord::kValue);
    // Removes trailing blanks only. For a name of blanks alone, find_last_not_of returns npos, and
    // npos + 1 wraps to 0, so the whole string is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    LoadPrinterControlFile(name);
}

void CmdSHOW_PLINE(TPrgData& p)
{
    if (p.formProgram) return;
    p.print.lineCountColumn = OperandInt(p, ShowPlineRecord::kColumn);
    p.print.lineCountRow = OperandInt(p, ShowPlineRecord::kRow);
    p.print.lineCountShown = true;
    // Each SHOW_PLINE starts the count afresh, even when the counter was already shown.
    p.print.lineCount = 0;
}

// Fills only the slots of these commands and leaves the others as they are. The span's fixed
// length ties the table to kCommandSlots at compile time.
void InstallPrintCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodePBLNK] = CmdPBLNK;
    table[kOpcodePBOX] = CmdPBOX;
    table[kOpcodePCHR] = CmdPCHR;
    table[kOpcodePFMT] = CmdPFMT;
    table[kOpcodePON] = CmdPON;
    table[kOpcodePVERT] = CmdPVERT;
    table[kOpcodePTOF] = CmdPTOF;
    table[kOpcodeCLSPF] = CmdCLSPF;
    table[kOpcodePSET] = CmdPSET;
    table[kOpcodeLD_PDRV] = CmdLD_PDRV;
    table[kOpcodeSHOW_PLINE] = CmdSHOW_PLINE;
    table[kOpcodePRINT_PROGRESS] = CmdPRINT_PROGRESS;
}

}  // namespace qel
