// ENTER, REENT and the back search. See field_entry.h.
#include "screen/field_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "controls/entry/check_enter.h"
#include "controls/entry/num_enter.h"
#include "core/output/key_wait.h"
#include "core/output/output_position.h"
#include "core/output/visual_control.h"
#include "core/program/error_messages.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/program_control.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/locale_settings.h"
#include "core/values/number_format.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/qt_keys.h"
#include "screen/character_screen.h"
#include "screen/click_to_field.h"
#include "screen/entry_controls.h"
#include "screen/field_marks.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

// The widest plain number an entry writes; a display length beyond it is not a number's.
constexpr int kMaxNumberWidth = 64;
constexpr const char* kInvalidEntryCaption = "Invalid Entry Message";

// Store takes its text path for these three types. A table field counts as text here whatever its
// own column type is, because the entry hands its characters on and leaves the conversion to
// StoreValue.
bool IsText(char type)
{
    return type == kTypeAlpha || type == kTypeVarAlpha || type == kTypeTableField;
}

// The bytes a field's value takes, which Esc puts back after a refused store.
std::size_t ValueBytes(const TFldDesc& field)
{
    // Zero means there is nothing to put back, so original_ stays empty and AfterLoop skips the
    // restore. A table field falls under this, as does a field with no address.
    if (field.type == kTypeTableField || field.data == kNil) return 0;
    const int32_t n =
        field.type == kTypeAlpha || field.type == kTypeVarAlpha ? field.dispLen : field.size;
    // A negative length becomes 0 here; cast straight to size_t it would turn into a huge count
    // for the resize and the memory read in Run.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Decides whether the ENTER's default applies. A text is empty when nothing stands before its end,
// a real when it is 0.0, a time when its packed value is 0; whatever has no case of its own is
// read as an integer and compared with 0.
bool FieldIsEmpty(const TFldDesc& field)
{
    // A table's field is empty as a field of its own type is: a text that reads as the
    // number 0 is no empty text.
    switch (field.type == kTypeTableField ? field.realType : field.type) {
    case kTypeAlpha:
    case kTypeVarAlpha:
        return TextEndLength(std::string_view(ValueToTextUntrimmed(field))) == 0;
    case kTypeReal:
        return ValueToFloat(field) == 0.0;
    case kTypeTime:
        return ValueToTime(field).value == 0;
    default:
        return ValueToInt(field) == 0;
    }
}

// The first entry control of the window made for that operand and element.
ui::Control* FindEntryControl(TextWindow& window, Operand named, int32_t element)
{
    // A window without a panel has no controls to search; the null sends Run to its warning, as a
    // search without a match does.
    if (window.Panel() == nullptr) return nullptr;
    for (QObject* child : window.Panel()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Children of a panel need not be widgets, and a widget need not belong to an entry
        // control. Both give null here and are passed over.
        ui::Control* control = widget != nullptr ? ui::Control::Of(widget) : nullptr;
        if (control == nullptr) continue;
        const std::optional<EntryKey> key = EntryKeyOf(*control);
        if (key && key->operandType == named.type && key->ref == named.ref &&
            key->element == element)
            return control;
    }
    return nullptr;
}

// The field's NUL bytes show as blanks; where the user left the text as it was shown, those
// inside it stay NULs (the blanks after the text are the field's padding, as always).
void KeepShownNuls(std::string& text, const std::vector<uint8_t>& original)
{
    // Positions match one to one because the text is already in the single-byte code page. With
    // original bytes A, 0, B, 0 and the text "A B", index 1 becomes NUL again; the last 0 lies
    // beyond the text and is left to the padding.
    for (std::size_t i = 0; i < text.size() && i < original.size(); ++i)
        if (text[i] == ' ' && original[i] == 0) text[i] = '\0';
}

// One running ENTER.
class FieldEntry {
public:
    FieldEntry(TPrgData& p, TextWindow& window) : p_(p), window_(window) { }
    // The filter's lambda holds this object's address, while a control of the window outlives the
    // entry. Without the disconnect, the next edit in that control would call into a destroyed
    // FieldEntry.
    ~FieldEntry() { QObject::disconnect(filter_); }
    // A copy would disconnect the same filter when destroyed, while the lambda would go on
    // pointing at the first object.
    FieldEntry(const FieldEntry&) = delete;
    FieldEntry& operator=(const FieldEntry&) = delete;
    void Run();

private:
    bool FindControl();
    void NoteEntryFile();
    void InstallFilters();
    void Loop();
    bool Store();
    bool Validate();
    void Refuse(bool showMessage);
    void AfterLoop();
    void ReplayQueuedKeys();
    // Gives no value when the control's own text can be edited as it stands: the field is not a
    // real, the control is not a number control, or no edit flags are set.
    std::optional<QString> PlainNumberText() const;
    void MaskChanged();
    void TimeChanged();
    // The control may go while program code runs (VLD, a trap): then there is none.
    ui::MaskEdit* Edit() const { return widget_ ? edit_ : nullptr; }
    ui::TQELCheckBox* Check() const { return widget_ ? check_ : nullptr; }
    QString EditText() const { return Edit() != nullptr ? Edit()->EditText() : QString(); }
    void SelectAll()
    {
        if (Edit() != nullptr) Edit()->SelectAll();
    }
    void Focus()
    {
        if (control_) control_->SetFocus();
    }

    TPrgData& p_;
    TextWindow& window_;
    int32_t resume_ = 0;
    TFldDesc field_{};
    Operand named_{};
    int32_t element_ = 0;
    FileKeyActions::EntryFile file_;  // of the field entered, for AUTO_SRCH
    ui::Control* control_ = nullptr;
    // Becomes null by itself when the widget is destroyed, which the plain pointers control_,
    // edit_ and check_ do not. Edit() and Check() test it first, so after a step that may run
    // program code go through them.
    QPointer<QWidget> widget_;
    ui::MaskEdit* edit_ = nullptr;
    ui::TQELCheckBox* check_ = nullptr;
    bool temporary_ = false;
    // The cell as the statement gives it, counted from 1. CreateEntryControl gets it less 1, while
    // SetOutputPosition takes it unchanged.
    int atColumn_ = 0, atRow_ = 0;
    bool password_ = false;
    bool maskFilter_ = false;
    bool timeFilter_ = false;
    // True while the entry itself writes the control's text, so that the edit filter returns at
    // once instead of treating that text as typed.
    bool settingText_ = false;
    QMetaObject::Connection filter_;  // the mask or time filter on the control
    QString mask_;
    QChar lastAccepted_;
    // The text that a restore request puts back. For a number edited in plain form, Run replaces
    // it with that form.
    QString kept_;
    QString startText_;  // the text the user starts from
    ui::EditCharCase keptCase_ = ui::EditCharCase::ecNormal;
    std::vector<uint8_t> original_;
    // Set by each refusal, also one where the value never reached the field. In that case
    // AfterLoop merely writes the same bytes over themselves.
    bool refusedStored_ = false;
    // With ACR, the loop compares this with the current text. Without it a full, refused field
    // would be left and refused again on every pass, and the user could never correct it.
    QString refusedText_;  // the text of the last refused value
    // Once this is set, Run returns without AfterLoop or HandBackToOuter, since both work on the
    // program's state.
    bool lost_ = false;    // the program or the runtime went while the loop pumped
    std::weak_ptr<ProgramControlState> alive_;  // expires when the program goes

    // The entry this one runs inside (a help or trap routine's ENTER), whose keys and
    // clicks come back to it when this one ends.
    struct Outer {
        bool running = false;
        bool validateOnLeave = false;
        QPointer<QWidget> control;
        int32_t group = 0;
        bool noClickOff = false;
        FileKeyActions::EntryFile file;
        int32_t reentry = 0;
        int32_t element = 0;
    } outer_;
    void HandBackToOuter();
};

void FieldEntry::Run()
{
    ControlState(p_);
    // A weak reference, so that alive_.expired() can tell the program is gone without reading p_,
    // which must not be touched by then.
    alive_ = p_.control;
    // The counter already stands after this ENTER, so the statement itself is at resume_ - 1. With
    // the ENTER at 10, resume_ is 11 and reentryPosition becomes 10.
    resume_ = p_.run.programCounter;
    const Operand pre = GetOperand(p_, EnterRecord::kPre);
    // A false PRE returns before any entry state is changed, so an outer entry that is waiting
    // keeps its settings without a hand-back.
    if (pre.type != 0 && !ValueBool(p_, pre)) return;

    // fieldEntry still being set means another entry's loop is waiting further down the call
    // stack. Its settings must be copied here, before NoteEntryFile and the lines after it
    // overwrite them.
    if (p_.entry.fieldEntry) {
        outer_.running = true;
        outer_.validateOnLeave = p_.entry.entryInProgress;
        if (TForm2* form = TheScreenForm()) outer_.control = form->EntryControl();
        outer_.group = TheClickState().entryGroup;
        outer_.noClickOff = TheClickState().noClickOff;
        outer_.file = {p_.entry.entryFile, p_.entry.entryKey};
        outer_.reentry = p_.entry.reentryPosition;
        outer_.element = p_.entry.entryElement;
    }
    const Operand field = GetOperand(p_, EnterRecord::kField);
    ResolveOperand(p_, field, field_);
    if (field_.type == kTypeNone) return;
    named_ = field;
    // FindEntryControl matches a control by operand type, ref and element number. For these two
    // operand types the array has to be named instead of the operand, and it is read after
    // ResolveOperand has resolved the element.
    if (field.type == 'Y' || field.type == 'y') named_ = LastElement(p_).array;
    // A negative index counts as element 0, for the control search as well as for entryElement.
    element_ = std::max(field_.elemIndex, 0);
    NoteEntryFile();
    p_.entry.lastEnteredField = static_cast<int32_t>(field.ref);
    ClickState& click = TheClickState();
    click.entryGroup =
        GetOperand(p_, EnterRecord::kGroup).type != 0 ? OperandInt(p_, EnterRecord::kGroup) : 0;
    // Must come after named_ and element_ are set, since the search uses them. It may replace
    // field_ and element_ with those of a clicked field, so the steps below read the members and
    // not the statement's operand.
    if (!FindControl()) {
        // An entry waiting outside this one keeps its group and file: it never handed its
        // keys over.
        if (outer_.running) {
            click.entryGroup = outer_.group;
            p_.entry.entryFile = outer_.file.handle;
            p_.entry.entryKey = outer_.file.key;
        }
        RunWarningNo(kErrNoControl);
        return;
    }
    widget_ = &control_->widget();
    edit_ = dynamic_cast<ui::MaskEdit*>(control_);
    check_ = dynamic_cast<ui::TQELCheckBox*>(control_);

    // The entry starts from the text the control shows for what was stored.
    RedisplayMarkedFields();
    // Set only once a control is found: an ENTER that fails with the warning leaves the earlier
    // re-entry position as it was.
    p_.entry.reentryPosition = resume_ - 1;
    p_.entry.entryElement = element_;
    click.noClickOff = OperandByte(p_, EnterRecord::kNoClickOff) == 'Y';
    p_.entry.entryInProgress = true;
    if (TForm2* form = TheScreenForm()) form->SetEntryControl(widget_);

    InstallFilters();
    const Operand dflt = GetOperand(p_, EnterRecord::kDefault);
    // The default is really stored in the field, not just shown. It therefore stays there when the
    // user leaves with Esc.
    if (dflt.type != 0 && FieldIsEmpty(field_)) {
        TFldDesc value{};
        ResolveOperand(p_, dflt, value);
        if (value.type != kTypeNone) StoreValue(field_, field_.fieldRef, value);
        RefreshScreenField(p_, named_.type, named_.ref, element_);
        // FindControl filled the temporary control before the default was stored, so its text has
        // to be set again from the field.
        if (temporary_ && Edit() != nullptr) Edit()->SetText(ControlText(field_));
    }
    // Read after the default was stored, so the default counts as the starting value: Esc after a
    // refusal puts the default back, not the empty field.
    if (const std::size_t n = ValueBytes(field_)) {
        original_.resize(n);
        ProgramMemory().readBytes(field_.data, original_);
    }
    // A trap left pending from before would otherwise end this entry on the first pass of the
    // loop, before the user could type.
    p_.run.trapPending = false;
    if (Edit() != nullptr) {
        kept_ = Edit()->EditText();
        keptCase_ = Edit()->CharCase();
        if (field_.type == kTypeAlpha || field_.type == kTypeTableField) {
            if (OperandByte(p_, EnterRecord::kUp) == 'Y')
                Edit()->SetCharCase(ui::EditCharCase::ecUpperCase);
            settingText_ = true;
            const std::string text = To1252(Edit()->EditText());
            // Cuts the text at its end so that the field's padding is not part of what is edited.
            // A 10-character field holding "Smith" starts as 5 characters, which leaves room to
            // type under a maximum length of 10.
            Edit()->SetText(QStringFrom1252(
                text.substr(0, static_cast<std::size_t>(TextEndLength(std::string_view(text))))));
            settingText_ = false;
        }
        // Taken after the cut, because Store compares the control's text with it to decide whether
        // the user left the text alone.
        startText_ = Edit()->EditText();
    }
    Focus();
    // Set once the control has the focus, which would show the edited form again.
    if (const std::optional<QString> plain = PlainNumberText()) {
        settingText_ = true;
        Edit()->SetText(*plain);
        settingText_ = false;
        kept_ = *plain;
    }
    SelectAll();
    // Requests are cleared after the setup and right before the loop, so a key or click handled
    // earlier cannot end this entry.
    p_.entry.leaveField = p_.entry.restoreRequest = p_.entry.backwards = false;
    p_.entry.escPressed = false;
    p_.entry.fieldEntry = true;

    Loop();
    // The program or the control is gone, so neither the field nor the entry state is written any
    // more.
    if (lost_) return;
    AfterLoop();
    if (!lost_) HandBackToOuter();
}

void FieldEntry::HandBackToOuter()
{
    if (!outer_.running) return;
    EntryState& e = p_.entry;
    e.fieldEntry = true;
    e.entryInProgress = outer_.validateOnLeave;
    // The keys that ended this entry were its own; the outer one waits for keys of its own.
    e.escPressed = e.leaveField = e.backwards = e.restoreRequest = false;
    // The outer control is held in a QPointer, so if it was destroyed meanwhile the form gets null
    // and not a dangling pointer.
    if (TForm2* form = TheScreenForm()) form->SetEntryControl(outer_.control.data());
    TheClickState().entryGroup = outer_.group;
    TheClickState().noClickOff = outer_.noClickOff;
    // The file keys and GET_ELEM_NUM go by the outer entry's field again, and entering
    // again (REENT, the back search) goes to the outer entry, not to the routine's.
    e.entryFile = outer_.file.handle;
    e.entryKey = outer_.file.key;
    e.entryElement = outer_.element;
    e.reentryPosition = outer_.reentry;
}

void FieldEntry::NoteEntryFile()
{
    // Kept twice: p_.entry serves the file keys while the entry waits, and file_ is this entry's
    // own copy, which the search after the entry uses even if an entry run in between changed the
    // shared one.
    file_ = Services().fileKeys->EntryFileOf(p_, field_);
    p_.entry.entryFile = file_.handle;
    p_.entry.entryKey = file_.key;
}

// A number shown with edit flags is edited as the plain number: its separators, currency
// sign and brackets would otherwise be read back as digits, and a bracketed negative as a
// positive number. Blanks after it leave room for the closing bracket or " CR".
std::optional<QString> FieldEntry::PlainNumberText() const
{
    if (field_.type != kTypeReal || dynamic_cast<ui::TQELNumEnter*>(Edit()) == nullptr)
        return std::nullopt;
    const uint32_t flags = NumericEditFlagsOf(field_);
    if (flags == 0) return std::nullopt;
    const int width = std::clamp(int32_t{field_.dispLen}, 0, kMaxNumberWidth);
    const int decimals = std::min<int>(field_.decimals, kMaxNumberWidth);
    // Sized for the longest output of %f. The largest double has 309 digits before the point; with
    // a sign, the point and 64 decimals that makes 375 characters, well under the 528 here.
    char text[2 * kMaxNumberWidth + 400];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, ValueToFloat(field_));
    QString plain = QString::fromLatin1(text);
    // snprintf's point is exchanged for the separator the user types. With width 10, 2 decimals
    // and a comma as separator, 1234.5 becomes "   1234,50".
    plain.replace(QLatin1Char('.'), QChar(Locale().decimalSeparator));
    if (flags & kEditCredit)
        plain += QStringLiteral("  ");
    else if (flags & (kEditParentheses | kEditAngles))
        plain += QLatin1Char(' ');
    return plain;
}

