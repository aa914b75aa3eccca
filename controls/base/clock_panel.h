// The clock panel: a panel that shows the time of day, refreshed every second, with an
// alarm that raises OnAlarm once when the clock passes the alarm time.
//
// Invariant: the alarm fires at most once per day, on the first refresh at or after the
// alarm time, and only while AlarmEnabled.
#pragma once

#include <QTime>

#include "controls/base/panel.h"
#include "controls/base/timer.h"

namespace qel::ui {

class ClockPanel : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit ClockPanel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    bool AlarmEnabled() const { return alarmEnabled_; }
    void SetAlarmEnabled(bool enabled);
    int32_t AlarmHour() const { return alarm_.hour(); }
    void SetAlarmHour(int32_t hour) { SetAlarm(hour, AlarmMinute(), AlarmSecond()); }
    int32_t AlarmMinute() const { return alarm_.minute(); }
    void SetAlarmMinute(int32_t minute) { SetAlarm(AlarmHour(), minute, AlarmSecond()); }
    int32_t AlarmSecond() const { return alarm_.second(); }
    void SetAlarmSecond(int32_t second) { SetAlarm(AlarmHour(), AlarmMinute(), second); }

    NotifyEvent OnAlarm;
    // One refresh at that time of day, as the clock's timer makes it.
    void Refresh(QTime now);

private:
    void SetAlarm(int32_t hour, int32_t minute, int32_t second);

    Timer ticks_;
    QTime alarm_{0, 0};
    QTime last_;
    bool alarmEnabled_ = false;
};

}  // namespace qel::ui
