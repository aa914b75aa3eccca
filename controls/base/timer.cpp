// The timer. See timer.h.
#include "controls/base/timer.h"

#include "controls/base/errors.h"

namespace qel::ui {
namespace {

// Drives OnTimer from a repeating QTimer, with Update deciding from the enabled flag and the
// interval whether it runs. Both setters and the constructor end in Update, so a new timer starts
// counting at once with its defaults.
const PropertyInfo kTimerProperties[] = {
    prop::Boolean<&Timer::Enabled, &Timer::SetEnabled>("Enabled", true),
    prop::Integer<&Timer::Interval, &Timer::SetInterval>("Interval", 1000),
};

}  // namespace

const ClassInfo Timer::kClass{"TTimer", &Component::kClass, kTimerProperties, &Timer::Create};

Component* Timer::Create(Component* owner)
{
    return new Timer(owner);
}

Timer::Timer(Component* owner) : NonVisualComponent(owner)
{
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    Update();
}

void Timer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void Timer::SetInterval(int32_t interval)
{
    interval_ = interval;
    Update();
}

void Timer::Tick()
{
    // Tick is public, so it tests the flag itself.
    if (enabled_ && OnTimer) Guarded([&] { OnTimer(this); });
}

void Timer::Update()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

}  // namespace qel::ui
