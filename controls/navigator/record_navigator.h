// TQELNavigator: the row of ten record buttons designers place beside a data grid or a set
// of bound entry controls.
//
// The navigator performs no data action. It lays out its buttons, sets their enabled
// state when told, and turns a click, the Space key, a standard function key or a write of
// ClickBtn into one notification with the button's number: BeforeAction, then OnClick,
// which the form bridge fills and which finds, saves, deletes or drives the attached grid.
// It also keeps what the bridge needs for that: the file and key it browses, the program
// locations of its labels, the confirmation texts and the attached grid.
//
// The grid reaches it through GridNavigatorLink: a grid that gets a file handle or key
// number passes both on, and whether both are non-zero makes the grid link active.
//
// Files: record_navigator.cpp holds the layout, keys and clicks; navigator_properties.cpp
// the published properties; nav_button.cpp the buttons and their repeat; nav_glyphs.cpp
// their pictures.
//
// Invariants:
//  - Outside loading, the visible buttons fill the width from the left, each at least
//    20 x 18 and the extra pixels of a width that does not divide spread among them; with
//    Align none the width is the buttons' sum. Hidden buttons lie just right of it.
//  - The focused button number is always 0..9; it names the button Space clicks.
//  - The buttons are the navigator's own and never appear in a form file.
//  - At design time a click only sets ClickBtn.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "controls/base/control_widget.h"
#include "controls/grid/data_grid.h"

namespace qel::ui {

class TNavButton;

enum TNavigateBtn : uint8_t {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh
};
inline constexpr int kNavButtonCount = 10;
extern const EnumInfo kNavigateBtnInfo;

// Bit n for button n.
using TButtonSet = uint16_t;
constexpr TButtonSet NavBit(TNavigateBtn button)
{
    return static_cast<TButtonSet>(1u << button);
}
// FIRST, PRIOR, NEXT, LAST, DELETE, POST, CANCEL and REFRESH: INSERT and EDIT hidden.
inline constexpr TButtonSet kDefaultVisibleButtons = 943;

using ENavClick = std::function<void(Component* sender, TNavigateBtn button)>;

inline constexpr int kNavMinButtonWidth = 20;
inline constexpr int kNavMinButtonHeight = 18;

class TQELNavigator : public WidgetControl<QFrame>, public GridNavigatorLink {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELNavigator(Component* owner = nullptr);
    ~TQELNavigator() override;

    const ClassInfo& classInfo() const override { return kClass; }

