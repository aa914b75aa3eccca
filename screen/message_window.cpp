// The bottom message window and the field help.
#include "screen/message_window.h"

#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/dialogs.h"
#include "screen/character_screen.h"

namespace qel::screen {
namespace {

// Wraps a text into a bordered window low on the character screen, and answers a help request made
// while a field is being entered. The window path goes from wrapping to sizing, opening, writing
// and, when it waits, putting the saved screen back. The help path tries the sources of the
// running ENTER record in a fixed order and ends at the first that applies, with a plain box as
// the last resort. Both work on the state in TPrgData: help routines run with the entry marked as
// not in progress, and the flags are set back afterwards so that the entry carries on.
constexpr int kTrapF1 = 1;

void HelpBox(std::string_view text)
{
    BoxRequest box{std::string(text), std::string(kHelpCaption), MB_OK | MB_ICONINFORMATION};
    EnlargeMessageBox(box);
    Dialogs().messageBox(box);
}

// The focus back to the control being entered, its text selected.
void Refocus(TPrgData& p)
{
    // Does nothing unless a field entry is running on a form that has an entry control. Controls
    // other than a QLineEdit get the focus without a selection.
    TForm2* form = TheScreenForm();
    if (form == nullptr || form->EntryControl() == nullptr || !p.entry.fieldEntry) return;
    form->EntryControl()->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(form->EntryControl())) edit->selectAll();
}

// Runs the subroutine at `position` with the entry paused, as a trap's routine would.
void RunHelpRoutine(TPrgData& p, int32_t position)
{
    // The entry flag is down only while the nested routine runs. Clearing keyReady and trapPending
    // afterwards keeps a key or trap left over from the routine from being taken as input to the
    // resumed entry.
    p.entry.entryInProgress = false;
    RunNestedAt(position);
    p.entry.entryInProgress = true;
    p.entry.keyReady = false;
    p.run.trapPending = false;
}

}  // namespace

std::vector<std::string> WrapMessageText(std::string_view text, int width)
{
    std::vector<std::string> lines;
    // A width below 1 is raised to 1, so each pass takes at least one character and the loop ends.
    const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + w);
        if (end < text.size() && text[end] != ' ') {
            // Looks back for a blank when the cut would fall inside a word. With width 7, "hello
            // world" has 'o' at index 7, finds the blank at 5 and gives "hello" and "world". With
            // width 4, "abcdefghij" has no blank and is cut into "abcd", "efgh" and "ij".
            const std::size_t blank = text.rfind(' ', end);
            if (blank != std::string_view::npos && blank > at) end = blank;
        }
        std::string line(text.substr(at, end - at));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    // An empty text still gives one empty line, so callers may read lines[0].
    if (lines.empty()) lines.emplace_back();
    return lines;
}

void ShowMessageWindow(TPrgData& p, std::string_view text, bool waitForKey, int milliseconds)
{
    TVisualControl* windows = Windows(p);
    if (windows == nullptr || TheScreenForm() == nullptr) return;
    const DisplaySettings& display = SysData().display;
    const std::vector<std::string> lines = WrapMessageText(text);
    const int n = static_cast<int>(lines.size());
    // The 2 extra columns are the border. On an 80-column screen a text of several lines gets 60
    // columns, which is the wrap width of 58 plus 2.
    const int width =
        n == 1 ? static_cast<int>(lines[0].size()) + 2 : display.videoCols - 20;
    const bool restores = waitForKey || milliseconds > 0;
    // The screen has to be saved before the window opens, or the mark would already include it. A
    // window that stays takes no mark.
    const int mark = restores ? windows->SaveScreen(true) : 0;

    WindowOpen open;
    open.columns = std::clamp(width, 3, display.videoCols);
    open.rows = std::min(n + 2, display.videoRows);
    open.column = std::max((display.videoCols - open.columns) / 2, 1);
    // A text of more lines than fit starts at the top row rather than above the screen.
    open.row = std::max(display.videoRows - (n + 2), 1);
    open.box = 'S';
    open.shadow = 'R';
    TextWindow* window = OpenWindow(p, open);
    if (window == nullptr) {
        // The mark is given up on this path too, as no restore will follow.
        if (restores) windows->DropSavedScreen(mark, true);
        return;
    }
    // Row 1 of the window is the border, so line j goes to row j + 1.
    for (int j = 1; j <= n; ++j) window->WriteRowLabel(j + 1, 1, lines[static_cast<std::size_t>(j - 1)]);
    window->Show(true);

    if (waitForKey) {
        // The wait pumps messages, and the program may end in them: nothing of it is left
        // to restore then.
        const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
        WaitForKey(p);
        if (alive.expired()) return;
    } else if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    } else {
        return;
    }
    // The mark belongs to the control it was taken from, so it is used only if that is still the
    // program's control.
    if (Windows(p) == windows) windows->RestoreScreen(mark, true);
}

void ShowFieldHelp(TPrgData& p)
{
    // An operand type of 0 means that ENTER has no HELP operand; the label and the F1 trap are
    // looked at only then.
    const char type = static_cast<char>(OperandByte(p, EnterRecord::kHelp));
    if (type == 'C') {
        HelpBox(ValueText(p, GetOperand(p, EnterRecord::kHelp)));
        p.entry.keyReady = false;
        Refocus(p);
        return;
    }
    if (type != 0) {
        p.entry.entryInProgress = false;
        p.entry.fieldHelp = ValueBool(p, GetOperand(p, EnterRecord::kHelp));
        p.entry.entryInProgress = true;
        p.entry.keyReady = false;
        p.run.trapPending = false;
        p.entry.fieldHelp = false;
        Refocus(p);
        return;
    }
    const uint32_t label = OperandDword(p, EnterRecord::kHelpLabel);
    if (label != 0) {
        // A label without a target falls through to the F1 trap instead of ending the help.
        if (const std::optional<int32_t> at = p.LabelTarget(static_cast<int32_t>(label))) {
            RunHelpRoutine(p, *at);
            p.entry.lastKey = 999;
            Refocus(p);
            return;
        }
    }
    if (GetTrap(p, kTrapF1).kind == kTrapGosub) {
        if (const std::optional<int32_t> at = TrapLocation(p, kTrapF1)) {
            TForm2* form = TheScreenForm();
            // The routine may destroy the edit control. The QPointer then turns null and the text
            // is not put back.
            const QPointer<QLineEdit> edit =
                form != nullptr ? qobject_cast<QLineEdit*>(form->EntryControl()) : nullptr;
            const QString kept = edit != nullptr ? edit->text() : QString();
            RunHelpRoutine(p, *at);
            if (edit) edit->setText(kept);
            // The flag is raised only while the focus moves and then gets its earlier value back,
            // which may itself have been true.
            const bool modal = p.entry.modalDialogOpen;
            p.entry.modalDialogOpen = true;
            Refocus(p);
            p.entry.modalDialogOpen = modal;
            return;
        }
    }
    HelpBox(kNoHelpText);
    Refocus(p);
}

}  // namespace qel::screen
