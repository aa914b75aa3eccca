// The collapsible task bar. See xp_bar.h.
#include "controls/components/xp_bar.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <algorithm>

#include "controls/base/colors.h"
#include "controls/base/errors.h"
#include "platform/component_messages.h"
#include "platform/window_messages.h"

namespace qel::ui {
namespace {

constexpr std::string_view kRollModeNames[] = {"rmShrink", "rmFixed"};
constexpr TColor kBarFontColor = 8650752;
constexpr TColor kParentFontColor = 15159552;
constexpr QSize kRollButtonSize(18, 18);

}  // namespace

const EnumInfo kRollModeInfo{"TQELXPBarRollMode", kRollModeNames};

namespace {

using B = TQELXPCustomWinXPBar;
// Items and Colors are overloaded, and the casts pick the const overload, since a template
// argument needs one definite function.
const PropertyInfo kBarProperties[] = {
    prop::String<&B::Caption, &B::SetCaption>("Caption"),
    prop::Boolean<&B::Collapsed, &B::SetCollapsed>("Collapsed", false),
    prop::Collection<static_cast<const TQELXPBarItems& (B::*)() const>(&B::Items)>("Items"),
    prop::Object<static_cast<const TQELXPBarColors& (B::*)() const>(&B::Colors), &B::SetColors>(
        "Colors"),
    prop::Reference<&B::RollImages, &B::SetRollImages>("RollImages"),
    prop::Object<&B::HeaderFont, &B::SetHeaderFont>("HeaderFont"),
    prop::Boolean<&B::Grouped, &B::SetGrouped>("Grouped", false),
    prop::Integer<&B::HeaderHeight, &B::SetHeaderHeight>("HeaderHeight", 28),
    prop::Boolean<&B::HeaderRounded, &B::SetHeaderRounded>("HeaderRounded", true),
    prop::Boolean<&B::HotTrack, &B::SetHotTrack>("HotTrack", true),
    prop::Integer<&B::HotTrackColor, &B::SetHotTrackColor>("HotTrackColor", 16743477),
    prop::Boolean<&B::OwnerDraw, &B::SetOwnerDraw>("OwnerDraw"),
    prop::Reference<&B::GetImageList, &B::SetImageList>("ImageList"),
    prop::Integer<&B::ItemHeight, &B::SetItemHeight>("ItemHeight", 20),
    prop::Integer<&B::RollDelay, &B::SetRollDelay>("RollDelay", 25),
    prop::Enum<&B::GetRollMode, &B::SetRollMode>("RollMode", kRollModeInfo, 0),
    prop::Integer<&B::RollStepSize, &B::SetRollStepSize>("RollStep", 3),
    prop::Boolean<&B::ShowLinkCursor, &B::SetShowLinkCursor>("ShowLinkCursor", true),
    prop::Boolean<&B::ShowRollButton, &B::SetShowRollButton>("ShowRollButton", true),
    prop::Boolean<&B::ShowItemFrame, &B::SetShowItemFrame>("ShowItemFrame"),
    prop::Integer<&B::RoundedItemFrame, &B::SetRoundedItemFrame>("RoundedItemFrame", 1),
    prop::Integer<&B::TopSpace, &B::SetTopSpace>("TopSpace", 5),
};

// The letter after a single "&" in a caption; a null character for none.
QChar Accelerator(const QString& caption)
{
    // A doubled "&" is a literal ampersand and is skipped as a pair: "Save && &Open" gives O. The
    // bound leaves room for the character after "&", so a trailing "&" gives none.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

// A frame with its corners cut `cut` pixels, or a plain rectangle below 1.
void DrawFrame(QPainter& p, QRect r, int cut)
{
    // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height,
    // so both are reduced to stay inside r. The polygon uses the corner points themselves and
    // needs no such correction.
    if (cut < 1) return p.drawRect(r.adjusted(0, 0, -1, -1));
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    p.drawPolygon(QPolygon({QPoint(l + cut, t), QPoint(rr - cut, t), QPoint(rr, t + cut),
                            QPoint(rr, b - cut), QPoint(rr - cut, b), QPoint(l + cut, b),
                            QPoint(l, b - cut), QPoint(l, t + cut)}));
}

}  // namespace

// Has no create function and publishes no properties: the behaviour lives in this class, while
// TQELXPBar is the one that can be created by name and carries the property table.
const ClassInfo TQELXPCustomWinXPBar::kClass{"TQELXPCustomWinXPBar", &Control::kClass, {},
                                             nullptr};
const ClassInfo TQELXPBar::kClass{"TQELXPBar", &TQELXPCustomWinXPBar::kClass, kBarProperties,
                                  &TQELXPBar::Create};

// With top space 5, header 28 and three items at a full offset of 20, the open bar is 5 + 28 + 10
// + 60 = 103 high. Collapsed, with offset 0, it is 43 - 8 = 35.
int32_t BarHeight(int32_t topSpace, int32_t headerHeight, int32_t visibleItems, int32_t rollOffset,
                  bool collapsed, bool rolling)
{
    int32_t h = std::max(topSpace, 0) + headerHeight + 10 + visibleItems * rollOffset;
    // During a closing roll `collapsed` is still false, and during an opening roll still true. A
    // closing roll therefore ends at the collapsed height and an opening one at the open height.
    // EndRoll relies on this: it flips the state without computing the height again.
    if (visibleItems == 0 || (collapsed && !rolling) || (rolling && !collapsed)) h -= 8;
    return h;
}

// Images come in pairs, collapsed then expanded: 0 and 1 normal, 2 and 3 hot, 4 and 5 pressed.
// Pressed and expanded gives 5; in a list of two images that falls back to 1, the normal expanded
// image.
int32_t RollButtonImage(int32_t imageCount, bool hot, bool pressed, bool expanded)
{
    const int32_t index = (pressed ? 4 : hot ? 2 : 0) + (expanded ? 1 : 0);
    return index < imageCount ? index : (expanded ? 1 : 0);
}

Component* TQELXPBar::Create(Component* owner)
{
    return new TQELXPBar(owner);
}

TQELXPCustomWinXPBar::TQELXPCustomWinXPBar(Component* owner) : WidgetControl<QWidget>(owner)
{
    setMouseTracking(true);
    ui::Font font;
    font.SetSize(8);
    font.SetColor(kBarFontColor);
    SetFont(font);
    headerFont_.Assign(font);
    headerFont_.SetStyle(FontStyles{fsBold});
    // A change to the header font made by the program ends following the parent's font. Changes
    // made while loading, or by FollowParentFont itself, must not, hence the two tests.
    headerFont_.onChange = [this] {
        if (!followingParent_ && !IsLoading()) SetParentFont(false);
        update();
    };
    SetParentFont(true);
    colors_.OnChange = [this] { update(); };
    rollTimer_.setInterval(rollDelay_);
    // Naming the bar as the receiver makes Qt drop the connection when the bar is destroyed.
    // RollStep's result is not needed here, because EndRoll stops the timer.
    QObject::connect(&rollTimer_, &QTimer::timeout, this, [this] { Guarded([&] { RollStep(); }); });
    resize(153, 46);
    // The top margin contains the header height, so SetHeaderHeight has to set the margins again.
    setContentsMargins(4, headerHeight_ + 4, 4, 4);
    // Replaces the height from resize above with the one computed from header and items.
    UpdateHeight();
}

TQELXPCustomWinXPBar::~TQELXPCustomWinXPBar()
{
    rollTimer_.stop();
}

// The parent's face and style, at the bar's own size and colour.
void TQELXPCustomWinXPBar::FollowParentFont(const ui::Font& parent)
{
    // Works on a copy, so the parent's font stays as it is. The same copy, made bold, then serves
    // as the header font.
    ui::Font font;
    font.Assign(parent);
    font.SetSize(8);
    font.SetColor(kParentFontColor);
    WidgetControl<QWidget>::FollowParentFont(font);
    // Raised just around the header assignment. Without it headerFont_.onChange would take the
    // change for the program's own and switch ParentFont off in the middle of following it.
    followingParent_ = true;
    font.SetStyle(FontStyles{fsBold});
    headerFont_.Assign(font);
    followingParent_ = false;
}

void TQELXPCustomWinXPBar::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

// Starts a roll instead of switching the state: collapsed_ keeps its old value until EndRoll.
// BeforeCollapsedChange runs before the timer starts, OnCollapsedChange once it is running, and
// AfterCollapsedChange when the roll's end message arrives.
void TQELXPCustomWinXPBar::SetCollapsed(bool collapsed)
{
    // While loading, the state is taken at once, without animation or events. collapsed_ is set
    // first because SetRollOffset recomputes the height from it.
    if (IsLoading()) {
        collapsed_ = collapsed;
        SetRollOffset(collapsed ? 0 : itemHeight_);
        return;
    }
    if (collapsed == collapsed_ && !Rolling()) return;
    // Asking again for the direction already under way changes nothing. The opposite request
    // passes, and the roll turns round from the offset it has reached.
    if (Rolling() && collapsed == collapsing_) return;
    if (BeforeCollapsedChange) BeforeCollapsedChange(this, collapsed);
    collapsing_ = collapsed;
    rollTimer_.start(rollDelay_);
    if (OnCollapsedChange) OnCollapsedChange(this, collapsed);
}

bool TQELXPCustomWinXPBar::RollStep()
{
    if (!Rolling()) return false;
    // The clamp shortens the last step so the roll lands exactly on 0 or itemHeight_, which the
    // end test below compares for. With item height 20 and step 3, closing runs 17, 14, 11, 8, 5,
    // 2, 0.
    const int32_t next =
        std::clamp(rollOffset_ + (collapsing_ ? -rollStep_ : rollStep_), 0, itemHeight_);
    // UpdateHeight hands this flag to BarHeight as `rolling`, so it has to be up while the offset
    // is being set.
    stepping_ = true;
    SetRollOffset(next);
    stepping_ = false;
    if ((collapsing_ && next == 0) || (!collapsing_ && next == itemHeight_)) {
        EndRoll();
        return false;
    }
    return true;
}

void TQELXPCustomWinXPBar::EndRoll()
{
    rollTimer_.stop();
    collapsed_ = collapsing_;
    update(RollButtonRect());
    // The message carries the new state in wParam; handleMessage passes it to AfterCollapsedChange
    // and, for a grouped bar that has opened, tells the siblings.
    PostMessageTo(this, UM_BARROLLED, collapsed_ ? 1 : 0);
}

void TQELXPCustomWinXPBar::handleMessage(const PostedMessage& message)
{
    if (message.message == UM_BARROLLED) {
        if (AfterCollapsedChange) AfterCollapsedChange(this, message.wParam != 0);
        // Read after the event handler, so a state the handler changed counts. A bar that has
        // closed stops here; this ends the chain when siblings close in answer to the broadcast
        // below.
        if (!grouped_ || collapsed_) return;
        // A broadcast: every control of the parent hears it at once.
        QWidget* parent = parentWidget();
        if (parent == nullptr) return;
        // wParam names the sender, so that a grouped bar can tell its own announcement from a
        // sibling's.
        const PostedMessage expanded{0, UM_BAREXPANDED, MessageTargetOf(this), 0};
        for (auto* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (Control* c = Control::Of(sibling); c != nullptr && c != this)
                c->handleMessage(expanded);
        return;
    }
    if (message.message == UM_BAREXPANDED) {
        // This makes grouped bars under one parent fold up when another opens. Bars that are not
        // grouped ignore the message, and SetCollapsed does nothing for one already closed.
        if (grouped_ && message.wParam != MessageTargetOf(this)) SetCollapsed(true);
        return;
    }
    Control::handleMessage(message);
}

void TQELXPCustomWinXPBar::Loaded()
{
    WidgetControl<QWidget>::Loaded();
    // The height follows from the loaded items and sizes, so it is computed again once loading is
    // over.
    UpdateHeight();
}

void TQELXPCustomWinXPBar::SetRollImages(ImageList* list)
{
    rollImages_ = list;
    update();
}

void TQELXPCustomWinXPBar::SetGrouped(bool grouped)
{
    if (grouped == grouped_) return;
    grouped_ = grouped;
    // A bar that joins a group closes, even if no sibling is open.
    if (grouped && !collapsed_) SetCollapsed(true);
}

void TQELXPCustomWinXPBar::SetHeaderHeight(int32_t height)
{
    if (height == headerHeight_) return;
    headerHeight_ = height;
    setContentsMargins(4, headerHeight_ + 4, 4, 4);
    UpdateHeight();
}

void TQELXPCustomWinXPBar::SetHeaderRounded(bool on)
{
    headerRounded_ = on;
    update();
}

void TQELXPCustomWinXPBar::SetHotTrack(bool on)
{
    hotTrack_ = on;
    update();
}

void TQELXPCustomWinXPBar::SetHotTrackColor(TColor color)
{
    hotTrackColor_ = color;
    update();
}

void TQELXPCustomWinXPBar::SetOwnerDraw(bool on)
{
    ownerDraw_ = on;
    update();
}

void TQELXPCustomWinXPBar::SetImageList(ImageList* list)
{
    imageList_ = list;
    update();
}

void TQELXPCustomWinXPBar::SetItemHeight(int32_t height)
{
    if (height == itemHeight_) return;
    itemHeight_ = height;
    // An open bar at rest has rollOffset_ equal to itemHeight_, so the offset must follow the new
    // height. A collapsed bar keeps offset 0 and picks up the new height as the end point of its
    // next opening.
    if (!collapsed_) SetRollOffset(height);
}

void TQELXPCustomWinXPBar::SetRollDelay(int32_t delay)
{
    // The lower limit matters: a QTimer with interval 0 fires as fast as the event loop allows,
    // and the roll would not be seen as a movement.
    rollDelay_ = std::clamp(delay, 1, 200);
    rollTimer_.setInterval(rollDelay_);
}

void TQELXPCustomWinXPBar::SetRollMode(RollMode mode)
{
    rollMode_ = mode;
    update();
}

void TQELXPCustomWinXPBar::SetRollStepSize(int32_t step)
{
    // At least 1, because with a step of 0 the offset would never reach its end and the timer
    // would run on.
    rollStep_ = std::clamp(step, 1, 50);
}

void TQELXPCustomWinXPBar::SetShowRollButton(bool on)
{
    showRollButton_ = on;
    update();
}

void TQELXPCustomWinXPBar::SetShowItemFrame(bool on)
{
    showItemFrame_ = on;
    update();
}

void TQELXPCustomWinXPBar::SetRoundedItemFrame(int32_t size)
{
    roundedItemFrame_ = size;
    update();
}

void TQELXPCustomWinXPBar::SetTopSpace(int32_t space)
{
    if (space == topSpace_) return;
    topSpace_ = space;
    UpdateHeight();
}

void TQELXPCustomWinXPBar::ItemsChanged()
{
    UpdateHeight();
    update();
}

void TQELXPCustomWinXPBar::SetRollOffset(int32_t offset)
{
    rollOffset_ = offset;
    UpdateHeight();
    update();
}

void TQELXPCustomWinXPBar::UpdateHeight()
{
    // Hidden items take no room. Positions used for drawing and hit testing are indexes into this
    // same visible list, not into the full collection.
    const auto visible = static_cast<int32_t>(items_.VisibleItems().size());
    SetHeight(BarHeight(topSpace_, headerHeight_, visible, rollOffset_, collapsed_, stepping_));
}

QRect TQELXPCustomWinXPBar::HeaderRect() const
{
    return {0, std::max(topSpace_, 0), width(), headerHeight_};
}

QRect TQELXPCustomWinXPBar::RollButtonRect() const
{
    // The first image sets the size for the whole list, so the images should be equally large.
    // Without images the drawn chevron button's size applies.
    const QSize size = rollImages_ && rollImages_->Count() > 0 ? rollImages_->Image(0).size()
                                                               : kRollButtonSize;
    const QRect header = HeaderRect();
    // The left edge is fixed at 24 pixels from the right side, whatever the image width. An 18
    // pixel button in a 28 pixel header sits 5 pixels below the header's top.
    return {width() - 24, header.top() + (header.height() - size.height()) / 2, size.width(),
            size.height()};
}

QRect TQELXPCustomWinXPBar::ItemRect(int32_t i) const
{
    // In rmShrink the rows slide together as the offset falls; otherwise they keep their places
    // and the shrinking bar covers them. With header 28 and top space 5, row 2 starts at 39 + 2 *
    // 20 = 79 when open, and at 39 + 2 * 8 = 55 at offset 8.
    const int32_t step = rollMode_ == RollMode::rmShrink ? rollOffset_ : itemHeight_;
    const int32_t top = headerHeight_ + std::max(topSpace_, 0) + 6 + i * step;
    // QRect's corner form includes both points, hence the -1 on the right and at the bottom.
    return QRect(QPoint(3, top), QPoint(width() - 3 - 1, top + itemHeight_ - 1));
}

// Turns a height in the bar into an index among the visible items, or -1. With header 28, top
// space 5 and item height 20 the rows are counted from 40, so y = 65 gives (65 - 40) / 20 = 1.
int32_t TQELXPCustomWinXPBar::ItemAt(int32_t y) const
{
    const int32_t top = headerHeight_ + std::max(topSpace_, 0) + 7;
    // The test of itemHeight_ also guards the division below against zero.
    if (y < top || y > height() - 4 || itemHeight_ <= 0) return -1;
    const int32_t index = (y - top) / itemHeight_;
    return index < static_cast<int32_t>(items_.VisibleItems().size()) ? index : -1;
}

// Records what lies under the pointer in hit_ and hoverIndex_. Click, DblClick and the painting
// get no position of their own and rely on these two fields.
void TQELXPCustomWinXPBar::HitTest(int x, int y)
{
    const int before = hit_;
    const QPoint at(x, y);
    // 2 is the roll button, 1 the rest of the header, 0 neither. The button is tested first
    // because it lies inside the header.
    hit_ = showRollButton_ && RollButtonRect().contains(at) ? 2 : HeaderRect().contains(at) ? 1 : 0;
    if (hit_ != before) update(HeaderRect());
    const int32_t hover = collapsed_ ? -1 : ItemAt(y);
    if (hover != hoverIndex_) {
        hoverIndex_ = hover;
        const auto visible = items_.VisibleItems();
        setToolTip(hover >= 0 ? visible[static_cast<std::size_t>(hover)]->Hint() : Hint());
        update();
    }
    // The hand shows over the header and over enabled items; a disabled item keeps the arrow.
    const bool link = showLinkCursor_ &&
                      (hit_ != 0 || (hoverIndex_ >= 0 &&
                                     items_.VisibleItems()[static_cast<std::size_t>(hoverIndex_)]
                                         ->Enabled()));
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TQELXPCustomWinXPBar::MouseMove(ShiftState shift, int x, int y)
{
    HitTest(x, y);
    WidgetControl<QWidget>::MouseMove(shift, x, y);
}

void TQELXPCustomWinXPBar::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    // Tests the position afresh, so that the click that follows acts on the place pressed even if
    // no move event came before.
    HitTest(x, y);
    pressed_ = true;
    if (hit_ == 2) update(RollButtonRect());
    WidgetControl<QWidget>::MouseDown(button, shift, x, y);
}

void TQELXPCustomWinXPBar::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    pressed_ = false;
    if (hit_ == 2) update(RollButtonRect());
    WidgetControl<QWidget>::MouseUp(button, shift, x, y);
}

void TQELXPCustomWinXPBar::enterEvent(QEnterEvent* e)
{
    inside_ = true;
    update();
    WidgetControl<QWidget>::enterEvent(e);
}

void TQELXPCustomWinXPBar::leaveEvent(QEvent* e)
{
    inside_ = false;
    // Clears the targets as well as the highlight, so a Click that arrives without the pointer
    // over the bar does not act on the last item touched.
    hit_ = 0;
    hoverIndex_ = -1;
    update();
    WidgetControl<QWidget>::leaveEvent(e);
}

void TQELXPCustomWinXPBar::Click()
{
    // The whole header toggles, not just the button. During a roll this has no effect: collapsed_
    // still holds the old state, so its opposite is the direction already under way, and
    // SetCollapsed returns.
    if (showRollButton_ && hit_ != 0) SetCollapsed(!collapsed_);
    bool fired = false;
    const auto visible = items_.VisibleItems();
    if (hoverIndex_ >= 0 && hoverIndex_ < static_cast<int32_t>(visible.size()) &&
        visible[static_cast<std::size_t>(hoverIndex_)]->Enabled()) {
        TQELXPBarItem* item = visible[static_cast<std::size_t>(hoverIndex_)];
        bool allow = true;
        // A handler that clears `allow` cancels everything that follows, including the bar's own
        // Click event.
        if (OnCanChange) OnCanChange(this, item, allow);
        if (!allow) return;
        pressed_ = item->Checked();
        if (OnItemClick) {
            OnItemClick(this, item);
            fired = true;
        }
        if (item->OnClick) {
            item->OnClick(item);
            fired = true;
        }
        SetCollapsed(false);
        update();
    }
    // The general Click runs only if neither item handler did, so one mouse click is not reported
    // twice.
    if (!fired) WidgetControl<QWidget>::Click();
}

void TQELXPCustomWinXPBar::DblClick()
{
    const auto visible = items_.VisibleItems();
    if (hoverIndex_ >= 0 && hoverIndex_ < static_cast<int32_t>(visible.size())) {
        TQELXPBarItem* item = visible[static_cast<std::size_t>(hoverIndex_)];
        if (item->Enabled() && item->OnDblClick) item->OnDblClick(item);
    }
    WidgetControl<QWidget>::DblClick();
}

bool TQELXPCustomWinXPBar::DialogChar(QChar ch)
{
    if (!isEnabled() || !isVisible()) return false;
    ch = ch.toUpper();
    // The caption's letter comes before the items' and works on a collapsed bar too. The null test
    // keeps a caption without an accelerator from matching.
    if (!Accelerator(caption_).isNull() && Accelerator(caption_) == ch) {
        SetCollapsed(!collapsed_);
        return true;
    }
    if (collapsed_) return false;
    const auto visible = items_.VisibleItems();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (!visible[i]->Enabled() || Accelerator(visible[i]->Caption()) != ch) continue;
        // Puts the item in place as if the pointer were on it and clears hit_, so that Click runs
        // the item and does not toggle the header. If two items share a letter, the first enabled
        // one in visible order wins.
        hoverIndex_ = static_cast<int32_t>(i);
        hit_ = 0;
        Click();
        return true;
    }
    return false;
}

void TQELXPCustomWinXPBar::KeyDown(uint16_t& key, ShiftState shift)
{
    if ((shift & ssAlt) != 0 && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) &&
        DialogChar(QChar(key))) {
        // Zero marks the key as used for the caller. Alt with a letter or digit that no
        // accelerator matches goes on to the base class.
        key = 0;
        return;
    }
    WidgetControl<QWidget>::KeyDown(key, shift);
}

void TQELXPCustomWinXPBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int top = std::max(topSpace_, 0) + headerHeight_;
    const QRect body(0, top, width(), height() - top);
    if (ownerDraw_ && OnDrawBackground) {
        OnDrawBackground(this, p, body);
    } else if (!collapsed_ && colors_.BodyBorderColor != colors_.BodyColor) {
        p.setPen(ToQColor(colors_.BodyBorderColor));
        p.setBrush(ToQColor(colors_.BodyColor));
        p.drawRect(body.adjusted(0, 0, -1, -2));
    } else {
        p.fillRect(body, ToQColor(colors_.BodyColor));
    }
    if (ownerDraw_ && OnDrawHeader)
        OnDrawHeader(this, p, HeaderRect());
    else
        PaintHeader(p);
    // The collapsed test alone is not enough: while the bar opens, collapsed_ is still true and
    // the rows have to be drawn.
    if (collapsed_ && !Rolling()) return;
    // Rows are drawn at full height even while the bar is shorter. The clip cuts what sticks out,
    // which gives the rolling effect and keeps rows off the header.
    p.setClipRect(body);
    const auto visible = items_.VisibleItems();
    for (std::size_t i = 0; i < visible.size(); ++i)
        PaintItem(p, static_cast<int32_t>(i), *visible[i]);
}