bool FieldEntry::FindControl()
{
    const Operand column = GetOperand(p_, EnterRecord::kAtColumn);
    if (column.type != 0) {
        atColumn_ = ValueInt(p_, column);
        atRow_ = ValueInt(p_, GetOperand(p_, EnterRecord::kAtRow));
        // A cell off the screen gets no control: its pixel place would overflow, and a
        // control there could be neither seen nor typed into.
        const DisplaySettings& display = SysData().display;
        // Column and row count from 1, so both bounds are inclusive: on an 80-column screen,
        // column 80 is accepted while 0 and 81 are not.
        const bool onScreen = atColumn_ >= 1 && atRow_ >= 1 && atColumn_ <= display.videoCols &&
                              atRow_ <= display.videoRows;
        if (onScreen) {
            const EntryPosition at{named_.type, named_.ref, atColumn_ - 1, atRow_ - 1};
            control_ = CreateEntryControl(p_, at, field_, window_);
        }
        // Without a temporary control the code falls through to the clicked field and then to the
        // window's own controls, so an ENTER with a cell can still find one.
        if (control_ != nullptr) {
            temporary_ = true;
            // The number control is tested before MaskEdit because it can be reached as a MaskEdit
            // too, as the casts from Edit() show. Tested later, it would be given text and not its
            // value.
            if (auto* num = dynamic_cast<ui::TQELNumEnter*>(control_))
                num->SetValue(ValueToFloat(field_));
            else if (auto* check = dynamic_cast<ui::TQELCheckBox*>(control_))
                check->SetChecked(ValueToBool(field_));
            else if (auto* edit = dynamic_cast<ui::MaskEdit*>(control_))
                edit->SetText(ControlText(field_));
            return true;
        }
    }
    ClickState& click = TheClickState();
    if (click.clicked) {
        // The click is used up even if its control has since gone, so that a later ENTER does not
        // act on it.
        click.clicked = false;
        if (click.clickedControl) {
            control_ = ui::Control::Of(click.clickedControl.data());
            if (control_ != nullptr) {
                // Field and element are taken as they were recorded with the click, replacing what
                // the statement's operand resolved to.
                field_ = click.clickedValue;
                element_ = click.clickedElement;
                // The clicked field is the one entered, whatever the statement names.
                NoteEntryFile();
                return true;
            }
        }
    }
    // The usual case: the control that the window already has for this operand and element. Null
    // makes Run issue its warning.
    control_ = FindEntryControl(window_, named_, element_);
    return control_ != nullptr;
}

