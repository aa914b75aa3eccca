// The routine timer and the alarm clock. See label_timers.h.
#include "controls/components/label_timers.h"

#include <limits>

namespace qel::ui {
namespace {

// Holds the label numbers for two timed components and turns the routine timer's seconds into the
// millisecond interval of its Timer base. The alarm clock adds just its label number to
// ClockPanel.
const PropertyInfo kRtnTimerProperties[] = {
    prop::Integer<&TRtnTimer::CallPrgLoc, &TRtnTimer::SetCallPrgLoc>("CallPrgLoc"),
    prop::Integer<&TRtnTimer::SecondsBtwnCalls, &TRtnTimer::SetSecondsBtwnCalls>(
        "SecondsBtwnCalls"),
};

const PropertyInfo kAlarmClockProperties[] = {
    prop::Integer<&TAlarmClock::RingPrgLoc, &TAlarmClock::SetRingPrgLoc>("RingPrgLoc"),
};

}  // namespace

const ClassInfo TRtnTimer::kClass{"TRtnTimer", &Timer::kClass, kRtnTimerProperties,
                                  &TRtnTimer::Create};
const ClassInfo TAlarmClock::kClass{"TAlarmClock", &ClockPanel::kClass, kAlarmClockProperties,
                                    &TAlarmClock::Create};

Component* TRtnTimer::Create(Component* owner)
{
    return new TRtnTimer(owner);
}

TRtnTimer::TRtnTimer(Component* owner) : Timer(owner)
{
    // Hands the default of 10 seconds to the base as 10000 ms; the field's initial value alone
    // would not reach the timer.
    SetSecondsBtwnCalls(seconds_);
}

void TRtnTimer::SetSecondsBtwnCalls(int32_t seconds)
{
    seconds_ = seconds;
    // Beyond what milliseconds hold the timer waits as long as it can.
    constexpr int32_t kMaxSeconds = std::numeric_limits<int32_t>::max() / 1000;
    // The cap is 2147483 seconds, whose 2147483000 ms still fit in int32_t. seconds_ keeps the
    // uncapped number, so the property reads back as written.
    SetInterval(seconds <= 0 ? 0 : std::min(seconds, kMaxSeconds) * 1000);
}

Component* TAlarmClock::Create(Component* owner)
{
    return new TAlarmClock(owner);
}

}  // namespace qel::ui
