// The data-entry contract: what every control that edits a program field shares.
//
// The form binder reads and writes the binding properties by name, copies the bound field's
// record into FieldLink and fills the key-trap table; the control itself runs no program
// code. It posts what happened to the nearest enclosing form (UM_RUNTRAP, the mouse messages
// UM_CTLMOUSEMOVE .. UM_CTLRBUTTONUP) or to its attached grid (UM_GRIDNAVKEY), so every label
// runs after the key or mouse event that caused it has finished.
//
// EntryContract holds the state and the steps; DataEntry<Base> (data_entry.h) joins them to
// a control class and runs them from its key, focus and mouse steps.
//
// Invariants:
//  - Every label location starts at -1 (no label), ChangePrgLoc included: a control made
//    in code and never bound must not run the code at location 0 on every change.
//  - Posting never sends: nothing of a form runs inside the control's key or mouse step.
//  - An attached grid or a status bar that is destroyed reads as none.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "controls/base/control.h"
#include "controls/base/font.h"
#include "core/values/color_names.h"
#include "core/vm/operands.h"
#include "platform/virtual_keys.h"

namespace qel::ui {

inline constexpr int kKeyTrapSlots = 129;
// The kind of a key-trap slot whose location is posted; any other kind is no trap.
inline constexpr uint8_t kKeyTrapSet = 2;

struct KeyTrapSlot {
    int32_t location = -1;
    uint8_t kind = 0;
};

// Slot n belongs to key-trap number n, 1 .. 129.
class KeyTrapSlots {
public:
    KeyTrapSlot& operator[](int number) { return slots_.at(static_cast<std::size_t>(number - 1)); }
    const KeyTrapSlot* find(int number) const
    {
        return number >= 1 && number <= kKeyTrapSlots
                   ? &slots_[static_cast<std::size_t>(number - 1)]
                   : nullptr;
    }
    void clear() { slots_.fill({}); }

private:
    std::array<KeyTrapSlot, kKeyTrapSlots> slots_{};
};

inline constexpr char kNoExpression = 0;

// The keys that move a grid's rows (PgUp, PgDn, End, Home, Up, Down): what an attached
// control passes to its grid and what the grid handles as UM_GRIDNAVKEY.
bool IsGridNavigationKey(uint16_t key);

// Posts a mouse step of the widget to its nearest form, at screen coordinates: a press or
// release of the left or right button, or a move; the middle button posts nothing.
void PostMouseDown(QWidget& widget, MouseButton button, int x, int y);
void PostMouseUp(QWidget& widget, MouseButton button, int x, int y);
void PostMouseMove(QWidget& widget, int x, int y);

class EntryContract {
public:
    explicit EntryContract(Control& self);
    virtual ~EntryContract() = default;
    EntryContract(const EntryContract&) = delete;
    EntryContract& operator=(const EntryContract&) = delete;

    // ---- Published properties ----
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name) { fieldName_ = name; }
    int32_t DispPrgLoc() const { return dispPrgLoc_; }
    void SetDispPrgLoc(int32_t loc) { dispPrgLoc_ = loc; }
    int32_t ClickPrgLoc() const { return clickPrgLoc_; }
    void SetClickPrgLoc(int32_t loc) { clickPrgLoc_ = loc; }
    int32_t ChangePrgLoc() const { return changePrgLoc_; }
    void SetChangePrgLoc(int32_t loc) { changePrgLoc_ = loc; }
    int32_t PrePrgLoc() const { return prePrgLoc_; }
    void SetPrePrgLoc(int32_t loc) { prePrgLoc_ = loc; }
    int32_t PostPrgLoc() const { return postPrgLoc_; }
    void SetPostPrgLoc(int32_t loc) { postPrgLoc_ = loc; }
    int32_t ValidPrgLoc() const { return validPrgLoc_; }
    void SetValidPrgLoc(int32_t loc) { validPrgLoc_ = loc; }
    QString ValidMsg() const { return validMsg_; }
    void SetValidMsg(const QString& msg) { validMsg_ = msg; }
    bool ValidCheckOnExit() const { return validCheckOnExit_; }
    void SetValidCheckOnExit(bool on) { validCheckOnExit_ = on; }
    bool ValidUserEsc() const { return validUserEsc_; }
    void SetValidUserEsc(bool on) { validUserEsc_ = on; }
    QString ValidExpr() const { return validExpr_; }
    // An empty text forgets the compiled expression; a new text is compiled by the binder,
    // never here, so the compiled location stays until it does.
    void SetValidExpr(const QString& expr);
    int32_t ValidExprLoc() const { return validExprLoc_; }
    void SetValidExprLoc(int32_t loc) { validExprLoc_ = loc; }
    QChar ValidExprTyp() const { return validExprTyp_; }
    void SetValidExprTyp(QChar type) { validExprTyp_ = type; }
    QString DfltValue() const { return dfltValue_; }
    void SetDfltValue(const QString& value) { dfltValue_ = value; }
    int32_t Group() const { return group_; }
    void SetGroup(int32_t group) { group_ = group; }
    bool NoClickOn() const { return noClickOn_; }
    void SetNoClickOn(bool on) { noClickOn_ = on; }
    bool NoClickOff() const { return noClickOff_; }
    void SetNoClickOff(bool on) { noClickOff_ = on; }
    QString AllowedChrs() const { return allowedChrs_; }
    void SetAllowedChrs(const QString& chars) { allowedChrs_ = chars; }
    bool ReturnIsTab() const { return returnIsTab_; }
    void SetReturnIsTab(bool on) { returnIsTab_ = on; }
    QString KeyTraps() const { return keyTraps_; }
    // Asks the form code to parse the traps again, when it has said how.
    void SetKeyTraps(const QString& traps);
    QString KeyTrapHint() const { return keyTrapHint_; }
    void SetKeyTrapHint(const QString& hint) { keyTrapHint_ = hint; }
    Component* HelpStatusBar() const;
    void SetHelpStatusBar(Component* bar);
    QString HelpStatusBarMsg() const { return helpStatusBarMsg_; }
    void SetHelpStatusBarMsg(const QString& msg) { helpStatusBarMsg_ = msg; }
    bool PreRetFalse() const { return preRetFalse_; }
    void SetPreRetFalse(bool on) { preRetFalse_ = on; }
    QString FocusOnObject() const { return focusOnObject_; }
    void SetFocusOnObject(const QString& name) { focusOnObject_ = name; }
    TColor EntryBGColor() const { return entryBGColor_; }
    void SetEntryBGColor(TColor color) { entryBGColor_ = color; }
    const ui::Font& EntryFont() const { return entryFont_; }
    void SetEntryFont(const ui::Font& font) { entryFont_.Assign(font); }
    bool EntryUseDflt() const { return entryUseDflt_; }
    void SetEntryUseDflt(bool on) { entryUseDflt_ = on; }
    // True while the value differs from the one the control had when it was entered.
    bool FldModified() const { return CurrentValue() != entryValue_; }
    void SetFldModified(bool) { }

