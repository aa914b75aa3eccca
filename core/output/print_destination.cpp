// Print destination, output position, page end and the key wait of a program.
#include "core/output/print_destination.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/output/control_services.h"
#include "core/output/key_wait.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "core/vm/traps.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr std::size_t kMaxPrinterSection = 40;
constexpr std::size_t kMaxFontName = 40;

char ValidDestination(char letter)
{
    switch (letter) {
    case 'S':
    case 'P':
    case 'D':
    case 'W':
    case 'X':
        return letter;
    default:
        return 'S';
    }
}

// The window screen output goes to; nullptr when the program has none.
TWindow* ScreenWindow(TPrgData& p)
{
    if (p.print.destination != 'S') return nullptr;
    TVisualControl* windows = Windows(p);
    return windows != nullptr ? windows->CurrentWindow() : nullptr;
}

void DeleteSpool(const std::string& name)
{
    if (name.empty()) return;
    if (auto path = ResolvePath(name)) {
        // A failure goes into ec, so a spool file that is already gone or cannot be removed raises
        // no exception.
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
}

// Looks at the job flag first and the letter second: SwitchOutput can have set the letter to S
// while a printer document is still running, and that document must be ended all the same.
// SetPrintDestination puts in the new letter afterwards, so the one left here does not last.
void CloseDestination(TPrgData& p)
{
    PrintServices& print = *Services().print;
    if (p.print.jobActive) {
        if (ControlState(p).printer.continuous) print.FormFeed(p);
        print.EndDocument(p);
        p.print.jobActive = false;
        return;
    }
    if (p.print.destination != 'D' && p.print.destination != 'W') return;
    const bool spooled = p.print.spoolFileOpen;
    if (spooled) {
        print.OutputNewLine(p);
        print.ClosePrintFile(p);
        p.print.fileName = p.print.spoolFileName;
        // The letter is S before the viewer runs, so output asked for meanwhile goes to the screen
        // and not to the closed file.
        p.print.destination = 'S';
        Services().programs->ShowSpoolViewer(p, p.print.pageCount);
    } else {
        print.ClosePrintFile(p);
    }
    if (spooled) DeleteSpool(p.print.spoolFileName);
    p.print.spoolFileOpen = false;
}

IniFile SettingsFile()
{
    const std::string name = IncludeTrailingBackslash(Settings().iniFolder) + "QELPRO.INI";
    if (auto path = ResolvePath(name)) return IniFile(*path);
    // A missing file reads as empty: every value its default.
    return IniFile(std::filesystem::path("/nonexistent/QELPRO.INI"));
}

// Loads the current printer's section into the control state and p.print. Direct printing takes
// its page size and driver from the file; otherwise fonts and margins are read, and paperLines,
// width and lines keep the values they had.
void ReadPrinterSettings(TPrgData& p)
{
    PrintServices& print = *Services().print;
    PrinterSettings& s = ControlState(p).printer;
    std::string section = print.CurrentPrinterName();
    // A printer name of 45 characters is looked up under its first 40, so a longer section name in
    // the file would not be found.
    if (section.size() > kMaxPrinterSection) section.resize(kMaxPrinterSection);
    const IniFile ini = SettingsFile();
    // Starts from the defaults, so that a driver or font name read for the previous printer does
    // not survive in the branch that does not read it.
    s = PrinterSettings{};
    s.direct = ini.readBool(section, "PrintDirect", false);
    if (s.direct) {
        p.print.paperLines = ini.readInteger(section, "PrintPaper", 66);
        p.print.width = ini.readInteger(section, "PrintWidth", 80);
        p.print.lines = ini.readInteger(section, "PrintLines", 60);
        s.laser = ini.readBool(section, "PrintLaser", true);
        s.continuous = ini.readBool(section, "PrintContinuous", false);
        s.driver = ini.readString(section, "PrintDriver", s.laser ? "HP2" : "GENERIC");
        print.LoadPrinterControlFile(s.driver);
        return;
    }
    s.fontName = ini.readString(section, "FontName", "Courier New");
    if (s.fontName.size() > kMaxFontName) s.fontName.resize(kMaxFontName);
    p.print.regularFontSize = ini.readInteger(section, "RegularSize", 11);
    p.print.compressedFontSize = ini.readInteger(section, "CompressedSize", 7);
    s.marginTop = ini.readInteger(section, "MarginTop", 0);
    s.marginSide = ini.readInteger(section, "MarginSide", 0);
    s.lineSize = ini.readInteger(section, "LineSize", 0);
    s.laser = ini.readBool(section, "PrintLaser", false);
    s.bold = ini.readBool(section, "Bold", false);
}

// Needs the settings already read. jobActive is set only when the document has started, so
// CloseDestination does not end one that never began.
void BeginPrinter(TPrgData& p)
{
    PrintServices& print = *Services().print;
    switch (print.BeginDocument(p)) {
    case DocumentStart::Aborted:
        p.print.cancelled = true;
        return;
    case DocumentStart::Failed:
        // No printer that can start (none installed): the printing commands see a cancelled
        // job instead of writing to a document that never began.
        p.print.cancelled = true;
        RunWarning("The printer could not be started; nothing will be printed.");
        return;
    case DocumentStart::Started:
        break;
    }
    PrinterSettings& s = ControlState(p).printer;
    if (!s.direct) s.lineHeight = print.LineHeight(s.fontName, p.print.regularFontSize, s.bold);
    // A page end left pending by the earlier destination would otherwise eject a blank first page.
    ControlState(p).newPage = false;
    p.print.jobActive = true;
}

}  // namespace

