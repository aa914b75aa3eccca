// The spin edit. See spin_edit.h.
#include "controls/base/spin_edit.h"

#include <limits>

namespace qel::ui {
namespace {

// Publishes a QSpinBox under two class names, the second adding no properties of its own. The
// limits are kept as they were given, and a change to either goes through ApplyRange, which
// derives the range the widget enforces. Value and Increment are held by the widget alone.
const PropertyInfo kSpinEditProperties[] = {
    prop::String<&SpinEdit::EditMask, &SpinEdit::SetEditMask>("EditMask"),
    prop::Integer<&SpinEdit::Increment, &SpinEdit::SetIncrement>("Increment", 1),
    prop::Integer<&SpinEdit::MaxValue, &SpinEdit::SetMaxValue>("MaxValue", 0),
    prop::Integer<&SpinEdit::MinValue, &SpinEdit::SetMinValue>("MinValue", 0),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::Integer<&SpinEdit::Value, &SpinEdit::SetValue>("Value", 0),
};

}  // namespace

const ClassInfo SpinEdit::kClass{"TAdvSpinEdit", &Control::kClass, kSpinEditProperties,
                                 &SpinEdit::Create};

const ClassInfo TSpinEdit::kClass{"TSpinEdit", &SpinEdit::kClass, {}, &TSpinEdit::Create};

Component* TSpinEdit::Create(Component* owner)
{
    return new TSpinEdit(owner);
}

Component* SpinEdit::Create(Component* owner)
{
    return new SpinEdit(owner);
}

SpinEdit::SpinEdit(Component* owner) : WidgetControl<QSpinBox>(owner)
{
    SetTabStop(true);
    // Both limits start at 0, so this replaces QSpinBox's own starting range of 0 to 99.
    ApplyRange();
}

void SpinEdit::SetMinValue(int32_t v)
{
    min_ = v;
    ApplyRange();
}

void SpinEdit::SetMaxValue(int32_t v)
{
    max_ = v;
    ApplyRange();
}

void SpinEdit::ApplyRange()
{
    // Limits arrive one at a time: a minimum of 10 with the maximum still 0 gives 10 to 10, then a
    // maximum of 50 gives 10 to 50.
    if (min_ == 0 && max_ == 0)
        setRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    else
        setRange(min_, std::max(min_, max_));
}

}  // namespace qel::ui
