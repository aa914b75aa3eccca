// The panel and the text layout enumerations. See panel.h and text_layout.h.
#include "controls/base/panel.h"

#include <QPainter>

namespace qel::ui {
namespace {

// Defines the name tables of the alignment and text layout enumerations and the panel that draws
// an aligned caption. An identifier's position is its ordinal, so the order here must follow the
// enumerators. The panel's setters store the value and ask for a repaint; paintEvent() then draws
// from what is stored.
constexpr std::string_view kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr std::string_view kTextLayoutNames[] = {"tlTop", "tlCenter", "tlBottom"};

}  // namespace

const EnumInfo kAlignmentInfo{"TAlignment", kAlignmentNames};
const EnumInfo kTextLayoutInfo{"TTextLayout", kTextLayoutNames};

namespace {

// The 2 is the position of taCenter in kAlignmentNames, which is also how a new panel starts.
const PropertyInfo kPanelProperties[] = {
    prop::Enum<&Panel::GetAlignment, &Panel::SetAlignment>("Alignment", kAlignmentInfo, 2),
    prop::String<&Panel::Caption, &Panel::SetCaption>("Caption"),
};

}  // namespace

const ClassInfo Panel::kClass{"TPanel", &Control::kClass, kPanelProperties, &Panel::Create};

Component* Panel::Create(Component* owner)
{
    return new Panel(owner);
}

Panel::Panel(Component* owner) : WidgetControl<QFrame>(owner)
{
    InitColor(clBtnFace);
    resize(185, 41);
}

void Panel::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void Panel::SetAlignment(ui::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void Panel::paintEvent(QPaintEvent* e)
{
    // The frame goes first so that the caption lies over it.
    QFrame::paintEvent(e);
    if (caption_.isEmpty()) return;
    QPainter painter(this);
    const Qt::Alignment horizontal = alignment_ == ui::Alignment::taLeftJustify ? Qt::AlignLeft
                                     : alignment_ == ui::Alignment::taRightJustify
                                         ? Qt::AlignRight
                                         : Qt::AlignHCenter;
    // Alignment moves the caption sideways only; vertically it stays centred.
    painter.drawText(rect(), horizontal | Qt::AlignVCenter, caption_);
}

}  // namespace qel::ui
