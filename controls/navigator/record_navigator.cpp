// The record navigator: layout, focus, keys and clicks. See record_navigator.h.
#include "controls/navigator/record_navigator.h"

#include <algorithm>

#include "controls/base/colors.h"
#include "controls/base/form.h"
#include "controls/navigator/nav_button.h"

namespace qel::ui {
namespace {

// Lays out the ten buttons, tracks the focused one and brings mouse, keyboard and scripted clicks
// together in BtnClick. AdjustSize is the one layout calculation: the bounds setter, the resize
// event, the end of loading and a change of the visible set all run it and then apply the size it
// returns. The mouse and the arrow keys share focused_, which the buttons read back when they
// paint. The constructor creates the buttons before it sets any bounds, since the layout needs
// them.
struct TrapButton {
    int trap;
    TNavigateBtn button;
};
// Up to 10 the trap number equals the function key's number, but F12 arrives as 16, so the pairs
// are listed rather than computed. INSERT and REFRESH have no trap.
constexpr TrapButton kStdKeyTraps[] = {
    {3, nbCancel}, {4, nbDelete}, {5, nbFirst}, {6, nbLast},
    {7, nbPrior},  {8, nbNext},   {10, nbPost}, {16, nbEdit},
};

bool InSet(TButtonSet set, int button)
{
    // The default set 943 is 1023 - 16 - 64, so bits 4 (nbInsert) and 6 (nbEdit) test as hidden.
    return (set & (1u << button)) != 0;
}

}  // namespace

Component* TQELNavigator::Create(Component* owner)
{
    return new TQELNavigator(owner);
}

TQELNavigator::TQELNavigator(Component* owner) : WidgetControl<QFrame>(owner)
{
    InitColor(clBtnFace);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    for (int n = 0; n < kNavButtonCount; ++n) {
        auto* button = new TNavButton(*this, n, n == nbPrior || n == nbNext);
        // Named by its TNavigateBtn, so that a scripted click can find it; no component.
        const std::string_view id = kNavigateBtnInfo.identifiers[static_cast<std::size_t>(n)];
        // A string_view need not end in a null character, so its size is passed along.
        button->setObjectName(QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size())));
        button->setAutoRaise(flat_);
        button->setVisible(InSet(visibleButtons_, n));
        button->setGeometry(n * kNavMinButtonWidth, 0, kNavMinButtonWidth, kNavMinButtonHeight);
        buttons_[static_cast<std::size_t>(n)] = button;
    }
    ApplyHints();
    confirmDeleteMsg_ = QStringLiteral("Are you sure you want to delete this record?");
    confirmSaveMsg_ = QStringLiteral("Are you sure you want to save this record?");
    SetBounds(Left(), Top(), 241, 25);
}

TQELNavigator::~TQELNavigator()
{
    // The grid may have been given another navigator since, and then its link is left alone.
    // attachGrid_ is a QPointer and reads null if the grid went first.
    if (attachGrid_ && attachGrid_->Navigator == this) attachGrid_->Navigator = nullptr;
    // The buttons call back into this part, so they go while it still stands.
    for (TNavButton*& button : buttons_) {
        delete button;
        button = nullptr;
    }
}

const std::array<QString, kNavButtonCount>& TQELNavigator::DefaultHints()
{
    // Indexed by button number, so the order must stay that of TNavigateBtn.
    static const std::array<QString, kNavButtonCount> hints = {
        QStringLiteral("First record"), QStringLiteral("Prior record"),
        QStringLiteral("Next record"),  QStringLiteral("Last record"),
        QStringLiteral("Add record"),   QStringLiteral("Delete record"),
        QStringLiteral("Edit record"),  QStringLiteral("Save record"),
        QStringLiteral("Clear record"), QStringLiteral("Refresh data"),
    };
    return hints;
}

// ---- Layout ------------------------------------------------------------------------------

void TQELNavigator::AdjustSize(int32_t& width, int32_t& height)
{
    if (IsLoading() || buttons_[0] == nullptr) return;
    int count = 0;
    for (int n = 0; n < kNavButtonCount; ++n) count += InSet(visibleButtons_, n) ? 1 : 0;
    // With no button visible this avoids a division by zero below.
    count = std::max(count, 1);
    width = std::max(width, count * kNavMinButtonWidth);
    height = std::max(height, kNavMinButtonHeight);
    const int buttonWidth = width / count;
    const int used = count * buttonWidth;
    // Only an unaligned navigator may shrink to its buttons: 241 wide with eight visible gives 30
    // each and becomes 240, leaving no remainder to spread.
    if (GetAlign() == ui::Align::alNone) width = used;

    // The pixels left over go one each to buttons spread along the row.
    const int remainder = width - used;
    // Starting at half of count spreads the wider buttons evenly instead of bunching them at one
    // end. Aligned at 243 with eight visible, the remainder is 3 and counter runs 4, 1, 6, 3, 0,
    // 5, 2, 7, 4; it wraps at the second, fifth and seventh button, which get 31 pixels while the
    // others get 30.
    int counter = count / 2;
    int x = 0;
    for (int n = 0; n < kNavButtonCount; ++n) {
        TNavButton* button = buttons_[static_cast<std::size_t>(n)];
        if (!InSet(visibleButtons_, n)) {
            // A hidden button takes no part in the spreading: neither x nor counter moves.
            button->setGeometry(width + 1, 0, buttonWidth, height);
            continue;
        }
        int extra = 0;
        if (remainder != 0) {
            counter -= remainder;
            if (counter < 0) {
                counter += count;
                extra = 1;
            }
        }
        button->setGeometry(x, 0, buttonWidth + extra, height);
        x += buttonWidth + extra;
    }
}