// The order matters: CloseDestination still needs the old letter, and HomeOutput the new one.
// cancelled is cleared before BeginPrinter, which sets it again when the printer does not start.
void SetPrintDestination(TPrgData& p, char letter)
{
    CloseDestination(p);
    p.print.destination = ValidDestination(letter);
    HomeOutput(p);
    if (p.print.destination != 'P') return;
    p.print.cancelled = false;
    ReadPrinterSettings(p);
    BeginPrinter(p);
}

void HomeOutput(TPrgData& p)
{
    if (p.print.destination == 'S') {
        if (TWindow* w = ScreenWindow(p)) w->HomeCursor();
        return;
    }
    p.print.lineCounter = 1;
    p.print.columnCounter = 1;
}

int32_t OutputRowCount(TPrgData& p)
{
    if (p.print.destination == 'S') {
        TWindow* w = ScreenWindow(p);
        return w != nullptr ? w->Rows() : 0;
    }
    return p.print.lines;
}

int32_t OutputColCount(TPrgData& p)
{
    if (p.print.destination == 'S') {
        TWindow* w = ScreenWindow(p);
        return w != nullptr ? w->Columns() : 0;
    }
    return p.print.width;
}

int32_t OutputLine(TPrgData& p)
{
    if (p.print.destination == 'S') {
        TWindow* w = ScreenWindow(p);
        // Without a window the row count is 0 as well, so OutputValueText sees no line beyond the
        // area and starts no page break.
        return w != nullptr ? w->CursorRow() : 0;
    }
    return p.print.lineCounter;
}

void SetOutputLine(TPrgData& p, int32_t line)
{
    if (p.print.destination == 'S') {
        if (TWindow* w = ScreenWindow(p)) w->SetCursor(w->CursorColumn(), line);
        return;
    }
    p.print.lineCounter = line;
}

int32_t OutputColumn(TPrgData& p)
{
    if (p.print.destination == 'S') {
        TWindow* w = ScreenWindow(p);
        return w != nullptr ? w->CursorColumn() : 0;
    }
    return p.print.columnCounter;
}

void SetOutputColumn(TPrgData& p, int32_t column)
{
    if (p.print.destination == 'S') {
        if (TWindow* w = ScreenWindow(p)) w->SetCursor(column, w->CursorRow());
        return;
    }
    p.print.columnCounter = column;
}

void EndOutputPage(TPrgData& p)
{
    switch (p.print.destination) {
    case 'D':
    case 'W':
        // The eject waits until more output arrives, so a report that stops exactly at a page end
        // gets no empty page after it from here.
        ControlState(p).newPage = true;
        break;
    case 'P':
        if (ControlState(p).printer.direct)
            Services().print->FormFeed(p);
        else
            ControlState(p).newPage = true;
        break;
    case 'S': {
        const int answer = Dialogs().messageBox(
            {std::string(kContinueReportText), p.screen.caption, MB_OKCANCEL | MB_ICONINFORMATION});
        // Cancel raises the interrupt trap when the program has set one; otherwise it sets the
        // break flag, unless the program ignores that trap.
        if (answer == IDCANCEL) {
            LoopServices& traps = *Services().loopServices;
            if (traps.TrapIsSet(p, kTrapInterrupt)) {
                p.run.trapPending = true;
                p.run.pendingTrap = kTrapInterrupt;
                traps.RaisePendingTrap(p);
            } else if (!traps.TrapIgnored(p, kTrapInterrupt)) {
                p.run.breakFlag = true;
            }
        }
        // Runs after Cancel as well as after OK.
        if (TWindow* w = ScreenWindow(p)) w->ClearText();
        break;
    }
    default:
        break;
    }
    HomeOutput(p);
}

void PrintPageBreak(TPrgData& p)
{
    const TrapEntry trap = GetTrap(p, kTrapPageBreak);
    if (trap.kind == kTrapIgnore) {
        if (TWindow* w = ScreenWindow(p)) w->ScrollUp();
        return;
    }
    EndOutputPage(p);
    if (trap.kind != kTrapGosub) return;
    if (const auto location = TrapLocation(p, kTrapPageBreak)) RunNestedAt(*location);
}

// Holds one saved letter: a second switch to P or S before RestoreOutput replaces it. Another
// letter leaves the destination alone, but fullScreen still takes effect.
void SwitchOutput(TPrgData& p, char letter, bool fullScreen)
{
    if (letter == 'P' || letter == 'S') {
        p.print.savedDestination = p.print.destination;
        p.print.destination = letter;
    }
    if (fullScreen)
        if (TVisualControl* windows = Windows(p)) windows->fullScreen = true;
}

void RestoreOutput(TPrgData& p, bool fullScreen)
{
    if (p.print.savedDestination != 0) {
        p.print.destination = p.print.savedDestination;
        p.print.savedDestination = 0;
    }
    if (fullScreen)
        if (TVisualControl* windows = Windows(p)) windows->fullScreen = false;
}

void WaitForKey(TPrgData& p)
{
    p.entry.keyReady = false;
    p.run.trapPending = false;
    p.entry.leaveField = false;
    const uint16_t lastKey = p.entry.lastKey;
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    // An end other than None returns at once without touching p, which may no longer exist.
    while (!p.entry.keyReady && !p.run.trapPending && !p.entry.leaveField)
        if (PumpKeyWait(p, alive) != WaitEnd::None) return;
    // The wait leaves lastKey as it was before, so the key that ended it does not show there.
    p.entry.lastKey = lastKey;
    if (p.run.trapPending) Services().loopServices->RaisePendingTrap(p);
    // The trap may have ended the program, so p is used again only while its control state lives.
    if (alive.expired()) return;
    p.run.breakFlag = false;
    p.entry.keyReady = false;
    p.entry.leaveField = false;
}

}  // namespace qel
