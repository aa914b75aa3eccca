// The clock of the character screen: a panel one row high that shows the time of day,
// refreshed every 125 ms while it lives, and CLOCK, which starts and stops it.
//
// Invariants:
//  - A program has at most one clock: a second CLOCK ON replaces the first, whose timer goes
//    with it, so nothing is left running.
//  - The time shown comes from the clock source, which tests replace; the timer is a child of
//    the clock, so no tick arrives after the clock is gone.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/calendar.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

class CellLabel;

inline constexpr int kClockInterval = 125;  // ms

// The time of day the clocks show; nullptr puts back the system's clock.
using ClockSource = std::function<PackedTime()>;
void SetClockSourceForTest(ClockSource source);

class TClock final : public QWidget {
public:
    // `military`: 24 hours (hh:mm:ss, display length 8); else 12 hours (hh:mm:ss AM, display
    // length 10, 11 cells with its designator).
    TClock(QWidget* parent, int colPixels, int rowPixels, bool military);
    // The text of the format's display length, as the last tick set it.
    QByteArray Text() const;
    int Format() const { return format_; }
    int Cells() const { return cells_; }
    int Interval() const { return timer_.interval(); }
    // One refresh, as a tick makes it.
    void Tick();

private:
    CellLabel* label_;
    QTimer timer_;
    int format_;
    int cells_;
};

void CmdCLOCK(TPrgData& program);  // 136

}  // namespace qel::screen