void TQELNavigator::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    AdjustSize(width, height);
    Control::SetBounds(left, top, width, height);
}

void TQELNavigator::resizeEvent(QResizeEvent* e)
{
    WidgetControl<QFrame>::resizeEvent(e);
    int32_t w = QFrame::width(), h = QFrame::height();
    // A size that came out of AdjustSize passes through it unchanged, so the nested event that
    // resize may raise stops there.
    AdjustSize(w, h);
    // Straight to the widget: through the bounds setter an aligned navigator would have its
    // parent lay it out again, which gives it the same size back.
    if (w != QFrame::width() || h != QFrame::height()) resize(w, h);
}

void TQELNavigator::Loaded()
{
    WidgetControl<QFrame>::Loaded();
    // AdjustSize did nothing during loading, so the loaded size and visible set are laid out here.
    int32_t w = Width(), h = Height();
    AdjustSize(w, h);
    if (w != Width() || h != Height()) Control::SetBounds(Left(), Top(), w, h);
    ApplyHints();
}

void TQELNavigator::SetVisibleButtons(TButtonSet buttons)
{
    // Drops bits 10 to 15, which have no button.
    visibleButtons_ = buttons & ((1u << kNavButtonCount) - 1);
    for (int n = 0; n < kNavButtonCount; ++n)
        buttons_[static_cast<std::size_t>(n)]->setVisible(InSet(visibleButtons_, n));
    int32_t w = Width(), h = Height();
    // The buttons are placed again even if the size stays. Unaligned at 240, ten visible buttons
    // get 24 each and the width holds; seven get 34 each and it shrinks to 238.
    AdjustSize(w, h);
    if (w != Width() || h != Height()) Control::SetBounds(Left(), Top(), w, h);
    update();
}

void TQELNavigator::SetFlat(bool flat)
{
    if (flat == flat_) return;
    flat_ = flat;
    for (TNavButton* button : buttons_) button->setAutoRaise(flat);
}

// ---- Hints -------------------------------------------------------------------------------

void TQELNavigator::SetHints(const QStringList& hints)
{
    hints_ = hints;
    ApplyHints();
}

void TQELNavigator::ApplyHints()
{
    const auto& defaults = DefaultHints();
    // The defaults go on first, so a button whose line was emptied or removed falls back to its
    // default instead of keeping the old text.
    for (int n = 0; n < kNavButtonCount; ++n)
        buttons_[static_cast<std::size_t>(n)]->setToolTip(defaults[static_cast<std::size_t>(n)]);
    // The lines are there to be edited (the binder adds the keys' names to them).
    if (hints_.isEmpty()) hints_ = QStringList(defaults.begin(), defaults.end());
    const int lines = std::min<int>(static_cast<int>(hints_.size()), kNavButtonCount);
    for (int n = 0; n < lines; ++n)
        if (!hints_[n].isEmpty()) buttons_[static_cast<std::size_t>(n)]->setToolTip(hints_[n]);
}

// ---- The grid link -----------------------------------------------------------------------

void TQELNavigator::SetAttachGrid(TQELDataGrid* grid)
{
    // Only a link that still points here is cleared. The new grid's own Navigator is not set by
    // this method.
    if (attachGrid_ && attachGrid_ != grid && attachGrid_->Navigator == this)
        attachGrid_->Navigator = nullptr;
    attachGrid_ = grid;
}

void TQELNavigator::SetAttachGridActive(bool active)
{
    if (attachGrid_.isNull()) return;
    attachGridActive_ = active;
    SetEnabled(active);
}

void TQELNavigator::SetGridFile(int32_t file, int32_t key)
{
    useFile_ = file;
    useKeyNum_ = key;
    // Without an attached grid this call does nothing, yet the file and key above are kept.
    SetAttachGridActive(file != 0 && key != 0);
}

void TQELNavigator::SetAfterActionFocus(Control* control)
{
    // The widget is held in a QPointer, which turns null when the widget is destroyed; the getter
    // finds the control from it again.
    afterActionFocus_ = control != nullptr ? &control->widget() : nullptr;
}

// ---- Buttons' states and clicks ----------------------------------------------------------

