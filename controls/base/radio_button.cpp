// The radio button. See radio_button.h.
#include "controls/base/radio_button.h"

#include <QFocusEvent>
#include <algorithm>

#include "platform/virtual_keys.h"

namespace qel::ui {
namespace {

const PropertyInfo kRadioButtonProperties[] = {
    prop::String<&RadioButton::Caption, &RadioButton::SetCaption>("Caption"),
    prop::Boolean<&RadioButton::Checked, &RadioButton::SetChecked>("Checked", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", false),
};

}  // namespace

const ClassInfo RadioButton::kClass{"TRadioButton", &Control::kClass, kRadioButtonProperties,
                                    &RadioButton::Create};

Component* RadioButton::Create(Component* owner)
{
    return new RadioButton(owner);
}

RadioButton::RadioButton(Component* owner) : WidgetControl<QRadioButton>(owner)
{
    // Its caption stands on the face of what holds it, as a label's does.
    InitColor(clBtnFace);
    setAutoExclusive(false);
}

void RadioButton::SetChecked(bool checked)
{
    if (checked == isChecked()) return;
    setChecked(checked);
    if (checked) UncheckSiblings();
    UpdateGroupTabStops();
    if (checked && !IsLoading()) Click();
}

// A click checks; the click itself is raised by the mouse step.
void RadioButton::nextCheckState()
{
    if (isChecked()) return;
    setChecked(true);
    UncheckSiblings();
    UpdateGroupTabStops();
}

std::vector<RadioButton*> RadioButton::RadioGroup() const
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) return {const_cast<RadioButton*>(this)};
    std::vector<RadioButton*> group;
    for (auto* button : parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly))
        group.push_back(button);
    std::stable_sort(group.begin(), group.end(), [](const RadioButton* a, const RadioButton* b) {
        return a->TabOrder() < b->TabOrder();
    });
    return group;
}

void RadioButton::UncheckSiblings()
{
    for (RadioButton* sibling : RadioGroup())
        if (sibling != this) sibling->SetChecked(false);
}

void RadioButton::SetTabStop(bool tabStop)
{
    mayTabStop_ = tabStop;
    UpdateGroupTabStops();
}

// The group's one tab stop is its checked button, or the first that may be one when none is
// checked; a checked button that may not be one leaves the group without, since the focus
// Tab gave an unchecked one would check it.
void RadioButton::UpdateGroupTabStops()
{
    const std::vector<RadioButton*> group = RadioGroup();
    const auto checked =
        std::find_if(group.begin(), group.end(), [](RadioButton* b) { return b->isChecked(); });
    const auto stop = checked != group.end()
                          ? checked
                          : std::find_if(group.begin(), group.end(),
                                         [](RadioButton* b) { return b->mayTabStop_; });
    for (auto at = group.begin(); at != group.end(); ++at)
        (*at)->Control::SetTabStop(at == stop && (*at)->mayTabStop_);
}

void RadioButton::Loaded()
{
    WidgetControl<QRadioButton>::Loaded();
    UpdateGroupTabStops();
}

void RadioButton::focusInEvent(QFocusEvent* e)
{
    WidgetControl<QRadioButton>::focusInEvent(e);
    if (e->reason() != Qt::MouseFocusReason && !IsLoading()) Guarded([&] { SetChecked(true); });
}

void RadioButton::KeyDown(uint16_t& key, ShiftState shift)
{
    const int step = key == VK_DOWN || key == VK_RIGHT ? 1 : key == VK_UP || key == VK_LEFT ? -1 : 0;
    if (step == 0) return WidgetControl<QRadioButton>::KeyDown(key, shift);
    key = 0;
    const std::vector<RadioButton*> group = RadioGroup();
    const auto at = std::find(group.begin(), group.end(), this);
    if (at == group.end()) return;
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    std::ptrdiff_t index = at - group.begin();
    for (std::ptrdiff_t n = 1; n < count; ++n) {
        index = (index + step + count) % count;
        RadioButton* next = group[static_cast<std::size_t>(index)];
        if (next->Enabled() && next->isVisible()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace qel::ui
