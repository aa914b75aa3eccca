// The edit with a side button and the number edit. See combo_edit.h.
#include "controls/base/combo_edit.h"

#include <QResizeEvent>
#include <cmath>

#include "controls/base/errors.h"
#include "core/values/decimal_round.h"
#include "core/values/locale_settings.h"
#include "core/values/number_format.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel::ui {
namespace {

// Builds a masked edit with a button inside its right edge, and a number edit on top of that. A
// click and the shortcut both end in the virtual ButtonClick, so one override changes both. The
// number edit takes its number from value_ while it is idle and from the typed text while it is
// edited. DoEnter and DoExit switch between the two through editing_, and ShowValue writes the
// text in either form.
const PropertyInfo kComboEditProperties[] = {
    prop::Integer<&ComboEdit::ButtonWidth, &ComboEdit::SetButtonWidth>("ButtonWidth", 21),
    prop::Integer<&ComboEdit::ClickKey, &ComboEdit::SetClickKey>("ClickKey", scAlt | VK_DOWN),
};

const PropertyInfo kNumberEditProperties[] = {
    prop::Integer<&NumberEdit::DecimalPlaces, &NumberEdit::SetDecimalPlaces>("DecimalPlaces", 2),
    prop::String<&NumberEdit::DisplayFormat, &NumberEdit::SetDisplayFormat>("DisplayFormat"),
    prop::Boolean<&NumberEdit::FormatOnEditing, &NumberEdit::SetFormatOnEditing>("FormatOnEditing",
                                                                                 false),
    prop::Float<&NumberEdit::Value, &NumberEdit::SetValue>("Value"),
};

constexpr int kMaxDecimals = 15;

}  // namespace

