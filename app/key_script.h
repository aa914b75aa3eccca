// The key script of a headless run: a file, named by QELPRO_KEY_SCRIPT, whose keys the
// runtime takes as a person types them, one each time it waits for input, and which asks for
// pictures of the character screen at chosen moments. Tests of the built runtime drive it
// with one; a run without the variable has no script at all.
//
// The file holds one item a line (blank lines and lines starting with # are skipped):
//   type TEXT   the characters of TEXT (UTF-8), one key each, blanks kept
//   key NAME    one key: ENTER, BKSP, SPACE, or a key name of the language (F1, SF1, ^F1,
//               @F1, ESC, UP, DOWN, LTA, RTA, HOME, END, PGUP, PGDN, INSERT, DELETE, TAB,
//               BCKTAB, ^A .. ^Z, @A .. @Z)
//   snap NAME   the character screen as the screen reader reads it, to NAME.txt beside the
//               script (rows, colours and entry controls), and its picture to NAME.png;
//               with a box or dialog open over it (a field's help, a question, "Print
//               Where?", the "List to Screen" viewer) also that one's caption and what it
//               says to NAME-dialog.txt and its picture to NAME-dialog.png; without a
//               character screen, a tool's dialog (the encipher tool's) alone, else the
//               active window (a designed form) and what its controls show (a disabled one
//               marked so) to NAME.txt and NAME.png; with a designed form in front of the
//               character screen (a form program it started), that form to NAME.txt and
//               NAME.png and a box over it to NAME-dialog.txt and .png; with a pop-up menu
//               open also its items (name and caption, a line each) to NAME-menu.txt and
//               its picture to NAME-menu.png
//   click NAME  a left click in the middle of the control of that name (its component name)
//               on the active window, or with a pop-up menu open in the middle of its item
//               of that name, as the window system sends it: pressed at one wait and
//               released at the next, as a person's finger comes up after what the press did
//   click C,R   the same in the middle of the character screen's cell at column C and row R
//               (from 1)
//   click NAME C,R  the same in the middle of the cell at column C and row R (from 0, its
//               header row 0, as a snapshot's "@row,col" counts them) of the grid of that
//               name, once the cell is in sight
//               A click on a disabled control or item does nothing, as a person's does; the
//               script then stops there at once, says so on standard error and asks the
//               runtime to end (`Failed`, and the runtime's exit status 6), since what the
//               script types next was meant for what the click would have opened.
//
// Invariants:
//  - An item is taken only when the runtime waits for a person (platform/input_waits.h: a
//    field entry, menu, list, key wait, box or the idle main loop) and a whole pass of the
//    event loop has found nothing to deliver, so the key before it has done all it does.
//  - One key per wait; a snapshot is taken at a wait and the next item waits for the same
//    or a later one. Keys go through the window-system queue (platform/gui_window_keys.h),
//    the way of a real key.
//  - When the items run out the script does nothing more: the runtime goes on as with a
//    person who stopped typing.
//  - The file is outside input, read as every such file is (platform/input_file.h): only a
//    regular file, bounded in size, so that no FIFO or device can hold or fill the start.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui_window_keys.h"

namespace qel {

struct ScriptItem {
    // A click is pressed at one wait and becomes the Release of the next. A pause lets the
    // runtime run its timers for `milliseconds` before the next item.
    enum class Kind { Key, Snapshot, Click, Release, Pause };
    Kind kind = Kind::Key;
    int milliseconds = 0;
    TypedKey key;
    std::filesystem::path snapshot;  // without its extension
    std::string control;             // the control a click is for; empty for a cell
    // The character screen's cell a click is for, or a grid's (-1 for the middle of the
    // control).
    int column = -1, row = -1;
    QPointer<QWindow> window;        // where a release goes, and at what point
    QPoint at;
};

// The items of a script's text; a line that means nothing gives an error naming it.
struct ParsedScript {
    std::deque<ScriptItem> items;
    std::string error;
};
ParsedScript ParseKeyScript(const std::string& text, const std::filesystem::path& folder);

class KeyScript final : public QObject {
public:
    // The script named by QELPRO_KEY_SCRIPT; nothing when the variable is unset. A script
    // that cannot be read or has a bad line writes why to `error` and gives nothing.
    static std::unique_ptr<KeyScript> FromEnvironment(std::string& error);

    explicit KeyScript(std::deque<ScriptItem> items);
    ~KeyScript() override;
    KeyScript(const KeyScript&) = delete;
    KeyScript& operator=(const KeyScript&) = delete;

    std::size_t ItemsLeft() const { return items_.size(); }
    // Whether a click found its control disabled; `onFailure` runs once when it does.
    bool Failed() const { return failed_; }
    void SetOnFailure(std::function<void()> onFailure) { onFailure_ = std::move(onFailure); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AboutToBlock();
    void PostTick();
    void TakeItems();

    std::deque<ScriptItem> items_;
    unsigned long delivered_ = 0;  // events delivered in the application, ticks not counted
    unsigned long seen_ = 0;       // delivered_ at the tick before
    bool tickPosted_ = false;
    bool confirming_ = false;
    bool failed_ = false;
    std::function<void()> onFailure_;
    std::optional<std::chrono::steady_clock::time_point> pauseEnds_;
};

// Writes what the screen reader reads of the character screen to `path` (text). False when
// there is no character screen or the file cannot be written.
bool WriteScreenSnapshot(const std::filesystem::path& path);
// Writes the open box or dialog, if there is one, to `base`-dialog.txt and .png. False when
// there is none; files that cannot be written are named on standard error.
bool WriteDialogSnapshot(const std::filesystem::path& base);
// Writes the active window, when it is no character screen, to `base`.txt (its title and what
// its controls show, in the order they were made) and `base`.png.
bool WriteWindowSnapshot(const std::filesystem::path& base);
// The open pop-up menu, if there is one, to `base`-menu.txt and .png; false and the errors
// as for a dialog.
bool WriteMenuSnapshot(const std::filesystem::path& base);
// Where a click goes, its window and the point in it: a pop-up menu's item of that name when
// a menu is open, else the control of that name on the active window (with a column and
// row, that cell of the grid of that name), or (no name) the character screen's cell;
// nothing when there is no such thing showing. `enabled` is false for a disabled control or
// item, which a click does nothing to.
struct ClickPoint {
    QWindow* window = nullptr;
    QPoint at;
    bool enabled = true;
};
std::optional<ClickPoint> ControlPoint(const std::string& name, int column = -1, int row = -1);
std::optional<ClickPoint> CellPoint(int column, int row);

}  // namespace qel
