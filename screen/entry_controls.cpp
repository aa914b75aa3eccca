// The entry-control factory and the redisplay of fields on the character screen.
//
// Invariants: see entry_controls.h. The count of live controls per field (operand type and
// reference) is what NeedsRefresh answers from, and the count of live check boxes what
// RedisplayOnlyMarks answers from; every control adds itself when it is made and takes itself
// off when Qt destroys it, by whatever route its window goes.
#include "screen/entry_controls.h"

#include <QFontMetrics>
#include <QVariant>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "controls/entry/check_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/spin_enter.h"
#include "controls/entry/time_enter.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/locale_settings.h"
#include "core/values/number_format.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/codepage.h"
#include "screen/character_screen.h"
#include "screen/click_to_field.h"
#include "screen/entry_control_values.h"
#include "screen/field_marks.h"
#include "screen/screen_colors.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

// Both numbers of a name have this width, so the reference starts at character 2 and the element
// at character 8. EntryControlName and ParseEntryControlName share it and must keep agreeing on
// it.
constexpr int kNamePart = 6;
// The names of the Qt properties that hold a control's key. CreateEntryControl writes all four and
// EntryKeyOf reads them back; the presence of this first one is what marks a control as made by
// the factory.
constexpr const char* kKeyType = "qelEntryType";
constexpr const char* kKeyOperand = "qelEntryOperand";
constexpr const char* kKeyRef = "qelEntryRef";
constexpr const char* kKeyElement = "qelEntryElement";
constexpr int kCheckBoxWidth = 17;

QString NamePart(int64_t number)
{
    // The leading digits are the ones kept: 42 gives "42____", while 1234567 and 1234568 both give
    // "123456". The cut loses information, which is why look-ups go by the stored key and not by
    // the name.
    QString digits = QString::number(number);
    if (digits.size() > kNamePart) digits.truncate(kNamePart);
    return digits.leftJustified(kNamePart, QLatin1Char('_'));
}

// Live controls per shown field. Never destroyed: controls still on the screen at exit go
// after every static of this file and count themselves off on their way.
std::map<std::pair<char, uint32_t>, int>& ShownFields()
{
    static auto* shown = new std::map<std::pair<char, uint32_t>, int>;
    return *shown;
}

// A reference to the slot itself, so the constructor and destructor of the hooks can set and clear
// it. It does not own the hooks, and callers must expect nullptr.
ScreenAssignmentHooks*& HooksSlot()
{
    static ScreenAssignmentHooks* hooks = nullptr;
    return hooks;
}

// Live check boxes per field, kept as ShownFields is.
std::map<std::pair<char, uint32_t>, int>& CheckBoxFields()
{
    static auto* boxes = new std::map<std::pair<char, uint32_t>, int>;
    return *boxes;
}

// One more or one fewer control in `counts` for the field: whether it went from none or to none.
bool Count(std::map<std::pair<char, uint32_t>, int>& counts, char operandType, uint32_t ref,
           int by)
{
    // The map's operator[] makes an entry of 0 for a field not yet counted. An entry that falls to
    // 0 is erased again, so contains() and empty() on the maps can answer without looking at
    // counts. Going from 1 to 2 returns false; going from 1 to 0 erases and returns true. The
    // result is taken before the erase, since `n` refers into the map.
    int& n = counts[{operandType, ref}];
    const bool was = n > 0;
    n += by;
    const bool is = n > 0;
    if (!is) counts.erase({operandType, ref});
    return was != is;
}

void CountControl(char operandType, uint32_t ref, bool checkBox, int by)
{
    // The version starts at 1 and steps over 0 when the 32-bit counter wraps, so 0 is not given
    // out as a version.
    if (++entry_detail::controlsMade == 0) ++entry_detail::controlsMade;
    // Both maps are brought up to date before the hooks are told, so answers asked for during the
    // notice are already right. A second text control for a field changes no answer and gives no
    // notice, but a first check box beside a text control does, because RedisplayOnlyMarks then
    // changes.
    bool changed = Count(ShownFields(), operandType, ref, by);
    if (checkBox && Count(CheckBoxFields(), operandType, ref, by)) changed = true;
    if (changed && HooksSlot() != nullptr) HooksSlot()->ShownFieldsChanged();
}

