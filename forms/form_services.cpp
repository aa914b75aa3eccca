// The designed forms behind the core's form services. See form_services.h.
#include "forms/form_services.h"

#include <QApplication>
#include <QKeySequence>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "controls/base/bars.h"
#include "controls/base/buttons.h"
#include "controls/base/component.h"
#include "controls/base/control.h"
#include "controls/base/menus.h"
#include "controls/base/picture.h"
#include "controls/components/stand_ins.h"
#include "platform/dialogs.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "forms/event_bridge.h"
#include "forms/form_validation.h"
#include "forms/modal_form.h"
#include "forms/object_properties.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/qt_keys.h"

namespace qel::forms {
namespace {

// Finds a property on the program's current form and records how the search went in
// objectPropStatus, whether or not it succeeded. The single-value and list services all search
// through here, so that field reflects the latest lookup.
FoundProperty Lookup(TPrgData& program, std::string_view object, std::string_view property)
{
    // A missing current form is not handled here: FindObjectProperty gets the null form and its
    // answer supplies the status.
    const FoundProperty found =
        FindObjectProperty(TQELForm::Find(program.screen.currentForm), object, property);
    program.screen.objectPropStatus = found.status;
    return found;
}

// Shared path of the two single-value setters, which differ only in the source they pass.
bool Write(TPrgData& program, std::string_view object, std::string_view property,
           const PropertySource& source)
{
    const FoundProperty found = Lookup(program, object, property);
    try {
        WriteProperty(found.property, source);
    } catch (const ui::ComponentError& e) {
        RunWarning(e.what());
    }
    // Tells whether the property was found, not whether the value was accepted: a setter that
    // raised ComponentError has given its warning above, and the answer is still true.
    return static_cast<bool>(found.property);
}

// The current form's component of that name, without regard to case.
ui::Component* CurrentComponent(TPrgData& program, std::string_view name)
{
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    return form != nullptr ? form->FindComponent(QStringFrom1252(name)) : nullptr;
}

// Accepts ASCII letters, digits and underscore with no leading digit: "Item_1" passes, while
// "1Item", "my item" and the empty name fail. The limit of 128 matters because isLetterOrNumber
// alone would also accept accented letters.
bool IsIdentifier(const QString& name)
{
    if (name.isEmpty() || name[0].isDigit()) return false;
    for (const QChar c : name)
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()))) return false;
    return true;
}

// A dual-list dialog keeps its properties as its form file gave them.
ui::KeptProperties* DualListOf(ui::Component* c)
{
    // Compares the address of the class record, so another class that also keeps its properties is
    // turned down even though the cast below would succeed for it.
    if (c == nullptr || &c->classInfo() != &ui::kDualListDialogClass) return nullptr;
    return dynamic_cast<ui::KeptProperties*>(c);
}

// The pointer leads into the component's own list, so an assignment through it changes the kept
// property; KeepLines relies on this. With duplicate names the first one wins.
FormValue* KeptValue(ui::KeptProperties& kept, const char* name)
{
    for (FormProperty& p : kept.Kept())
        if (p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &p.value;
    return nullptr;
}

// A missing property and one of another kind both read as empty text.
std::string KeptText(ui::KeptProperties& kept, const char* name)
{
    const FormValue* v = KeptValue(kept, name);
    return v != nullptr && v->kind == ValueKind::String ? To1252(v->text) : std::string();
}

// Entries that are not strings are skipped, so the result can be shorter than the kept list. A
// missing property gives no lines, just as an empty list does.
std::vector<std::string> KeptLines(ui::KeptProperties& kept, const char* name)
{
    std::vector<std::string> lines;
    if (const FormValue* v = KeptValue(kept, name); v != nullptr && v->kind == ValueKind::List)
        for (const FormValue& line : v->list)
            if (line.kind == ValueKind::String) lines.push_back(To1252(line.text));
    return lines;
}

// Replaces the whole value, whatever its kind was, under the name spelling already kept. A
// property the form file did not give is appended, so the next KeptLines finds it.
void KeepLines(ui::KeptProperties& kept, const char* name, const std::vector<std::string>& lines)
{
    std::vector<FormValue> list;
    for (const std::string& line : lines) list.push_back(FormValue::Str(QStringFrom1252(line)));
    if (FormValue* v = KeptValue(kept, name)) {
        *v = FormValue::List(std::move(list));
    } else {
        kept.Kept().push_back({QString::fromLatin1(name), FormValue::List(std::move(list))});
    }
}

}  // namespace

std::string DesignedFormServices::FormName(FormId form)
{
    const TQELForm* f = TQELForm::Find(form);
    return f != nullptr ? To1252(f->Name()) : std::string();
}

bool DesignedFormServices::FormVisible(FormId form)
{
    const TQELForm* f = TQELForm::Find(form);
    // Qt counts a shown form as visible even when other windows cover it entirely.
    return f != nullptr && f->isVisible();
}

void DesignedFormServices::ShowForm(FormId form)
{
    if (TQELForm* f = TQELForm::Find(form)) f->show();
}

