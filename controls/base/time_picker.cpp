// The time picker. See time_picker.h.
#include "controls/base/time_picker.h"

#include <cmath>

namespace qel::ui {
namespace {

// Converts between the widget's milliseconds since midnight and a fraction of a day; being a
// double, this divisor keeps the division in Time from truncating.
constexpr double kMsPerDay = 86400000.0;

const PropertyInfo kTimePickerProperties[] = {
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::Float<&TimePicker::Time, &TimePicker::SetTime>("Time"),
};

}  // namespace

const ClassInfo TimePicker::kClass{"TDateTimePicker", &Control::kClass, kTimePickerProperties,
                                   &TimePicker::Create};

Component* TimePicker::Create(Component* owner)
{
    return new TimePicker(owner);
}

TimePicker::TimePicker(Component* owner) : WidgetControl<QTimeEdit>(owner)
{
    SetTabStop(true);
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

double TimePicker::Time() const
{
    return time().msecsSinceStartOfDay() / kMsPerDay;
}

void TimePicker::SetTime(double dayFraction)
{
    if (!std::isfinite(dayFraction)) return;
    // Rounding down also serves negative values: 1.75 and -0.25 both give 0.75, which is 18:00.
    const double fraction = dayFraction - std::floor(dayFraction);  // the date part is not shown
    // A fraction just under 1 can round to 86400000, which is no valid QTime, so it is held at
    // 23:59:59.999.
    setTime(QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::min(std::round(fraction * kMsPerDay), kMsPerDay - 1))));
}

}  // namespace qel::ui
