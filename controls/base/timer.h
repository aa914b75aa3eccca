// The timer: a non-visual component that raises OnTimer every Interval milliseconds while
// Enabled, on the GUI thread.
//
// Invariant: an interval of 0 or less stops the timer, as the original's 0 did; a Qt timer
// at 0 would fire on every turn of the event loop.
#pragma once

#include <QTimer>

#include "controls/base/control.h"
#include "controls/base/non_visual.h"

namespace qel::ui {

class Timer : public NonVisualComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit Timer(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int32_t Interval() const { return interval_; }
    void SetInterval(int32_t interval);
    // Whether it is counting towards a tick.
    bool Running() const { return timer_.isActive(); }

    NotifyEvent OnTimer;
    // A tick, as the Qt timer raises it.
    void Tick();

private:
    void Update();

    QTimer timer_;
    bool enabled_ = true;
    int32_t interval_ = 1000;
};

}  // namespace qel::ui