void DesignedFormServices::BringFormToFront(FormId form)
{
    if (TQELForm* f = TQELForm::Find(form)) {
        // raise only changes the stacking order; the keyboard input moves with activateWindow, so
        // both calls are needed.
        f->raise();
        f->activateWindow();
    }
}

void DesignedFormServices::ReleaseForm(FormId form)
{
    // Qt deletes the form once control is back in the event loop; asking again before then has no
    // further effect.
    if (TQELForm* f = TQELForm::Find(form)) f->deleteLater();
}

int32_t DesignedFormServices::TextWidth(FormId form, std::string_view text)
{
    const TQELForm* f = TQELForm::Find(form);
    if (f == nullptr) return 0;
    // Measured in the form's own font, in pixels; a control that uses a different font will show
    // the text at another width.
    return QFontMetrics(f->GetFont().toQFont()).horizontalAdvance(QStringFrom1252(text));
}

// A memo is a plain or a rich text editor; the caret counts from 1.
ui::TImage* FindFormImage(TPrgData& program, std::string_view name)
{
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    if (form == nullptr || name.empty()) return nullptr;
    return dynamic_cast<ui::TImage*>(form->FindComponent(QStringFrom1252(name)));
}

int32_t DesignedFormServices::RunModalForm(TPrgData& program, std::string& name)
{
    // The qualifier is essential: inside the class the plain name finds this member first, and the
    // call would recurse without end. The two validation services below need it for the same
    // reason.
    return forms::RunModalForm(program, name);
}

// Looks on the form given by the id, not on the program's current form. An answer of 0 means there
// is no such form, control or text editor, and cannot be confused with a position.
int32_t DesignedFormServices::MemoCaret(TPrgData&, FormId form, std::string_view name, bool line)
{
    const TQELForm* f = TQELForm::Find(form);
    auto* control =
        f != nullptr ? dynamic_cast<ui::Control*>(f->FindComponent(QStringFrom1252(name))) : nullptr;
    if (control == nullptr) return 0;
    QTextCursor caret;
    // The two Qt editor classes share no base class that offers textCursor, so each has to be
    // tried in turn.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&control->widget())) {
        caret = plain->textCursor();
    } else if (auto* rich = qobject_cast<QTextEdit*>(&control->widget())) {
        caret = rich->textCursor();
    } else {
        return 0;
    }
    // Qt counts blocks and positions from 0. In "ab", newline, "cd" with the caret after the "c",
    // the block number is 1 and the position 1, so both answers are 2. A block is a paragraph, so
    // lines made by word wrap are not counted.
    return (line ? caret.blockNumber() : caret.positionInBlock()) + 1;
}

bool DesignedFormServices::GetObjectProperty(TPrgData& program, std::string_view object,
                                             std::string_view property, TProperty& out)
{
    const FoundProperty found = Lookup(program, object, property);
    // out is overwritten even when nothing was found, so callers must go by the return value.
    out = ReadProperty(found.property);
    return static_cast<bool>(found.property);
}

bool DesignedFormServices::SetPropertyFromValue(TPrgData& program, std::string_view object,
                                                std::string_view property, const TFldDesc& value)
{
    return Write(program, object, property, {&value, 0});
}

bool DesignedFormServices::SetPropertyInt(TPrgData& program, std::string_view object,
                                          std::string_view property, int32_t value)
{
    // The null pointer marks that there is no field value and the integer is the source.
    return Write(program, object, property, {nullptr, value});
}

std::optional<std::vector<std::string>> DesignedFormServices::ListLines(TPrgData& program,
                                                                        std::string_view object,
                                                                        std::string_view property)
{
    return ReadLines(Lookup(program, object, property).property);
}

bool DesignedFormServices::SetListLines(TPrgData& program, std::string_view object,
                                        std::string_view property,
                                        std::span<const std::string> lines)
{
    return WriteLines(Lookup(program, object, property).property, lines);
}

namespace {

// A shortcut's text ("Ctrl+S", "F4") as a menu item codes it: the virtual key with 0x2000
// for Shift, 0x4000 for Ctrl and 0x8000 for Alt; 0 for a text that names no key.
int32_t ShortCutFromText(std::string_view text)
{
    // Read in Qt's portable format, so the key names are the English ones whatever the user's
    // language.
    const QKeySequence sequence = QKeySequence::fromString(QStringFrom1252(text));
    if (sequence.isEmpty()) return 0;
    // Only the first key combination counts: "Ctrl+K, Ctrl+S" is coded as Ctrl+K.
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const uint16_t key = VirtualKeyFromQt(combination.key(), modifiers);
    // Leaves before the modifier bits are added, so a key without a virtual code cannot yield a
    // code made of modifiers alone.
    if (key == 0) return 0;
    // For "Ctrl+S" the key is 0x53 and the result 0x4053; with Shift as well it is 0x6053.
    return key | (modifiers & Qt::ShiftModifier ? 0x2000 : 0) |
           (modifiers & Qt::ControlModifier ? 0x4000 : 0) | (modifiers & Qt::AltModifier ? 0x8000 : 0);
}

}  // namespace

