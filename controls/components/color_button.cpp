// TColorButton. See color_button.h.
#include "controls/components/color_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "controls/base/colors.h"
#include "controls/base/errors.h"
#include "controls/base/form.h"

namespace qel::ui {
namespace {

using CB = TColorButton;
// The last argument of each entry repeats the initial value of the matching member or the
// constructor's setting; change both together.
const PropertyInfo kColorButtonProperties[] = {
    prop::String<&CB::Caption, &CB::SetCaption>("Caption"),
    prop::Integer<&CB::FontColorIn, &CB::SetFontColorIn>("FontColorIn", clBlack),
    prop::Integer<&CB::FontColorOut, &CB::SetFontColorOut>("FontColorOut", clBtnText),
    prop::Integer<&CB::BackGroundColorIn, &CB::SetBackGroundColorIn>("BackGroundColorIn",
                                                                       clYellow),
    prop::Integer<&CB::BackGroundColorOut, &CB::SetBackGroundColorOut>("BackGroundColorOut",
                                                                        clBtnFace),
    prop::Boolean<&CB::WordWrap, &CB::SetWordWrap>("WordWrap", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

}  // namespace

const ClassInfo TColorButton::kClass{"TColorButton", &Control::kClass, kColorButtonProperties,
                                     &TColorButton::Create};

Component* TColorButton::Create(Component* owner)
{
    return new TColorButton(owner);
}

TColorButton::TColorButton(Component* owner) : WidgetControl<QPushButton>(owner)
{
    SetTabStop(true);
    InitColor(clBtnFace);
}

// Shared by the four colour setters: field is a reference to the member to write, and an unchanged
// value causes no repaint.
void TColorButton::SetOne(TColor& field, TColor value)
{
    if (field == value) return;
    field = value;
    update();
}

void TColorButton::enterEvent(QEnterEvent* e)
{
    WidgetControl<QPushButton>::enterEvent(e);
    // Set before the handler runs, so MouseInside already answers true inside OnMouseOver.
    // leaveEvent clears it before OnMouseOut in the same way.
    inside_ = true;
    if (OnMouseOver) Guarded([&] { OnMouseOver(this); });
    update();
}

void TColorButton::leaveEvent(QEvent* e)
{
    WidgetControl<QPushButton>::leaveEvent(e);
    inside_ = false;
    if (OnMouseOut) Guarded([&] { OnMouseOut(this); });
    update();
}

void TColorButton::changeEvent(QEvent* e)
{
    WidgetControl<QPushButton>::changeEvent(e);
    // The drawing depends on the enabled state and the font, so a change of either needs a
    // repaint.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) update();
}

void TColorButton::paintEvent(QPaintEvent*)
{
    // On a form being designed the button keeps its Out colours even under the mouse.
    const bool in = inside_ && !IsDesignTimeOwner(*this);
    const QColor ink = ToQColor(in ? fontIn_ : fontOut_);
    const QColor back = ToQColor(in ? backIn_ : backOut_);
    QPainter p(this);
    QRect r = rect();
    if (hasFocus() || isDefault()) {
        p.setPen(back);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
        // -1. This ring is drawn in the background colour, and r then shrinks so that the rest
        // fits inside it.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    QPoint shift;
    // A pressed button gets a flat one-pixel border and its caption moves by (1, 1); otherwise the
    // style draws the frame and two pixels are kept for it.
    if (isDown()) {
        p.setPen(ToQColor(clBtnShadow));
        p.setBrush(ToQColor(clBtnFace));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
        shift = QPoint(1, 1);
    } else {
        QStyleOptionButton frame;
        frame.initFrom(this);
        frame.rect = r;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &p, this);
        r.adjust(2, 2, -2, -2);
    }
    // The fill covers the inside of r only, so it must follow the frame and leave its edge
    // visible. A 100 x 30 button that is up, without focus and not the default, is filled over 96
    // x 26 from (2, 2).
    p.fillRect(r, back);
    const QRect content = r.translated(shift);
    if (!isEnabled()) {
        // The highlight copy goes first, one pixel down and right, so that the shadow copy lies
        // over it and the text looks etched.
        p.setPen(ToQColor(clBtnHighlight));
        p.drawText(content.translated(1, 1), Qt::AlignCenter, text());
        p.setPen(ToQColor(clBtnShadow));
        p.drawText(content, Qt::AlignCenter, text());
    } else {
        p.setPen(ink);
        p.drawText(content, Qt::AlignCenter | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine),
                   text());
    }
    // The handler draws over the finished background and caption. It gets r without the pressed
    // shift, so a handler that wants its drawing to move with the caption must add the shift
    // itself.
    if (OnDrawButton) Guarded([&] { OnDrawButton(this, p, r); });
    if (isDefault() && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Measured from the whole button and not from r, so the focus frame stays put while the
        // button is pressed. It comes after the handler and lies on top of what that drew.
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

}  // namespace qel::ui
