// The handlers of the event bridge. See event_bridge.h.
#include "forms/event_bridge.h"

#include <QDate>
#include <QEvent>
#include <QTime>
#include <QPointer>
#include <array>
#include <utility>

#include "controls/base/bars.h"
#include "controls/base/combo_box.h"
#include "controls/base/combo_edit.h"
#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "controls/base/spin_edit.h"
#include "controls/components/label_timers.h"
#include "controls/components/qel_page_control.h"
#include "controls/components/frame_panel.h"
#include "controls/components/tree_view.h"
#include "controls/components/xp_bar.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/qel_radio_button.h"
#include "controls/entry/time_edit.h"
#include "controls/entry/time_enter.h"
#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/runtime/start_program.h"
#include "core/vm/event_runs.h"
#include "core/vm/field_transfer.h"
#include "forms/control_values.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/form_validation.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/component_messages.h"
#include "platform/dialogs.h"
#include "platform/handles.h"
#include "core/program/run_errors.h"
#include "platform/window_messages.h"

namespace qel::forms {

namespace {

// The running program of the sender's form.
TPrgData* ProgramOf(ui::Component* sender)
{
    // A null sender gives null here as well, because the owner walk in FormOf then has nothing to
    // start from. The handlers can therefore pass their sender on unchecked and test just the
    // program they get back.
    TQELForm* form = FormOf(sender);
    return form != nullptr ? form->Program() : nullptr;
}

// Resolves the remembered id anew at each call, so no pointer to a control is kept between events.
// The answer is null when no field is current or when the id leads to no ui::Control, and callers
// have to test it.
ui::Control* CurrentFieldControl(const TPrgData& program)
{
    const uint32_t id = program.screen.currentFieldControl;
    if (id == 0) return nullptr;
    return dynamic_cast<ui::Control*>(static_cast<QObject*>(Handles().find(id, HandleKind::Window)));
}

// The message waits in the queue of the current form and is handled after the running handler.
// With no current form it is dropped without a report.
void PostToCurrentForm(TPrgData& program, uint32_t message, int64_t wParam)
{
    if (program.screen.currentForm != 0)
        PostedMessages().post(program.screen.currentForm, message, wParam);
}

// A time entry counts as empty while its text holds no digit but 0 (its clock time of the
// moment says nothing about what the control holds).
bool NoDigitButZero(const QString& text)
{
    // An empty text and "00:00" both answer true, while "10:00" answers false at its first
    // character. Separators and mask blanks are no digits and do not count.
    for (const QChar c : text)
        if (c.isDigit() && c != QLatin1Char('0')) return false;
    return true;
}

// The default a field control gets when it is entered empty.
void ApplyDefault(ui::Component& control, ui::EntryContract& entry)
{
    // The default goes through DefaultValueText in codepage 1252 bytes and comes back as a
    // QString. An empty DfltValue skips that and leaves an empty text, which the branches below
    // take as no default given. They go from the special entry classes to the general ones and
    // each returns, so a number, date or time entry does not fall through to the plain text test.
    const QString text = entry.DfltValue().isEmpty()
                             ? QString()
                             : QStringFrom1252(DefaultValueText(To1252(entry.DfltValue())));
    if (auto* num = dynamic_cast<ui::TQELNumEnter*>(&control)) {
        // A number entry cannot tell a typed 0 from nothing, so 0 counts as empty: with a default
        // of 10, an entry holding 0 becomes 10 and one holding 5 stays 5. A default that is no
        // number converts to 0 and changes nothing.
        if (!text.isEmpty() && num->Value() == 0) num->SetValue(text.trimmed().toDouble());
        return;
    }
    if (auto* date = dynamic_cast<ui::TQELDateEdit*>(&control)) {
        // A valid date, or a half typed one with any digit other than 0, is kept. A given default
        // text goes before DefaultToday.
        if (date->Date().isValid() || !NoDigitButZero(date->EditText())) return;
        if (!text.isEmpty())
            date->SetEditText(text);
        else if (date->DefaultToday())
            date->SetDate(QDate::currentDate());
        // Reached just for an entry that was empty, so the cursor of a filled one is not moved. A
        // negative StartPostion leaves it where it is.
        if (date->StartPostion() >= 0) date->setCursorPosition(date->StartPostion());
        return;
    }
    if (auto* time = dynamic_cast<ui::TQELTimeEnter*>(&control)) {
        if (!text.isEmpty() && NoDigitButZero(time->EditText())) time->SetText(text);
        return;
    }
    if (auto* time = dynamic_cast<ui::TQELTimeEdit*>(&control)) {
        // Text that does not match H:mm:ss, an empty default included, gives an invalid QTime, and
        // the entry then keeps what it has.
        const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
        // The control holds its time as a fraction of a day: 6:00:00 is 21600000 ms, and divided
        // by 86400000 that is 0.25. Midnight is 0 and so counts as empty.
        if (time->Time() == 0 && t.isValid()) time->SetTime(t.msecsSinceStartOfDay() / 86400000.0);
        return;
    }
    // This test cannot stand at the top of the function: a date entry with DefaultToday needs its
    // branch to run with an empty default text.
    if (text.isEmpty()) return;
    if (auto* edit = dynamic_cast<ui::MaskEdit*>(&control)) {
        if (edit->Text().isEmpty()) edit->SetText(text);
        return;
    }
    if (auto* box = dynamic_cast<ui::ComboBox*>(&control))
        if (box->Text().isEmpty()) box->SetText(text);
}

// The control's help text in its status bar, when the bar shows one simple panel.
void ShowStatusHelp(ui::EntryContract& entry)
{
    auto* bar = dynamic_cast<ui::TStatusBar*>(entry.HelpStatusBar());
    if (bar != nullptr && bar->SimplePanel()) bar->SetSimpleText(entry.HelpStatusBarMsg());
}

// A radio button that is entered stores its settings' true character into its field, and the
// other buttons of its group (those checking it unchecks) their false character.
void SetRadioGroupFields(ui::TQELRadioButton& button)
{
    // Takes the entered button as the chosen one, whatever the buttons show at this moment. In a
    // group of three whose second button is entered, the fields get F, T and F.
    for (ui::RadioButton* member : button.RadioGroup())
        if (auto* other = dynamic_cast<ui::TQELRadioButton*>(member))
            StoreTextToField(other->FieldLink, other == &button ? "T" : "F");
}

// The fields of a radio button's group follow what the buttons show, once a person's key or
// click has changed it.
void StoreRadioGroupFields(ui::TQELRadioButton& button)
{
    // The whole group is stored, not just the button that was clicked: checking one unchecks
    // another, whose field would otherwise keep its old true value.
    for (ui::RadioButton* member : button.RadioGroup())
        if (auto* other = dynamic_cast<ui::TQELRadioButton*>(member))
            StoreControlToField(*other, false);
}

}  // namespace

// The walk starts at the component itself, so a form given here answers itself, and otherwise the
// nearest form up the owner chain is taken.
TQELForm* FormOf(ui::Component* component)
{
    for (ui::Component* c = component; c != nullptr; c = c->Owner())
        if (auto* form = dynamic_cast<TQELForm*>(c)) return form;
    return nullptr;
}

// The search runs in the current program, not in that of the component's form, so an event handler
// has to make its program current first. A component "Save1" with the event "Click" is looked up
// as "SAVE1.CLICK". A component without a name would ask for ".CLICK" and gets -1 instead.
int32_t ComponentLabel(const ui::Component& component, const char* event)
{
    const TPrgData* program = CurrentProgram();
    if (program == nullptr || component.Name().isEmpty()) return -1;
    return program->FindLabel(UpperCase1252(To1252(component.Name()) + "." + event));
}

// A negative location is ignored, so the result of a label lookup can be passed straight in.
// Location 0 is a valid one and is posted.
void PostLabel(TPrgData& program, int32_t location)
{
    if (location >= 0) PostToCurrentForm(program, UM_RUNLABEL, location);
}

bool& FormLoading()
{
    static bool loading = false;
    return loading;
}

// Null while no program is starting. DoOnActivate compares the pointer and does not follow it.
TPrgData*& StartingProgram()
{
    static TPrgData* starting = nullptr;
    return starting;
}

// A click that moves no focus, such as one on a menu item, fires no FldExit. Without this call a
// label run by such a click would read the field as it was before the typing.
void StoreCurrentField(const TPrgData& program)
{
    if (ui::Control* control = CurrentFieldControl(program)) StoreControlToField(*control, true);
}

bool MakeProgramCurrent(TPrgData& program)
{
    // A program with a pending chain is let through while another start is under way. The
    // comparison keeps a program that is already current from being set again.
    if (!program.run.chainPending || ProgramStarting()) {
        if (CurrentProgram() != &program) SetCurrentProgram(&program);
        return false;
    }
    // The refused program does not become current, and the caller has to give up its action. The
    // beep sounds in any case, but forms are raised just for a current program that is a form
    // program.
    Dialogs().beep(MB_ICONWARNING);
    if (TPrgData* current = CurrentProgram(); current != nullptr && current->formProgram)
        current->FormsToFront();
    return true;
}

namespace bridge {

// By the time the posted label runs, the clicked name is recorded and both the typed value and the
// radio group are in their fields. The storing therefore has to stay ahead of the post.
void MenuClick(ui::Component* sender)
{
    TPrgData* p = ProgramOf(sender);
    if (p == nullptr) return;
    // Just these two classes are held off. Clicks on buttons or menu items that arrive during a
    // refresh still go through.
    if (RefreshDepth() > 0 && (dynamic_cast<ui::TQELCheckBox*>(sender) != nullptr ||
                               dynamic_cast<ui::TQELRadioButton*>(sender) != nullptr))
        return;
    // Has to stand before the label lookup, since ComponentLabel searches the current program.
    const ProgramCurrent current(*p);
    p->screen.lastClickedName = To1252(sender->Name());
    StoreCurrentField(*p);
    if (auto* radio = dynamic_cast<ui::TQELRadioButton*>(sender)) StoreRadioGroupFields(*radio);
    const int32_t location = ComponentLabel(*sender, "Click");
    if (TraceOn())
        TraceLine(" User Clicked: " + To1252(sender->Name()) + " " +
                  (location >= 0 ? "Label Found" : "Label NOT Found") + " " + p->SourceName());
    PostLabel(*p, location);
}

// A label location has a meaning just in the program it was looked up in. The tick is therefore
// matched against the current program by serial number, and one that arrives while another program
// is current is dropped, not kept for later.
void TimerClick(ui::Component* sender)
{
    auto* timer = dynamic_cast<ui::TRtnTimer*>(sender);
    TPrgData* p = CurrentProgram();
    if (timer == nullptr || p == nullptr) return;
    if (timer->PrgDataHldr != static_cast<uint32_t>(p->serialNumber)) return;
    PostLabel(*p, timer->CallPrgLoc());
}

void AlarmClick(ui::Component* sender)
{
    auto* alarm = dynamic_cast<ui::TAlarmClock*>(sender);
    TPrgData* p = CurrentProgram();
    if (alarm == nullptr || p == nullptr) return;
    // The same test as for a timer: the alarm carries the serial number of the program it was
    // bound for, and a ring under another program runs nothing.
    if (alarm->PrgDataHldr != static_cast<uint32_t>(p->serialNumber)) return;
    PostLabel(*p, alarm->RingPrgLoc());
}

// The location was looked up when the form was bound, so no search is made here. The label runs at
// once, inside the page change.
void PageControlChange(ui::Component* sender)
{
    auto* pages = dynamic_cast<ui::TQELPageControl*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (pages == nullptr || p == nullptr || pages->PageChangeLoc < 0) return;
    const ProgramCurrent current(*p);
    RunEventLabel(pages->PageChangeLoc);
}

void DoSpecialChange(ui::Component* sender)
{
    TPrgData* p = ProgramOf(sender);
    // A Tag of -1 marks a component whose Change label is running. A change made by that label
    // comes back here and ends, which keeps the label from calling itself without end.
    if (p == nullptr || sender->Tag() == -1) return;
    const ProgramCurrent current(*p);
    const int32_t location = ComponentLabel(*sender, "Change");
    if (location < 0) return;
    // The Tag holds off the change the label itself makes.
    const QPointer<QObject> alive(&sender->object());
    // A component with Tag 7 goes to -1 for the length of the label and back to 7 afterwards.
    const int32_t tag = sender->Tag();
    sender->SetTag(-1);
    RunEventLabel(location);
    // The label may have destroyed the component, so the sender is touched again just while the
    // guard still holds.
    if (alive) sender->SetTag(tag);
}

// Runs the label before returning, so whatever it does to the box is done when the drop-down event
// ends.
void DoOnDropDown(ui::Component* sender)
{
    auto* box = dynamic_cast<ui::TQELComboBox*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (box == nullptr || p == nullptr || box->DropDownPrgLoc() < 0) return;
    const ProgramCurrent current(*p);
    RunEventLabel(box->DropDownPrgLoc());
}

// Clicking a window can change which program is current. The checks first rule out the moments
// when that may not happen, then the program and its form become current, and last the form's own
// label is queued.
void DoOnActivate(ui::Component* sender)
{
    auto* form = dynamic_cast<TQELForm*>(sender);
    TPrgData* p = form != nullptr ? form->Program() : nullptr;
    if (FormLoading() || p == nullptr) return;
    if (TPrgData* current = CurrentProgram();
        current != nullptr && (current == StartingProgram() || current->screen.listDepth > 0))
        return;
    if (MakeProgramCurrent(*p)) return;
    // The remembered field control belongs to the form just left. Were it kept, the next
    // StoreCurrentField would store a control of another form. When the same form is activated
    // again, its current field stays.
    if (p->screen.currentForm != form->Id()) {
        p->screen.currentForm = form->Id();
        p->screen.currentFieldControl = 0;
    }
    form->widget().update();
    // The label is queued at each accepted activation, not just at the first. A name that matches
    // no label queues nothing.
    if (!form->OnDisplayScreen().isEmpty()) {
        const int32_t location = p->FindLabel(UpperCase1252(To1252(form->OnDisplayScreen())));
        if (location >= 0) PostedMessages().post(form->Id(), UM_RUNTRAP, location);
    }
}

// Entering a field queues its UM_FIELDPRE message, fills in a default and makes the control the
// current field. FldExit is the counterpart that stores and checks the value.
void FldEnter(ui::Component* sender)
{
    auto* control = dynamic_cast<ui::Control*>(sender);
    auto* entry = dynamic_cast<ui::EntryContract*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (control == nullptr || entry == nullptr || p == nullptr) return;
    const ProgramCurrent current(*p);
    if (auto* radio = dynamic_cast<ui::TQELRadioButton*>(sender)) SetRadioGroupFields(*radio);
    const uint32_t id = MessageTargetOf(&control->object());
    // The message is just queued here. When it is handled, currentFieldControl already names this
    // control, although that is set at the end of the function.
    PostToCurrentForm(*p, UM_FIELDPRE, id);
    // A flag left set during the previous field must not carry over to this one.
    p->entry.noValidationMessage = false;
    ShowStatusHelp(*entry);
    ApplyDefault(*sender, *entry);
    // Has to follow ApplyDefault, so that the remembered text includes the default and not the
    // empty entry before it.
    RememberTextForFilter(*control);
    // The old current field has to be moved over before the next line overwrites it.
    p->screen.previousFieldControl = p->screen.currentFieldControl;
    p->screen.currentFieldControl = id;
}

// Leaving a field stores its value, validates it, runs the Post label and then refreshes the form.
// Each step may run only when the one before has not ended the exit, and the control may disappear
// along the way.
void FldExit(ui::Component* sender)
{
    auto* control = dynamic_cast<ui::Control*>(sender);
    auto* entry = dynamic_cast<ui::EntryContract*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (control == nullptr || entry == nullptr || p == nullptr) return;
    // Its Pre label refused the entry: nothing was entered, nothing is stored.
    if (entry->PreRetFalse()) return;
    const ProgramCurrent current(*p);
    const QPointer<QObject> alive(&control->object());
    // A check box is left out because its change event, bound to CheckForChanges, stores the value
    // when it happens. A radio button stores its whole group.
    if (auto* radio = dynamic_cast<ui::TQELRadioButton*>(sender))
        StoreRadioGroupFields(*radio);
    else if (dynamic_cast<ui::TQELCheckBox*>(sender) == nullptr)
        StoreControlToField(*control, true);
    // Validation comes after the store, so the field already holds the new value. A failure ends
    // the exit before the Post label and the refresh.
    if (!ValidateOnExit(*control, true) || !alive) return;
    const bool ran = RunPrgLocProperty(control, QStringLiteral("PostPrgLoc"));
    // The Post label may have closed the form or ended the program. Both the control and the
    // program are tested again before either is used.
    if (!alive || ProgramOf(sender) == nullptr) return;
    // `ran` is tested first because EventResult could otherwise still hold the answer of an
    // earlier label. A refusing Post label brings the focus back to the control.
    if (ran && !EventSucceeded(EventResult())) control->widget().setFocus();
    // Done after a refusal too, so that the other controls show what the Post label changed.
    CmdREFRESHFORM(*p);
}

// Runs at each change of a bound control: it checks the characters, stores the value, updates the
// navigators and runs the Change label at once. The form refresh is queued to follow.
void CheckForChanges(ui::Component* sender)
{
    auto* control = dynamic_cast<ui::Control*>(sender);
    auto* entry = dynamic_cast<ui::EntryContract*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (control == nullptr || entry == nullptr || p == nullptr) return;
    const ProgramCurrent current(*p);
    // A refresh showing the fields fires the change too; only a person's typing (outside
    // any refresh) sets the navigators, which the refresh itself sets.
    const bool typed = RefreshDepth() == 0;
    // From here on the handler itself counts as a refresh, so `typed` has to be read before this
    // line; read later, it would be false for real typing too.
    const RefreshRunning refreshing;
    // A text with a character that is not allowed ends here, before the field or any label sees
    // it.
    if (!CheckAllowedChars(*control, entry->AllowedChrs())) return;
    StoreControlToField(*control, false);
    if (TQELForm* form = FormOf(sender); form != nullptr && typed) RefreshNavigatorButtons(*form);
    if (entry->ChangePrgLoc() < 0) return;
    // Name and class are taken before the label runs, because the label may destroy the sender.
    // After it the sender is not touched.
    const QString name = sender->Name();
    const bool keepsText = dynamic_cast<ui::TQELENTER*>(sender) != nullptr ||
                           dynamic_cast<ui::TQELNumEnter*>(sender) != nullptr;
    RunEventLabel(entry->ChangePrgLoc());
    // The control being typed in keeps its text through the refresh that follows.
    SkipOnceName() = keepsText ? name : QString();
    // The refresh is queued, so SkipOnceName is already set when it starts. For other classes the
    // name was cleared, and the refresh may show their field again.
    PostToCurrentForm(*p, UM_REFRESHFORM, 0);
}

namespace {

// The program field a tree's WTREE field descriptor came from, as a bound control links it.
FieldLink LinkOf(const TFldDesc& field)
{
    // A descriptor without a type or field reference gives this empty link, which is bound to
    // nothing.
    FieldLink link{};
    if (field.type == 0 || field.fieldRef <= 0) return link;
    link.type = 'F';
    link.fieldRef = field.fieldRef;
    // elemIndex counts from 1 and elementNumber from 0, so elemIndex 3 becomes 2. An elemIndex of
    // 0 or less, where no element is named, gives 0 as well.
    link.elementNumber = field.elemIndex > 0 ? field.elemIndex - 1 : 0;
    return link;
}

// The selected node into the tree's fields, each converted to its field's type: a number
// or text field never takes raw bytes beyond its storage.
void StoreTreeNode(ui::TQELTreeView& tree)
{
    StoreNumberToField(LinkOf(tree.CounterField), tree.SelectedNumber());
    StoreTextToField(LinkOf(tree.TextField), To1252(tree.SelectedText()));
}

void RunTreeLocation(ui::Component* sender, bool dbl)
{
    auto* tree = dynamic_cast<ui::TQELTreeView*>(sender);
    TPrgData* p = ProgramOf(sender);
    if (tree == nullptr || p == nullptr) return;
    const ProgramCurrent current(*p);
    // The node is stored before the label so that the label reads the new selection. It is stored
    // even when the tree has no label for this click.
    StoreTreeNode(*tree);
    const int32_t location = dbl ? tree->DblClickPrgLoc : tree->ClickPrgLoc;
    if (location >= 0) RunEventLabel(location);
}

}  // namespace

void TreeClick(ui::Component* sender)
{
    RunTreeLocation(sender, false);
}

void TreeDblClick(ui::Component* sender)
{
    RunTreeLocation(sender, true);
}

namespace {

// Posts the label `Name.Event` of the sender, or of the part of it that was clicked.
void PostNamedLabel(ui::Component* sender, const QString& name, const char* event)
{
    // The sender finds the program and `name` forms the label, because a clicked part may have a
    // name of its own. The search is made in the program found, so it need not be current.
    TPrgData* p = ProgramOf(sender);
    if (p == nullptr || name.isEmpty()) return;
    PostLabel(*p, p->FindLabel(UpperCase1252(To1252(name) + "." + event)));
}

}  // namespace

void XPBarClick(ui::Component* sender)
{
    // The sender's Name() is read before PostNamedLabel can test anything, so null has to be
    // caught here.
    if (sender != nullptr) PostNamedLabel(sender, sender->Name(), "Click");
}

void FrameHeader(ui::Component* sender)
{
    if (sender != nullptr) PostNamedLabel(sender, sender->Name(), "Header");
}

void FrameDBlClick(ui::Component* sender)
{
    if (sender != nullptr) PostNamedLabel(sender, sender->Name(), "DBLClick");
}

// The label runs at once because its result is the answer. A panel without a running program or
// without a Close label may close.
bool FrameClose(ui::Component* sender)
{
    TPrgData* p = ProgramOf(sender);
    if (p == nullptr) return true;
    const ProgramCurrent current(*p);
    const int32_t location = ComponentLabel(*sender, "Close");
    if (location < 0) return true;
    RunEventLabel(location);
    return EventSucceeded(EventResult());
}

void BindXPBarItems(ui::Component& bar)
{
    auto* xp = dynamic_cast<ui::TQELXPBar*>(&bar);
    if (xp == nullptr) return;
    // The item handlers hold this guard instead of the bar itself. A click that arrives after the
    // bar has gone finds null and does nothing.
    const QPointer<QObject> alive(&bar.object());
    // Items present at this moment get the handler; one added afterwards has none until the bar is
    // bound again.
    for (int32_t i = 0; i < xp->Items().Count(); ++i)
        xp->Items().Items(i).OnClick = [alive](ui::TQELXPBarItem* item) {
            if (auto* owner = dynamic_cast<ui::Component*>(alive.data()); owner && item)
                PostNamedLabel(owner, item->Name(), "Click");
        };
}

void BindFrameClose(ui::Component& panel)
{
    // An accepted close leaves `action` as the panel proposed it; just a refusal changes it, to
    // caNone.
    if (auto* frame = dynamic_cast<ui::TQELFramePanel*>(&panel))
        frame->OnCloseAction = [](ui::Component* sender, ui::CloseAction& action) {
            if (!FrameClose(sender)) action = ui::CloseAction::caNone;
        };
}

bool FormCloseQuery(TQELForm& form)
{
    // A form with a negative Tag closes without any question, even while a report runs.
    if (form.Tag() < 0) return true;
    TPrgData* p = form.Program();
    if (p == nullptr) return true;
    const ProgramCurrent current(*p);
    // Stands before the main form test, so a running report holds every form of the program that
    // gets this far.
    if (p->print.reportRunning) {
        RunWarning("You have a report running for this program and can't exit until it's done.");
        return false;
    }
    if (!form.MainFormFlag()) {
        if (form.CloseLocation() >= 0) {
            const QPointer<QWidget> alive(&form.widget());
            RunEventLabel(form.CloseLocation());
            // The label may have destroyed the form itself. Nothing is left to refuse then, and
            // the form must not be touched.
            if (!alive) return true;
            if (!EventSucceeded(EventResult())) return false;
            // Clearing the location keeps the label from running a second time if the form is
            // asked to close again.
            form.SetCloseLocation(-1);
        }
        return true;
    }
    // The main form goes when its program's end message has ended the program.
    QuitAfterEvent(*p);
    // Refused although the program is to end: the window stays open until that end has been worked
    // through.
    return false;
}

struct NamedHandler {
    const char* name;
    void (*handler)(ui::Component*);
};

// The size has to match the rows: too few would leave entries with a null name and handler.
// FrameClose and FormCloseQuery return an answer, do not fit this signature and are bound in other
// ways.
constexpr std::array<NamedHandler, 15> kHandlers{{
    {"MenuClick", &MenuClick},
    {"TimerClick", &TimerClick},
    {"AlarmClick", &AlarmClick},
    {"PageControlChange", &PageControlChange},
    {"DoSpecialChange", &DoSpecialChange},
    {"DoOnDropDown", &DoOnDropDown},
    {"DoOnActivate", &DoOnActivate},
    {"FldEnter", &FldEnter},
    {"FldExit", &FldExit},
    {"CheckForChanges", &CheckForChanges},
    {"TreeClick", &TreeClick},
    {"TreeDblClick", &TreeDblClick},
    {"XPBarClick", &XPBarClick},
    {"FrameHeader", &FrameHeader},
    {"FrameDBlClick", &FrameDBlClick},
}};

// Upper and lower case are treated alike, so "fldenter" finds FldEnter. An unknown name gives an
// empty event, which clears a slot it is assigned to.
ui::NotifyEvent EventMethodByName(const QString& name)
{
    for (const NamedHandler& h : kHandlers)
        if (name.compare(QLatin1String(h.name), Qt::CaseInsensitive) == 0) return h.handler;
    return {};
}

// The pointer leads into the component and is valid just as long as the component lives.
ui::NotifyEvent* EventSlot(ui::Component& component, const QString& event)
{
    const auto is = [&](const char* name) {
        return event.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    auto* control = dynamic_cast<ui::Control*>(&component);
    if (control != nullptr && is("OnEnter")) return &control->OnEnter;
    if (control != nullptr && is("OnExit")) return &control->OnExit;
    if (control != nullptr && is("OnClick")) return &control->OnClick;
    // Control has no common change event, so each family is asked in turn for its own. A class not
    // listed here gets null.
    if (is("OnChange")) {
        if (auto* check = dynamic_cast<ui::TQELCheckBox*>(&component)) return &check->OnChange;
        if (auto* edit = dynamic_cast<ui::MaskEdit*>(&component)) return &edit->OnChange;
        if (auto* box = dynamic_cast<ui::ComboBox*>(&component)) return &box->OnChange;
        if (auto* spin = dynamic_cast<ui::SpinEdit*>(&component)) return &spin->OnChange;
    }
    if (is("OnButtonClick"))
        if (auto* edit = dynamic_cast<ui::ComboEdit*>(&component)) return &edit->OnButtonClick;
    if (is("OnDropDown"))
        if (auto* box = dynamic_cast<ui::ComboBox*>(&component)) return &box->OnDropDown;
    return nullptr;
}

// The result tells whether the slot exists, not whether the handler does: an unknown handler name
// empties the slot and still answers true.
bool BindEventByName(ui::Component& component, const QString& event, const QString& handler)
{
    ui::NotifyEvent* slot = EventSlot(component, event);
    if (slot == nullptr) return false;
    *slot = EventMethodByName(handler);
    return true;
}

}  // namespace bridge

namespace {

// Looks its form up by handle on every event: a form being destroyed has given its handle
// back before its window closes, so the filter never reaches a form that is half gone.
class FormEvents final : public QObject {
public:
    // The form's widget is the parent and deletes the filter with itself. Just the id is kept, not
    // the form's address.
    explicit FormEvents(TQELForm& form) : QObject(&form.widget()), id_(form.Id()) { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        TQELForm* form = TQELForm::Find(id_);
        if (form == nullptr) return false;
        // Ignoring the event tells Qt to keep the window, and answering true stops the event from
        // reaching the widget. An accepted close goes on as usual.
        if (event->type() == QEvent::Close && !bridge::FormCloseQuery(*form)) {
            event->ignore();
            return true;
        }
        // The activation is observed and then passed on, so the window still handles it itself.
        if (event->type() == QEvent::WindowActivate) bridge::DoOnActivate(form);
        return false;
    }

private:
    FormId id_;
};

}  // namespace

void AttachFormEvents(TQELForm& form)
{
    // Meant to be called once for a form: each call adds another filter, and a second one would
    // handle every activation twice.
    form.widget().installEventFilter(new FormEvents(form));
}

}  // namespace qel::forms