MenuItemAdded DesignedFormServices::AddMenuItem(TPrgData& program, std::string_view parent,
                                                std::string_view name, std::string_view caption,
                                                std::string_view shortcut)
{
    ui::Component* holder = CurrentComponent(program, parent);
    ui::TMenuItem* under = dynamic_cast<ui::TMenuItem*>(holder);
    // A menu is not an item itself, so the new entry goes under its root item and appears at the
    // top level.
    if (auto* menu = dynamic_cast<ui::TMenu*>(holder)) under = &menu->Items();
    if (under == nullptr) return MenuItemAdded::NoParent;
    // Needs no null check: the parent was found on this same form.
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    const QString wanted = QStringFrom1252(name);
    // Both tests come before anything is created, so a refusal leaves the menu as it was.
    if (!IsIdentifier(wanted) || form->FindComponent(wanted) != nullptr)
        return MenuItemAdded::Refused;
    auto* item = new ui::TMenuItem(form);
    item->SetName(wanted);
    item->SetCaption(QStringFrom1252(caption));
    // A shortcut text that names no key sets 0, while an empty one leaves the item's shortcut
    // untouched.
    if (!shortcut.empty()) item->SetShortCut(ShortCutFromText(shortcut));
    // Items added here all share the one MenuClick handler.
    item->OnClick = bridge::EventMethodByName(QStringLiteral("MenuClick"));
    under->Add(item);
    return MenuItemAdded::Added;
}

bool DesignedFormServices::SetToolButtonMenu(TPrgData& program, std::string_view button,
                                             std::string_view popup)
{
    // A name that is missing and one that belongs to another kind of component both end as null,
    // and then nothing is changed.
    auto* tool = dynamic_cast<ui::TToolButton*>(CurrentComponent(program, button));
    auto* menu = dynamic_cast<ui::TPopupMenu*>(CurrentComponent(program, popup));
    if (tool == nullptr || menu == nullptr) return false;
    tool->SetDropdownMenu(menu);
    return true;
}

bool DesignedFormServices::AddPopupMenu(TPrgData& program, std::string_view name)
{
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    const QString wanted = QStringFrom1252(name);
    // The form is tested first because, unlike in AddMenuItem, no earlier lookup has proved that
    // there is one.
    if (form == nullptr || !IsIdentifier(wanted) || form->FindComponent(wanted) != nullptr)
        return false;
    auto* menu = new ui::TPopupMenu(form);
    menu->SetName(wanted);
    return true;
}

StatusPanelFound DesignedFormServices::StatusPanelText(TPrgData& program, std::string_view bar,
                                                       int32_t index, const std::string* newText,
                                                       std::string& text)
{
    auto* statusBar = dynamic_cast<ui::TStatusBar*>(CurrentComponent(program, bar));
    if (statusBar == nullptr) return StatusPanelFound::NoBar;
    ui::TStatusPanel* panel = statusBar->Panels().Panel(index);
    if (panel == nullptr) return StatusPanelFound::NoPanel;
    // The old text is taken before the new one is set, so a caller that writes gets the previous
    // text back. newText must therefore not point at text, which is overwritten first. A null
    // newText only reads, while an empty string clears the panel.
    text = To1252(panel->Text());
    if (newText != nullptr) panel->SetText(QStringFrom1252(*newText));
    return StatusPanelFound::Found;
}

std::optional<std::string> DesignedFormServices::FocusedControlName()
{
    // Qt may give the focus to an inner widget of a control, so the search climbs the parents
    // until one belongs to a control. The search is not limited to the program's current form.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
        if (ui::Control* c = ui::Control::Of(w)) return To1252(c->Name());
    return std::nullopt;
}

bool DesignedFormServices::RunDualList(TPrgData& program, std::string_view name)
{
    ui::KeptProperties* kept = DualListOf(CurrentComponent(program, name));
    if (kept == nullptr) return false;
    DualListRequest request{KeptText(*kept, "Title"), KeptText(*kept, "Label1Caption"),
                            KeptText(*kept, "Label2Caption"), KeptLines(*kept, "List1.Strings"),
                            KeptLines(*kept, "List2.Strings")};
    const std::optional<DualListAnswer> answer = Dialogs().dualList(request);
    // Without an answer the kept lists stay as they were; false also stands for a name that is no
    // dual-list dialog.
    if (!answer) return false;
    // Both lists go back into the kept properties, so the next run of the dialog starts from this
    // answer.
    KeepLines(*kept, "List1.Strings", answer->list1);
    KeepLines(*kept, "List2.Strings", answer->list2);
    return true;
}

bool DesignedFormServices::ValidateFormFields(TPrgData& program)
{
    return forms::ValidateFormFields(program);
}

bool DesignedFormServices::ValidateGridColumns(TPrgData& program, std::string_view grid)
{
    return forms::ValidateGridColumns(program, grid);
}

}  // namespace qel::forms
