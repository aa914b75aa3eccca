// The data-entry contract's state and steps. See entry_contract.h.
#include "controls/entry/entry_contract.h"

#include <QWidget>

#include "controls/base/form.h"
#include "core/vm/key_names.h"
#include "platform/codepage.h"
#include "platform/component_messages.h"
#include "platform/dialogs.h"

namespace qel::ui {
namespace {

// Turns an entry control's keys and mouse events into posted messages, and swaps its colour and
// font on entry. The three key steps each set a key they take to 0 and return true, and all of
// them decline a key that is already 0, so when they run in a row at most one acts. The colour
// steps work as a pair through savedColor_, savedFont_ and coloursTaken_.
constexpr ShiftState kShiftKeys = ssShift | ssAlt | ssCtrl;

}  // namespace

bool IsGridNavigationKey(uint16_t key)
{
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        return true;
    default:
        return false;  // Left and Right move in the text
    }
}

EntryContract::EntryContract(Control& self) : self_(self)
{
    entryFont_.Assign(self.GetFont());
}

void EntryContract::SetValidExpr(const QString& expr)
{
    validExpr_ = expr;
    if (expr.isEmpty()) {
        validExprTyp_ = QChar(kNoExpression);
        validExprLoc_ = 0;
    }
}

void EntryContract::SetKeyTraps(const QString& traps)
{
    keyTraps_ = traps;
    // The new text is stored first, so the hook can already read it through KeyTraps().
    if (OnKeyTrapsChanged) OnKeyTrapsChanged(self_);
}

Component* EntryContract::HelpStatusBar() const
{
    // The pointer holds the bar's QObject side, so a cross cast leads back to the Component; a
    // destroyed bar gives null here.
    return dynamic_cast<Component*>(helpStatusBar_.data());
}

void EntryContract::SetHelpStatusBar(Component* bar)
{
    helpStatusBar_ = bar != nullptr ? &bar->object() : nullptr;
}

Control* EntryContract::AttachedGrid() const
{
    return Control::Of(qobject_cast<QWidget*>(attachedGrid_.data()));
}

void EntryContract::AttachGridObject(QObject* grid)
{
    // Null only drops the grid; the field binding is neither cleared nor restored.
    if (grid != nullptr) {
        dataPtr_ = 0;
        FieldLink.type = 0;
        FieldLink.fieldRef = 0;
        fieldName_.clear();
    }
    attachedGrid_ = grid;
}

void EntryContract::AttachGrid(Control* grid)
{
    AttachGridObject(grid != nullptr ? &grid->widget() : nullptr);
}

void EntryContract::SetAttachedGrid(Control* grid)
{
    attachedGrid_ = grid != nullptr ? &grid->widget() : nullptr;
}

bool EntryContract::SendToGrid(uint16_t& key, ShiftState shift)
{
    // Shift, Alt or Ctrl keeps the key in the control, so Shift+End is not sent; other bits of
    // shift are ignored.
    if (!IsGridNavigationKey(key) || (shift & kShiftKeys) != 0 || attachedGrid_.isNull()) return false;
    // The key is the message's parameter, so it must be posted before it is cleared.
    PostMessageTo(attachedGrid_.data(), UM_GRIDNAVKEY, key);
    key = 0;
    return true;
}

bool EntryContract::RunKeyTrap(uint16_t& key, ShiftState shift, bool escRule)
{
    if (!HasKeyTraps || key == 0) return false;
    // A number outside 1 .. 129 finds no slot, and the key goes on unchanged.
    const KeyTrapSlot* slot = KeyTrapTable.find(KeyTrapNumber(key, shift & kShiftKeys));
    if (slot == nullptr || slot->kind != kKeyTrapSet) return false;
    // A control on no form has no one to run its label; the trap still takes the key.
    PostMessageTo(ParentForm(&self_.widget()), UM_RUNTRAP, slot->location);
    // This has to run before the key is cleared, because it tests for Esc.
    if (escRule && key == VK_ESCAPE && (shift & kShiftKeys) == 0 && validCheckOnExit_)
        validUserEsc_ = true;
    key = 0;
    return true;
}

bool EntryContract::ShowKeyTrapHint(uint16_t& key, ShiftState shift)
{
    if (!HasKeyTraps || key != VK_F1 || (shift & kShiftKeys) != ssAlt || keyTrapHint_.isEmpty())
        return false;
    Dialogs().messageBox(
        {To1252(keyTrapHint_), "Current Key Trap Hints", MB_OK | MB_ICONINFORMATION});
    key = 0;
    return true;
}

void EntryContract::ReturnAsTab()
{
    // The hook must expect null when no grid is attached. No Tab is posted once it is set, so
    // moving on is left to it.
    if (OnReturnHook)
        OnReturnHook(AttachedGrid());
    else
        PostTab();
}

void EntryContract::PostTab()
{
    PostMessageTo(&self_.widget(), WM_KEYDOWN, VK_TAB);
}

void EntryContract::TakeEntryColours()
{
    if (entryUseDflt_) return;
    // GiveBackColours must run before this is called again, or the entry colours would be saved as
    // the control's own.
    coloursTaken_ = true;
    savedColor_ = self_.Color();
    self_.SetColor(entryBGColor_);
    savedFont_.Assign(self_.GetFont());
    self_.SetFont(entryFont_);
}

void EntryContract::GiveBackColours()
{
    // Only what entering swapped in goes back, even when EntryUseDflt changed meanwhile.
    if (!coloursTaken_) return;
    coloursTaken_ = false;
    self_.SetColor(savedColor_);
    self_.SetFont(savedFont_);
}

namespace {

void PostMouse(QWidget& widget, uint32_t message, int x, int y)
{
    // With the widget's corner at screen (100, 200), the point (5, 3) is posted as (105, 203).
    const QPoint screen = widget.mapToGlobal(QPoint(x, y));
    PostMessageTo(ParentForm(&widget), message, screen.x(), screen.y());
}

}  // namespace

void PostMouseDown(QWidget& widget, MouseButton button, int x, int y)
{
    if (button != MouseButton::mbMiddle)
        PostMouse(widget, button == MouseButton::mbLeft ? UM_CTLLBUTTONDOWN : UM_CTLRBUTTONDOWN, x,
                  y);
}

void PostMouseUp(QWidget& widget, MouseButton button, int x, int y)
{
    if (button != MouseButton::mbMiddle)
        PostMouse(widget, button == MouseButton::mbLeft ? UM_CTLLBUTTONUP : UM_CTLRBUTTONUP, x, y);
}

void PostMouseMove(QWidget& widget, int x, int y)
{
    PostMouse(widget, UM_CTLMOUSEMOVE, x, y);
}

}  // namespace qel::ui