// The shift bits lie above the virtual key codes, so both fit in one number: Alt+Down is 0x8000 |
// 0x28 = 0x8028.
ShortCut ShortCutOf(uint16_t key, ShiftState shift)
{
    ShortCut s = key;
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

const ClassInfo ComboEdit::kClass{"TComboEdit", &MaskEdit::kClass, kComboEditProperties,
                                  &ComboEdit::Create};

Component* ComboEdit::Create(Component* owner)
{
    return new ComboEdit(owner);
}

ComboEdit::ComboEdit(Component* owner) : MaskEdit(owner), button_(this)
{
    button_.setText(QStringLiteral("..."));
    // Without a focus of its own the button leaves the focus in the edit, so a click on it does
    // not end the editing. The arrow replaces the text cursor a child would take over from the
    // edit.
    button_.setFocusPolicy(Qt::NoFocus);
    button_.setCursor(Qt::ArrowCursor);
    QObject::connect(&button_, &QToolButton::clicked, this,
                     [this] { Guarded([this] { ButtonClick(); }); });
    PlaceButton();
}

void ComboEdit::SetButtonWidth(int32_t width)
{
    buttonWidth_ = std::max(0, width);
    PlaceButton();
}

void ComboEdit::ButtonClick()
{
    if (OnButtonClick) OnButtonClick(this);
}

void ComboEdit::KeyDown(uint16_t& key, ShiftState shift)
{
    // A ClickKey of 0 means no shortcut. A match sets key to 0 and returns, so the base class
    // never sees the shortcut.
    if (clickKey_ != 0 && ShortCutOf(key, shift) == clickKey_) {
        ButtonClick();
        key = 0;
        return;
    }
    MaskEdit::KeyDown(key, shift);
}

void ComboEdit::resizeEvent(QResizeEvent* e)
{
    MaskEdit::resizeEvent(e);
    PlaceButton();
}

// Has to run after each change of the edit's size or of the button's width. An edit 200 wide with
// a button of 21 puts the button at x 179 and keeps the text out of the last 21 pixels.
void ComboEdit::PlaceButton()
{
    button_.setVisible(buttonWidth_ > 0);
    button_.setGeometry(width() - buttonWidth_, 0, buttonWidth_, height());
    setTextMargins(0, 0, buttonWidth_, 0);
}

const ClassInfo NumberEdit::kClass{"TCurrencyEdit", &ComboEdit::kClass, kNumberEditProperties,
                                   &NumberEdit::Create};

Component* NumberEdit::Create(Component* owner)
{
    return new NumberEdit(owner);
}

NumberEdit::NumberEdit(Component* owner) : ComboEdit(owner)
{
    setAlignment(Qt::AlignRight);
    ShowValue(false);
}

double NumberEdit::Rounded(double value) const
{
    // Infinity and NaN become 0, which keeps them out of value_.
    if (!std::isfinite(value)) return 0;
    return DecimalRoundStd(decimalPlaces_, 5, value);
}

double NumberEdit::Value() const
{
    // During editing value_ still holds the number from before; DoExit brings it up to date.
    return editing_ ? Rounded(TypedValue()) : value_;
}

void NumberEdit::SetValue(double value)
{
    value_ = Rounded(value);
    ShowValue(editing_ && !formatOnEditing_);
}

void NumberEdit::SetDecimalPlaces(int32_t places)
{
    decimalPlaces_ = std::clamp(places, 0, kMaxDecimals);
    // Value is read after the new limit is set, so the number is rounded to it at once. Decimals
    // lost by lowering the places do not come back when they are raised again.
    SetValue(Value());
}

void NumberEdit::SetDisplayFormat(const QString& format)
{
    displayFormat_ = format;
    ShowValue(editing_ && !formatOnEditing_);
}

void NumberEdit::SetFormatOnEditing(bool on)
{
    formatOnEditing_ = on;
    ShowValue(editing_ && !formatOnEditing_);
}

// The typed text as a number: the locale's decimal separator and a minus sign anywhere.
double NumberEdit::TypedValue() const
{
    // Other characters are skipped, so with a decimal comma "-1.234,50" is collected as "1234.50"
    // and gives -1234.5. A second separator is dropped, and text without digits gives 0.
    QString plain;
    bool negative = false;
    for (QChar c : text()) {
        if (c.isDigit())
            plain += c;
        else if (c == QChar(Locale().decimalSeparator) && !plain.contains(u'.'))
            plain += u'.';
        else if (c == u'-')
            negative = true;
    }
    const double v = plain.toDouble();
    return negative ? -v : v;
}

void NumberEdit::ShowValue(bool editing)
{
    QString shown;
    if (editing) {
        shown = QString::number(value_, 'f', decimalPlaces_);
        // With 2 places 1234.5 goes from "1234.50" to "1234.5", and 1200 from "1200.00" to "1200".
        // The test for a point protects whole numbers: with 0 places "1200" would otherwise shrink
        // to "12".
        if (shown.contains(u'.')) {
            while (shown.endsWith(u'0')) shown.chop(1);
            if (shown.endsWith(u'.')) shown.chop(1);
        }
        // Comes after the trimming, which looks for a point.
        shown.replace(u'.', QChar(Locale().decimalSeparator));
    } else {
        const std::string pattern = To1252(displayFormat_.isEmpty() ? "0" : displayFormat_);
        shown = QStringFrom1252(FormatFloatPattern(value_, pattern));
    }
    SetText(shown);
}

void NumberEdit::DoEnter()
{
    editing_ = true;
    ShowValue(!formatOnEditing_);
    MaskEdit::DoEnter();
}

void NumberEdit::DoExit()
{
    // The text must be read before ShowValue replaces it. The base class comes last, so whatever
    // it runs finds the new Value and the formatted text.
    value_ = Rounded(TypedValue());
    editing_ = false;
    ShowValue(false);
    MaskEdit::DoExit();
}

void NumberEdit::KeyPress(QChar& key)
{
    MaskEdit::KeyPress(key);
    const ushort c = key.unicode();
    // A key of 0 was already swallowed by the base class, so it does not beep.
    if (c == 0 || c < 32) return;  // Backspace and the control characters edit as usual
    const bool number = key.isDigit() || key == u'-' || key == QChar(Locale().decimalSeparator);
    if (!number) {
        Dialogs().beep(0);
        key = QChar(0);
    }
}

}  // namespace qel::ui
