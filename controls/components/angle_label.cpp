// TAngleLabel. See angle_label.h.
#include "controls/components/angle_label.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

using AL = TAngleLabel;
// Properties are reached through their setters, so a written Angle is brought into range and a
// change repaints. Everything inherited from Label comes through the parent link in kClass.
const PropertyInfo kAngleLabelProperties[] = {
    prop::Integer<&AL::Angle, &AL::SetAngle>("Angle"),
    prop::Enum<&AL::Style, &AL::SetStyle>("Style", kLabelStyleInfo),
    prop::Integer<&AL::ShadowColor, &AL::SetShadowColor>("ShadowColor"),
};

// Drops the fraction toward zero, so -3.7 gives -3 where a floor would give -4. The sine and
// cosine terms below are negative in some quadrants, so the choice shifts the text by a pixel.
int32_t Trunc(double v)
{
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

const ClassInfo TAngleLabel::kClass{"TAngleLabel", &Label::kClass, kAngleLabelProperties,
                                    &TAngleLabel::Create};

// Turned counterclockwise about its top left corner, the text's right end lands at (W*c, -W*s) and
// its bottom left at (H*s, H*c), with y pointing down. Each case moves the corner by the parts
// that would stick out past the aligned edge. For a 40 x 10 text at 90 degrees, left and top, the
// result is (0, 40), and the text climbs from there to the top edge.
QPoint AngleLabelOrigin(QSize box, QSize text, int32_t angle, ui::Alignment alignment,
                        TextLayout layout)
{
    const double rad = angle * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const double W = text.width(), H = text.height();
    // Whole degrees leave no gap between 90 and 91. The angle must already be within 0..359, which
    // SetAngle ensures; the signs of c and s are fixed within each quadrant, and the cases below
    // rely on that.
    const bool q1 = angle <= 90, q2 = angle >= 91 && angle <= 180,
               q3 = angle >= 181 && angle <= 270, q4 = angle >= 271;
    int x = 0, y = 0;
    switch (alignment) {
    case ui::Alignment::taLeftJustify:
        if (q2) x -= Trunc(W * c);
        if (q3) x -= Trunc(W * c) + Trunc(H * s);
        if (q4) x -= Trunc(H * s);
        // Text longer than the box may run out of it, but its starting corner stays at or before
        // the far edge. The limits in the right, top and bottom cases do the same for their edges.
        x = std::min(x, box.width());
        break;
    case ui::Alignment::taRightJustify:
        x = box.width();
        if (q1) x -= Trunc(W * c) + Trunc(H * s);
        if (q2) x -= Trunc(H * s);
        if (q4) x -= Trunc(W * c);
        x = std::max(x, 0);
        break;
    case ui::Alignment::taCenter:
        // Centring needs no quadrants, because the signs of c and s carry the direction. A 40 x 10
        // text at 90 degrees in a 100 x 50 box starts at (45, 45) and covers x 45 to 55 and y 5 to
        // 45.
        x = box.width() / 2 - Trunc(c * W / 2) - Trunc(s * H / 2);
        break;
    }
    switch (layout) {
    case TextLayout::tlTop:
        if (q1) y += Trunc(W * s);
        if (q2) y += Trunc(W * s) - Trunc(H * c);
        if (q3) y -= Trunc(H * c);
        y = std::min(y, box.height());
        break;
    case TextLayout::tlBottom:
        y = box.height();
        if (q1) y -= Trunc(H * c);
        if (q3) y += Trunc(W * s);
        if (q4) y += Trunc(W * s) - Trunc(H * c);
        y = std::max(y, 0);
        break;
    case TextLayout::tlCenter:
        y = Trunc(s * W / 2) + box.height() / 2 - Trunc(c * H / 2);
        break;
    }
    return {x, y};
}

Component* TAngleLabel::Create(Component* owner)
{
    return new TAngleLabel(owner);
}

TAngleLabel::TAngleLabel(Component* owner) : Label(owner)
{
    SetAutoSize(false);
    ui::Font font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(10);
    SetFont(font);
}

void TAngleLabel::SetAngle(int32_t angle)
{
    if (angle == angle_) return;
    // Out-of-range angles are not wrapped: both 360 and -90 become 0.
    angle_ = angle < 0 || angle >= 360 ? 0 : angle;
    update();
}

void TAngleLabel::SetStyle(LabelStyle style)
{
    if (style == style_) return;
    style_ = style;
    update();
}

void TAngleLabel::SetShadowColor(TColor color)
{
    if (color == shadowColor_) return;
    shadowColor_ = color;
    update();
}

void TAngleLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!Transparent()) painter.fillRect(rect(), ToQColor(Color()));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const QSize text(metrics.horizontalAdvance(Caption()), metrics.height());
    const QPoint at = AngleLabelOrigin(size(), text, angle_, GetAlignment(), Layout());
    const auto draw = [&](QPoint p, TColor color) {
        // Each call starts from the untouched coordinates; without the save and restore, the
        // second drawing would be moved and turned on top of the first.
        painter.save();
        painter.setPen(ToQColor(color));
        painter.translate(p);
        // A positive angle turns clockwise in QPainter, hence the minus. The move comes first so
        // that the turn is about p and not about the widget's corner.
        painter.rotate(-angle_);
        // drawText takes the baseline, so the ascent puts the top of the text at the origin.
        painter.drawText(QPoint(0, metrics.ascent()), Caption());
        painter.restore();
    };
    // A disabled label ignores Style and ShadowColor and gets the etched look. In both shadowed
    // looks the shadow goes first, so that the caption covers it.
    if (!isEnabled()) {
        draw(at + QPoint(1, 1), clBtnHighlight);
        draw(at, clBtnShadow);
    } else if (style_ != LabelStyle::slNormal) {
        const int d = style_ == LabelStyle::slRaised ? -1 : 1;
        draw(at + QPoint(d, d), shadowColor_);
        draw(at, GetFont().Color());
    } else {
        draw(at, GetFont().Color());
    }
}

}  // namespace qel::ui
