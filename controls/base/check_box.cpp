// The check box. See check_box.h.
#include "controls/base/check_box.h"

namespace qel::ui {
namespace {

const PropertyInfo kCheckBoxProperties[] = {
    prop::String<&CheckBox::Caption, &CheckBox::SetCaption>("Caption"),
    prop::Boolean<&CheckBox::Checked, &CheckBox::SetChecked>("Checked", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

}  // namespace

const ClassInfo CheckBox::kClass{"TCheckBox", &Control::kClass, kCheckBoxProperties,
                                 &CheckBox::Create};

Component* CheckBox::Create(Component* owner)
{
    return new CheckBox(owner);
}

CheckBox::CheckBox(Component* owner) : WidgetControl<QCheckBox>(owner)
{
    // Its caption stands on the face of what holds it, as a label's does.
    InitColor(clBtnFace);
    SetTabStop(true);
}

void CheckBox::SetChecked(bool checked)
{
    if (checked == isChecked()) return;
    setChecked(checked);
    if (!IsLoading()) Click();
}

}  // namespace qel::ui
