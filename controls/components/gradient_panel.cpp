// TGradientPanel. See gradient_panel.h.
#include "controls/components/gradient_panel.h"

#include <QPainter>
#include <algorithm>

#include "controls/base/colors.h"
#include "controls/base/font.h"

namespace qel::ui {
namespace {

// Fills a panel with a colour gradient made of plain bands. GradientBands turns the size, two
// colours, band count and direction into a list, and paintEvent draws that list in order, so a
// later band covers what it overlaps of an earlier one. The list is computed afresh at each paint
// and not kept. The property setters store a changed value and repaint, and leave the panel alone
// when nothing changed.
constexpr std::string_view kDirectionNames[] = {
    "TopToBottom",    "BottomToTop",    "LeftToRight", "RightToLeft", "EdgesToCenter",
    "CenterToEdges",  "HCenterToEdges", "EdgesToHCenter", "VCenterToEdges", "EdgesToVCenter",
    "TopLeft",        "BottomLeft",     "TopRight",    "BottomRight", "EllipticIn",
    "EllipticOut"};

}  // namespace

// The names stand in the order of the GradientDirection enumerators; a direction added to one list
// needs the same place in the other.
const EnumInfo kGradientDirectionInfo{"TDirection", kDirectionNames};

namespace {

using GP = TGradientPanel;
const PropertyInfo kGradientProperties[] = {
    prop::Integer<&GP::ColorFrom, &GP::SetColorFrom>("ColorFrom"),
    prop::Integer<&GP::ColorTo, &GP::SetColorTo>("ColorTo"),
    prop::Integer<&GP::ColorCount, &GP::SetColorCount>("ColorCount"),
    prop::Enum<&GP::Direction, &GP::SetDirection>("Direction", kGradientDirectionInfo),
};

using D = GradientDirection;

// Directions that share their geometry with an opposite one, or that are built from the far side,
// swap the two colours instead. CenterToEdges uses the same shrinking rectangles as EdgesToCenter,
// but starts with the end colour outside so that the start colour lands in the centre.
bool Reversed(D d)
{
    switch (d) {
    case D::BottomToTop: case D::RightToLeft: case D::CenterToEdges: case D::HCenterToEdges:
    case D::VCenterToEdges: case D::TopLeft: case D::BottomLeft: case D::TopRight:
    case D::BottomRight: case D::EllipticOut:
        return true;
    default:
        return false;
    }
}

// Mixes each colour byte on its own, so no channel carries into the next. Step 0 gives first and
// step n - 1 gives last exactly: from 0 to 255 with n = 64, step 21 gives 21 * 255 / 63 = 85.
TColor Blend(uint32_t first, uint32_t last, int32_t i, int32_t n)
{
    // A single band has no distance to divide by; n - 1 would be zero below.
    if (n < 2) return static_cast<TColor>(first);
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int32_t a = static_cast<int32_t>(first >> shift & 0xFF);
        const int32_t b = static_cast<int32_t>(last >> shift & 0xFF);
        out |= static_cast<uint32_t>(std::clamp(a + MulDiv(i, b - a, n - 1), 0, 255)) << shift;
    }
    return static_cast<TColor>(out);
}

int32_t T(double v)
{
    return static_cast<int32_t>(v);
}

}  // namespace

const ClassInfo TGradientPanel::kClass{"TGradientPanel", &Panel::kClass, kGradientProperties,
                                       &TGradientPanel::Create};

