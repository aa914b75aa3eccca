// What each data-entry control shows of its field and stores into it. See control_values.h.
#include "forms/control_values.h"

#include <cmath>
#include <string>

#include "controls/entry/calc_enter.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/combo_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/qel_radio_button.h"
#include "controls/entry/spin_enter.h"
#include "controls/entry/time_edit.h"
#include "controls/entry/time_enter.h"
#include "core/runtime/sys_data.h"
#include "core/vm/field_transfer.h"
#include "platform/codepage.h"

namespace qel::forms {
namespace {

using namespace ui;

// Field bytes reach a control's text through here, and Taken is the way back; going round either
// one would leave characters above 127 to some other encoding.
QString Shown(const std::string& text)
{
    return QStringFrom1252(text);
}

std::string Taken(const QString& text)
{
    return To1252(text);
}

// Only blanks at the end go: "AB  " is cut from 4 characters to 2, a text of nothing but blanks
// becomes empty, and leading blanks, tabs and line breaks stay.
QString TrimmedEnd(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
    return text.left(n);
}

// A memo's lines as the field holds them (CR LF between lines) and back.
QString MemoLines(const std::string& text)
{
    // Trimming comes before the line ends are changed and touches the end of the whole text only,
    // so blanks at the end of an inner line survive.
    return TrimmedEnd(Shown(text)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
std::string MemoText(const QString& lines)
{
    // replace() changes the string it is called on, so it needs a copy of the const parameter.
    QString text = lines;
    // Expects bare LF between lines, as MemoLines leaves them; a CR LF here would come out as CR
    // CR LF. Each line break takes one character more in the field than in the control.
    return Taken(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

// Showing and storing both take their settings from here, so a text is read back under the same
// field type and elapsed-time choice it was written with.
TimeEnterSettings SettingsOf(const TQELTimeEnter& control)
{
    return {static_cast<int>(control.TimeFieldType()), control.ElapsedTime(), true};
}

// The truth characters the settings give check boxes and radio buttons.
std::string TruthText(bool on)
{
    // Controls can be stored before the system data exists or without it; Y and N then stand in
    // for the configured letters.
    const char letter = SysDataExists() ? (on ? SysData().yesLetter : SysData().noLetter)
                                        : (on ? 'Y' : 'N');
    return std::string(1, letter);
}

// The item a drop-down list selects for a field's text: the item equal to it without regard
// to case, else the first that begins with it exactly over the field's display length.
int ListItemFor(const ComboBox& combo, const QString& text, int32_t width)
{
    const QStringList& items = combo.Items().Lines();
    // The whole list is searched for an equal item before any beginning is tried: for "Net", the
    // items "Network", "NET" give 1, not 0.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    // left() with a negative count returns the whole string, so a negative width is raised to 0
    // and gives an empty head.
    const QString head = text.left(std::max(width, 0));
    // Finds items longer than the field: with width 5, a field holding "North" selects "Northern".
    // Without the empty check, a blank field would select the first item, as every text begins
    // with an empty one.
    for (int i = 0; i < items.size(); ++i)
        if (!head.isEmpty() && items[i].left(head.size()) == head) return i;
    return -1;
}

// A field link resolved to the arguments the FieldTo... functions take, plus the display length
// that ListItemFor compares over.
struct Element {
    char type;
    int32_t ref;
    int32_t index;
    int32_t width;
};

Element ElementOfLink(const FieldLink& link)
{
    return {link.type, link.fieldRef, ArrayElementIndex(link), link.desc.dispLen};
}

// The text the field took, shown in place of what was typed once the entry is over: shown at
// every keystroke, a number's formatting would take the person's text apart as it is typed
// (0.003 becomes 0.00 again, and no price could ever be entered).
template <class C>
void ShowStored(C& control, const std::string& stored, bool redisplay)
{
    // The field has already been stored when this runs; without redisplay the control simply goes
    // on showing the typed text.
    if (redisplay) control.SetText(Shown(stored));
}

}  // namespace

// Fills a control from its linked field. The first type that matches decides, so a class derived
// from another one tested here must come before its base.
void ShowFieldInControl(Control& control)
{
    auto* entry = dynamic_cast<EntryContract*>(&control);
    // A link type of 0 ends the call before a field is read, and the control keeps what it shows.
    if (entry == nullptr || entry->FieldLink.type == 0) return;
    const Element e = ElementOfLink(entry->FieldLink);
    // Reads the field only when called, so the number, time and logical branches do no needless
    // text conversion.
    const auto text = [&e] { return Shown(FieldToText(e.type, e.ref, e.index)); };
    if (auto* c = dynamic_cast<TQELNumEnter*>(&control)) {
        c->SetText(TrimmedEnd(Shown(FieldToNumberText(e.type, e.ref, e.index))));
    } else if (auto* c = dynamic_cast<TQELComboEnter*>(&control)) {
        QString shown = TrimmedEnd(text());
        // Right-justified text loses its leading blanks too; otherwise they would count as part of
        // the entry.
        if (c->Alignment() == TextAlignment::taRightJustify) shown = shown.trimmed();
        c->SetText(shown);
    } else if (auto* c = dynamic_cast<TQELCalcEdit*>(&control)) {
        c->SetText(TrimmedEnd(text()));
    } else if (auto* c = dynamic_cast<TQELDateEdit*>(&control)) {
        c->SetEditText(text());
    } else if (auto* c = dynamic_cast<TQELTimeEnter*>(&control)) {
        TimeEnterSettings settings = SettingsOf(*c);
        c->SetEditText(Shown(FieldToTimeEnterText(settings, e.type, e.ref, e.index)));
    } else if (auto* c = dynamic_cast<TQELENTER*>(&control)) {
        c->SetText(TrimmedEnd(text()));
    } else if (auto* c = dynamic_cast<TQELMemo*>(&control)) {
        c->SetLines(MemoLines(FieldToText(e.type, e.ref, e.index)));
    } else if (auto* c = dynamic_cast<TQELRTFMemo*>(&control)) {
        c->SetLines(MemoLines(FieldToText(e.type, e.ref, e.index)));
    } else if (auto* c = dynamic_cast<TQELComboBox*>(&control)) {
        // A drop-down list can show only its own items, so the field's text has to be turned into
        // an index, -1 when none fits.
        if (c->Style() == TComboBoxStyle::csDropDownList)
            c->SetItemIndex(ListItemFor(*c, TrimmedEnd(text()), e.width));
        else
            c->SetText(text());
    } else if (auto* c = dynamic_cast<TQELTimeEdit*>(&control)) {
        const std::optional<DateTime> t = PackedTimeToDateTime(FieldToTime(e.type, e.ref, e.index));
        // A field time that gives no DateTime is shown as 0.
        c->SetTime(t.value_or(0));
    } else if (auto* c = dynamic_cast<TQELCheckBox*>(&control)) {
        c->SetChecked(FieldToLogical(e.type, e.ref, e.index));
    } else if (auto* c = dynamic_cast<TQELRadioButton*>(&control)) {
        c->SetChecked(FieldToLogical(e.type, e.ref, e.index));
    }
}

// Stores what the control holds; the order of the type tests matters as in ShowFieldInControl.
// Pass redisplay as false while the person is still typing.
void StoreControlToField(Control& control, bool redisplay)
{
    auto* entry = dynamic_cast<EntryContract*>(&control);
    if (entry == nullptr) return;
    const FieldLink& link = entry->FieldLink;
    if (auto* c = dynamic_cast<TQELNumEnter*>(&control)) {
        // The returned number is what the field took, which can differ from the one typed.
        const double stored = StoreNumberToField(link, c->Value());
        if (redisplay) c->SetValue(stored);
    } else if (auto* c = dynamic_cast<TQELComboEnter*>(&control)) {
        ShowStored(*c, StoreTextToField(link, Taken(c->Text())), redisplay);
    } else if (auto* c = dynamic_cast<TQELCalcEdit*>(&control)) {
        ShowStored(*c, StoreTextToField(link, Taken(c->Text())), redisplay);
    } else if (auto* c = dynamic_cast<TQELDateEdit*>(&control)) {
        c->SetEditText(Shown(StoreTextToField(link, Taken(c->EditText()))));
    } else if (auto* c = dynamic_cast<TQELTimeEnter*>(&control)) {
        StoreTimeEnterToField(SettingsOf(*c), link, Taken(c->EditText()));
    } else if (auto* c = dynamic_cast<TQELENTER*>(&control)) {
        ShowStored(*c, StoreTextToField(link, Taken(c->Text())), redisplay);
    } else if (auto* c = dynamic_cast<TQELMemo*>(&control)) {
        // An unmodified memo is not stored, so merely passing through it cannot cost the field the
        // trailing blanks MemoLines cut off.
        if (c->FldModified()) c->SetLines(MemoLines(StoreTextToField(link, MemoText(c->Lines()))));
    } else if (auto* c = dynamic_cast<TQELRTFMemo*>(&control)) {
        if (c->FldModified()) c->SetLines(MemoLines(StoreTextToField(link, MemoText(c->Lines()))));
    } else if (auto* c = dynamic_cast<TQELComboBox*>(&control)) {
        ShowStored(*c, StoreTextToField(link, Taken(c->Text())), redisplay);
    } else if (auto* c = dynamic_cast<TQELTimeEdit*>(&control)) {
        StoreTimeToField(link, c->Time());
    } else if (auto* c = dynamic_cast<TQELCheckBox*>(&control)) {
        // Stored as a one-letter text, through the same path as typed text.
        StoreTextToField(link, TruthText(c->Checked()));
    } else if (auto* c = dynamic_cast<TQELRadioButton*>(&control)) {
        StoreTextToField(link, TruthText(c->Checked()));
    } else if (auto* c = dynamic_cast<TQELSpinEdit*>(&control)) {
        switch (c->SpinType()) {
        case TSpinType::sptNormal:
            // lround takes the nearest whole number, halves away from zero (2.5 gives 3); the cast
            // alone would cut 2.9999 to 2.
            c->SetValue(static_cast<int32_t>(std::lround(StoreNumberToField(link, c->Value()))));
            break;
        case TSpinType::sptFloat:
            c->SetFloatValue(StoreNumberToField(link, c->FloatValue()));
            break;
        case TSpinType::sptTime:
            StoreTimeToField(link, c->TimeValue());
            break;
        case TSpinType::sptHex:
            c->SetText(Shown(StoreTextToField(link, Taken(c->Text()))));
            break;
        case TSpinType::sptDate:
            break;
        }
    }
}

}  // namespace qel::forms