// The control kind of a field: its own type letter, or for a table-bound field the letter of
// the table field's type. 0: no control.
char ControlKind(const TFldDesc& field)
{
    if (field.type != kTypeTableField) return field.type;
    switch (field.realType) {
    case 'C': return 'A';
    case 'D': return 'D';
    case 'F': return 'N';
    case 'L': return 'L';
    case 'N': return 'N';
    case 'A': return 'A';
    default: return 0;
    }
}

// The cells a field shows: its display length, or for a scrolling alpha field ("S<n>") n.
int ShownLength(TPrgData& program, char kind, const TFldDesc& field)
{
    // A format text is looked at just for the alpha kinds. "S20" shows 20 cells whatever the
    // display length is; "S" or "S0" gives no usable number and falls back to the display length.
    if ((kind == 'A' || kind == 'V') && field.fmtKind == 'C') {
        const std::string format = ValueText(program, Operand{'C', field.fmtRef});
        if (!format.empty() && (format[0] == 'S' || format[0] == 's')) {
            int n = 0;
            std::size_t i = 1;
            // Digits are taken while n is below 100000, so n ends at 999999 at most and cannot
            // overflow, however long the digit run is.
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 100000)
                n = n * 10 + (format[i++] - '0');
            if (n > 0) return n;
        }
    }
    return std::max(int32_t{field.dispLen}, 0);
}

// The control comes back without a parent, and the caller must give it one. A kind that no case
// lists, including the 0 of ControlKind, yields nullptr.
ui::Control* MakeControl(char kind, const TFldDesc& field)
{
    const DisplaySettings& display = SysData().display;
    switch (kind) {
    case 'A':
    case 'V':
    case 'T': {
        auto* edit = new ui::TQELENTER();
        if (kind == 'T') edit->SetEditMask(TimeEditMask(field.dispLen));
        else if (field.upperCase != 0) edit->SetCharCase(ui::EditCharCase::ecUpperCase);
        return edit;
    }
    case 'B':
    case 'I':
    case 'R':
    case 'U':
    case 'N': {
        auto* num = new ui::TQELNumEnter();
        // Kind N takes its decimals and edit flags from the field; the other number kinds get the
        // plain format "0" with no decimals.
        if (kind == 'N') {
            num->SetDisplayFormat(NumericDisplayFormat(
                NumericEditFlagsOf(field), field.decimals, QStringFrom1252(Locale().currency)));
            num->SetDecimalPlaces(field.decimals);
        } else {
            num->SetDisplayFormat(QStringLiteral("0"));
            num->SetDecimalPlaces(0);
        }
        num->SetFormatOnEditing(true);
        num->NoFocusOnClick = false;
        return num;
    }
    case 'D': {
        auto* date = new ui::TQELDateEdit();
        const QString mask =
            DateEditMask(SysData().dateOrderLetter, field.dispLen, Locale().dateSeparator);
        if (!mask.isEmpty()) date->SetEditMask(mask);
        date->SetClickKey(45);
        date->SetStartOfWeek(static_cast<ui::DayOfWeekName>(display.weekStart));
        date->SetMaxLength(field.dispLen);
        if (display.useTerminalFont) date->SetButtonWidth(2);
        // Lengths 7 and 10 are the ones for which DateEditMask builds a four-digit year, so the
        // two must change together.
        date->SetYearDigits(field.dispLen == 7 || field.dispLen == 10 ? ui::YearDigits::dyFour
                                                                        : ui::YearDigits::dyTwo);
        return date;
    }
    case 'L': return new ui::TQELCheckBox();
    default: return nullptr;
    }
}

bool HasName(const TextWindow& window, const QString& name)
{
    // Without a panel the answer is true, which makes the caller refuse to create. The comparison
    // ignores case, so names that differ just in the case of a type letter count as the same name.
    if (window.Panel() == nullptr) return true;
    for (QObject* child : window.Panel()->children())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Loads one control from its field; false for a control that shows no field.
bool LoadControl(TPrgData& program, ui::Control& control, const EntryKey& key)
{
    TFldDesc value{};
    return ResolveEntryValue(program, key, value) && ShowEntryValue(control, value);
}

}  // namespace

