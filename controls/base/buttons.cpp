// The standard buttons. See buttons.h.
#include "controls/base/buttons.h"

#include "controls/base/form.h"
#include "controls/base/menus.h"
#include "controls/base/picture.h"

namespace qel::ui {
namespace {

// Puts four form-file controls on top of Qt buttons and a panel: property tables, class records
// and click behaviour. The tables bind each property name to a getter and setter, so a value set
// by name passes through the same checks as one set in code. For the push and speed buttons,
// mouse, keyboard and signal clicks end in a Click override, which settles the form's modal result
// or the button group first and then calls Control::Click. Tool buttons connect their clicked
// signal to the drop-down menu instead.
constexpr std::string_view kToolButtonStyleNames[] = {"tbsButton", "tbsCheck", "tbsDropDown",
                                                      "tbsSeparator", "tbsDivider"};
const EnumInfo kToolButtonStyleInfo{"TToolButtonStyle", kToolButtonStyleNames};

const PropertyInfo kButtonProperties[] = {
    prop::Boolean<&TButton::Cancel, &TButton::SetCancel>("Cancel", false),
    prop::String<&TButton::Caption, &TButton::SetCaption>("Caption"),
    prop::Boolean<&TButton::Default, &TButton::SetDefault>("Default", false),
    prop::Integer<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult", 0),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

const PropertyInfo kSpeedButtonProperties[] = {
    // GroupIndex before Down: a button is Down only in a group.
    prop::Boolean<&TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp>("AllowAllUp", false),
    prop::Integer<&TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex>("GroupIndex", 0),
    prop::Boolean<&TSpeedButton::Down, &TSpeedButton::SetDown>("Down", false),
    prop::String<&TSpeedButton::Caption, &TSpeedButton::SetCaption>("Caption"),
    prop::Boolean<&TSpeedButton::Flat, &TSpeedButton::SetFlat>("Flat", false),
    prop::Icon<&TSpeedButton::GlyphData, &TSpeedButton::SetGlyphData>("Glyph"),
    prop::Integer<&TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs>("NumGlyphs", 1),
};

// The alTop given for Align matches what the constructor sets, as do the sizes and flags with the
// members' initial values; change them together.
const PropertyInfo kToolBarProperties[] = {
    prop::Enum<&Control::GetAlign, &Control::SetAlign>("Align", kAlignInfo,
                                                       static_cast<int32_t>(Align::alTop)),
    prop::Integer<&TToolBar::ButtonHeight, &TToolBar::SetButtonHeight>("ButtonHeight", 22),
    prop::Integer<&TToolBar::ButtonWidth, &TToolBar::SetButtonWidth>("ButtonWidth", 23),
    prop::Boolean<&TToolBar::Flat, &TToolBar::SetFlat>("Flat", false),
    prop::Reference<&TToolBar::Images, &TToolBar::SetImages>("Images"),
    prop::Boolean<&TToolBar::ShowCaptions, &TToolBar::SetShowCaptions>("ShowCaptions", false),
};

const PropertyInfo kToolButtonProperties[] = {
    prop::String<&TToolButton::Caption, &TToolButton::SetCaption>("Caption"),
    prop::Boolean<&TToolButton::Down, &TToolButton::SetDown>("Down", false),
    prop::Reference<&TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu>("DropdownMenu"),
    prop::Boolean<&TToolButton::Grouped, &TToolButton::SetGrouped>("Grouped", false),
    prop::Integer<&TToolButton::ImageIndex, &TToolButton::SetImageIndex>("ImageIndex", -1),
    prop::Enum<&TToolButton::Style, &TToolButton::SetStyle>("Style", kToolButtonStyleInfo, 0),
    prop::Boolean<&TToolButton::Wrap, &TToolButton::SetWrap>("Wrap", false),
};

}  // namespace

const ClassInfo TButton::kClass{"TButton", &Control::kClass, kButtonProperties, &TButton::Create};
const ClassInfo TSpeedButton::kClass{"TSpeedButton", &Control::kClass, kSpeedButtonProperties,
                                     &TSpeedButton::Create};
const ClassInfo TToolBar::kClass{"TToolBar", &Panel::kClass, kToolBarProperties, &TToolBar::Create};
const ClassInfo TToolButton::kClass{"TToolButton", &Control::kClass, kToolButtonProperties,
                                    &TToolButton::Create};

Component* TButton::Create(Component* owner)
{
    return new TButton(owner);
}

TButton::TButton(Component* owner) : WidgetControl<QPushButton>(owner)
{
    SetTabStop(true);
    resize(75, 25);
    // Space on the focused button (and a program's own click) come only as this signal.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (!releasing_) Guarded([this] { Click(); });
    });
}