    // ---- Published ----
    TButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TButtonSet buttons);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    // The lines replace the default hints of the first ten buttons; an empty line keeps
    // that button's default.
    const QStringList& Hints() const { return hints_; }
    void SetHints(const QStringList& hints);
    int32_t UseFile() const { return useFile_; }
    void SetUseFile(int32_t file) { useFile_ = file; }
    int32_t UseKeyNum() const { return useKeyNum_; }
    void SetUseKeyNum(int32_t key) { useKeyNum_ = key; }
    bool ConfirmDelete() const override { return confirmDelete_; }
    void SetConfirmDelete(bool on) { confirmDelete_ = on; }
    bool ConfirmSave() const override { return confirmSave_; }
    void SetConfirmSave(bool on) { confirmSave_ = on; }
    bool ClearRecOnSave() const { return clearRecOnSave_; }
    void SetClearRecOnSave(bool on) { clearRecOnSave_ = on; }
    QString ConfirmDeleteMsg() const override { return confirmDeleteMsg_; }
    void SetConfirmDeleteMsg(const QString& text) { confirmDeleteMsg_ = text; }
    QString ConfirmSaveMsg() const override { return confirmSaveMsg_; }
    void SetConfirmSaveMsg(const QString& text) { confirmSaveMsg_ = text; }
    TQELDataGrid* AttachGrid() const { return attachGrid_.data(); }
    // A grid let go forgets this navigator, so that it never reaches one freed later.
    void SetAttachGrid(TQELDataGrid* grid);
    bool AttachGridActive() const { return attachGridActive_; }
    // Only with an attached grid: stores the value and enables or disables the navigator.
    void SetAttachGridActive(bool active);
    Control* AfterActionFocus() const { return Control::Of(afterActionFocus_.data()); }
    void SetAfterActionFocus(Control* control);
    bool StdKeyTraps() const { return stdKeyTraps_; }
    void SetStdKeyTraps(bool on) { stdKeyTraps_ = on; }
    int32_t ClickBtn() const { return clickBtn_; }
    // Clicks the button numbered by the low byte, as a mouse click does; above 9, nothing.
    void SetClickBtn(int32_t button);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on) { ctl3D_ = on; }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool on) { parentCtl3D_ = on; }
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool on) { parentShowHint_ = on; }

    // The program locations of the labels named by the navigator's name and ".Delete",
    // ".Save", ".Change", ".Cancel", ".Refresh", ".Edit" and ".AfterChange"; -1 for none.
    int32_t DelPrgLoc() const { return delPrgLoc_; }
    void SetDelPrgLoc(int32_t location) { delPrgLoc_ = location; }
    int32_t SavePrgLoc() const { return savePrgLoc_; }
    void SetSavePrgLoc(int32_t location) { savePrgLoc_ = location; }
    int32_t ChangePrgLoc() const { return changePrgLoc_; }
    void SetChangePrgLoc(int32_t location) { changePrgLoc_ = location; }
    int32_t CancelPrgLoc() const { return cancelPrgLoc_; }
    void SetCancelPrgLoc(int32_t location) { cancelPrgLoc_ = location; }
    int32_t RefreshPrgLoc() const { return refreshPrgLoc_; }
    void SetRefreshPrgLoc(int32_t location) { refreshPrgLoc_ = location; }
    int32_t EditPrgLoc() const { return editPrgLoc_; }
    void SetEditPrgLoc(int32_t location) { editPrgLoc_ = location; }
    int32_t AfterChgPrgLoc() const { return afterChgPrgLoc_; }
    void SetAfterChgPrgLoc(int32_t location) { afterChgPrgLoc_ = location; }

    // Raised before every click; then the action itself. The navigator's OnClick carries
    // the button, in place of the plain notification of other controls.
    ENavClick BeforeAction;
    ENavClick OnClick;

    // The bridge's finds do not lock the record (set by the NAVIGATOR statement).
    bool FindNoLock = false;

    // ---- Operations ----
    // The form hands it an unset key trap: F3 CANCEL, F4 DELETE, F5 FIRST, F6 LAST, F7
    // PRIOR, F8 NEXT, F10 POST, F12 EDIT, each only when that button is visible and
    // enabled.
    void StdKeyTrapClick(int trapNumber);
    void DisableButtons();
    void EnableButtonsByState(bool atFirst, bool atLast, bool hasRecord, bool changed,
                              bool canDelete, bool canInsert, bool canEdit) override;
    // The click of button n: BeforeAction, ClickBtn := n, OnClick; at design time only
    // the second.
    virtual void BtnClick(TNavigateBtn button);

    TNavButton* Button(TNavigateBtn button) const { return buttons_[button]; }
    int FocusedButton() const { return focused_; }
    // A press on a button: it becomes the focused one, and a tab-stop navigator takes the
    // focus.
    void BtnMouseDown(TNavigateBtn button);
    // The default hint of each button.
    static const std::array<QString, kNavButtonCount>& DefaultHints();
    // The layout for a width and height, which it may change; skipped while loading.
    void AdjustSize(int32_t& width, int32_t& height);

    // ---- GridNavigatorLink ----
    void SetGridFile(int32_t file, int32_t key) override;
    void SetGridLinkActive(bool active) override { SetAttachGridActive(active); }

    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void SetTabStop(bool tabStop) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void Loaded() override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ApplyHints();
    void MoveFocus(int step);
    void RepaintFocused() const;
    bool ButtonUsable(TNavigateBtn button) const;

    std::array<TNavButton*, kNavButtonCount> buttons_{};
    TButtonSet visibleButtons_ = kDefaultVisibleButtons;
    bool flat_ = false;
    QStringList hints_;
    int32_t useFile_ = 0;
    int32_t useKeyNum_ = 0;
    bool confirmDelete_ = true;
    bool confirmSave_ = true;
    bool clearRecOnSave_ = false;
    QString confirmDeleteMsg_;
    QString confirmSaveMsg_;
    QPointer<TQELDataGrid> attachGrid_;
    bool attachGridActive_ = false;
    QPointer<QWidget> afterActionFocus_;
    bool stdKeyTraps_ = false;
    int32_t clickBtn_ = 0;
    int32_t delPrgLoc_ = 0;
    int32_t savePrgLoc_ = 0;
    int32_t changePrgLoc_ = -1;
    int32_t cancelPrgLoc_ = -1;
    int32_t refreshPrgLoc_ = -1;
    int32_t editPrgLoc_ = 0;
    int32_t afterChgPrgLoc_ = -1;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    bool parentShowHint_ = true;
    int focused_ = 0;
};

// Adds TQELNavigator to the class registry; calling it again adds nothing.
void RegisterNavigatorClass();

}  // namespace qel::ui