bool ResolveEntryValue(TPrgData& program, const EntryKey& key, TFldDesc& value)
{
    // Cleared first so that nothing of the caller's earlier value can pass for a result. The
    // element is applied when the key has one and the operand resolved to an array; otherwise the
    // field stands as resolved. An element that ArrayElementOf cannot deliver makes the key name
    // nothing.
    value = TFldDesc{};
    ResolveOperand(program, key.operandType, key.ref, value);
    if (value.type == kTypeNone) return false;
    if (key.element > 0 && value.elemCount > 0) {
        const std::optional<TFldDesc> element = ArrayElementOf(value, key.element);
        if (!element) return false;
        value = *element;
    }
    return true;
}

bool ShowEntryValue(ui::Control& control, const TFldDesc& value)
{
    // The first matching branch wins, so the plain MaskEdit test has to stay last: a date control
    // is a MaskEdit too and is told apart inside that branch. The modified mark is cleared after
    // loading so that a value put in by the program does not count as typed by the user.
    if (auto* num = dynamic_cast<ui::TQELNumEnter*>(&control)) {
        num->SetValue(ValueToFloat(value));
        num->SetModified(false);
    } else if (auto* check = dynamic_cast<ui::TQELCheckBox*>(&control)) {
        check->SetChecked(ValueToBool(value));
    } else if (auto* spin = dynamic_cast<ui::TQELSpinEdit*>(&control)) {
        spin->SetValue(ValueToInt(value));
    } else if (auto* edit = dynamic_cast<ui::MaskEdit*>(&control)) {
        const QString text = ControlText(value);
        if (dynamic_cast<ui::TQELDateEdit*>(&control) != nullptr) edit->SetEditText(text);
        else edit->SetText(text);
        edit->SetModified(false);
    } else {
        return false;
    }
    return true;
}

TextWindow* RedisplayWindow(TPrgData& program)
{
    if (program.run.stopFlag || !program.screen.autoRedisplay) return nullptr;
    TVisualControl* windows = Windows(program);
    if (windows == nullptr) return nullptr;
    // The cast gives nullptr both when there is no current window and when the current one is not
    // a text window.
    return dynamic_cast<TextWindow*>(windows->CurrentWindow());
}

void ForEachEntryControl(TextWindow& window,
                         const std::function<bool(ui::Control&, const EntryKey&)>& visit)
{
    if (window.Panel() == nullptr) return;
    // A copy: loading a control may run program code that frees controls.
    const QObjectList children = window.Panel()->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        ui::Control* control = widget != nullptr ? ui::Control::Of(widget) : nullptr;
        if (control == nullptr) continue;
        // Children that are no widgets, no controls or not made by the factory are passed over
        // without a call to `visit`, so they do not end the walk.
        const std::optional<EntryKey> key = EntryKeyOf(*control);
        if (key && !visit(*control, *key)) return;
    }
}