// QAbstractButton emits clicked from inside its own release handler, so the flag is up for exactly
// that call and the lambda in the constructor ignores the signal. Without it one mouse click would
// run Click twice.
void TButton::mouseReleaseEvent(QMouseEvent* e)
{
    releasing_ = true;
    WidgetControl<QPushButton>::mouseReleaseEvent(e);
    releasing_ = false;
}

// Returns true only when the key was used, after Click has run; false leaves the key to the
// caller.
bool TButton::DialogKey(uint16_t key, const Control& focused)
{
    if (!isEnabled() || !isVisible()) return false;
    // The Default button gives way to any focused TButton: with OK as Default and the focus on
    // another TButton, Enter makes this false for OK and true for the focused one.
    const bool active = &focused == this ||
                        (isDefault() && dynamic_cast<const TButton*>(&focused) == nullptr);
    // Reads as: Enter needs active, any other key must be Esc on a Cancel button. Esc does not
    // look at the focus.
    if (!(key == VK_RETURN ? active : key == VK_ESCAPE && cancel_)) return false;
    Click();
    return true;
}

void TButton::Click()
{
    // A ModalResult of 0 is written as well. When the top-level window is no Form, this step is
    // skipped and the click still goes on.
    if (auto* form = dynamic_cast<Form*>(window())) form->SetModalResult(modalResult_);
    Control::Click();
}

Component* TSpeedButton::Create(Component* owner)
{
    return new TSpeedButton(owner);
}

TSpeedButton::TSpeedButton(Component* owner) : WidgetControl<QToolButton>(owner)
{
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
}

// Only an index above 0 makes the button checkable; with 0 or less it is a plain push button and
// SetDown ignores it.
void TSpeedButton::SetGroupIndex(int32_t v)
{
    groupIndex_ = v;
    setCheckable(v > 0);
}

// Pressing one button down raises the others of its group. The group is searched among the
// parent's direct children only, so equal indexes under two different panels are separate groups.
// Raising a button touches no sibling and does not consult AllowAllUp; that rule is applied in
// Click.
void TSpeedButton::SetDown(bool v)
{
    if (groupIndex_ <= 0) return;
    setChecked(v);
    if (!v || parentWidget() == nullptr) return;
    for (QObject* sibling : parentWidget()->children())
        if (auto* other = dynamic_cast<TSpeedButton*>(sibling);
            other != nullptr && other != this && other->groupIndex_ == groupIndex_)
            other->setChecked(false);
}

// Example with AllowAllUp off: clicking the button that is down has just unchecked it, so SetDown
// gets false || true and puts it back. With AllowAllUp on it gets false and the button stays up.
// Clicking a raised button passes true either way and raises its siblings.
void TSpeedButton::Click()
{
    // The press already toggled a checkable button; the group's rule decides what stays.
    if (groupIndex_ > 0) SetDown(isChecked() || !allowAllUp_);
    // Comes last so that the click's handler sees the group already settled.
    Control::Click();
}

// The bytes are kept as given, so GlyphData returns them even when they hold no readable image;
// the button then has an empty icon.
void TSpeedButton::SetGlyphData(const QByteArray& data)
{
    glyph_ = data;
    const QImage image = ImageFromBitmapData(data);
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

Component* TToolBar::Create(Component* owner)
{
    return new TToolBar(owner);
}

TToolBar::TToolBar(Component* owner) : Panel(owner)
{
    resize(150, 29);
    SetAlign(Align::alTop);
}

Component* TToolButton::Create(Component* owner)
{
    return new TToolButton(owner);
}

TToolButton::TToolButton(Component* owner) : WidgetControl<QToolButton>(owner)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    resize(23, 22);
    QObject::connect(this, &QToolButton::clicked, this, [this] { DropDown(); });
}

// The cast covers three cases at once: no menu set, a menu freed since, and a component that is
// not a TPopupMenu. In each of them the click drops nothing.
void TToolButton::DropDown()
{
    if (auto* menu = dynamic_cast<TPopupMenu*>(DropdownMenu())) {
        // Popup gets screen coordinates: at the initial 23 by 22 size the corner is (0, 21) within
        // the button, then mapped to the screen.
        const QPoint at = mapToGlobal(rect().bottomLeft());
        menu->Popup(at.x(), at.y());
    }
}

void TToolButton::SetStyle(TToolButtonStyle v)
{
    style_ = v;
    // QAbstractButton ignores setChecked on a button that is not checkable, so Down can be true
    // only in the tbsCheck style.
    setCheckable(v == TToolButtonStyle::tbsCheck);
}

}  // namespace qel::ui