void TQELXPCustomWinXPBar::PaintHeader(QPainter& p)
{
    const QRect header = HeaderRect();
    QLinearGradient gradient(header.topLeft(), header.topRight());
    gradient.setColorAt(0, ToQColor(colors_.GradientFrom));
    gradient.setColorAt(1, ToQColor(colors_.GradientTo));
    p.setPen(ToQColor(colors_.BorderColor));
    p.setBrush(gradient);
    p.drawRect(header.adjusted(0, 0, -1, -1));
    // The corners are not cut but painted over: three pixels at each top corner take the parent's
    // colour, and one border pixel on the diagonal closes the outline.
    if (headerRounded_) {
        const Control* parent = ParentControl();
        const QColor outside = ToQColor(parent != nullptr ? parent->Color() : clBtnFace);
        const int l = header.left(), r = header.right(), t = header.top();
        for (QPoint at : {QPoint(l, t), QPoint(l + 1, t), QPoint(l, t + 1), QPoint(r, t),
                          QPoint(r - 1, t), QPoint(r, t + 1)}) {
            p.setPen(outside);
            p.drawPoint(at);
        }
        p.setPen(ToQColor(colors_.BorderColor));
        p.drawPoint(l + 1, t + 1);
        p.drawPoint(r - 1, t + 1);
    }
    // A narrow bar leaves the button out in favour of the caption.
    if (showRollButton_ && width() > 114) {
        const QRect button = RollButtonRect();
        const bool hot = hit_ == 2, down = hot && pressed_;
        if (rollImages_ && rollImages_->Count() > 0) {
            p.drawPixmap(button.topLeft(), rollImages_->Image(RollButtonImage(
                                               rollImages_->Count(), hot, down, !collapsed_)));
        } else {
            // A chevron, pointing down to expand and up to collapse.
            p.setPen(QPen(ToQColor(hot ? hotTrackColor_ : kBarFontColor), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(button.adjusted(1, 1, -2, -2));
            const QPoint c = button.center();
            // Screen y grows downwards. Collapsed, d = 2 puts the middle point 2 below the centre
            // and the ends 2 above, so the chevron points down; -2 turns it over.
            const int d = collapsed_ ? 2 : -2;
            p.drawPolyline(QPolygon({c + QPoint(-4, -d), c + QPoint(0, d), c + QPoint(4, -d)}));
        }
    }
    QFont font = headerFont_.toQFont();
    p.setFont(font);
    const bool hot = hotTrack_ && hit_ != 0 && hotTrackColor_ != clNone;
    p.setPen(ToQColor(hot ? hotTrackColor_ : headerFont_.Color()));
    // Keeps the caption clear of the button, which begins 24 pixels from the right edge. The 28
    // pixels stay reserved even if the bar is too narrow to draw the button.
    const QRect text = header.adjusted(10, 0, -(showRollButton_ ? 28 : 4), 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               p.fontMetrics().elidedText(caption_, Qt::ElideRight, text.width()));
}

void TQELXPCustomWinXPBar::PaintItem(QPainter& p, int32_t index, TQELXPBarItem& item)
{
    const QRect r = ItemRect(index);
    // inside_ is needed besides the index: DialogChar sets hoverIndex_ from the keyboard, and
    // without the pointer in the bar that item must not light up.
    const bool hot = index == hoverIndex_ && inside_ && item.Enabled();
    // Bits handed to OnDrawItem: 4 for checked, 8 for hot, so a checked item under the pointer
    // gives 12.
    const int state = (item.Checked() ? 4 : 0) | (hot ? 8 : 0);
    if (ownerDraw_ && OnDrawItem) return OnDrawItem(this, p, r, state, &item);
    if (showItemFrame_ && (hot || item.Checked())) {
        p.setPen(ToQColor(hot ? colors_.FocusedFrameColor : colors_.CheckedFrameColor));
        p.setBrush(ToQColor(hot ? colors_.FocusedColor : colors_.CheckedColor));
        DrawFrame(p, r, roundedItemFrame_);
    }
    ImageList* images = item.GetImageList() != nullptr ? item.GetImageList() : imageList_.data();
    int textLeft = 4;
    if (images != nullptr) {
        const QPixmap image = images->Image(item.ImageIndex());
        if (!image.isNull())
            p.drawPixmap(r.left() + 1, r.top() + (itemHeight_ - image.height()) / 2, image);
        // The indent comes from the list's first image, not from this item's, so captions line up
        // even where an item has no picture. With 16 pixel images the text starts at 20.
        textLeft = (images->Count() > 0 ? images->Image(0).width() : 16) + 4;
    }
    QFont font = GetFont().toQFont();
    font.setUnderline(hot && hotTrack_);
    p.setFont(font);
    // Disabled wins over hot, and hot over the normal font colour. A hot track colour of clNone
    // leaves the text colour as it is.
    const TColor color = !item.Enabled()                            ? clBtnShadow
                         : hot && hotTrack_ && hotTrackColor_ != clNone ? hotTrackColor_
                                                                        : GetFont().Color();
    p.setPen(ToQColor(color));
    QString caption = item.Caption();
    // The placeholder appears only in a bar without child widgets, and it uses the item's index in
    // the collection, which hidden items also count towards.
    if (caption.isEmpty() && findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        caption = QStringLiteral("(untitled %1)").arg(item.Index());
    const QRect text = r.adjusted(textLeft, 0, 0, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
               p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
}

}  // namespace qel::ui
