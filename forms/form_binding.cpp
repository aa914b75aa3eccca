// The binder. See form_binding.h.
#include "forms/form_binding.h"

#include <array>
#include <span>
#include <string_view>

#include "controls/base/bars.h"
#include "controls/base/buttons.h"
#include "controls/base/class_registry.h"
#include "controls/base/combo_edit.h"
#include "controls/base/date_edit.h"
#include "controls/base/menus.h"
#include "controls/base/properties.h"
#include "controls/base/spin_edit.h"
#include "controls/components/frame_panel.h"
#include "controls/components/label_timers.h"
#include "controls/components/qel_page_control.h"
#include "controls/components/tree_view.h"
#include "controls/components/web_view.h"
#include "controls/components/xp_bar.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/combo_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/spin_enter.h"
#include "controls/entry/time_enter.h"
#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"
#include "controls/navigator/record_navigator.h"
#include "core/program/program.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/expr_compiler.h"
#include "forms/event_bridge.h"
#include "forms/grid_cell_events.h"
#include "forms/grid_host.h"
#include "forms/key_traps.h"
#include "forms/navigator_actions.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"

namespace qel::forms {

namespace {

using namespace ui;

// Matches by registered class name and takes descendants too, so a class derived from TLabel
// counts as TLabel. A name the registry does not know matches nothing.
bool IsOf(const Component& component, std::string_view className)
{
    const ClassInfo* cls = Classes().find(className);
    return cls != nullptr && component.classInfo().inheritsFrom(*cls);
}

bool IsAnyOf(const Component& component, std::span<const std::string_view> names)
{
    for (std::string_view name : names)
        if (IsOf(component, name)) return true;
    return false;
}

// The classes whose clicks run their Click label, windowed or not.
constexpr std::array<std::string_view, 16> kClickClasses{
    "TSpeedButton", "TToolButton", "TLabel", "TRxLabel", "TPanel", "TScrollBox",
    "TDCSplitPanel", "TDateLabel", "TRunningText", "TRxSwitch", "TAngleLabel",
    "TGradientPanel", "TImage", "TGroupBox", "TQELRadioButton", "TQELCheckBox",
};

// A component without the property is passed over in silence, so callers need not test its class
// first.
void SetInt(Component& component, std::string_view property, int32_t value)
{
    if (const PropertyRef found = FindPropertyPath(component, property))
        SetProperty(found, PropValue(value));
}

// Nothing comes back when the property is missing or holds no int32_t. BindField can so tell a
// control without MaxLength from one whose MaxLength is 0.
std::optional<int32_t> GetInt(Component& component, std::string_view property)
{
    const PropertyRef found = FindPropertyPath(component, property);
    if (!found) return std::nullopt;
    const PropValue value = GetProperty(found);
    if (const auto* i = std::get_if<int32_t>(&value)) return *i;
    return std::nullopt;
}

// A missing property reads as empty text, so a control without a FieldName property is treated
// like one whose name was left blank.
QString GetText(Component& component, std::string_view property)
{
    const PropertyRef found = FindPropertyPath(component, property);
    if (!found) return {};
    const PropValue value = GetProperty(found);
    if (const auto* s = std::get_if<QString>(&value)) return *s;
    return {};
}

// The name has to be one in the bridge's handler table; with any other the event ends up empty.
void Handle(NotifyEvent& event, const char* handler)
{
    event = bridge::EventMethodByName(QLatin1String(handler));
}

// The bridge handlers a component gets by its class, windowed or not.
void BindHandlers(Component& c, TPrgData& program)
{
    // The first class that fits ends the function, so a component gets the handlers of one branch.
    if (auto* item = dynamic_cast<TMenuItem*>(&c)) return Handle(item->OnClick, "MenuClick");
    if (IsAnyOf(c, kClickClasses)) {
        if (auto* control = dynamic_cast<Control*>(&c)) Handle(control->OnClick, "MenuClick");
        return;
    }
    if (auto* timer = dynamic_cast<TRtnTimer*>(&c)) {
        // The location is looked up once, here, while the form's program is current. The serial
        // number beside it lets TimerClick recognise a tick that belongs to another program.
        // Without a Call label the timer gets no handler.
        timer->SetCallPrgLoc(ComponentLabel(c, "Call"));
        timer->PrgDataHldr = static_cast<uint32_t>(program.serialNumber);
        if (timer->CallPrgLoc() != -1) Handle(timer->OnTimer, "TimerClick");
        return;
    }
    if (auto* alarm = dynamic_cast<TAlarmClock*>(&c)) {
        // Set up like the timer, with the Ring label and AlarmClick.
        alarm->SetRingPrgLoc(ComponentLabel(c, "Ring"));
        alarm->PrgDataHldr = static_cast<uint32_t>(program.serialNumber);
        if (alarm->RingPrgLoc() != -1) Handle(alarm->OnAlarm, "AlarmClick");
        return;
    }
    // DoSpecialChange looks the label up again at each change; this search just decides whether
    // the handler is worth attaching.
    const bool hasChange = ComponentLabel(c, "Change") >= 0;
    if (auto* bar = dynamic_cast<TTrackBar*>(&c)) {
        if (hasChange) Handle(bar->OnChange, "DoSpecialChange");
    } else if (auto* spin = dynamic_cast<TSpinEdit*>(&c)) {
        if (hasChange) Handle(spin->OnChange, "DoSpecialChange");
    }
}

// What a windowed control gets by its class besides its field: labels and class settings.
void BindWindowed(Component& c, TQELForm& form)
{
    // BindPrgLocProperty passes over a control that lacks the property, so these calls need no
    // class test.
    BindPrgLocProperty(c, "ClickPrgLoc", "Click");
    BindPrgLocProperty(c, "DispPrgLoc", "Disp");
    if (auto* box = dynamic_cast<TQELComboBox*>(&c)) {
        BindPrgLocProperty(c, "DropDownPrgLoc", "DropDown");
        if (box->DropDownPrgLoc() >= 0) Handle(box->OnDropDown, "DoOnDropDown");
    }
    if (auto* time = dynamic_cast<TQELTimeEnter*>(&c)) {
        // The settings hold codepage 1252 bytes, which have to be converted for the control.
        time->SetAMString(QStringFrom1252(Settings().amString));
        time->SetPMString(QStringFrom1252(Settings().pmString));
    }
    if (auto* web = dynamic_cast<TQELWeb*>(&c)) web->QELGoHome();
    if (auto* tree = dynamic_cast<TQELTreeView*>(&c)) {
        // Just the locations are set here; the click handlers are attached in
        // BindTreeWithoutField.
        tree->ClickPrgLoc = ComponentLabel(c, "Click");
        tree->DblClickPrgLoc = ComponentLabel(c, "DBLClick");
    }
    if (auto* nav = dynamic_cast<TQELNavigator*>(&c)) {
        // The navigator has its own click handler, which is no part of the bridge's table. A label
        // that does not exist leaves -1 as its location.
        nav->OnClick = NavClick;
        nav->SetDelPrgLoc(ComponentLabel(c, "Delete"));
        nav->SetSavePrgLoc(ComponentLabel(c, "Save"));
        nav->SetChangePrgLoc(ComponentLabel(c, "Change"));
        nav->SetCancelPrgLoc(ComponentLabel(c, "Cancel"));
        nav->SetRefreshPrgLoc(ComponentLabel(c, "Refresh"));
        nav->SetAfterChgPrgLoc(ComponentLabel(c, "AfterChange"));
        nav->SetEditPrgLoc(ComponentLabel(c, "Edit"));
        if (nav->AttachGrid() != nullptr) nav->SetAttachGridActive(false);
        if (nav->StdKeyTraps()) {
            // The form holds one such navigator, so of several with StdKeyTraps the last one bound
            // gets the keys. Key preview lets the form see a key before the focused control does.
            form.SetStdKeyNavigator(nav);
            form.SetKeyPreview(true);
            if (nav->ShowHint()) {
                // The keys FormKeyDown gives the buttons, by button index; 4 and 9 have none.
                static constexpr std::array<const char*, 10> kKeys{
                    " (F5)", " (F7)", " (F8)", " (F6)", "", " (F4)", " (F12)", " (F10)",
                    " (F3)", ""};
                // The hints are changed in a copy and have to be set back as a whole.
                QStringList hints = nav->Hints();
                // Both bounds are needed, since the list may be shorter or longer than the key
                // table. A hint "First" at index 0 becomes "First (F5)"; hints from index 10 on
                // stay as they are.
                for (int i = 0; i < hints.size() && i < static_cast<int>(kKeys.size()); ++i)
                    hints[i] += QLatin1String(kKeys[static_cast<std::size_t>(i)]);
                nav->SetHints(hints);
            }
        }
    }
    if (auto* button = dynamic_cast<TButton*>(&c)) {
        Handle(button->OnClick, "MenuClick");
    } else if (auto* xp = dynamic_cast<TQELXPBar*>(&c)) {
        Handle(xp->OnClick, "XPBarClick");
        bridge::BindXPBarItems(c);
    } else if (dynamic_cast<TQELComboEnter*>(&c) != nullptr ||
               dynamic_cast<TQELNumEnter*>(&c) != nullptr) {
        // The cast to a reference throws when it fails, so any class added to this condition has
        // to derive from ComboEdit.
        Handle(dynamic_cast<ComboEdit&>(c).OnButtonClick, "MenuClick");
    }
    if (auto* pages = dynamic_cast<TQELPageControl*>(&c)) {
        pages->PageChangeLoc = ComponentLabel(c, "Change");
        if (pages->PageChangeLoc >= 0) Handle(pages->OnChange, "PageControlChange");
    }
}

// A valid expression compiled: its location and its result's type letter.
struct CompiledExpr {
    int32_t location = 0;
    QChar type;
};
CompiledExpr CompileValidExpr(TPrgData& program, const QString& text)
{
    // The type letter passes through uint8_t so that a byte above 127 is not sign-extended on its
    // way to a 16-bit character.
    const Operand compiled = CompileExpression(program, To1252(text));
    return {static_cast<int32_t>(compiled.ref),
            QChar(static_cast<char16_t>(static_cast<uint8_t>(compiled.type)))};
}

void CompileValidExpr(TPrgData& program, EntryContract& entry)
{
    // Without an expression the entry's location and type keep the values they had.
    if (entry.ValidExpr().isEmpty()) return;
    const CompiledExpr compiled = CompileValidExpr(program, entry.ValidExpr());
    entry.SetValidExprLoc(compiled.location);
    entry.SetValidExprTyp(compiled.type);
}

// Field binding of a windowed control with a FieldName.
void BindField(Component& c, TPrgData& program, const QString& fieldName)
{
    // The link stays empty when the name is NONE or no such field is found. The control still gets
    // its event handlers and labels, so it works as an entry without a field.
    GridFieldRecord link{};
    int32_t found = -1;
    int32_t n = 0;
    if (fieldName != QLatin1String("NONE")) {
        GridFieldRecord looked{};
        // The lookup fills a record of its own, so whatever a failed search leaves there does not
        // reach the control's link.
        found = LookupField(program, To1252(fieldName), looked);
        if (found >= 0) {
            link = looked;
            const TFldDesc& d = link.desc;
            // A memo shows itself either by its type or, for type 'C', by its realType. Its length
            // becomes 0, which here stands for no limit.
            const bool memo = d.type == 'M' || (d.type == 'C' && d.realType == 'M');
            n = memo ? 0 : d.dispLen;
            // The designed length can be tightened but not widened: with a dispLen of 30, a
            // MaxLength of 0 or 40 becomes 30, and 20 stays. On a memo any positive MaxLength
            // becomes 0.
            if (const std::optional<int32_t> max = GetInt(c, "MaxLength"))
                if (*max == 0 || *max > n) SetInt(c, "MaxLength", n);
        }
    }
    bridge::BindEventByName(c, QStringLiteral("OnEnter"), QStringLiteral("FldEnter"));
    bridge::BindEventByName(c, QStringLiteral("OnExit"), QStringLiteral("FldExit"));
    if (auto* date = dynamic_cast<TQELDateEdit*>(&c)) {
        // A date entry does not report each keystroke; its value reaches the field when FldExit
        // stores it.
        date->OnChange = nullptr;
        if (found >= 0) {
            // A display length of 8 has room for a date such as 12/31/99 with a two-digit year,
            // while 10 gives four digits. The format is rebuilt last because it depends on the
            // year digits.
            date->SetYearDigits(n == 5 || n == 8 ? YearDigits::dyTwo : YearDigits::dyFour);
            date->SetMaxLength(n);
            date->UpdateDateFormat();
        }
    } else if (auto* combo = dynamic_cast<TQELComboEnter*>(&c);
               combo != nullptr && !combo->EditMask().isEmpty()) {
        // A combo with an edit mask is likewise stored on exit and not while its text is half
        // filled.
        combo->OnChange = nullptr;
    } else {
        bridge::BindEventByName(c, QStringLiteral("OnChange"), QStringLiteral("CheckForChanges"));
    }
    BindPrgLocProperty(c, "PrePrgLoc", "Pre");
    BindPrgLocProperty(c, "PostPrgLoc", "Post");
    BindPrgLocProperty(c, "ChangePrgLoc", "Change");

    // A control without the entry contract has no FieldLink to set, so its binding ends with the
    // events and labels above.
    auto* entry = dynamic_cast<EntryContract*>(&c);
    if (entry == nullptr) return;
    entry->FieldLink = link;
    // A spin edit gets its link but neither a valid expression nor a character case.
    if (dynamic_cast<TQELSpinEdit*>(&c) != nullptr) return;
    CompileValidExpr(program, *entry);
    if (auto* edit = dynamic_cast<TQELENTER*>(&c))
        edit->SetCharCase(CharCaseForField(found, edit->CharCase(), link.desc));
    else if (auto* combo = dynamic_cast<TQELComboEnter*>(&c))
        combo->SetCharCase(CharCaseForField(found, combo->CharCase(), link.desc));
    else if (auto* time = dynamic_cast<TQELTimeEnter*>(&c)) {
        // The change event is taken off while the width is set, so that a change this causes
        // cannot reach CheckForChanges and store a value during binding. An elapsed time gets
        // width 0 instead of the field's length.
        time->OnChange = nullptr;
        time->SetTimeWidth(time->ElapsedTime() ? 0 : n);
        Handle(time->OnChange, "CheckForChanges");
    }
}

void BindTreeWithoutField(TQELTreeView& tree)
{
    tree.ClickPrgLoc = ComponentLabel(tree, "Click");
    tree.DblClickPrgLoc = ComponentLabel(tree, "DBLClick");
    // The handlers are attached even when the tree has neither label, because a click also has to
    // store the selected node into the tree's fields.
    Handle(tree.OnClick, "TreeClick");
    Handle(tree.OnDblClick, "TreeDblClick");
}

// A column's label: its own name for it when it has one, else Name.Event.
int32_t ColumnLabel(const TQELDGItem& column, const QString& own, const char* event)
{
    const TPrgData* program = CurrentProgram();
    if (program == nullptr) return -1;
    // A label named in the column's settings wins: " Check " is looked up as "CHECK". Otherwise a
    // column Col1 with the event Pre gives "COL1.PRE".
    const QString name = own.trimmed().isEmpty()
                             ? column.Name() + QLatin1Char('.') + QLatin1String(event)
                             : own.trimmed();
    // A column without a name would ask for ".Pre"; such a lookup is answered with -1.
    if (name.startsWith(QLatin1Char('.'))) return -1;
    return program->FindLabel(UpperCase1252(To1252(name)));
}

void BindGrid(DataGridControl& grid)
{
    BindGridHost(grid);
    // A grid designed with more than two rows starts with two; a smaller count is kept.
    if (grid.RowCount() > 2) grid.SetRowCount(2);
    grid.SetMovePrgLoc(ComponentLabel(grid, "Move"));
    grid.SetDisplayPrgLoc(ComponentLabel(grid, "Display"));
    grid.SetPrePrgLoc(ComponentLabel(grid, "Pre"));
    grid.SetPostPrgLoc(ComponentLabel(grid, "Post"));
    grid.SaveLabel = ComponentLabel(grid, "Save");
    grid.DeleteLabel = ComponentLabel(grid, "Delete");
    grid.InsertLabel = ComponentLabel(grid, "Insert");
    grid.AddLabel = ComponentLabel(grid, "Add");
    // The Select label is looked up just for a grid that selects whole rows.
    if ((grid.Options() & goRowSelect) != 0) grid.SelectLabel = ComponentLabel(grid, "Select");
    // Fixed columns are skipped and get no labels, traps or cell events.
    for (int i = 0; i < grid.Columns.Count(); ++i)
        if (TQELDGItem* column = grid.Columns.GetItem(i); column != nullptr && !column->Fixed())
            BindGridColumn(*column);
}

void BindFramePanel(TQELFramePanel& frame)
{
    Handle(frame.OnClick, "MenuClick");
    Handle(frame.OnDblClick, "FrameDBlClick");
    Handle(frame.OnCaptionClick, "FrameHeader");
    // The close is bound apart from the handlers above because it has to give back an answer.
    bridge::BindFrameClose(frame);
}

}  // namespace

// Works on one column alone, and its lookups need the program to be current. Without one, the
// labels become -1 and the expression is not compiled.
void BindGridColumn(TQELDGItem& column)
{
    const ColumnSettings& s = column.Settings();
    column.PrePrgLoc = ColumnLabel(column, s.PreLabel, "Pre");
    column.PostPrgLoc = ColumnLabel(column, s.PostLabel, "Post");
    column.ClickPrgLoc = ColumnLabel(column, s.OnClickLabel, "Click");
    column.ChangePrgLoc = ColumnLabel(column, s.OnChangeLabel, "Change");
    // The settings have no name for the header label, so it can be found just as Name.Header.
    column.HeaderClickLoc = ColumnLabel(column, QString(), "Header");
    SetupColumnTraps(column);
    BindGridCellEvents(column);
    // The AM and PM texts matter to a time editor alone, so other columns are left as they are.
    if (s.Editor == TEditorType::edTimeEdit) {
        column.Edit().AMString = QStringFrom1252(Settings().amString);
        column.Edit().PMString = QStringFrom1252(Settings().pmString);
    }
    TPrgData* program = CurrentProgram();
    if (program == nullptr || column.ValidExpr().isEmpty()) return;
    const CompiledExpr compiled = CompileValidExpr(*program, column.ValidExpr());
    column.Edit().ValidExprLoc = compiled.location;
    column.Edit().ValidExprTyp = compiled.type;
}

bool IsWindowedControl(const Component& component)
{
    if (dynamic_cast<const Control*>(&component) == nullptr) return false;
    // These classes are Controls here but are drawn by their parent, so they get no field binding
    // or traps. Their clicks are dealt with in BindHandlers.
    static constexpr std::array<std::string_view, 5> kPaintedOnly{"TLabel", "TSpeedButton",
                                                                   "TImage", "TBevel", "TShape"};
    return !IsAnyOf(component, kPaintedOnly);
}

bool BindPrgLocProperty(Component& component, const char* property, const char* event)
{
    const PropertyRef found = FindPropertyPath(component, property);
    if (!found) return false;
    // Written even when the label does not exist, so -1 replaces any earlier location. The answer
    // true means that the property exists, not that a label was found.
    SetProperty(found, PropValue(ComponentLabel(component, event)));
    return true;
}

EditCharCase CharCaseForField(int32_t lookup, EditCharCase current, const TFldDesc& desc)
{
    // The field can force upper case but not undo the designed one. A failed lookup, with a
    // negative `lookup`, leaves the designed case because `desc` then describes no field.
    return lookup >= 0 && desc.upperCase != 0 ? EditCharCase::ecUpperCase : current;
}

QString InitFormLink(TQELForm& form, bool mainForm)
{
    TPrgData* program = CurrentProgram();
    // This link is what the event handlers follow from a component to its program, so without it
    // they do nothing. The program has to be current when this is called.
    form.SetProgram(program);
    form.SetMainFormFlag(mainForm);
    const QString onClose = form.OnClose().trimmed();
    // With no OnClose name the location is -1, and FormCloseQuery then lets the form close without
    // running a label.
    form.SetCloseLocation(onClose.isEmpty() || program == nullptr
                              ? -1
                              : program->FindLabel(UpperCase1252(To1252(onClose))));
    // The start label is not run here; its name goes back to the caller in capitals, empty when
    // there is none.
    return form.OnStart().trimmed().toUpper();
}

void BindFormControls(TQELForm& form)
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return;
    // Cleared first so that no navigator from an earlier binding stays in charge of the keys.
    form.SetStdKeyNavigator(nullptr);
    // Binding a component may make others (a web view's page): the list is taken first.
    std::vector<QPointer<QObject>> components;
    for (int i = 0; i < form.ComponentCount(); ++i)
        components.emplace_back(&form.Components(i)->object());
    for (const QPointer<QObject>& alive : components) {
        // A component destroyed while an earlier one was being bound has become null in the list
        // and is skipped.
        auto* c = dynamic_cast<Component*>(alive.data());
        if (c == nullptr) continue;
        BindHandlers(*c, *program);
        // A data grid is a windowed control of its own kind, bound as a grid.
        if (auto* grid = dynamic_cast<DataGridControl*>(c)) {
            BindGrid(*grid);
            continue;
        }
        if (!IsWindowedControl(*c)) continue;
        SetupTraps(*c);
        // The name is trimmed and put in capitals here, so BindField can compare it with NONE
        // directly.
        const QString fieldName = GetText(*c, "FieldName").trimmed().toUpper();
        BindWindowed(*c, form);
        // A field name decides first: a tree or frame panel that has one is bound as a field and
        // does not get the handlers of the branches below.
        if (!fieldName.isEmpty())
            BindField(*c, *program, fieldName);
        else if (auto* tree = dynamic_cast<TQELTreeView*>(c))
            BindTreeWithoutField(*tree);
        else if (auto* frame = dynamic_cast<TQELFramePanel*>(c))
            BindFramePanel(*frame);
    }
}

}  // namespace qel::forms