void TQELNavigator::DisableButtons()
{
    for (TNavButton* button : buttons_) button->setEnabled(false);
}

void TQELNavigator::EnableButtonsByState(bool atFirst, bool atLast, bool hasRecord, bool changed,
                                         bool canDelete, bool canInsert, bool canEdit)
{
    // In TNavigateBtn order. Without a record FIRST and LAST stay enabled while PRIOR and NEXT do
    // not, since those two need a record to move from.
    const bool enabled[kNavButtonCount] = {
        !(atFirst && hasRecord),  hasRecord && !atFirst, hasRecord && !atLast,
        !(atLast && hasRecord),   canInsert,             canDelete && hasRecord,
        canEdit,                  changed,               hasRecord,
        changed && hasRecord,
    };
    for (int n = 0; n < kNavButtonCount; ++n)
        buttons_[static_cast<std::size_t>(n)]->setEnabled(enabled[n]);
}

// The button's own state, whatever the navigator's.
bool TQELNavigator::ButtonUsable(TNavigateBtn button) const
{
    const TNavButton* b = buttons_[button];
    // isHidden asks only whether the button itself was hidden, so it works before the form is
    // shown. isEnabledTo leaves out the navigator's own disabled state.
    return !b->isHidden() && b->isEnabledTo(this);
}

void TQELNavigator::BtnClick(TNavigateBtn button)
{
    const bool designing = IsDesignTimeOwner(*this);
    // Runs before clickBtn_ changes, so a BeforeAction handler that reads ClickBtn still sees the
    // previous button. If it throws, neither the number nor OnClick follows.
    if (!designing && BeforeAction) BeforeAction(this, button);
    clickBtn_ = button;
    if (!designing && OnClick) OnClick(this, button);
}

void TQELNavigator::SetClickBtn(int32_t button)
{
    // 260 has the low byte 4 and clicks nbInsert; -1 gives 255 and is ignored.
    const int number = button & 0xFF;
    if (number < kNavButtonCount) BtnClick(static_cast<TNavigateBtn>(number));
}

void TQELNavigator::StdKeyTrapClick(int trapNumber)
{
    for (const TrapButton& t : kStdKeyTraps)
        if (t.trap == trapNumber && ButtonUsable(t.button)) BtnClick(t.button);
}

// ---- Focus and keys ----------------------------------------------------------------------

void TQELNavigator::SetTabStop(bool tabStop)
{
    Control::SetTabStop(tabStop);
    // Without a tab stop a press on a button leaves the focus where it is, so the control
    // being edited keeps its value for the button's action.
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

void TQELNavigator::BtnMouseDown(TNavigateBtn button)
{
    const int old = focused_;
    focused_ = button;
    if (!TabStop()) return;
    if (!hasFocus()) {
        // Gaining the focus repaints the new button through focusInEvent. If the navigator already
        // has it, no such event comes, so the old and new buttons are repainted below.
        if (isEnabled() && isVisible()) SetFocus();
    } else if (old != focused_) {
        buttons_[static_cast<std::size_t>(old)]->update();
        RepaintFocused();
    }
}

void TQELNavigator::MoveFocus(int step)
{
    // Hidden buttons are skipped, disabled ones are not: with the default set, a step right from
    // nbLast (3) passes 4 and lands on nbDelete (5). There is no wrapping; past either end the
    // focus stays put.
    int n = focused_ + step;
    while (n >= 0 && n < kNavButtonCount && buttons_[static_cast<std::size_t>(n)]->isHidden())
        n += step;
    if (n < 0 || n >= kNavButtonCount) return;
    buttons_[static_cast<std::size_t>(focused_)]->update();
    focused_ = n;
    RepaintFocused();
}

void TQELNavigator::RepaintFocused() const
{
    buttons_[static_cast<std::size_t>(focused_)]->update();
}

void TQELNavigator::KeyDown(uint16_t& key, ShiftState shift)
{
    // The key is passed by reference, so the switch acts on whatever value the base handler leaves
    // in it.
    WidgetControl<QFrame>::KeyDown(key, shift);
    switch (key) {
    case VK_SPACE:
        if (buttons_[static_cast<std::size_t>(focused_)]->isEnabledTo(this))
            BtnClick(static_cast<TNavigateBtn>(focused_));
        break;
    case VK_LEFT:
        MoveFocus(-1);
        break;
    case VK_RIGHT:
        MoveFocus(1);
        break;
    default:
        break;
    }
}

void TQELNavigator::focusInEvent(QFocusEvent* e)
{
    WidgetControl<QFrame>::focusInEvent(e);
    RepaintFocused();
}

void TQELNavigator::focusOutEvent(QFocusEvent* e)
{
    WidgetControl<QFrame>::focusOutEvent(e);
    // FocusRect is empty once the navigator has lost the focus, so this repaint removes the
    // rectangle.
    RepaintFocused();
}

}  // namespace qel::ui
