// The gauge. See gauge.h.
#include "controls/components/gauge.h"

#include <QPainter>
#include <cmath>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// In the order of TGaugeKind, whose values index the names; the default of 1 for Kind below is
// gkHorizontalBar.
constexpr std::string_view kKindNames[] = {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie",
                                           "gkNeedle"};
const EnumInfo kGaugeKindInfo{"TGaugeKind", kKindNames};

using G = TGauge;
const PropertyInfo kGaugeProperties[] = {
    prop::Integer<&G::BackColor, &G::SetBackColor>("BackColor", clWhite),
    prop::Integer<&G::ForeColor, &G::SetForeColor>("ForeColor", clBlack),
    prop::Enum<&G::Kind, &G::SetKind>("Kind", kGaugeKindInfo, 1),
    prop::Integer<&G::MaxValue, &G::SetMaxValue>("MaxValue", 100),
    prop::Integer<&G::MinValue, &G::SetMinValue>("MinValue", 0),
    prop::Integer<&G::Progress, &G::SetProgress>("Progress", 0),
    prop::Boolean<&G::ShowText, &G::SetShowText>("ShowText", true),
};

}  // namespace

const ClassInfo TGauge::kClass{"TGauge", &Control::kClass, kGaugeProperties, &TGauge::Create};

int32_t GaugePercent(int32_t minValue, int32_t maxValue, int32_t progress)
{
    // Worked out in 64 bits, since the distance between two 32-bit values, and that distance times
    // 100, can exceed 32 bits.
    const int64_t range = int64_t{maxValue} - minValue;
    if (range <= 0) return 0;
    // The clamp needs a range above 0, which the return before it ensures. The division rounds
    // down: 2 of 3 gives 66, and 199 of 200 gives 99, so 100 appears only once progress reaches
    // the maximum.
    const int64_t done = std::clamp<int64_t>(int64_t{progress} - minValue, 0, range);
    return static_cast<int32_t>(done * 100 / range);
}

Component* TGauge::Create(Component* owner)
{
    return new TGauge(owner);
}

TGauge::TGauge(Component* owner) : WidgetControl<QWidget>(owner)
{
    resize(100, 100);
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int percent = GaugePercent(min_, max_, progress_);
    // One pixel smaller each way, because the outline is drawn one pixel beyond the rectangle's
    // width and height.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::black);
    painter.setBrush(ToQColor(back_));
    if (kind_ == TGaugeKind::gkPie || kind_ == TGaugeKind::gkNeedle)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
    painter.setBrush(ToQColor(fore_));
    switch (kind_) {
    case TGaugeKind::gkText:
        break;
    case TGaugeKind::gkHorizontalBar:
        // Stays inside the outline: in a gauge 100 pixels wide, 50 % fills 49 columns and 100 %
        // fills 98, from x = 1 to x = 98.
        painter.fillRect(QRect(1, 1, (box.width() - 1) * percent / 100, box.height() - 1),
                         ToQColor(fore_));
        break;
    case TGaugeKind::gkVerticalBar: {
        const int h = (box.height() - 1) * percent / 100;
        // Grows upward from the bottom outline, so the top edge moves with the percentage.
        painter.fillRect(QRect(1, box.height() - h, box.width() - 1, h), ToQColor(fore_));
        break;
    }
    case TGaugeKind::gkPie:
        // Qt counts in sixteenths of a degree from three o'clock, counterclockwise. The pie starts
        // at twelve o'clock, and the negative span runs clockwise: 25 % gives -1440, a quarter
        // turn.
        painter.drawPie(box, 90 * 16, -percent * 360 * 16 / 100);
        break;
    case TGaugeKind::gkNeedle: {
        // The needle sweeps the upper half: 0 % points left, 50 % straight up and 100 % right. The
        // sine is negated because y grows downward.
        const double angle = M_PI * (1.0 - percent / 100.0);
        const QPointF centre = QRectF(box).center();
        painter.setPen(QPen(ToQColor(fore_), 2));
        painter.drawLine(centre, centre + QPointF(std::cos(angle) * box.width() / 2,
                                                  -std::sin(angle) * box.height() / 2));
        break;
    }
    }
    // Drawn last, so the number lies over the bar, pie or needle. For gkText it is all that shows
    // inside the box.
    if (showText_) {
        painter.setPen(ToQColor(GetFont().Color()));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
    }
}

}  // namespace qel::ui