void FieldEntry::InstallFilters()
{
    // A check box has no text to filter, and date and logical fields get neither password
    // character, time filter nor mask.
    if (Edit() == nullptr || field_.type == kTypeDate || field_.type == kTypeLogical) return;
    if (OperandByte(p_, EnterRecord::kPassword) == 'Y') {
        Edit()->SetPasswordChar(QLatin1Char('?'));
        // Remembered beyond the control itself: AfterLoop tests it so that a password typed in a
        // temporary control is not printed on the screen.
        password_ = true;
    }
    if (field_.type == kTypeTime &&
        (field_.dispLen == 7 || field_.dispLen == 10 || field_.dispLen == 13)) {
        // At these three lengths the last character has to be A or P, which TimeChanged enforces.
        // The time filter wins over a mask given in the same statement.
        timeFilter_ = true;
    } else if (GetOperand(p_, EnterRecord::kMask).type != 0) {
        mask_ = QStringFrom1252(ValueText(p_, GetOperand(p_, EnterRecord::kMask)));
        const QString text = Edit()->EditText();
        lastAccepted_ = text.isEmpty() ? QChar(' ') : text.front();
        maskFilter_ = true;
    }
    if (!timeFilter_ && !maskFilter_) return;
    // textEdited is sent for the user's edits and not for setText. The flag around the handlers
    // additionally stops a nested call while they correct the text.
    filter_ = QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this] {
        if (settingText_) return;
        settingText_ = true;
        if (timeFilter_)
            TimeChanged();
        else
            MaskChanged();
        settingText_ = false;
    });
}

