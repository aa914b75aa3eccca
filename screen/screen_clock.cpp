// The clock and CLOCK. See screen_clock.h.
#include "screen/screen_clock.h"

#include <QTime>

#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "screen/cell_label.h"
#include "screen/character_screen.h"
#include "screen/screen_objects.h"

namespace qel::screen {
namespace {

// Shows a running time of day in a small widget on the character screen. CLOCK removes the
// program's existing clock and, if switched on, creates a new one at the given cell. The widget
// measures its own width from the time format and redraws its label on each timer tick. The time
// comes from a replaceable source, or from the system when none is set.
constexpr int kMilitaryFormat = 8, kTwelveHourFormat = 10;

ClockSource& Source()
{
    static ClockSource source;
    return source;
}

PackedTime Now()
{
    // The source is asked on every call, so a clock that is already running follows a change at
    // its next tick; an empty source brings back system time. Milliseconds are cut to hundredths,
    // 987 giving 98.
    if (Source()) return Source()();
    const QTime t = QTime::currentTime();
    return PackedTime::Of(static_cast<uint8_t>(t.hour()), static_cast<uint8_t>(t.minute()),
                          static_cast<uint8_t>(t.second()), static_cast<uint8_t>(t.msec() / 10));
}

// The clock's window: the program's current window, else where the other objects go.
QWidget* ClockParent(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    auto* current = windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    // A window without a panel cannot hold the widget, so the general object parent is used for it
    // as well.
    if (current != nullptr && current->Panel() != nullptr) return current->Panel();
    return ObjectParent(p);
}

}  // namespace

void SetClockSourceForTest(ClockSource source)
{
    Source() = std::move(source);
}

// The width in cells is computed from format_, so format_ must stay declared before cells_ in the
// class: members are initialized in declaration order.
TClock::TClock(QWidget* parent, int colPixels, int rowPixels, bool military)
    : QWidget(parent),
      label_(new CellLabel(this, colPixels, rowPixels)),
      format_(military ? kMilitaryFormat : kTwelveHourFormat),
      // The 12-hour text is one wider than its display length; a panel of that length
      // would cut the designator's last letter.
      cells_(static_cast<int>(FormatTime(format_, PackedTime{}).size()))
{
    setAutoFillBackground(true);
    label_->setGeometry(0, 0, cells_ * colPixels, rowPixels);
    resize(label_->size());
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(kClockInterval);
    // Fills the label at once; otherwise it would stay blank until the first timeout.
    Tick();
}

QByteArray TClock::Text() const
{
    return label_->Caption();
}

void TClock::Tick()
{
    label_->SetCaption(QByteArray::fromStdString(FormatTime(format_, Now())));
}

void CmdCLOCK(TPrgData& p)
{
    ScreenObjects& objects = ScreenObjectsOf(p);
    // The old clock goes before anything else is checked, so it is gone even if no new one can be
    // placed.
    delete objects.clock.data();
    if (!OperandIsY(p, ClockRecord::kOn)) return;
    TForm2* form = TheScreenForm();
    QWidget* parent = ClockParent(p);
    if (form == nullptr || parent == nullptr) return;
    const ScreenMetrics& m = form->Metrics();
    auto* c = new TClock(parent, m.colPixels, m.rowPixels, OperandIsY(p, ClockRecord::kMilitary));
    // Only the corner of the cell rectangle is used, because the constructor has already sized the
    // clock.
    c->move(CellRect(m, OperandInt(p, ClockRecord::kColumn), OperandInt(p, ClockRecord::kRow), 1,
                     c->Cells())
                .topLeft());
    objects.clock = c;
    c->show();
    c->raise();
}

}  // namespace qel::screen
