// The timers that run program labels: the routine timer (every SecondsBtwnCalls seconds)
// and the alarm clock (at its alarm time). The binder points OnTimer or OnAlarm at the form
// code, which posts the label to the program's form; neither runs program code itself.
//
// PrgDataHldr is the id of the program that loaded the form (0 for none), so a label is
// posted only while that program still exists and is current.
#pragma once

#include "controls/base/clock_panel.h"
#include "controls/base/timer.h"

namespace qel::ui {

class TRtnTimer : public Timer {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TRtnTimer(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t CallPrgLoc() const { return callPrgLoc_; }
    void SetCallPrgLoc(int32_t loc) { callPrgLoc_ = loc; }
    // Seconds; 0 or less stops the timer.
    int32_t SecondsBtwnCalls() const { return seconds_; }
    void SetSecondsBtwnCalls(int32_t seconds);

    uint32_t PrgDataHldr = 0;

private:
    int32_t callPrgLoc_ = 0;
    int32_t seconds_ = 10;
};

class TAlarmClock : public ClockPanel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TAlarmClock(Component* owner = nullptr) : ClockPanel(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t RingPrgLoc() const { return ringPrgLoc_; }
    void SetRingPrgLoc(int32_t loc) { ringPrgLoc_ = loc; }

    uint32_t PrgDataHldr = 0;

private:
    int32_t ringPrgLoc_ = 0;
};

}  // namespace qel::ui
