// The valid expressions and allowed characters of designed forms. See form_validation.h.
#include "forms/form_validation.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

#include "controls/entry/check_enter.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/qel_radio_button.h"
#include "controls/entry/spin_enter.h"
#include "controls/grid/data_grid.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control.h"
#include "core/vm/operands.h"
#include "forms/event_bridge.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel::forms {

namespace {

constexpr const char* kCaption = "Valid Error Message";
constexpr const char* kFieldMessage =
    "The valid check for this field returned false, please re-enter.";
constexpr const char* kCellMessage =
    "The valid check for this grid cell returned false, please re-enter.";
// Where a line edit keeps the text the filter compares its next change with.
constexpr const char* kSeenText = "qelAllowedSeen";

bool& FilterBusy()
{
    static bool busy = false;
    return busy;
}

bool Evaluate(TPrgData& program, QChar type, int32_t location)
{
    const Operand expr{static_cast<char>(type.unicode()), static_cast<uint32_t>(location)};
    return ValueBool(program, expr);
}

void ShowMessage(const QString& own, const char* fixed)
{
    const std::string text = own.isEmpty() ? std::string(fixed) : To1252(own);
    Dialogs().messageBox({text, kCaption, MB_OK | MB_ICONERROR});
}

// The control and every parent up to its form shown, each tab sheet on the way made its
// page control's current page.
void ShowWithParents(QWidget& widget)
{
    for (QWidget* w = &widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
        w->show();
    }
}

// A failed check of a bound control: shown, its message unless NOVLDMSG, focused.
bool CheckControlValid(TPrgData& program, ui::Control& control, const ui::EntryContract& entry)
{
    if (Evaluate(program, entry.ValidExprTyp(), entry.ValidExprLoc())) return true;
    ShowWithParents(control.widget());
    if (!TakeNoValidMsg(program)) ShowVldMsg(control);
    control.widget().setFocus();
    return false;
}

// Check boxes, radio buttons and spin edits have no valid expression of their own to check.
bool CheckedByValidCheck(const ui::Component& component)
{
    return dynamic_cast<const ui::TQELCheckBox*>(&component) == nullptr &&
           dynamic_cast<const ui::TQELRadioButton*>(&component) == nullptr &&
           dynamic_cast<const ui::TQELSpinEdit*>(&component) == nullptr;
}

int CommonPrefix(const QString& a, const QString& b)
{
    const int n = std::min(a.size(), b.size());
    int i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Common end of the two texts, not reaching into their common beginning.
int CommonSuffix(const QString& a, const QString& b, int prefix)
{
    const int n = std::min(a.size(), b.size()) - prefix;
    int i = 0;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

// The control is left while the window system moves the focus on: the focus comes back
// once that move has ended, or the move would take it away again.
// A box shown on the way leaves no window active, so the control's window is made active
// again too.
void FocusAfterExit(QWidget& widget)
{
    widget.setFocus();
    QMetaObject::invokeMethod(
        &widget,
        [w = QPointer<QWidget>(&widget)] {
            if (!w) return;
            w->window()->activateWindow();
            w->setFocus();
        },
        Qt::QueuedConnection);
}

}  // namespace

bool ValidateOnExit(ui::Control& control, bool refocus)
{
    auto* entry = dynamic_cast<ui::EntryContract*>(&control);
    TPrgData* program = CurrentProgram();
    if (entry == nullptr || program == nullptr || !entry->ValidCheckOnExit()) return true;
    if (entry->ValidUserEsc()) {
        entry->SetValidUserEsc(false);
        return true;
    }
    if (entry->ValidExprTyp() == QChar(ui::kNoExpression)) return true;
    if (Evaluate(*program, entry->ValidExprTyp(), entry->ValidExprLoc())) return true;
    if (!TakeNoValidMsg(*program)) ShowVldMsg(control);
    if (refocus) FocusAfterExit(control.widget());
    return false;
}

void ShowVldMsg(ui::Component& component)
{
    if (const auto* entry = dynamic_cast<const ui::EntryContract*>(&component))
        ShowMessage(entry->ValidMsg(), kFieldMessage);
}

bool ValidateGridCell(TPrgData& program, ui::TQELDGItem& column, bool force)
{
    ui::ColumnSettings& s = column.Edit();
    if (!force && !s.ValidCheckOnExit) return true;
    if (s.ValidUserEsc) {
        s.ValidUserEsc = false;
        return true;
    }
    if (s.ValidExprTyp == QChar(ui::kNoExpression)) return true;
    if (Evaluate(program, s.ValidExprTyp, s.ValidExprLoc)) return true;
    if (!TakeNoValidMsg(program)) ShowMessage(s.ValidMsg, kCellMessage);
    return false;
}

void RememberTextForFilter(ui::Control& control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(&control.widget()))
        edit->setProperty(kSeenText, edit->text());
}

bool CheckAllowedChars(ui::Control& control, const QString& allowed)
{
    if (FilterBusy()) return false;
    auto* edit = qobject_cast<QLineEdit*>(&control.widget());
    // The program's own text (a refresh, a property set) is no typing.
    if (edit == nullptr || allowed.isEmpty() || !edit->isModified()) {
        RememberTextForFilter(control);
        return true;
    }
    const QString now = edit->text();
    const QVariant seen = edit->property(kSeenText);
    // Never seen before: only the character before the caret can be told apart as typed.
    const QString before = seen.isValid()
                               ? seen.toString()
                               : QString(now).remove(std::max(edit->cursorPosition() - 1, 0), 1);
    const int prefix = CommonPrefix(before, now);
    const int suffix = CommonSuffix(before, now, prefix);
    const QString inserted = now.mid(prefix, now.size() - prefix - suffix);
    QString kept;
    for (const QChar c : inserted)
        if (allowed.contains(c)) kept += c;
    if (kept.size() == inserted.size()) {
        edit->setProperty(kSeenText, now);
        return true;
    }
    const QString filtered = now.left(prefix) + kept + now.right(suffix);
    FilterBusy() = true;
    edit->setText(filtered);
    edit->setCursorPosition(prefix + kept.size());
    FilterBusy() = false;
    edit->setProperty(kSeenText, filtered);
    // What is left of the change goes on to be stored; a change wholly refused is none.
    return filtered != before;
}

bool ValidateFormFields(TPrgData& program)
{
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    if (form == nullptr) return true;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        ui::Component* component = form->Components(i);
        auto* control = dynamic_cast<ui::Control*>(component);
        auto* entry = dynamic_cast<ui::EntryContract*>(component);
        if (control == nullptr || entry == nullptr || !CheckedByValidCheck(*component)) continue;
        if (entry->ValidExpr().isEmpty() || entry->ValidExprTyp() == QChar(ui::kNoExpression))
            continue;
        if (!CheckControlValid(program, *control, *entry)) return false;
    }
    return true;
}

bool ValidateGridColumns(TPrgData& program, std::string_view name)
{
    const std::string prefix = "You have attempted to do a GRID_VALID_CHECK() function and ";
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    if (form == nullptr) {
        RunWarning(prefix + "a WinForm is not active.");
        return true;
    }
    ui::Component* component = form->FindComponent(QStringFrom1252(name));
    if (component == nullptr) {
        RunWarning(prefix + "the grid: " + std::string(name) + " could not be found.");
        return true;
    }
    auto* grid = dynamic_cast<ui::TQELDataGrid*>(component);
    if (grid == nullptr) {
        RunWarning(prefix + std::string(name) + " is not a TQELDataGrid.");
        return true;
    }
    for (int index = grid->FixedCols(); index < grid->ColCount(); ++index) {
        ui::TQELDGItem* column = grid->Columns.GetItem(index);
        if (column == nullptr || column->Settings().ValidExpr.isEmpty() ||
            column->Settings().ValidExprTyp == QChar(ui::kNoExpression))
            continue;
        if (!ValidateGridCell(program, *column, true)) {
            grid->Grid().SetCol(index);
            return false;
        }
    }
    return true;
}

}  // namespace qel::forms