void FieldEntry::MaskChanged()
{
    QString text = Edit()->EditText();
    // Under this edit mask the one letter stands between two points, at index 1. Anything but F,
    // N, T or Y, in either case, is replaced with the last accepted character.
    if (Edit()->EditMask() == QLatin1String("!\\.L\\.;1")) {
        const QChar c = text.size() > 1 ? text[1].toUpper() : QChar();
        if (c == 'F' || c == 'N' || c == 'T' || c == 'Y')
            lastAccepted_ = c;
        else
            Edit()->SetEditText(QStringLiteral(".") + lastAccepted_ + QStringLiteral("."));
        return;
    }
    const int caret = Edit()->cursorPosition();
    if (caret < 1 || caret > text.size()) return;
    // The caret stands just after the character typed. With the mask "0123" and "12x" typed, the
    // caret is 3 and index 2 holds the x; it is removed and the caret goes back to 2. The
    // comparison is case-sensitive.
    const QChar typed = text[caret - 1];
    if (mask_.contains(typed)) {
        lastAccepted_ = typed;
        return;
    }
    Dialogs().beep(MB_OK);
    text.remove(caret - 1, 1);
    Edit()->SetEditText(text);
    Edit()->setCursorPosition(caret - 1);
}

void FieldEntry::TimeChanged()
{
    const int caret = Edit()->cursorPosition();
    const QString text = Edit()->EditText();
    // Checks only when the caret has reached the end of the field. For a display length of 7 that
    // is caret 7, and the character looked at is index 6.
    if (caret != field_.dispLen || caret < 1 || caret > text.size()) return;
    const QChar c = text[caret - 1].toUpper();
    if (c == 'A' || c == 'P') return;
    Dialogs().beep(MB_OK);
    QString fixed = text;
    fixed[caret - 1] = QLatin1Char('a');
    Edit()->SetEditText(fixed);
    // The inserted letter is left selected, so the user's next key replaces it and does not have
    // to be typed over by hand.
    Edit()->setSelection(caret - 1, 1);
}