std::vector<GradientBand> GradientBands(int32_t w, int32_t h, TColor from, TColor to, int32_t n,
                                        GradientDirection d)
{
    n = std::clamp(n, 1, 255);
    const bool rev = Reversed(d);
    const uint32_t first = ColorToRGB(rev ? to : from), last = ColorToRGB(rev ? from : to);
    // The linear and corner directions cut the side into n + 1 slices, one more than the loop's
    // bands. Directions that work from both sides use 2n + 2, which is n + 1 slices for each half.
    double dx = 0, dy = 0;
    switch (d) {
    case D::TopToBottom: case D::BottomToTop: dy = h / (n + 1.0); break;
    case D::LeftToRight: case D::RightToLeft: dx = w / (n + 1.0); break;
    case D::HCenterToEdges: case D::EdgesToHCenter: dy = h / (2.0 * n + 2); break;
    case D::VCenterToEdges: case D::EdgesToVCenter: dx = w / (2.0 * n + 2); break;
    case D::TopLeft: case D::BottomLeft: case D::TopRight: case D::BottomRight:
        dx = w / (n + 1.0);
        dy = h / (n + 1.0);
        break;
    default:
        dx = w / (2.0 * n + 2);
        dy = h / (2.0 * n + 2);
        break;
    }
    std::vector<GradientBand> bands;
    const auto add = [&](int32_t l, int32_t t, int32_t r, int32_t b, TColor c, bool e = false) {
        // The struct holds the ellipse flag before the colour, so the last two arguments change
        // places here.
        bands.push_back({l, t, r, b, e, c});
    };
    // Ellipses leave the corners of the panel bare, so a full rectangle in the first colour goes
    // under them.
    if (d == D::EllipticIn || d == D::EllipticOut) add(0, 0, w, h, static_cast<TColor>(first));
    for (int32_t i = 0; i < n; ++i) {
        const TColor c = Blend(first, last, i, n);
        // Edges are computed from i each time rather than summed, so truncation does not build up.
        // With h = 100 and n = 4, dy is 20 and band 1 of TopToBottom runs from 19 to 40,
        // overlapping band 0 by one pixel.
        const int32_t t = T(i * dx), u = T(i * dy), t1 = T((i + 1) * dx), u1 = T((i + 1) * dy);
        switch (d) {
        case D::TopToBottom: case D::BottomToTop: add(0, u - 1, w, u1, c); break;
        case D::LeftToRight: case D::RightToLeft: add(t - 1, 0, t1, h, c); break;
        case D::EdgesToCenter: case D::CenterToEdges: add(t - 1, u - 1, w - t, h - u, c); break;
        case D::HCenterToEdges: case D::EdgesToHCenter:
            add(0, u - 1, w, u1, c);
            add(0, h - u + 1, w, h - u1, c);
            break;
        case D::VCenterToEdges: case D::EdgesToVCenter:
            add(t - 1, 0, t1, h, c);
            add(w - t + 1, 0, w - t1, h, c);
            break;
        // The corner bands all touch the named corner and shrink towards it, each covering part of
        // the one before. The order of painting is what makes the gradient visible.
        case D::TopLeft: add(0, 0, w - t + 1, h - u + 1, c); break;
        case D::BottomLeft: add(0, u - 1, w - t + 1, h, c); break;
        case D::TopRight: add(t - 1, 0, w, h - u + 1, c); break;
        case D::BottomRight: add(t - 1, u - 1, w, h, c); break;
        case D::EllipticIn: case D::EllipticOut: add(t - 1, u - 1, w - t, h - u, c, true); break;
        }
    }
    // The strip directions still have their last slice open, and it gets the end colour. With n =
    // 1 this is the only place where that colour appears, as Blend then returns the first one.
    // Nested shapes need no closing band.
    const TColor end = static_cast<TColor>(last);
    switch (d) {
    case D::TopToBottom: case D::BottomToTop: add(0, T(n * dy) - 1, w, h, end); break;
    case D::LeftToRight: case D::RightToLeft: add(T(n * dx) - 1, 0, w, h, end); break;
    case D::HCenterToEdges: case D::EdgesToHCenter:
        add(0, T(n * dy) - 1, w, h / 2, end);
        add(0, h / 2 - 1, w, h - T((n - 1) * dy), end);
        break;
    case D::VCenterToEdges: case D::EdgesToVCenter:
        add(T(n * dx) - 1, 0, w / 2, h, end);
        add(w / 2 - 1, 0, w - T((n - 1) * dx), h, end);
        break;
    default:
        break;
    }
    return bands;
}

Component* TGradientPanel::Create(Component* owner)
{
    return new TGradientPanel(owner);
}

TGradientPanel::TGradientPanel(Component* owner) : Panel(owner)
{
    resize(100, 100);
}

void TGradientPanel::SetColorFrom(TColor color)
{
    if (color == from_) return;
    from_ = color;
    repaint();
}

void TGradientPanel::SetColorTo(TColor color)
{
    if (color == to_) return;
    to_ = color;
    repaint();
}

void TGradientPanel::SetColorCount(int32_t count)
{
    // Clamping comes before the comparison, so writing 300 while the count is 255 causes no
    // repaint.
    count = std::clamp(count, 1, 255);
    if (count == count_) return;
    count_ = count;
    repaint();
}

void TGradientPanel::SetDirection(GradientDirection direction)
{
    if (direction == direction_) return;
    direction_ = direction;
    repaint();
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a pen, drawRect covers exactly the rectangle's width and height; an outline would
    // add a pixel to each.
    painter.setPen(Qt::NoPen);
    for (const GradientBand& b : GradientBands(width(), height(), from_, to_, count_, direction_)) {
        painter.setBrush(ToQColor(b.color));
        const QRect r(b.left, b.top, b.right - b.left, b.bottom - b.top);
        if (b.ellipse)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    }
    // The pen is still off from the bands, and text is drawn with the pen, so it must be set
    // before the caption.
    if (!Caption().isEmpty()) painter.setPen(ToQColor(GetFont().Color()));
    if (!Caption().isEmpty()) painter.drawText(rect(), Qt::AlignCenter, Caption());
}

}  // namespace qel::ui