namespace {

// The destructor sets the flag to false instead of restoring an earlier value. A scope must
// therefore be opened just after RefreshBusy() was found false; a nested one would clear the flag
// while the outer redisplay still runs.
struct BusyScope {
    BusyScope() { RefreshBusy() = true; }
    ~BusyScope() { RefreshBusy() = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

// Value type A, operand type F, reference 12 and element 3 give "AF12____3_____".
QString EntryControlName(const EntryKey& key)
{
    QString name;
    name += QLatin1Char(key.valueType);
    name += QLatin1Char(key.operandType);
    name += NamePart(key.ref);
    name += NamePart(key.element);
    return name;
}

std::optional<EntryKey> ParseEntryControlName(const QString& name)
{
    // A name of under 14 characters is refused, and anything beyond 14 is ignored. Each number
    // ends at its first non-digit, so "12____" reads as 12 and "______" as 0. A number that was
    // cut when the name was made reads back cut.
    if (name.size() < 2 + 2 * kNamePart) return std::nullopt;
    const auto digits = [&](int from) {
        int64_t n = 0;
        for (int i = from; i < from + kNamePart && name[i].isDigit(); ++i)
            n = n * 10 + name[i].digitValue();
        return n;
    };
    EntryKey key;
    key.valueType = name[0].toLatin1();
    key.operandType = name[1].toLatin1();
    key.ref = static_cast<uint32_t>(digits(2));
    key.element = static_cast<int32_t>(digits(2 + kNamePart));
    return key;
}

std::optional<EntryKey> EntryKeyOf(const ui::Control& control)
{
    const QObject& o = control.widget();
    const QVariant type = o.property(kKeyType);
    // The type property decides alone; when it is there, the other three are taken as set, since
    // the factory writes them together.
    if (!type.isValid()) return std::nullopt;
    EntryKey key;
    key.valueType = static_cast<char>(type.toInt());
    key.operandType = static_cast<char>(o.property(kKeyOperand).toInt());
    key.ref = o.property(kKeyRef).toUInt();
    key.element = o.property(kKeyElement).toInt();
    return key;
}

QString DateEditMask(char orderLetter, int displayLength, char separator)
{
    // Full dates have 8 or 10 characters, dates without a day 5 or 7. Order D, length 8 and
    // separator "/" give "!99/99/99;1;0"; order Y, length 7 and "-" give "!9999-99;1;0". D and M
    // share a mask because day and month are both two digits. Other lengths or letters give an
    // empty mask, and MakeControl then sets none.
    const bool full = displayLength == 8 || displayLength == 10;
    const bool part = displayLength == 5 || displayLength == 7;
    if (!full && !part) return {};
    const QString year =
        displayLength == 7 || displayLength == 10 ? QStringLiteral("9999") : QStringLiteral("99");
    const QString sep = QString(QChar::fromLatin1(separator));
    QString mask;
    switch (orderLetter) {
    case 'D':
    case 'M':
        mask = full ? "!99" + sep + "99" + sep + year : "!99" + sep + year;
        break;
    case 'Y':
        mask = full ? "!" + year + sep + "99" + sep + "99" : "!" + year + sep + "99";
        break;
    default: return {};
    }
    return mask + QStringLiteral(";1;0");
}

QString TimeEditMask(int displayLength)
{
    switch (displayLength) {
    case 5: return QStringLiteral("99:99;1;0");
    case 7: return QStringLiteral("99:99 L;1;0");
    case 8: return QStringLiteral("99:99:99;1;0");
    case 10: return QStringLiteral("99:99:99 L;1;0");
    case 11: return QStringLiteral("99:99:99.99;1;0");
    case 13: return QStringLiteral("99:99:99.99 L;1;0");
    default: return {};
    }
}

QString NumericDisplayFormat(uint32_t flags, int decimals, const QString& currency)
{
    // The text is built from the inside out: decimals, then the thousands comma, then the currency
    // in front of it. With 2 decimals, thousands, currency "$" and parentheses, "0.00" becomes
    // ",0.00", then "$,0.00", and the result is "$,0.00;($,0.00)". More than 8 decimals are cut to
    // 8.
    QString p = decimals > 0 ? "0." + QString(std::min(decimals, 8), QLatin1Char('0'))
                             : QStringLiteral("0");
    if (flags == 0) return p + ";-" + p;
    if (flags & kEditThousands) p = "," + p;
    if (flags & kEditCurrency) p = currency + p;
    // The minus styles rank as they do for the edited text of the value.
    if (flags & kEditTrailingMinus) return p + ";" + p + "-";
    if (flags & kEditParentheses) return p + ";(" + p + ")";
    if (flags & kEditCredit) return p + ";" + p + " CR";
    if (flags & kEditAngles) return p + ";<" + p + ">";
    return p + ";-" + p;
}

uint32_t NumericEditFlagsOf(const TFldDesc& field)
{
    // Just the low 8 bits of the reference carry flags. With another format kind the same member
    // refers to something else, as ShownLength shows for a format text, so it must not be read as
    // flags.
    return field.fmtKind == kNumericEditFormat ? (field.fmtRef & 0xFF) : 0;
}

QString EntrySampleText(char type, int length, bool upperCase, bool no3d)
{
    const int e = std::max(length, 0);
    switch (type) {
    case 'A':
    case 'V':
        if (no3d) return e == 1 ? QStringLiteral("W") : QString(e, QLatin1Char(upperCase ? 'X' : 'F'));
        if (!upperCase) return QString(e + 2, QLatin1Char('F'));
        // Short upper-case fields get extra room: length 1 is measured as 3 letters, length 4 as 4
        // + 2 + 2 = 8. From length 6 on, half the length is enough, so 10 is measured as 15.
        return QString(e + (e == 1 ? 2 : e / 2 + (e / 2 < 3 ? 2 : 0)), QLatin1Char('X'));
    case 'B':
    case 'I':
    case 'N':
    case 'R':
    case 'U': return QString(no3d ? e : e + 2, QLatin1Char('9'));
    case 'D':
        switch (e) {
        case 5: return QStringLiteral("99/99");
        case 7: return QStringLiteral("99/9999");
        case 8: return QStringLiteral("99/99/99");
        case 10: return QStringLiteral("99/99/9999");
        default: return {};
        }
    case 'T':
        switch (e) {
        case 5: return QStringLiteral("99:99");
        case 7: return QStringLiteral("99:99 XX");
        case 8: return QStringLiteral("99:99:99");
        case 10: return QStringLiteral("99:99:99 XX");
        case 11: return QStringLiteral("99:99:99.99");
        case 13: return QStringLiteral("99:99:99.99 XX");
        default: return {};
        }
    default: return {};
    }
}

QString ControlText(const TFldDesc& field)
{
    std::string text = ValueToText(field);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return QStringFrom1252(text);
}

ui::Control* CreateEntryControl(TPrgData& program, const EntryPosition& at,
                                const TFldDesc& field, TextWindow& window)
{
    TForm2* form = TheScreenForm();
    if (form == nullptr || window.Panel() == nullptr) return nullptr;
    const char kind = ControlKind(field);
    EntryKey key;
    // The key keeps the field's own type, while `kind` picks the control. For a table-bound field
    // the two differ, and the name carries the field's type.
    key.valueType = field.type;
    key.operandType = at.operandType;
    key.ref = at.ref;
    key.element = std::max(int32_t{field.elemIndex}, 0);
    // For these operand types the key takes the array of the program's last element instead, so a
    // later redisplay that names the array and element finds this control. It has to happen before
    // the name is built and the control counted.
    if (at.operandType == 'Y' || at.operandType == 'y') {
        key.operandType = program.run.lastElement.array.type;
        key.ref = program.run.lastElement.array.ref;
    }
    const QString name = EntryControlName(key);
    if (HasName(window, name)) return nullptr;
    ui::Control* control = MakeControl(kind, field);
    if (control == nullptr) return nullptr;

    const DisplaySettings& display = SysData().display;
    const ScreenMetrics& m = form->Metrics();
    QWidget& w = control->widget();
    w.hide();
    control->SetParent(window.Panel());
    w.setObjectName(name);
    w.setProperty(kKeyType, static_cast<int>(key.valueType));
    w.setProperty(kKeyOperand, static_cast<int>(key.operandType));
    w.setProperty(kKeyRef, key.ref);
    w.setProperty(kKeyElement, key.element);
    const bool checkBox = dynamic_cast<ui::TQELCheckBox*>(control) != nullptr;
    CountControl(key.operandType, key.ref, checkBox, 1);
    // The control's key and check-box flag are captured by value, because `destroyed` is emitted
    // from the QObject destructor, when the widget can no longer be asked for its kind. They are
    // the same values as in the count above, so each +1 is met by a -1 on the same entry.
    QObject::connect(&w, &QObject::destroyed,
                     [key, checkBox] { CountControl(key.operandType, key.ref, checkBox, -1); });

    InstallClickHandlers(*control);
    // A key field of a file stands out in the colours set for keys, each where one is set.
    const FileKeyActions::EntryFile file = Services().fileKeys->EntryFileOf(program, field);
    const bool keyField = file.handle != 0 && file.key != 0;
    // A key colour of 0 counts as not set and gives way to the plain one, for each colour by
    // itself.
    const auto pick = [keyField](TColor keyColor, TColor plain) {
        return keyField && keyColor != 0 ? keyColor : plain;
    };
    // The settings are 0, black on black, until set: the screen's display and entry colours
    // stand in for a pair that would hide the field's text.
    const ColorPair shown = ReadablePair(
        {pick(display.indexDispBkgColor, display.dispBkgColor),
         pick(display.indexDispFontColor, display.dispFontColor)},
        ScreenPair(ScreenColor::DisplayBkg));
    const ColorPair entered = ReadablePair(
        {pick(display.indexEntryBkgColor, display.entryBkgColor),
         pick(display.indexEntryFontColor, display.entryFontColor)},
        ScreenPair(ScreenColor::EnterBkg));
    control->SetColor(shown.back);
    control->GetFont().SetColor(shown.text);
    // A check box keeps the font name and style it was made with.
    if (kind != 'L') {
        control->GetFont().SetName(QStringLiteral("Arial"));
        control->GetFont().SetStyle(0);
    }
    int size = display.fontSizeReg;
    if (display.useTerminalFont) control->GetFont().SetName(QStringLiteral("Terminal"));
    else if (control->GetFont().Name() == QLatin1String("Arial")) size = size == -9 ? -10 : size + 4;
    control->GetFont().SetSize(size);

    const int shadow = window.ShadowOffset();
    // With row 3, row offset 1, 16 pixels a row and a shadow of 2, the top is (3 + 1) * 16 + 2 =
    // 66.
    const int top = (at.row + window.RowOffset()) * m.rowPixels + shadow;
    const int left = (at.column + window.ColumnOffset()) * m.colPixels + shadow;
    const int e = ShownLength(program, kind, field);
    int width = kCheckBoxWidth;
    if (kind != 'L') {
        // The width is measured in the control's own font, so name, style and size must be set
        // before this point.
        const QFontMetrics metrics(control->GetFont().toQFont());
        width = metrics.horizontalAdvance(
            EntrySampleText(kind, e, field.upperCase != 0, display.no3d));
        if (std::string_view("BDINR").find(kind) != std::string_view::npos &&
            display.useTerminalFont)
            width += metrics.height() / 4;
        if (auto* date = dynamic_cast<ui::TQELDateEdit*>(control)) {
            width += date->ButtonWidth();
            if (!display.useTerminalFont) width += 10;
        }
        // If the measured width holds fewer whole cells than the field shows, it is set to exactly
        // those cells. For 10 cells of 8 pixels, 75 pixels hold 9 and become 80, while 87 hold 10
        // and stay. The lower bound of 1 keeps a zero cell width from dividing by zero.
        if (e > width / std::max(m.colPixels, 1)) width = e * m.colPixels;
    }
    control->SetBounds(left, top, width, m.rowPixels);

    if (auto* contract = dynamic_cast<ui::EntryContract*>(control)) {
        contract->SetEntryBGColor(entered.back);
        contract->SetEntryUseDflt(false);
        ui::Font entryFont;
        // The entry font is the display font with another text colour. The copy comes first, as it
        // would otherwise overwrite that colour.
        entryFont.Assign(control->GetFont());
        entryFont.SetColor(entered.text);
        contract->SetEntryFont(entryFont);
    }
    if (auto* edit = dynamic_cast<ui::MaskEdit*>(control)) {
        // The limit is the full display length even where fewer cells are shown: a field of 50
        // with format "S20" is 20 cells wide and takes 50 characters.
        edit->SetMaxLength(field.dispLen);
        edit->SetAutoSelect(true);
        edit->SetCtl3D(!display.no3d);
        edit->SetBorderStyle(display.no3d ? ui::EditBorderStyle::bsNone
                                          : ui::EditBorderStyle::bsSingle);
        // The control starts empty; its value comes from a later redisplay, not from the factory.
        edit->SetText(QString());
    }
    if (auto* check = dynamic_cast<ui::TQELCheckBox*>(control)) check->setText(QStringLiteral(" "));
    control->SetVisible(true);
    w.show();
    return control;
}

void FreeEntryControls(TextWindow& window)
{
    // Collected first and deleted after the walk, so the walk does not meet a widget already gone.
    // Each deletion also takes the control off the live counts through its `destroyed` signal.
    std::vector<QWidget*> going;
    ForEachEntryControl(window, [&](ui::Control& control, const EntryKey&) {
        going.push_back(&control.widget());
        return true;
    });
    for (QWidget* widget : going) delete widget;
}

void RefreshScreenFields(TPrgData& program)
{
    if (RefreshBusy()) return;
    RedisplayMarkedFields();  // marked before, so loaded first
    // Raised after the marked fields are done, since a raised flag keeps another redisplay from
    // starting. The scope lowers it on every return, also when there is no window to load.
    const BusyScope busy;
    TextWindow* window = RedisplayWindow(program);
    if (window == nullptr) return;
    ForEachEntryControl(*window, [&](ui::Control& control, const EntryKey& key) {
        // The result is dropped on purpose: a control whose key names nothing keeps what it shows,
        // and the walk goes on. Loading a check box can run program code, so the stop flag is
        // looked at after each control.
        LoadControl(program, control, key);
        return !program.run.stopFlag;
    });
}

void RefreshScreenField(TPrgData& program, char operandType, uint32_t ref, int32_t element)
{
    if (RefreshBusy()) return;
    RedisplayMarkedFields();
    const BusyScope busy;
    TextWindow* window = RedisplayWindow(program);
    if (window == nullptr) return;
    // The factory clamps the element in the same way, so a negative element finds the control of
    // the field itself.
    const int32_t wanted = std::max(element, 0);
    ForEachEntryControl(*window, [&](ui::Control& control, const EntryKey& key) {
        // The value type is not compared: the operand and element settle the match, whatever type
        // the field had when the control was made.
        if (key.operandType != operandType || key.ref != ref || key.element != wanted)
            return true;
        LoadControl(program, control, key);
        return false;
    });
}

ScreenAssignmentHooks::ScreenAssignmentHooks(AssignmentHooks& data) : data_(data)
{
    // The hooks made last are the installed ones. The inner hooks are held by reference and must
    // outlive this object.
    HooksSlot() = this;
}

ScreenAssignmentHooks::~ScreenAssignmentHooks()
{
    // Clears the slot just when it still holds this object, so destroying older hooks does not
    // remove newer ones.
    if (HooksSlot() == this) HooksSlot() = nullptr;
}

void ScreenAssignmentHooks::RefreshScreenFields(TPrgData& program)
{
    // A form program is served wholly by the inner hooks. For a screen program nothing is loaded
    // here; the fields are marked for the next paint. The other redisplay hooks split the same
    // way.
    if (program.formProgram) return data_.RefreshScreenFields(program);
    MarkScreenFields(program);
}

void ScreenAssignmentHooks::RefreshScreenField(TPrgData& program, char kind, uint32_t ref,
                                               int32_t element)
{
    if (program.formProgram) return data_.RefreshScreenField(program, kind, ref, element);
    MarkScreenField(program, kind, ref, element);
}

bool ScreenAssignmentHooks::NeedsRefresh(const TPrgData& program, char kind, uint32_t ref)
{
    if (program.formProgram) return data_.NeedsRefresh(program, kind, ref);
    return ShownFields().contains({kind, ref});
}

bool ScreenAssignmentHooks::NeedsRefreshAll(const TPrgData& program)
{
    if (program.formProgram) return data_.NeedsRefreshAll(program);
    return !ShownFields().empty();
}

bool ScreenAssignmentHooks::RedisplayOnlyMarks(const TPrgData& program, char kind, uint32_t ref)
{
    if (program.formProgram) return data_.RedisplayOnlyMarks(program, kind, ref);
    // True also for a field that no control shows, so it says nothing about whether a redisplay is
    // needed; NeedsRefresh answers that.
    return !CheckBoxFields().contains({kind, ref});
}

bool ScreenAssignmentHooks::RedisplayAllOnlyMarks(const TPrgData& program)
{
    if (program.formProgram) return data_.RedisplayAllOnlyMarks(program);
    return CheckBoxFields().empty();
}

void ScreenAssignmentHooks::SetFormProperty(TPrgData& program, std::string_view target,
                                            const TFldDesc& value)
{
    // This and the three hooks below concern data and not the screen, so they go to the inner
    // hooks unchanged for both kinds of program.
    data_.SetFormProperty(program, target, value);
}

std::optional<RecordBufferView> ScreenAssignmentHooks::RecordBuffer(int32_t fileHandle)
{
    return data_.RecordBuffer(fileHandle);
}

bool ScreenAssignmentHooks::CopyTableRecord(int32_t fromHandle, int32_t toHandle)
{
    return data_.CopyTableRecord(fromHandle, toHandle);
}

std::optional<RecordBufferView> ScreenAssignmentHooks::TableFieldBytes(const TFldDesc& field)
{
    return data_.TableFieldBytes(field);
}

ScreenAssignmentHooks* InstalledScreenHooks() { return HooksSlot(); }

}  // namespace qel::screen