void FieldEntry::Loop()
{
    EntryState& e = p_.entry;
    // With Y here a full field asks to be left without a key: at a maximum length of 5, caret
    // position 5 sets leaveField. A maximum length of 0 never counts as full.
    const bool acr = OperandByte(p_, EnterRecord::kAcr) == 'Y';
    for (;;) {
        // Tested before leaveField and the traps, so when Esc is set together with one of them
        // nothing is stored.
        if (e.escPressed) return;
        if (TakeAutoEnter(p_)) return;
        if (p_.run.trapPending && GetTrap(p_, p_.run.pendingTrap).kind == kTrapGosub) {
            Store();
            return;
        }
        if (e.leaveField || p_.run.trapPending) {
            if (Store() && Validate()) return;
            // VALID can run program code that destroys the control. The entry can then neither go
            // on nor end normally, so it is given up after the form has let go of its control.
            if (!widget_) {
                e.fieldEntry = false;
                if (TForm2* form = TheScreenForm()) form->SetEntryControl(nullptr);
                lost_ = true;
                return;
            }
            // Validate turns fieldEntry off while VALID runs, so it is turned on again for the
            // next wait. The two requests are cleared because the next pass would otherwise try to
            // leave at once with the same value.
            e.fieldEntry = true;
            e.leaveField = false;
            p_.run.trapPending = false;
            Focus();
        }
        // A refused value that fills the field is not left again until it is changed.
        if (acr && Edit() != nullptr && Edit()->MaxLength() > 0 &&
            Edit()->cursorPosition() >= Edit()->MaxLength() && Edit()->EditText() != refusedText_)
            e.leaveField = true;
        if (e.restoreRequest) {
            if (Edit() != nullptr) Edit()->SetEditText(kept_);
            e.restoreRequest = false;
            SelectAll();
        }
        if (!QueuedKeyMessages().empty()) ReplayQueuedKeys();
        // A replayed key or a full field may already have asked to leave. Going round at once
        // handles that request without waiting for another key.
        if (e.leaveField) continue;
        const WaitEnd waited = PumpKeyWait(p_, alive_);
        // Here p_ itself may be gone, so nothing is reset through it. The other early end below
        // still has a program and clears its entry flag and the form's control.
        if (waited == WaitEnd::ProgramGone) {
            lost_ = true;
            return;
        }
        if (!widget_ || waited != WaitEnd::None) {
            e.fieldEntry = false;
            if (TForm2* form = TheScreenForm()) form->SetEntryControl(nullptr);
            lost_ = true;
            return;
        }
    }
}

// Keys typed while statements ran reach the control as if typed now, before any key typed
// after them, and through the same key preview; they are kept even while another
// application is active, since they were typed for this one.
void FieldEntry::ReplayQueuedKeys()
{
    std::vector<KeyMessage> keys;
    // Swapping empties the shared queue first, so keys queued while these are being delivered go
    // into a new list and do not disturb this loop.
    keys.swap(QueuedKeyMessages());
    for (const KeyMessage& k : keys) {
        if (k.message != WM_KEYDOWN && k.message != WM_KEYUP) continue;
        const auto vk = static_cast<uint16_t>(k.wParam & 0xFF);
        const QtKeyStroke stroke = QtKeyFromVirtualKey(vk, 0);
        QString text;
        // The virtual key carries no text of its own, so it is made up here for digits, blank and
        // letters. Letters come out in lower case: virtual key 65 gives "a". Other keys are sent
        // with empty text.
        if ((vk >= '0' && vk <= '9') || vk == ' ')
            text = QChar(vk);
        else if (vk >= 'A' && vk <= 'Z')
            text = QChar(vk - 'A' + 'a');
        // Asked again for each key, because the key before may have moved the focus. The entry's
        // own control is the target when nothing has it.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = widget_;
        if (target == nullptr) return;
        const QEvent::Type type = k.message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease;
        QKeyEvent event(type, stroke.key, stroke.modifiers, text);
        QCoreApplication::sendEvent(target, &event);
        // A delivered key can destroy the control; the keys still left are then dropped.
        if (!widget_) return;
    }
}