    int32_t GetDataPtr() const { return dataPtr_; }
    void SetDataPtr(int32_t value) { dataPtr_ = value; }

    // ---- Filled by the binder and the form code ----
    GridFieldRecord FieldLink;
    KeyTrapSlots KeyTrapTable;
    bool HasKeyTraps = false;
    std::function<void(Control* attachedGrid)> OnReturnHook;
    std::function<void(Control& control)> OnKeyTrapsChanged;

    Control* AttachedGrid() const;
    // A grid's search field edits no field of its own: attaching a grid unbinds the control.
    void AttachGrid(Control* grid);
    // For the members whose grid the form code sets without unbinding them.
    void SetAttachedGrid(Control* grid);
    // A data grid, which is no control: its navigation keys go to the grid's own messages.
    // Unbinds the control as AttachGrid does; null lets the grid go.
    void AttachGridObject(QObject* grid);

    QString EntryValue() const { return entryValue_; }

    // The value EntryValue and FldModified compare, as text.
    virtual QString CurrentValue() const = 0;

protected:
    // The contract's steps, each answering whether it took the key (which is then 0).
    // Unshifted PgUp, PgDn, End, Home, Up and Down go to the attached grid.
    bool SendToGrid(uint16_t& key, ShiftState shift);
    // A trapped key posts its label to the form; `escRule` lets a trapped Esc mark that the
    // next exit validation is skipped.
    bool RunKeyTrap(uint16_t& key, ShiftState shift, bool escRule);
    // Alt+F1 shows the trap hint on a control that has traps.
    bool ShowKeyTrapHint(uint16_t& key, ShiftState shift);
    // Enter as Tab: the hook when the form code set one, else a Tab posted to the control.
    void ReturnAsTab();
    void PostTab();
    void TakeEntryColours();
    void GiveBackColours();
    void TakeEntryValue() { entryValue_ = CurrentValue(); }

    Control& self_;

private:
    QString fieldName_;
    int32_t dispPrgLoc_ = -1;
    int32_t clickPrgLoc_ = -1;
    int32_t changePrgLoc_ = -1;
    int32_t prePrgLoc_ = -1;
    int32_t postPrgLoc_ = -1;
    int32_t validPrgLoc_ = -1;
    QString validMsg_;
    bool validCheckOnExit_ = false;
    bool validUserEsc_ = false;
    QString validExpr_;
    int32_t validExprLoc_ = 0;
    QChar validExprTyp_ = QChar(kNoExpression);
    QString dfltValue_;
    int32_t group_ = 0;
    bool noClickOn_ = false;
    bool noClickOff_ = false;
    QString allowedChrs_;
    bool returnIsTab_ = true;
    QString keyTraps_;
    QString keyTrapHint_;
    QPointer<QObject> helpStatusBar_;
    QString helpStatusBarMsg_;
    QPointer<QObject> attachedGrid_;
    bool preRetFalse_ = false;
    QString focusOnObject_;
    TColor entryBGColor_ = clWhite;
    ui::Font entryFont_;
    bool entryUseDflt_ = true;
    TColor savedColor_ = clWindow;
    ui::Font savedFont_;
    bool coloursTaken_ = false;
    QString entryValue_;
    int32_t dataPtr_ = 0;
};

}  // namespace qel::ui
