// The clock panel. See clock_panel.h.
#include "controls/base/clock_panel.h"

#include "controls/base/errors.h"

namespace qel::ui {
namespace {

// Shows the time of day in a panel caption and raises an alarm. Each timer tick calls Refresh,
// which compares the alarm time with the span since the previous refresh, kept in last_.
const PropertyInfo kClockProperties[] = {
    prop::Boolean<&ClockPanel::AlarmEnabled, &ClockPanel::SetAlarmEnabled>("AlarmEnabled", false),
    prop::Integer<&ClockPanel::AlarmHour, &ClockPanel::SetAlarmHour>("AlarmHour", 0),
    prop::Integer<&ClockPanel::AlarmMinute, &ClockPanel::SetAlarmMinute>("AlarmMinute", 0),
    prop::Integer<&ClockPanel::AlarmSecond, &ClockPanel::SetAlarmSecond>("AlarmSecond", 0),
};

}  // namespace

const ClassInfo ClockPanel::kClass{"TRxClock", &Panel::kClass, kClockProperties,
                                   &ClockPanel::Create};

Component* ClockPanel::Create(Component* owner)
{
    return new ClockPanel(owner);
}

ClockPanel::ClockPanel(Component* owner) : Panel(owner)
{
    ticks_.OnTimer = [this](Component*) { Refresh(QTime::currentTime()); };
    Refresh(QTime::currentTime());
}

void ClockPanel::SetAlarmEnabled(bool enabled)
{
    alarmEnabled_ = enabled;
    // Restarts the span at the present, so an alarm time already past when the alarm is switched
    // on does not fire.
    last_ = QTime::currentTime();
}

void ClockPanel::SetAlarm(int32_t hour, int32_t minute, int32_t second)
{
    const QTime alarm(hour, minute, second);
    // An impossible time, such as hour 24, leaves the old alarm in place.
    if (alarm.isValid()) alarm_ = alarm;
}

void ClockPanel::Refresh(QTime now)
{
    SetCaption(now.toString(QStringLiteral("hh:mm:ss")));
    // The alarm time lies in (last, now], across midnight too.
    const bool passed = last_.isValid() &&
                        (last_ <= now ? last_ < alarm_ && alarm_ <= now
                                      : last_ < alarm_ || alarm_ <= now);
    // Moved on before the handler runs, so a refresh made from within it does not see the same
    // span again.
    last_ = now;
    if (alarmEnabled_ && passed && OnAlarm) Guarded([&] { OnAlarm(this); });
}

}  // namespace qel::ui
