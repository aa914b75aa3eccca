// The frame panels. See frame_panel.h.
#include "controls/components/frame_panel.h"

#include <QPainter>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// The names stand in the order of GrabberPlace, whose values index them.
constexpr std::string_view kPlaceNames[] = {"gpTop", "gpLeft", "gpBottom", "gpRight"};
// The mouse zones are 15 pixels deep, while the bar takes up 10 pixels of the panel's margin.
// Neither follows GrabberSize.
constexpr int kZone = 15;
constexpr int kGrabberBar = 10;

}  // namespace

const EnumInfo kGrabberPlaceInfo{"TGrabberPlace", kPlaceNames};

namespace {

using FP = TSMFramePanel;
const PropertyInfo kFrameProperties[] = {
    prop::Integer<&FP::GrabberSize, &FP::SetGrabberSize>("GrabberSize", 12),
    prop::Enum<&FP::GetGrabberPlace, &FP::SetGrabberPlace>("GrabberPlace", kGrabberPlaceInfo, 0),
    prop::Boolean<&FP::Moveable, &FP::SetMoveable>("Moveable", false),
    prop::Icon<&FP::IconData, &FP::SetIconData>("Icon"),
};

// A raised line: highlight on its top and left, shadow on its bottom and right.
void RaisedLine(QPainter& p, QRect r)
{
    p.setPen(ToQColor(clBtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(ToQColor(clBtnShadow));
    // The shadow is drawn second and so takes the two corners it shares with the highlight, top
    // right and bottom left.
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// The cross keeps three pixels from the border: in a box of 10 pixels it runs from offset 3 to
// offset 6.
void CloseBox(QPainter& p, QRect r)
{
    RaisedLine(p, r);
    p.setPen(ToQColor(clBtnText));
    p.drawLine(r.topLeft() + QPoint(3, 3), r.bottomRight() - QPoint(3, 3));
    p.drawLine(r.topRight() + QPoint(-3, 3), r.bottomLeft() + QPoint(3, -3));
}

}  // namespace

const ClassInfo TSMFramePanel::kClass{"TSMFramePanel", &Panel::kClass, kFrameProperties,
                                      &TSMFramePanel::Create};
const ClassInfo TQELFramePanel::kClass{"TQELFramePanel", &TSMFramePanel::kClass, {},
                                       &TQELFramePanel::Create};

Component* TSMFramePanel::Create(Component* owner)
{
    return new TSMFramePanel(owner);
}

TSMFramePanel::TSMFramePanel(Component* owner) : Panel(owner)
{
    ApplyMargins();
}

// Affects only the drawing: the size of the close box and where the grabber lines stop beside it.
// The margins stay as they are, so the children need no realignment.
void TSMFramePanel::SetGrabberSize(int32_t size)
{
    grabberSize_ = size;
    update();
}

void TSMFramePanel::SetGrabberPlace(ui::GrabberPlace place)
{
    place_ = place;
    // The margins must change before the children are aligned, or they would be laid out around
    // the bar's former place.
    ApplyMargins();
    AlignChildren(size());
    update();
}

void TSMFramePanel::SetIconData(const QByteArray& data)
{
    iconData_ = data;
    // Cleared first, so that empty data leaves no earlier icon behind; paintEvent tests for a null
    // pixmap.
    icon_ = QPixmap();
    if (!data.isEmpty()) icon_.loadFromData(data);
    update();
}

// Leaves one pixel all round and the bar's 10 more on one side. gpRight puts the bar on the left
// as gpLeft does, and gpBottom puts it on top as gpTop does.
void TSMFramePanel::ApplyMargins()
{
    if (SideGrabber())
        setContentsMargins(1 + kGrabberBar, 1, 1, 1);
    else
        setContentsMargins(1, 1 + kGrabberBar, 1, 1);
}

// On its own this is a strip across the whole panel, so callers combine it with InCaptionZone.
// With the grabber on top and a width of 200, it holds from x = 186 on.
bool TSMFramePanel::InCloseZone(QPoint at) const
{
    return SideGrabber() ? at.y() < kZone : at.x() > width() - kZone;
}

bool TSMFramePanel::InCaptionZone(QPoint at) const
{
    return SideGrabber() ? at.x() < kZone : at.y() < kZone;
}

void TSMFramePanel::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    Panel::MouseDown(button, shift, x, y);
    if (button != MouseButton::mbLeft) return;
    pressClose_ = InCloseZone({x, y});
    pressCaption_ = InCaptionZone({x, y});
    // A press on the close box neither counts as a caption click nor starts a move; its flags wait
    // for MouseUp.
    if (!pressCaption_ || pressClose_) return;
    // Raised before moveable_ is read, so a handler that changes Moveable affects this very press.
    if (OnCaptionClick) OnCaptionClick(this);
    if (moveable_) {
        moving_ = true;
        grip_ = QPoint(x, y);
    }
}

void TSMFramePanel::MouseMove(ShiftState shift, int x, int y)
{
    // The mouse position is relative to the panel, so its distance from the grip is the step to
    // take. At (100, 50), gripped at (30, 5), a mouse at (34, 8) moves the panel to (104, 53),
    // which puts the grip under the mouse again.
    if (moving_) move(pos() + QPoint(x, y) - grip_);
    Panel::MouseMove(shift, x, y);
}

void TSMFramePanel::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    Panel::MouseUp(button, shift, x, y);
    if (button != MouseButton::mbLeft) return;
    // Taken before the flags are cleared, and they are cleared before Close, so that a handler run
    // from there finds the press already finished.
    const bool closing = pressClose_ && pressCaption_;
    pressClose_ = pressCaption_ = moving_ = false;
    if (closing) Close();
}

void TSMFramePanel::Close()
{
    // The handler runs while the panel is still visible. Closing only hides it, so it can be shown
    // again.
    if (OnClose) OnClose(this);
    SetVisible(false);
}

void TSMFramePanel::paintEvent(QPaintEvent* e)
{
    Panel::paintEvent(e);
    QPainter p(this);
    const int box = grabberSize_ - 2;
    if (!SideGrabber()) {
        int start = 2;
        if (!icon_.isNull()) {
            p.drawPixmap(1, 1, icon_.scaled(kGrabberBar, kGrabberBar, Qt::KeepAspectRatio));
            start = kGrabberBar + 3;
        }
        CloseBox(p, QRect(width() - grabberSize_ + 1, 1, box, box));
        // With the default size of 12 and a width of 200, the close box covers x 189 to 198 and
        // the lines end at 186. They start at 2, or at 13 beside an icon, and are left out when
        // the panel is too narrow for them.
        const int end = width() - grabberSize_ - 2;
        if (end > start) {
            RaisedLine(p, QRect(QPoint(start, 3), QPoint(end, 5)));
            RaisedLine(p, QRect(QPoint(start, 6), QPoint(end, 8)));
        }
    } else {
        CloseBox(p, QRect(1, 1, box, box));
        // The same layout turned on its side: the close box is at the top, the icon at the bottom,
        // and the lines run down between them.
        int end = height() - 3;
        if (!icon_.isNull()) {
            p.drawPixmap(1, height() - kGrabberBar - 1,
                         icon_.scaled(kGrabberBar, kGrabberBar, Qt::KeepAspectRatio));
            end = height() - kGrabberBar - 3;
        }
        const int start = grabberSize_ + 1;
        if (end > start) {
            RaisedLine(p, QRect(QPoint(3, start), QPoint(5, end)));
            RaisedLine(p, QRect(QPoint(6, start), QPoint(8, end)));
        }
    }
}

Component* TQELFramePanel::Create(Component* owner)
{
    return new TQELFramePanel(owner);
}

// Replaces the inherited closing and does not call it, so OnClose is not raised here. The action
// starts as caHide, which also applies without a handler; caFree and caMinimize hide the panel
// too.
void TQELFramePanel::Close()
{
    CloseAction action = CloseAction::caHide;
    if (OnCloseAction) OnCloseAction(this, action);
    if (action != CloseAction::caNone) SetVisible(false);
}

}  // namespace qel::ui
