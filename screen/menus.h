// The light-bar menus of the character screen: a text window whose choice rows (or, for the
// older menu in several columns, labels laid over its rows) are highlighted in turn, with a
// modal loop that pumps the screen's messages and reads the program's key state after each
// pump. TMenuCmd is NMENU's menu (separators, return values, sub-menus opened by a negative
// value or by the mouse, Left/Right labels, ON_MOVE); TOldMenuCmd is MENU's (choices from an
// array of captions that carry their own cell, wrap-around, the Left/Right traps).
//
// Invariants:
//  - A choice is made only on a row or cell the window has: choices past the window's last
//    text row, and labels outside its text area, are not made, so nothing indexes a missing
//    row label.
//  - The loop stops as soon as its program is gone (its control record expired), the runtime
//    closes, the pump fails or the program is stopped; after a loss nothing of the program is
//    touched again (Lost()).
//  - A sub-menu is held by a shared pointer while it runs, so the program's table may drop it
//    meanwhile; a sub-menu that is running is never opened again inside itself.
//  - Mouse events only note what was clicked or hovered; the loop acts on them between pumps,
//    so no nested loop runs inside an event handler.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "core/program/operand.h"
#include "core/runtime/program_control_state.h"
#include "core/values/color_names.h"
#include "screen/text_window.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

inline constexpr int kMaxSubMenus = 100;
inline constexpr int kMaxOldMenuChoices = 200;

// What a menu statement gives its menu.
struct TMenuOps {
    int column = 1, row = 1;
    int rows = 0, columns = 0;  // LEN and WDT; 0: as large as the choices need
    Operand counter;            // CNTR
    int32_t choiceCount = 0;    // NCH
    int32_t perColumn = 1;      // CPC
    int32_t captionWidth = 0;   // MCW
    char box = 0, shadow = 0, titlePlace = 0;
    std::string title;
    Operand help, onMove;
    int32_t leftLabel = 0, rightLabel = 0, escLabel = 0, helpLabel = 0;
    bool autoChoose = false, useTraps = false, useColors = false, noEsc = false;
};

struct MenuColors {
    TColor back = 0, text = 0, highBack = 0, highText = 0;
};

// The part both menus share: the window, the choices and their labels, the highlight, the
// mouse and the pump.
class MenuBase : public QObject, public KeptMenu {
public:
    MenuBase(TPrgData& program, TMenuOps ops, MenuColors colors);
    ~MenuBase() override;

    TextWindow* Window() const { return window_.get(); }
    int ChoiceCount() const { return static_cast<int>(choices_.size()); }
    int Highlighted() const { return highlighted_; }
    CellLabel* ChoiceLabel(int n) const;
    char Accelerator(int n) const;
    // The program went away while the menu waited.
    bool Lost() const { return lost_; }
    // The menu ended on a trap that the caller raises once the screen is back.
    bool TrapToRaise() const { return trapToRaise_; }
    // Ends the loop without a choice (a parent menu's hover moved elsewhere).
    void Close() { closed_ = true; }

protected:
    struct Choice {
        QPointer<CellLabel> label;
        char accelerator = 0;
        int32_t value = 0;
    };

    bool OpenMenuWindow();
    void AddChoice(CellLabel* label, char accelerator, int32_t value, int underline);
    // Normal colours for the old choice, highlight colours for n; CNTR := n; ON_MOVE.
    void Highlight(int n);
    virtual void Highlighted(int /*n*/) { }
    // The key state cleared, the keypad mapped, the menu focused; started on CNTR's choice.
    void BeginLoop(int start);
    void EndLoop();
    // One message; false once the loop must stop (Lost() tells whether the program went).
    bool Pump();
    // The trap number a pending trap stands for as a key, as its virtual key; 0 for none.
    static uint16_t TrapKey(int trap);
    int ChoiceOf(const QObject* label) const;
    // Enter, Home, End, Up and Down, alike in both menus; false for any other key.
    bool MoveKey(uint16_t key, bool wrap);
    // The choice whose accelerator the key types; 0 for none.
    int ChoiceWithAccelerator(uint16_t key, uint8_t shift) const;
    void StoreCounter(int32_t value);
    void Evaluate(Operand expression);
    void FocusBackToEntry();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TPrgData& p_;
    TMenuOps ops_;
    MenuColors colors_;
    std::unique_ptr<TextWindow> window_;
    std::vector<Choice> choices_;  // choice n at [n - 1]
    int highlighted_ = 0;
    bool done_ = false, closed_ = false, lost_ = false, trapToRaise_ = false;
    int clicked_ = 0, hovered_ = 0;
    MenuBase* openSub_ = nullptr;  // the sub-menu running over this menu
    std::weak_ptr<ProgramControlState> alive_;
};

// One text of a choice list: a choice, or "--" / "==" for a separator row.
struct MenuEntry {
    std::string text;
    int32_t value = 0;
};

class TMenuCmd final : public MenuBase {
public:
    TMenuCmd(TPrgData& program, TMenuOps ops);
    // Opens the window (hidden) and lays the entries on its rows.
    bool SetUp(const std::vector<MenuEntry>& entries);
    // Runs until a choice, Esc, a label jump or a trap: the result (a choice's value or
    // number, 0 for none). Sub-menus chosen by a negative value run inside.
    int32_t Run();
    bool Running() const { return running_; }
    // The choice on text row `row`; 0 for a separator or no choice.
    int ChoiceOnRow(int row) const;

private:
    int32_t Loop(int start);
    void Key(uint16_t key, uint8_t shift);
    // Runs sub-menu n over this one; its result, 0 when it ended without one.
    int32_t RunSubMenu(int32_t n);
    void Hovered(int n);
    void Highlighted(int n) override;

    std::vector<int> rowChoice_;  // per text row, 0 for a separator
    int32_t result_ = 0;
    bool running_ = false;
};

class TOldMenuCmd final : public MenuBase {
public:
    TOldMenuCmd(TPrgData& program, TMenuOps ops, MenuColors colors);
    // Opens the window and lays the choice texts: caption(MCW), column(2), row(2),
    // accelerator(1). False after warning 261.
    bool SetUp(const std::vector<std::string>& texts);
    void Run();

private:
    void Key(uint16_t key, uint8_t shift);
    void Choose(int n);
};

// The colours a menu shows: a pair that would hide its text (choices or the highlighted one)
// becomes the screen's menu or choice colours (screen_colors.h).
MenuColors ReadableMenuColors(MenuColors colors);

// The colours of NMENU's menus: the settings' menu colours with USE_COLORS, else the system's.
MenuColors NewMenuColors(bool useColors);
// Sub-menu n of the program, or nullptr.
std::shared_ptr<TMenuCmd> SubMenu(TPrgData& program, int32_t n);

}  // namespace qel::screen