bool FieldEntry::Store()
{
    // A table field shown in an edit control is stored from its text; shown in a check box it
    // keeps its type, and the check box branch below supplies a logical value.
    const char type =
        field_.type == kTypeTableField && Check() == nullptr ? kTypeAlpha : field_.type;
    TFldDesc source{};
    VAddr at = kNil;
    if (Check() != nullptr) {
        at = TempAlloc(p_, 1);
        ProgramMemory().writeU8(at, Check()->Checked() ? 1 : 0);
        source = MakeFldDesc(kTypeLogical, at, 1, 1, 0);
    } else if (Edit() == nullptr) {
        // The control is gone and there is no value to take. This reports success, and the callers
        // test widget_ themselves.
        return true;
    } else if (IsText(type) || type == kTypeDate || type == kTypeTime) {
        std::string text = To1252(Edit()->EditText());
        if (type == kTypeDate || type == kTypeTime) {
            const uint32_t packed = type == kTypeDate ? ParseDate(field_.dispLen, text).value
                                                      : ParseTime(field_.dispLen, text).value;
            at = TempAlloc(p_, 4);
            ProgramMemory().writeU32(at, packed);
            source = MakeFldDesc(type, at, field_.dispLen, 4, 0);
        } else {
            if (OperandByte(p_, EnterRecord::kUp) == 'Y')
                text = UpperCase1252(std::string_view(text));
            // Any edit makes the texts differ, and then a blank is stored as a blank.
            if (field_.type == kTypeAlpha && Edit()->EditText() == startText_)
                KeepShownNuls(text, original_);
            const auto n = static_cast<int32_t>(text.size());
            // An empty text still needs a valid address for its descriptor, so at least one byte
            // is allocated while the length stays 0.
            at = TempAlloc(p_, std::max(n, 1));
            ProgramMemory().writeBytes(
                at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
            source = MakeFldDesc(kTypeAlpha, at, n, n, 0);
        }
    } else {
        const auto* num = dynamic_cast<ui::TQELNumEnter*>(Edit());
        const double value =
            num != nullptr ? num->Value() : Edit()->EditText().trimmed().toDouble();
        if (type == kTypeReal) {
            at = TempAlloc(p_, 8);
            ProgramMemory().writeReal(at, value);
            source = MakeFldDesc(kTypeReal, at, field_.dispLen, 8, field_.decimals);
        } else {
            double low = std::numeric_limits<int32_t>::min(),
                   high = std::numeric_limits<int32_t>::max();
            if (type == kTypeByte)
                low = 0, high = 255;
            else if (type == kTypeShort)
                low = -32768, high = 32767;
            // The fraction is cut off before the range test. For a byte field 255.9 becomes 255
            // and is stored, -0.5 becomes 0, and 256 is refused.
            const double whole = std::trunc(value);
            // Written as a negated "inside the range" so that a NaN, for which both comparisons
            // are false, is refused too and never reaches the cast.
            if (!(whole >= low && whole <= high)) {
                Refuse(true);
                return false;
            }
            at = TempAlloc(p_, 4);
            ProgramMemory().writeU32(at, static_cast<uint32_t>(static_cast<int32_t>(whole)));
            // The range was tested for the field's own type, but the value travels as a 4-byte
            // long; StoreValue writes it into the field in that field's form.
            source = MakeFldDesc(kTypeLong, at, 10, 4, 0);
        }
    }
    StoreValue(field_, field_.fieldRef, source);
    return true;
}

bool FieldEntry::Validate()
{
    if (field_.type == kTypeDate && Edit() != nullptr) {
        const PackedDate d = ParseDate(field_.dispLen, To1252(Edit()->EditText()));
        // An empty date passes. One that cannot be parsed, or that names no calendar day such as
        // 31 February, is refused. Store has already run by now, which is why refusedStored_ is
        // set for Esc.
        if (!d.empty() && (d == kUnreadableDate || !IsValidDate(d.day(), d.month(), d.year()))) {
            refusedStored_ = true;
            refusedText_ = EditText();
            // Off while the warning is shown, so that keys pressed there are not taken for the
            // entry's.
            p_.entry.fieldEntry = false;
            RunWarningNo(kErrBadDate);
            p_.entry.fieldEntry = true;
            SelectAll();
            return false;
        }
    }
    const Operand valid = GetOperand(p_, EnterRecord::kValid);
    // VALID is evaluated only while entryInProgress is set; Run sets it for each entry, and
    // HandBackToOuter gives the outer entry its earlier value back.
    if (valid.type == 0 || !p_.entry.entryInProgress) return true;
    // VALID is program code and may run statements of its own, including another ENTER. With the
    // flag off, that one does not take this entry for a waiting outer one.
    p_.entry.fieldEntry = false;
    const bool ok = ValueBool(p_, valid);
    if (ok) return true;
    // TakeNoValidMsg lets the program suppress the message for this refusal; the value is refused
    // either way.
    Refuse(!TakeNoValidMsg(p_));
    return false;
}

// A value the entry does not take: the entry goes on at this ENTER, the text selected.
void FieldEntry::Refuse(bool showMessage)
{
    refusedStored_ = true;
    refusedText_ = EditText();
    p_.entry.fieldEntry = true;
    SelectAll();
    p_.run.trapPending = false;
    // A click on another field may have caused the attempt to leave and moved the program counter.
    // Dropping the click and resetting the counter keeps the program at this ENTER.
    TheClickState().clicked = false;
    p_.run.programCounter = resume_;
    p_.entry.backwards = false;
    if (!showMessage) return;
    std::optional<std::string> text;
    const Operand message = GetOperand(p_, EnterRecord::kValidMessage);
    // The statement's message operand decides what is shown: an alpha value is the text itself, a
    // number other than 0 picks a message by number, and 0 or an unresolved operand leaves this
    // standard one.
    int number = kErrInvalidEntry;
    if (message.type != 0) {
        TFldDesc d{};
        ResolveOperand(p_, message, d);
        if (d.type == kTypeAlpha)
            text = ValueToTextUntrimmed(d);
        else if (d.type != kTypeNone && ValueToInt(d) != 0)
            number = ValueToInt(d);
    }
    if (!text) text = ErrorMessageText(number);
    // A number without a text shows nothing, but the refusal above already stands.
    if (!text) return;
    p_.entry.fieldEntry = false;
    ShowRunMessage(*text, kInvalidEntryCaption, true);
    p_.entry.fieldEntry = true;
}

void FieldEntry::AfterLoop()
{
    EntryState& e = p_.entry;
    // Copied because the trap, POST and the search below may run code that changes the shared
    // flag.
    const bool escaped = e.escPressed;
    // The key that ended the entry was the entry's: a key wait after it waits for the
    // person's next key. Its code stays for LSTCHR, and Esc for ESC(). A trapped key stays
    // ready for the trap's routine, which may read it with INKEY().
    if (!p_.run.trapPending) e.keyReady = false;
    // Only needed after a refusal; otherwise Esc has left the field as it was, since Store did not
    // run. An empty original_ means the field has no bytes of its own to write back.
    if (escaped && refusedStored_ && !original_.empty())
        ProgramMemory().writeBytes(field_.data, original_);
    settingText_ = true;
    // Shows the stored value in its display form again, in place of what was typed. Numbers go
    // through SetValue, so a number edited in plain form gets its separators and signs back.
    if (Edit() != nullptr && field_.type != kTypeReal && Check() == nullptr)
        Edit()->SetText(ControlText(field_));
    else if (auto* num = dynamic_cast<ui::TQELNumEnter*>(Edit()))
        num->SetValue(ValueToFloat(field_));
    settingText_ = false;
    if (Edit() != nullptr) {
        Edit()->SetCharCase(keptCase_);
    }
    e.fieldEntry = false;
    e.fieldHelp = false;
    if (TForm2* form = TheScreenForm()) form->SetEntryControl(nullptr);

    if (temporary_) {
        // The temporary control is deleted below, so its value is printed at the same cell to stay
        // visible, provided output goes to the screen.
        if (!password_ && SetOutputPosition(p_, atColumn_, atRow_) && p_.print.destination == 'S')
            OutputFieldValue(p_, field_);
    }

    if (!escaped) {
        // Read before the trap is raised, since raising it may clear the flag; the re-entry test
        // further down still needs to know.
        const bool trapped = p_.run.trapPending;
        if (trapped) RaisePendingTrap(p_);
        const Operand post = GetOperand(p_, EnterRecord::kPost);
        if (post.type != 0) e.postResult = ValueBool(p_, post);
        e.leaveField = false;
        if (e.backwards) {
            const uint32_t label = OperandDword(p_, EnterRecord::kUpar);
            // An UPAR label that is 0 or leads to no statement gives no target, and the search
            // backwards decides instead.
            const std::optional<int32_t> target =
                label != 0 ? p_.LabelTarget(static_cast<int32_t>(label)) : std::nullopt;
            if (target)
                p_.run.programCounter = *target;
            else
                EntryBackSearch(p_);
        }
        // This operand is read after EntryBackSearch has loaded other statements' operands, and
        // therefore relies on that function restoring this ENTER's.
        if (OperandByte(p_, EnterRecord::kAutoSearch) == 'Y' &&
            Services().fileKeys->FindFromEntry(p_, file_.handle, file_.key) &&
            !alive_.expired())
            RefreshScreenFields(p_);
        if (alive_.expired()) {
            // The find's traps may end the program; nothing of it is touched after that.
            lost_ = true;
            // Deleting is still right here because the widget belongs to the window and not to the
            // program. If it has gone already, the pointer is null and the delete does nothing.
            if (temporary_) delete widget_.data();
            return;
        }
        // A mask without a blank inside does not allow an empty answer, so the counter goes back
        // to this ENTER. Blanks at the mask's ends are ignored: " YN " asks for a character, "Y N"
        // accepts an empty field.
        if (!trapped && maskFilter_ && Edit() != nullptr && !mask_.trimmed().isEmpty() &&
            !mask_.trimmed().contains(QLatin1Char(' ')) && Edit()->EditText().trimmed().isEmpty())
            CmdREENT(p_);
    }
    // Cleared on every normal end, Esc included, so that a step back does not carry over into the
    // next entry.
    e.backwards = false;
    if (temporary_) {
        delete widget_.data();
    } else if (widget_) {
        widget_->hide();
        widget_->show();
    }
}

}  // namespace

