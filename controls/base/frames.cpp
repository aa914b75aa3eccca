// The frames and shapes. See frames.h.
#include "controls/base/frames.h"

#include <QPainter>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// Defines a group box, a bevel, a scroll box and a drawn shape, together with the brush the shape
// fills with. The tables at the top tie each class to its properties and its enumeration names,
// which are matched to ordinals by position, so their order has to follow the enumerators. The
// bevel and the shape paint themselves from their current fields on each paint event. Changes to a
// shape's pen or brush reach the screen through their OnChange callbacks, which the shape's
// constructor connects to a repaint.
constexpr std::string_view kBevelShapeNames[] = {
    "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"};
constexpr std::string_view kBevelStyleNames[] = {"bsLowered", "bsRaised"};
constexpr std::string_view kScrollBorderNames[] = {"bsNone", "bsSingle"};
constexpr std::string_view kBrushStyleNames[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                                 "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                 "bsCross",    "bsDiagCross"};
constexpr std::string_view kShapeNames[] = {"stRectangle",   "stSquare",  "stRoundRect",
                                            "stRoundSquare", "stEllipse", "stCircle"};
const EnumInfo kBevelShapeInfo{"TBevelShape", kBevelShapeNames};
const EnumInfo kBevelStyleInfo{"TBevelStyle", kBevelStyleNames};
const EnumInfo kScrollBorderInfo{"TBorderStyle", kScrollBorderNames};
const EnumInfo kBrushStyleInfo{"TBrushStyle", kBrushStyleNames};
const EnumInfo kShapeInfo{"TShapeType", kShapeNames};

const PropertyInfo kGroupBoxProperties[] = {
    prop::String<&TGroupBox::Caption, &TGroupBox::SetCaption>("Caption"),
};
const PropertyInfo kBevelProperties[] = {
    prop::Enum<&TBevel::Shape, &TBevel::SetShape>("Shape", kBevelShapeInfo, 0),
    prop::Enum<&TBevel::Style, &TBevel::SetStyle>("Style", kBevelStyleInfo, 0),
};
// The 1 is the ordinal of bsSingle, the border the constructor sets; the two must stay the same
// for a new box to count as unchanged.
const PropertyInfo kScrollBoxProperties[] = {
    prop::Enum<&TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle>("BorderStyle",
                                                                      kScrollBorderInfo, 1),
};
const PropertyInfo kBrushProperties[] = {
    prop::Integer<&TBrush::Color, &TBrush::SetColor>("Color", clWhite),
    prop::Enum<&TBrush::Style, &TBrush::SetStyle>("Style", kBrushStyleInfo, 0),
};
const PropertyInfo kShapeProperties[] = {
    prop::Object<&TShape::Brush, &TShape::SetBrush>("Brush"),
    prop::Object<&TShape::GetPen, &TShape::SetPen>("Pen"),
    prop::Enum<&TShape::Shape, &TShape::SetShape>("Shape", kShapeInfo, 0),
};

Qt::BrushStyle QtBrushStyle(TBrushStyle style)
{
    // Indexed by the style's ordinal, in the order of kBrushStyleNames: bsClear is 1 and gives
    // NoBrush. There is no range test, so the style must be one of the eight.
    static constexpr Qt::BrushStyle kStyles[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return kStyles[static_cast<int>(style)];
}

}  // namespace

const ClassInfo TGroupBox::kClass{"TGroupBox", &Control::kClass, kGroupBoxProperties,
                                  &TGroupBox::Create};
const ClassInfo TBevel::kClass{"TBevel", &Control::kClass, kBevelProperties, &TBevel::Create};
const ClassInfo TScrollBox::kClass{"TScrollBox", &Control::kClass, kScrollBoxProperties,
                                   &TScrollBox::Create};
// Unlike the controls, the brush has no base class and no creation function; the shape holds it as
// a part.
const ClassInfo TBrush::kClass{"TBrush", nullptr, kBrushProperties, nullptr};
const ClassInfo TShape::kClass{"TShape", &Control::kClass, kShapeProperties, &TShape::Create};

Component* TGroupBox::Create(Component* owner)
{
    return new TGroupBox(owner);
}

TGroupBox::TGroupBox(Component* owner) : WidgetControl<QGroupBox>(owner)
{
    InitColor(clBtnFace);
    resize(185, 105);
}

Component* TBevel::Create(Component* owner)
{
    return new TBevel(owner);
}

TBevel::TBevel(Component* owner) : WidgetControl<QWidget>(owner)
{
    resize(50, 50);
}

void TBevel::paintEvent(QPaintEvent*)
{
    if (shape_ == TBevelShape::bsSpacer) return;
    QPainter painter(this);
    const bool lowered = style_ == TBevelStyle::bsLowered;
    const QColor dark = ToQColor(clBtnShadow), light = ToQColor(clBtnHighlight);
    // Light is taken to fall from the top left: a lowered bevel has its first edges dark and its
    // second light, and a raised one the reverse.
    const QColor first = lowered ? dark : light, second = lowered ? light : dark;
    // These are the last pixel column and row, so a width of 50 gives r = 49.
    const int r = width() - 1, b = height() - 1;
    const auto line = [&](int x1, int y1, int x2, int y2, const QColor& c) {
        painter.setPen(c);
        painter.drawLine(x1, y1, x2, y2);
    };
    switch (shape_) {
    case TBevelShape::bsBox:
        // The order decides the shared corners: the right and bottom lines are drawn last, so the
        // top-right and bottom-left pixels take the second colour.
        line(0, 0, r, 0, first), line(0, 0, 0, b, first);
        line(r, 0, r, b, second), line(0, b, r, b, second);
        break;
    case TBevelShape::bsFrame:
        painter.setPen(first);
        // An outline covers one pixel more than the size given. At a width of 50 this one spans
        // columns 0 to 48 and the next 1 to 49, and the offset pair looks like a groove or a
        // ridge.
        painter.drawRect(0, 0, r - 1, b - 1);
        painter.setPen(second);
        painter.drawRect(1, 1, r - 1, b - 1);
        break;
    case TBevelShape::bsTopLine:
        line(0, 0, r, 0, first), line(0, 1, r, 1, second);
        break;
    case TBevelShape::bsBottomLine:
        line(0, b - 1, r, b - 1, first), line(0, b, r, b, second);
        break;
    case TBevelShape::bsLeftLine:
        line(0, 0, 0, b, first), line(1, 0, 1, b, second);
        break;
    case TBevelShape::bsRightLine:
        line(r - 1, 0, r - 1, b, first), line(r, 0, r, b, second);
        break;
    case TBevelShape::bsSpacer:
        break;
    }
}

Component* TScrollBox::Create(Component* owner)
{
    return new TScrollBox(owner);
}

TScrollBox::TScrollBox(Component* owner) : WidgetControl<QFrame>(owner)
{
    InitColor(clBtnFace);
    resize(185, 41);
    // Goes through the setter because the field alone would leave the QFrame without its sunken
    // panel.
    SetBorderStyle(TScrollBorder::bsSingle);
}

void TScrollBox::SetBorderStyle(TScrollBorder v)
{
    border_ = v;
    setFrameStyle(v == TScrollBorder::bsSingle ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
}

void TBrush::SetColor(TColor v)
{
    // Setting the same colour again returns early, which spares the owner a needless repaint.
    if (v == color_) return;
    color_ = v;
    if (OnChange) OnChange();
}

void TBrush::SetStyle(TBrushStyle v)
{
    if (v == style_) return;
    style_ = v;
    if (OnChange) OnChange();
}

// Copies the look but not OnChange, so this brush goes on notifying its own owner. The callback
// runs once for both fields, even when nothing differs.
void TBrush::Assign(const TBrush& other)
{
    color_ = other.color_;
    style_ = other.style_;
    if (OnChange) OnChange();
}

Component* TShape::Create(Component* owner)
{
    return new TShape(owner);
}

TShape::TShape(Component* owner) : WidgetControl<QWidget>(owner)
{
    resize(65, 65);
    // The pen and brush are members of the shape, so the captured pointer stays valid for as long
    // as they can call it.
    pen_.OnChange = [this] { update(); };
    brush_.OnChange = [this] { update(); };
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A width below 1 is drawn as 1, and the inset below uses the same number.
    const int w = std::max(pen_.Width(), 1);
    painter.setPen(pen_.Style() == PenStyle::psClear ? QPen(Qt::NoPen)
                                                     : QPen(ToQColor(pen_.Color()), w));
    painter.setBrush(QBrush(ToQColor(brush_.Color()), QtBrushStyle(brush_.Style())));
    // The pen is centred on the outline, so the box shrinks to keep the outer half inside the
    // widget. With a pen of 3 the left and top move in by 1 and the right and bottom by 2; with a
    // pen of 1 only the right and bottom move, by 1.
    QRect box = rect().adjusted(w / 2, w / 2, -(w + 1) / 2, -(w + 1) / 2);
    const bool square = shape_ == TShapeType::stSquare || shape_ == TShapeType::stRoundSquare ||
                        shape_ == TShapeType::stCircle;
    if (square) {
        // The shorter side sets the size and the rest is split evenly: a box of 100 by 60 becomes
        // 60 by 60, moved 20 to the right.
        const int side = std::min(box.width(), box.height());
        box = QRect(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2, side,
                    side);
    }
    switch (shape_) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        painter.drawRect(box);
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        // The radii are a quarter of each side, so the corners of a box that is not square are
        // elliptical.
        painter.drawRoundedRect(box, box.width() / 4.0, box.height() / 4.0);
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        painter.drawEllipse(box);
        break;
    }
}

}  // namespace qel::ui
