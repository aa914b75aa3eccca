// The pen. See pen.h.
#include "controls/base/pen.h"

namespace qel::ui {
namespace {

// Gives the pen's property table and its setters, which report a real change through OnChange. The
// names must stay in the order of PenStyle, as their positions are the ordinals.
constexpr std::string_view kPenStyleNames[] = {
    "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame",
};

}  // namespace

const EnumInfo kPenStyleInfo{"TPenStyle", kPenStyleNames};

namespace {

const PropertyInfo kPenProperties[] = {
    prop::Integer<&Pen::Color, &Pen::SetColor>("Color", 0),
    prop::Enum<&Pen::Style, &Pen::SetStyle>("Style", kPenStyleInfo, 0),
    prop::Integer<&Pen::Width, &Pen::SetWidth>("Width", 1),
};

}  // namespace

const ClassInfo Pen::kClass{"TPen", nullptr, kPenProperties, nullptr};

void Pen::SetWidth(int32_t width)
{
    if (width == width_) return;
    width_ = width;
    changed();
}

void Pen::SetColor(TColor color)
{
    if (color == color_) return;
    color_ = color;
    changed();
}

void Pen::SetStyle(PenStyle style)
{
    if (style == style_) return;
    style_ = style;
    changed();
}

void Pen::Assign(const Pen& other)
{
    // Also covers assigning a pen to itself. Otherwise the three values are copied before a single
    // callback, so the listener sees no half-copied pen.
    if (*this == other) return;
    width_ = other.width_;
    color_ = other.color_;
    style_ = other.style_;
    changed();
}

void Pen::changed()
{
    // Calling an empty std::function would throw.
    if (OnChange) OnChange();
}

}  // namespace qel::ui