void CmdENTER(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    auto* window =
        windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    // Without a text window as the current one the statement does nothing, not even a warning.
    if (window == nullptr) return;
    FieldEntry entry(p, *window);
    entry.Run();
}

void CmdREENT(TPrgData& p)
{
    // Only moves the counter; the ENTER there then runs from the start, with its PRE tested again.
    p.run.programCounter = p.entry.reentryPosition;
}

void EntryBackSearch(TPrgData& p)
{
    // The search loads other statements' operands into the shared buffer, so the current
    // instruction is saved first and put back before returning.
    std::unique_ptr<SavedInstruction> saved = p.SaveInstruction();
    const int32_t kept = p.run.programCounter;
    bool skipping = false;
    bool skipFor = false;
    int32_t at = kept;
    for (;;) {
        // The counter stands one past the ENTER, and each pass adds 1 after fetching. With the
        // ENTER at 10, kept is 11: the first pass fetches 9 and leaves 10, the next fetches 8.
        at -= 2;
        if (at < 0) {
            // Nothing to go back to was found, so the program continues after the ENTER as if it
            // had been left forwards.
            at = kept;
            break;
        }
        const std::optional<Instruction> i = p.FetchInstruction(at);
        ++at;
        if (!i) continue;
        if (i->opcode == kOpcodeBRACE) {
            // Walking backwards, a block is met at its BRACE first. Statements are passed over
            // from there until ENDJUMP, so an entry inside the block is not a target.
            skipping = true;
            continue;
        }
        if (i->opcode == kOpcodeENDJUMP) {
            skipping = false;
            continue;
        }
        if (skipping) continue;
        if (!p.LoadOperands(i->specOffset, i->operandLength)) continue;
        if (i->opcode == kOpcodeENTER) {
            const Operand pre = GetOperand(p, EnterRecord::kPre);
            // An ENTER whose PRE is false now would not take input, so the search goes on before
            // it.
            if (pre.type == 0 || ValueBool(p, pre)) {
                // Undoes the increment after the fetch, so the program runs the ENTER that was
                // found and not the statement after it.
                at -= 1;
                break;
            }
        } else if (i->opcode == kOpcodeUPAR) {
            const Operand condition = GetOperand(p, UparRecord::kCondition);
            // An UPAR without a condition, or with a true one, stops the search here. Since at has
            // already been incremented, the program goes on with the statement after the UPAR.
            if (condition.type == 0 || ValueBool(p, condition)) break;
            const uint32_t label = OperandDword(p, UparRecord::kGoto);
            // Reached when the condition is false: the label is the other way out. Without a
            // label, or with one that leads nowhere, the search goes on further back.
            if (label != 0)
                if (const std::optional<int32_t> target =
                        p.LabelTarget(static_cast<int32_t>(label))) {
                    at = *target;
                    break;
                }
        } else if (i->opcode == kOpcodeJUMP && i->operandLength > JumpRecord::kSkipsFor &&
                   OperandByte(p, JumpRecord::kSkipsFor) == 'N') {
            // Remembered for the next FOR met on the way back, which is then passed over without
            // touching its counter; the exchange there uses the mark up.
            skipFor = true;
        } else if (i->opcode == kOpcodeFOR) {
            if (std::exchange(skipFor, false)) continue;
            const Operand counter = GetOperand(p, ForRecord::kCounter);
            const int32_t value = ValueInt(p, counter);
            // The loop is in its first pass, so there is no earlier one to return to and the
            // search goes on before the FOR.
            if (value == ValueInt(p, GetOperand(p, ForRecord::kInit))) continue;
            int32_t step = ValueInt(p, GetOperand(p, ForRecord::kStep));
            if (p.qel32) step = static_cast<int16_t>(step);
            // Wraps in 32 bits as the loop's own step does, whatever values the program set.
            const auto back =
                static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(step));
            const VAddr cell = TempAlloc(p, 4);
            ProgramMemory().writeU32(cell, static_cast<uint32_t>(back));
            StoreToOperand(p, counter.type, counter.ref, MakeFldDesc(kTypeLong, cell, 10, 4, 0));
            // Steps back one pass: with a counter at 3 and a step of 1, 2 is stored and this same
            // ENTER runs again for that pass. The counter is written directly; the FOR statement
            // itself is not run.
            at = p.entry.reentryPosition;
            break;
        }
    }
    // The counter is set after the restore, so the place found is what remains in force.
    p.RestoreInstruction(std::move(saved));
    p.run.programCounter = at;
}

void InstallFieldEntryCommands(std::span<CommandHandler, kCommandSlots> table)
{
    // Puts the two statements into the command table by opcode; the other slots are left as they
    // are.
    table[kOpcodeENTER] = CmdENTER;
    table[kOpcodeREENT] = CmdREENT;
}

}  // namespace qel::screen
