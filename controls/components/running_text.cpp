// TRunningText. See running_text.h.
#include "controls/components/running_text.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// Scrolls a panel's caption with a timer. The constructor ties the timer to Tick, which advances
// the step and pass counters and asks for a repaint; paintEvent gives those counters to
// RunningTextOrigin and draws the text where it says. SetActive starts and stops the run and
// resets both counters, and Tick uses it to end a run.
constexpr std::string_view kDirectionNames[] = {"diLeftToRight", "diRightToLeft", "diTopToBottom",
                                                "diBottomToTop"};
constexpr std::string_view kStyleNames[] = {"slNormal", "slLowered", "slRaised"};

}  // namespace

const EnumInfo kScrollDirectionInfo{"TDirection", kDirectionNames};
const EnumInfo kLabelStyleInfo{"TStyleLabel", kStyleNames};

namespace {

using RT = TRunningText;
const PropertyInfo kRunningTextProperties[] = {
    prop::Boolean<&RT::Active, &RT::SetActive>("Active"),
    prop::Enum<&RT::Direct, &RT::SetDirect>("Direct", kScrollDirectionInfo),
    prop::Enum<&RT::StyleLabel, &RT::SetStyleLabel>("StyleLabel", kLabelStyleInfo),
    prop::Integer<&RT::NumRepeat, &RT::SetNumRepeat>("NumRepeat"),
    prop::Boolean<&RT::Continuous, &RT::SetContinuous>("Continuous"),
    prop::Integer<&RT::Steps, &RT::SetSteps>("Steps"),
    prop::Integer<&RT::Speed, &RT::SetSpeed>("Speed"),
    prop::Enum<&RT::Layout, &RT::SetLayout>("Layout", kTextLayoutInfo, 0),
};

int32_t Round(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

}  // namespace

const ClassInfo TRunningText::kClass{"TRunningText", &Panel::kClass, kRunningTextProperties,
                                     &TRunningText::Create};

QPoint RunningTextOrigin(QSize box, QSize text, ui::Alignment alignment, TextLayout layout,
                         ScrollDirection direction, bool active, int32_t step, int32_t steps)
{
    const int w = box.width(), h = box.height(), tw = text.width(), th = text.height();
    // The resting position comes first. A scroll direction later replaces one coordinate only, so
    // a sideways run keeps its Layout height and a vertical run its alignment.
    int x = alignment == ui::Alignment::taLeftJustify    ? 0
            : alignment == ui::Alignment::taRightJustify ? w - tw
                                                         : (w - tw) / 2;
    // The 2 pixels for the shadow are added to the height here, while the width arrives with them
    // included. With h = 50 and th = 16, centred text starts at 16 and bottom text at 32.
    int y = layout == TextLayout::tlTop      ? 0
            : layout == TextLayout::tlCenter ? (h - th - 2) / 2
                                             : h - th - 2;
    if (!active) return {x, y};
    // Without a positive step count the fraction stays 0, which avoids the division and leaves the
    // text just outside its starting edge.
    const double f = steps > 0 ? static_cast<double>(step) / steps : 0.0;
    switch (direction) {
    case ScrollDirection::diLeftToRight:
        // The path is the box plus the text, so the text starts and ends fully outside. With w =
        // 100 and tw = 40, x is -40 at the start, 30 halfway and 100 at the end.
        x = Round(f * (w + tw)) - tw;
        break;
    case ScrollDirection::diRightToLeft:
        x = Round((1 - f) * (w + tw)) - tw;
        break;
    case ScrollDirection::diTopToBottom:
        y = Round(f * (h + th + 2)) - th - 2;
        break;
    case ScrollDirection::diBottomToTop:
        y = Round((1 - f) * (h + th + 2)) - th - 2;
        break;
    }
    return {x, y};
}

Component* TRunningText::Create(Component* owner)
{
    return new TRunningText(owner);
}

TRunningText::TRunningText(Component* owner) : Panel(owner)
{
    timer_.SetEnabled(false);
    timer_.SetInterval(speed_);
    timer_.OnTimer = [this](Component*) { Tick(); };
}

void TRunningText::SetActive(bool active)
{
    if (active == active_) return;
    active_ = active;
    pass_ = 0;
    step_ = 0;
    timer_.SetEnabled(active);
    // Stopping has to bring the text back to its resting place; after a start the first tick asks
    // for the repaint.
    if (!active) update();
}

void TRunningText::SetDirect(ScrollDirection direct)
{
    if (direct == direct_) return;
    direct_ = direct;
    if (active_) update();
}

void TRunningText::SetStyleLabel(LabelStyle style)
{
    if (style == style_) return;
    style_ = style;
    update();
}

void TRunningText::SetSteps(int32_t steps)
{
    if (steps == steps_) return;
    steps_ = steps;
    // A running text picks the new count up at its next tick. If the step already reached is at or
    // past it, that tick ends the pass.
    if (IsDesigning()) update();
}

void TRunningText::SetSpeed(int32_t speed)
{
    if (speed == speed_) return;
    // The field and the timer get the same clamped number: 0 becomes 1 ms and 5000 becomes 1000
    // ms.
    speed_ = std::clamp(speed, 1, 1000);
    timer_.SetInterval(speed_);
}

void TRunningText::SetLayout(TextLayout layout)
{
    if (layout == layout_) return;
    layout_ = layout;
    update();
}

void TRunningText::Tick()
{
    if (!timer_.Enabled()) return;
    // Tested before stepping, so the run ends on the tick after its last pass. With NumRepeat 0
    // and Continuous off, the first tick already switches it off.
    if (pass_ >= numRepeat_ && !continuous_) return SetActive(false);
    ++step_;
    // update() only queues the paint, so a step that completes a pass is painted after the reset
    // to 0. The text is out of sight at both ends, so nothing jumps visibly.
    update();
    if (step_ >= steps_) {
        step_ = 0;
        // Endless passes are not counted; once Continuous is cleared, NumRepeat applies from the
        // count reached before.
        if (!continuous_) ++pass_;
    }
}

void TRunningText::paintEvent(QPaintEvent*)
{
    QPixmap canvas(size());
    canvas.fill(ToQColor(Color()));
    QPainter painter(&canvas);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const QSize text(metrics.horizontalAdvance(Caption()) + 2, metrics.height());
    const QPoint at = RunningTextOrigin(size(), text, GetAlignment(), layout_, direct_, active_,
                                        step_, steps_);
    // drawText at a point expects the baseline, while the origin is the text's top left, hence the
    // ascent.
    const QPoint baseline = at + QPoint(0, metrics.ascent());
    // The shadow goes down first, 2 pixels right and below, so the caption lies over it.
    if (style_ != LabelStyle::slNormal) {
        painter.setPen(ToQColor(style_ == LabelStyle::slLowered ? clBtnHighlight : clBtnShadow));
        painter.drawText(baseline + QPoint(2, 2), Caption());
    }
    painter.setPen(ToQColor(GetFont().Color()));
    painter.drawText(baseline, Caption());
    // The painter must let go of the pixmap before the pixmap is drawn onto the panel.
    painter.end();
    QPainter(this).drawPixmap(0, 0, canvas);
}

}  // namespace qel::ui
