// The radio button. See radio_button.h.
#include "controls/base/radio_button.h"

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
    if (!checked) return;
    UncheckSiblings();
    if (!IsLoading()) Click();
}

// A click checks; the click itself is raised by the mouse step.
void RadioButton::nextCheckState()
{
    if (isChecked()) return;
    setChecked(true);
    UncheckSiblings();
}

void RadioButton::UncheckSiblings()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) return;
    for (auto* sibling : parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly))
        if (sibling != this) sibling->SetChecked(false);
}

}  // namespace qel::ui
