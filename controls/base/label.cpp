// The label. See label.h.
#include "controls/base/label.h"

namespace qel::ui {
namespace {

// Publishes the label's properties and maps them onto QLabel. Alignment and Layout are kept in
// separate fields, and ApplyAlignment joins them into the single Qt alignment; the constructor and
// both setters run it. While auto-size is on, a new caption also resizes the label to fit.
const PropertyInfo kLabelProperties[] = {
    prop::Enum<&Label::GetAlignment, &Label::SetAlignment>("Alignment", kAlignmentInfo, 0),
    prop::Boolean<&Label::AutoSize, &Label::SetAutoSize>("AutoSize", true),
    prop::String<&Label::Caption, &Label::SetCaption>("Caption"),
    prop::Enum<&Label::Layout, &Label::SetLayout>("Layout", kTextLayoutInfo, 0),
    prop::Boolean<&Label::Transparent, &Label::SetTransparent>("Transparent", false),
};

}  // namespace

const ClassInfo Label::kClass{"TLabel", &Control::kClass, kLabelProperties, &Label::Create};

Component* Label::Create(Component* owner)
{
    return new Label(owner);
}

Label::Label(Component* owner) : WidgetControl<QLabel>(owner)
{
    InitColor(clBtnFace);
    ApplyAlignment();
}

void Label::SetCaption(const QString& caption)
{
    setText(caption);
    if (autoSize_) adjustSize();
}

void Label::SetAlignment(ui::Alignment alignment)
{
    alignment_ = alignment;
    ApplyAlignment();
}

void Label::SetLayout(TextLayout layout)
{
    layout_ = layout;
    ApplyAlignment();
}

void Label::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    // With auto-fill on, Qt paints the background before the label draws; with it off, the parent
    // shows through.
    setAutoFillBackground(!transparent);
    update();
}

void Label::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    // Turning auto-size off keeps the current size.
    if (autoSize_) adjustSize();
}

void Label::ApplyAlignment()
{
    const Qt::Alignment h = alignment_ == ui::Alignment::taLeftJustify    ? Qt::AlignLeft
                            : alignment_ == ui::Alignment::taRightJustify ? Qt::AlignRight
                                                                          : Qt::AlignHCenter;
    const Qt::Alignment v = layout_ == TextLayout::tlTop      ? Qt::AlignTop
                            : layout_ == TextLayout::tlBottom ? Qt::AlignBottom
                                                              : Qt::AlignVCenter;
    // Each call replaces both directions, so they are passed together: taRightJustify with
    // tlBottom gives AlignRight | AlignBottom.
    setAlignment(h | v);
}

}  // namespace qel::ui
