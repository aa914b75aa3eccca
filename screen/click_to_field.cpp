// The click-to-field search and the mouse handlers of the entry controls.
#include "screen/click_to_field.h"

#include <QLineEdit>

#include "controls/base/control.h"
#include "controls/entry/date_enter.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/screen_layouts.h"
#include "core/vm/operands.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"

namespace qel::screen {
namespace {

// The state between a mouse-down and the click or popup that follows it.
bool mouseHandled = false;
// Set when a mouse-down leaves the running entry control in charge; the context popup that follows
// then gives way to it.
bool refocusDue = false;

QWidget* RunningEntryControl()
{
    TForm2* form = TheScreenForm();
    return form != nullptr ? form->EntryControl() : nullptr;
}

void Refocus(QWidget* control)
{
    if (control == nullptr) return;
    control->setFocus();
    // Selecting the whole text lets the next typed character replace it.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

// Whether the ENTER whose operands are loaded takes a click on the control of `key`; its
// field's value, at the clicked element, in `value`.
bool EnterTakesClick(TPrgData& p, const EntryKey& key, TFldDesc& value)
{
    if (OperandByte(p, EnterRecord::kNoClickOn) == 'Y') return false;
    // Only an ENTER of the click state's current entry group can take the click.
    if (OperandInt(p, EnterRecord::kGroup) != TheClickState().entryGroup) return false;
    const Operand field = GetOperand(p, EnterRecord::kField);
    ResolveOperand(p, field, value);
    if (value.type == kTypeNone) return false;
    Operand named = field;
    // For these operand types the comparison below uses the array's own reference, as the clicked
    // control's key names the array and holds the element apart. A literal element 3 refuses a
    // click on element 5; an element given any other way is not checked here.
    if (field.type == 'Y' || field.type == 'y') {
        const LastElementOperands element = LastElement(p);
        named = element.array;
        // An element chosen by a literal number must be the clicked one.
        if (element.element.type == 'C' && value.elemIndex != key.element) return false;
    }
    if (named.type != key.operandType || named.ref != key.ref || value.type != key.valueType)
        return false;
    // An ENTER without this condition takes the click at once. Otherwise the condition is
    // evaluated as if the clicked element were being entered, and the entry state is put back
    // before the result is returned.
    if (GetOperand(p, EnterRecord::kPre).type == 0) return true;
    EntryState& s = p.entry;
    const int32_t element = s.entryElement;
    const bool evaluating = s.clickEvaluating;
    s.entryElement = key.element;
    s.clickEvaluating = true;
    const bool pre = ValueBool(p, GetOperand(p, EnterRecord::kPre));
    s.entryElement = element;
    s.clickEvaluating = evaluating;
    return pre;
}

}  // namespace

ClickState& TheClickState()
{
    static ClickState state;
    return state;
}

QWidget* FindEntryForControl(TPrgData& p, QWidget& control)
{
    // The result is the control that should keep the focus, or nullptr when there is none or the
    // click has been accepted for another field.
    if (!p.entry.fieldEntry) {
        // Nothing to enter: the control is only redrawn.
        control.hide();
        control.show();
        return nullptr;
    }
    QWidget* running = RunningEntryControl();
    if (&control == running || TheClickState().noClickOff) return running;
    ui::Control* c = ui::Control::Of(&control);
    const std::optional<EntryKey> key = c != nullptr ? EntryKeyOf(*c) : std::nullopt;
    if (!key) return running;

    // The scan loads each ENTER's operands over those of the instruction in progress, so these are
    // saved first and restored on both ways out of the loop.
    std::unique_ptr<SavedInstruction> saved = p.SaveInstruction();
    const int32_t counter = p.run.programCounter;
    for (int32_t at = TheClickState().clickSearchStart;; ++at) {
        const std::optional<Instruction> i = p.FetchInstruction(at);
        // The stop flag is tested on each step, so a stop raised while a condition is evaluated
        // also ends the search.
        if (!i || i->opcode == kOpcodeCLIK_SRCH_LIMIT || p.run.stopFlag) break;
        if (i->opcode != kOpcodeENTER || !p.LoadOperands(i->specOffset, i->operandLength))
            continue;
        TFldDesc value{};
        if (!EnterTakesClick(p, *key, value)) continue;
        // A value that still describes a whole array is narrowed to the clicked element; if that
        // element cannot be found, the value stays as it was.
        if (key->element > 0 && value.elemCount > 0)
            if (const std::optional<TFldDesc> element = ArrayElementOf(value, key->element))
                value = *element;
        p.RestoreInstruction(std::move(saved));
        // Set after the restore so that nothing put back can undo it: the program goes on at the
        // ENTER found, and leaveField tells the running entry to end.
        p.run.programCounter = at;
        p.entry.leaveField = true;
        ClickState& s = TheClickState();
        s.clicked = true;
        s.clickedControl = &control;
        s.clickedValue = value;
        s.clickedElement = key->element;
        return nullptr;
    }
    p.RestoreInstruction(std::move(saved));
    // No ENTER took the click, so the program stays where it was and the running control keeps the
    // focus.
    p.run.programCounter = counter;
    return running;
}

void InstallClickHandlers(ui::Control& control)
{
    const bool date = dynamic_cast<ui::TQELDateEdit*>(&control) != nullptr;
    control.OnMouseDown = [date](ui::Component* sender, ui::MouseButton button, ShiftState,
                                 int, int) {
        // A date control's button opens its calendar.
        TPrgData* p = CurrentProgram();
        auto* c = dynamic_cast<ui::Control*>(sender);
        if (date || p == nullptr || c == nullptr) return;
        // Both flags start afresh with each press, so nothing is carried over from an earlier one.
        mouseHandled = refocusDue = false;
        QWidget* keep = FindEntryForControl(*p, c->widget());
        mouseHandled = true;
        // A refused click sends the focus back to the running control, except for a right click on
        // that control itself, which keeps its own context menu.
        if (keep != nullptr && keep == RunningEntryControl() &&
            !(&c->widget() == keep && button == ui::MouseButton::mbRight)) {
            refocusDue = true;
            Refocus(keep);
        }
    };
    control.OnClick = [date](ui::Component* sender) {
        // The mouse-down handler does nothing for a date control, so clearing the flags here makes
        // this click run the search itself.
        if (date) mouseHandled = refocusDue = false;
        TPrgData* p = CurrentProgram();
        auto* c = dynamic_cast<ui::Control*>(sender);
        // A click whose mouse-down was already handled is not searched twice; one that comes
        // without a mouse-down is searched here.
        if (!mouseHandled && p != nullptr && c != nullptr) {
            QWidget* keep = FindEntryForControl(*p, c->widget());
            if (keep != nullptr && keep == RunningEntryControl()) Refocus(keep);
        }
        mouseHandled = false;
    };
    control.OnContextPopup = [](ui::Component*, QPoint, bool& handled) {
        // Marking the popup handled suppresses the menu of a control that was refused the click.
        // Both flags are cleared either way, as the popup ends the sequence.
        if (refocusDue) {
            handled = true;
            Refocus(RunningEntryControl());
        }
        mouseHandled = refocusDue = false;
    };
}

}  // namespace qel::screen
