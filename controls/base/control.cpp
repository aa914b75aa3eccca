// The control part of visual components. See control.h.
#include "controls/base/control.h"

#include <QPalette>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "controls/base/colors.h"
#include "controls/base/key_pipeline.h"
#include "platform/window_messages.h"

namespace qel::ui {
namespace {

// Gives a QWidget the properties, layout, tab order and events of a form control. Setters store
// the control's own setting and then apply it to the widget; a new colour or font is also offered
// to the child controls that follow their parent. A control that is moved to a parent, aligned, or
// resized or hidden while aligned asks its parent to lay out its children again in AlignChildren.
// The tab order and the layout both work from the parent widget's list of children, picking out
// the controls with Control::Of.
constexpr std::string_view kAlignNames[] = {"alNone", "alTop",   "alBottom",
                                            "alLeft", "alRight", "alClient"};
constexpr std::string_view kAnchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};

const PropertyInfo kControlProperties[] = {
    prop::Integer<&Control::Left, &Control::SetLeft>("Left"),
    prop::Integer<&Control::Top, &Control::SetTop>("Top"),
    prop::Integer<&Control::Width, &Control::SetWidth>("Width"),
    prop::Integer<&Control::Height, &Control::SetHeight>("Height"),
    prop::Enum<&Control::GetAlign, &Control::SetAlign>("Align", kAlignInfo, 0),
    prop::SetOf<&Control::GetAnchors, &Control::SetAnchors>("Anchors", kAnchorInfo, akLeft | akTop),
    prop::Integer<&Control::Color, &Control::SetColor>("Color"),
    prop::Boolean<&Control::Enabled, &Control::SetEnabled>("Enabled", true),
    prop::Object<static_cast<const ui::Font& (Control::*)() const>(&Control::GetFont),
                 &Control::SetFont>("Font"),
    prop::Integer<&Control::HelpContext, &Control::SetHelpContext>("HelpContext", 0),
    prop::String<&Control::Hint, &Control::SetHint>("Hint"),
    prop::Boolean<&Control::ParentColor, &Control::SetParentColor>("ParentColor"),
    prop::Boolean<&Control::ParentFont, &Control::SetParentFont>("ParentFont", true),
    prop::Boolean<&Control::ParentShowHint, &Control::SetParentShowHint>("ParentShowHint", true),
    prop::Boolean<&Control::ShowHint, &Control::SetShowHint>("ShowHint"),
    prop::Integer<&Control::TabOrder, &Control::SetTabOrder>("TabOrder", -1),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", false),
    prop::Boolean<&Control::Visible, &Control::SetVisible>("Visible", true),
};

// The controls of a parent in tab order; controls not yet numbered come last.
std::vector<Control*> TabList(QWidget* parent, const Control* except)
{
    std::vector<Control*> list;
    if (parent == nullptr) return list;
    for (QObject* child : parent->children()) {
        // Children that are not widgets become null here, and Of hands null on.
        Control* c = Control::Of(qobject_cast<QWidget*>(child));
        // A control with order -1 is left out, so it takes no part in the numbering. Passing the
        // control being moved as except gives its siblings alone.
        if (c != nullptr && c != except && c->TabOrder() >= 0) list.push_back(c);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](Control* a, Control* b) { return a->TabOrder() < b->TabOrder(); });
    return list;
}

}  // namespace

const EnumInfo kAlignInfo{"TAlign", kAlignNames};
const EnumInfo kAnchorInfo{"TAnchorKind", kAnchorNames};
const ClassInfo Control::kClass{"TControl", &Component::kClass, kControlProperties, nullptr};

Control::Control(QWidget& widget, Component* owner) : Component(widget, owner), widget_(widget)
{
    // Without tracking, Qt reports mouse moves only while a button is held down.
    widget_.setMouseTracking(true);
    font_.onChange = [this] { FontChanged(); };
    ApplyColor();
    ApplyFont();
}

Control::~Control()
{
    // From here on a change to font_ no longer calls into a control that is being destroyed.
    font_.onChange = nullptr;
}

Control* Control::Of(QWidget* widget)
{
    // A cast across from the widget to its control part; null for a plain widget and for null.
    return dynamic_cast<Control*>(widget);
}

QWidget* Control::Parent() const
{
    return widget_.parentWidget();
}

Control* Control::ParentControl() const
{
    return Of(widget_.parentWidget());
}

void Control::SetParent(QWidget* parent)
{
    // Setting the same parent again must not send the control to the end of the tab order.
    if (parent == widget_.parentWidget()) return;
    QWidget* old = widget_.parentWidget();
    widget_.setParent(parent);  // placed inside a parent, even a form is no window of its own
    if (old != nullptr) {
        // The old parent's order closes its gap.
        int32_t n = 0;
        // If the control with order 1 leaves 0, 1, 2, 3, the others go from 0, 2, 3 to 0, 1, 2.
        for (Control* c : TabList(old, this)) c->tabOrder_ = n++;
    }
    // The control joins at the end: among three numbered siblings it gets 3.
    tabOrder_ = parent == nullptr ? -1 : static_cast<int32_t>(TabList(parent, this).size());
    ApplyTabOrder();
    // Qt hides a widget when its parent changes, so it has to be shown again. Without a parent it
    // stays hidden.
    widget_.setVisible(visible_ && parent != nullptr);
    ParentChanged();
    RealignParent();
}

int32_t Control::Left() const
{
    return widget_.x();
}

void Control::SetLeft(int32_t left)
{
    SetBounds(left, Top(), Width(), Height());
}

int32_t Control::Top() const
{
    return widget_.y();
}

void Control::SetTop(int32_t top)
{
    SetBounds(Left(), top, Width(), Height());
}

int32_t Control::Width() const
{
    return widget_.width();
}

void Control::SetWidth(int32_t width)
{
    SetBounds(Left(), Top(), width, Height());
}

int32_t Control::Height() const
{
    return widget_.height();
}

void Control::SetHeight(int32_t height)
{
    SetBounds(Left(), Top(), Width(), height);
}

void Control::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    widget_.setGeometry(left, top, std::max(0, width), std::max(0, height));
    // An aligned control does not keep bounds of its own choice: the parent lays it out again.
    // AlignChildren uses the widget's setGeometry and not SetBounds, so the layout does not come
    // back through here.
    if (align_ != ui::Align::alNone) RealignParent();
}

// The control's own setting, whatever its parent's.
bool Control::Enabled() const
{
    // Qt sets this attribute only when the widget itself is disabled; isEnabled would also be
    // false under a disabled parent.
    return !widget_.testAttribute(Qt::WA_ForceDisabled);
}

void Control::SetEnabled(bool enabled)
{
    widget_.setEnabled(enabled);
}

void Control::SetVisible(bool visible)
{
    visible_ = visible;
    // A control not yet placed shows with its parent; only a form is a window of its own.
    if (widget_.parentWidget() != nullptr || IsWindow() || !visible) widget_.setVisible(visible);
    // AlignChildren passes over hidden controls, so the siblings take up or give back the space.
    if (align_ != ui::Align::alNone) RealignParent();
}

// Unlike SetColor, it leaves parentColor_ alone and tells no children, so a constructor can set a
// class's default colour with it.
void Control::InitColor(TColor color)
{
    color_ = color;
    ApplyColor();
}

void Control::SetColor(TColor color)
{
    // Cleared before the comparison, so setting the very colour the parent has still ends the
    // following.
    parentColor_ = false;
    if (color == color_) return;
    color_ = color;
    ApplyColor();
    for (QObject* child : widget_.children())
        if (Control* c = Of(qobject_cast<QWidget*>(child)); c && c->parentColor_)
            c->ParentChanged();
}

void Control::SetParentColor(bool parentColor)
{
    parentColor_ = parentColor;
    // Turning the following on takes the parent's colour at once; turning it off keeps the present
    // one.
    if (parentColor) ParentChanged();
}

void Control::SetParentFont(bool parentFont)
{
    parentFont_ = parentFont;
    if (parentFont) ParentChanged();
}

// Takes the parent's colour and font where the control follows them.
void Control::ParentChanged()
{
    Control* parent = ParentControl();
    if (parent == nullptr) return;
    if (parentColor_ && color_ != parent->color_) {
        color_ = parent->color_;
        ApplyColor();
    }
    if (parentFont_) {
        // Tells FontChanged that the font comes from the parent. Otherwise the assignment would
        // count as a font of the control's own and clear parentFont_.
        followingParent_ = true;
        FollowParentFont(parent->font_);
        followingParent_ = false;
    }
}

void Control::FollowParentFont(const ui::Font& parent)
{
    font_.Assign(parent);
}

void Control::FontChanged()
{
    if (!followingParent_) parentFont_ = false;
    ApplyFont();
    for (QObject* child : widget_.children())
        if (Control* c = Of(qobject_cast<QWidget*>(child)); c && c->parentFont_) c->ParentChanged();
}

// Out of line, so the header needs no full QWidget for the template that calls it.
void Control::RepaintWidget()
{
    widget_.update();
}

void Control::ApplyColor()
{
    QPalette palette = widget_.palette();
    const QColor color = ToQColor(color_);
    // An invalid colour leaves the palette's roles as they are. A fully transparent one turns the
    // background fill off, so the parent shows through.
    if (color.isValid()) {
        palette.setColor(QPalette::Window, color);
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Button, color);
        widget_.setAutoFillBackground(color.alpha() != 0);
    }
    widget_.setPalette(palette);
}

void Control::ApplyFont()
{
    widget_.setFont(font_.toQFont());
    // Starts from the widget's present palette, so the background roles set by ApplyColor are
    // kept; ApplyColor in turn keeps the text roles set here.
    QPalette palette = widget_.palette();
    const QColor color = ToQColor(font_.Color());
    // A disabled control draws its text grey whatever its font's colour, as Windows does, so
    // the colour goes to the active and inactive groups only.
    if (color.isValid()) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(group, role, color);
    }
    widget_.setPalette(palette);
}

void Control::SetHint(const QString& hint)
{
    hint_ = hint;
    ApplyHint();
}

void Control::SetShowHint(bool showHint)
{
    showHint_ = showHint;
    ApplyHint();
}

void Control::ApplyHint()
{
    // An empty tool tip is how Qt shows none, so hint_ keeps its text while hints are off.
    widget_.setToolTip(showHint_ ? hint_ : QString());
}

void Control::SetTabOrder(int32_t order)
{
    QWidget* parent = widget_.parentWidget();
    // With no siblings to number, the order is only stored; SetParent later gives the control a
    // new one.
    if (parent == nullptr) {
        tabOrder_ = order;
        return;
    }
    std::vector<Control*> list = TabList(parent, this);
    // Orders out of range go to the nearest end: among three siblings -4 becomes 0 and 9 becomes
    // 3.
    const auto at =
        static_cast<std::size_t>(std::clamp<int32_t>(order, 0, static_cast<int32_t>(list.size())));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
    int32_t n = 0;
    // Everyone is renumbered, which keeps the orders free of gaps and duplicates. Placed at 1
    // among A 0, B 1 and C 2, the control gets 1, B moves to 2 and C to 3.
    for (Control* c : list) c->tabOrder_ = n++;
    ApplyTabOrder();
}

void Control::ApplyTabOrder()
{
    const std::vector<Control*> list = TabList(widget_.parentWidget(), nullptr);
    // setTabOrder puts its second widget right after the first, so the chain has to be built from
    // front to back.
    for (std::size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(&list[i - 1]->widget(), &list[i]->widget());
}

void Control::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    // A widget that takes no focus must not start taking it because of TabStop; only the stored
    // value changes.
    if (widget_.focusPolicy() == Qt::NoFocus) return;
    // Without the tab stop the control can still be focused with the mouse.
    widget_.setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::SetAlign(ui::Align align)
{
    if (align == align_) return;
    align_ = align;
    RealignParent();
}

void Control::RealignParent()
{
    // Passing the present size as the old one makes both differences 0, so anchored controls stay
    // put and only aligned ones are placed.
    if (Control* parent = ParentControl()) parent->AlignChildren(parent->widget().size());
}

void Control::AlignChildren(const QSize& oldSize)
{
    const QSize size = widget_.size();
    // One list for each Align value, in the order of kAlignNames. The first stays empty, since
    // alNone controls are dealt with in the loop.
    std::vector<Control*> aligned[6];
    for (QObject* child : widget_.children()) {
        Control* c = Of(qobject_cast<QWidget*>(child));
        // Tests the stored setting and not the widget's visibility, which is false for every child
        // until the window is shown.
        if (c == nullptr || !c->visible_) continue;
        if (c->align_ == ui::Align::alNone) {
            // Anchors: a control anchored on both sides stretches, on the far side moves.
            const int dx = size.width() - oldSize.width(), dy = size.height() - oldSize.height();
            QRect r = c->widget().geometry();
            // When the parent grows from 200 to 260, dx is 60: a control 80 wide anchored left and
            // right becomes 140 wide, and one at x 100 anchored only right moves to 160.
            if (c->anchors_ & akRight) {
                if (c->anchors_ & akLeft)
                    r.setWidth(std::max(0, r.width() + dx));
                else
                    r.translate(dx, 0);
            }
            if (c->anchors_ & akBottom) {
                if (c->anchors_ & akTop)
                    r.setHeight(std::max(0, r.height() + dy));
                else
                    r.translate(0, dy);
            }
            if (r != c->widget().geometry()) c->widget().setGeometry(r);
            continue;
        }
        aligned[static_cast<int>(c->align_)].push_back(c);
    }
    auto byTop = [](Control* a, Control* b) { return a->Top() < b->Top(); };
    auto byLeft = [](Control* a, Control* b) { return a->Left() < b->Left(); };
    // Controls on one side are stacked by where they now stand, so moving one past another swaps
    // them. The stable sort keeps those at equal positions in child order.
    std::stable_sort(aligned[1].begin(), aligned[1].end(), byTop);
    // Sorted by the lower edge, the lowest first, because the stack grows upwards from the bottom.
    // The alRight controls are sorted by their right edge in the same way.
    std::stable_sort(aligned[2].begin(), aligned[2].end(), [](Control* a, Control* b) {
        return a->Top() + a->Height() > b->Top() + b->Height();
    });
    std::stable_sort(aligned[3].begin(), aligned[3].end(), byLeft);
    std::stable_sort(aligned[4].begin(), aligned[4].end(), [](Control* a, Control* b) {
        return a->Left() + a->Width() > b->Left() + b->Width();
    });

    // Aligned children fill the client area: inside the margins a control keeps for its
    // own drawing (a panel's grabber, a task bar's header).
    const QRect client = widget_.contentsRect();
    // Adds the width instead of using QRect::right, which is one less than left plus width.
    int left = client.left(), top = client.top(), right = client.left() + client.width(),
        bottom = client.top() + client.height();
    // The order of the loops decides who gets the corners: top and bottom take the full width,
    // then left and right share the height between them. In a client area of 300 by 200, a top
    // control 30 high and a bottom one 20 high leave 150 for a left control; if that is 50 wide,
    // alClient gets 250 by 150 at (50, 30).
    for (Control* c : aligned[1]) {
        c->widget().setGeometry(left, top, std::max(0, right - left), c->Height());
        top += c->Height();
    }
    for (Control* c : aligned[2]) {
        bottom -= c->Height();
        c->widget().setGeometry(left, bottom, std::max(0, right - left), c->Height());
    }
    for (Control* c : aligned[3]) {
        c->widget().setGeometry(left, top, c->Width(), std::max(0, bottom - top));
        left += c->Width();
    }
    for (Control* c : aligned[4]) {
        right -= c->Width();
        c->widget().setGeometry(right, top, c->Width(), std::max(0, bottom - top));
    }
    // Each one gets the whole remaining rectangle, so several alClient controls lie on top of each
    // other.
    for (Control* c : aligned[5])
        c->widget().setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

bool Control::Focused() const
{
    return widget_.hasFocus();
}

// As SetFocus does on Windows, focusing a control activates its window: a window that is
// not active (a box over it has just closed) would take the focus without the control being
// entered, and a number typed there would never become its value.
void Control::SetFocus()
{
    if (widget_.isVisible() && !widget_.isActiveWindow()) widget_.activateWindow();
    widget_.setFocus(Qt::OtherFocusReason);
}

void Control::KeyDown(uint16_t& key, ShiftState shift)
{
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void Control::KeyPress(QChar& key)
{
    // The key is passed by reference, so a handler can replace it or set it to 0. Overrides such
    // as those of ComboBox and NumberEdit call this first and then look at what is left.
    if (OnKeyPress) OnKeyPress(this, key);
}

void Control::KeyUp(uint16_t& key, ShiftState shift)
{
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void Control::DoEnter()
{
    if (OnEnter) OnEnter(this);
}

void Control::DoExit()
{
    if (OnExit) OnExit(this);
}

void Control::Click()
{
    if (OnClick) OnClick(this);
}

bool Control::DialogKey(uint16_t, const Control&)
{
    return false;
}

void Control::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void Control::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void Control::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void Control::MouseMove(ShiftState shift, int x, int y)
{
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void Control::handleMessage(const PostedMessage& message)
{
    // A posted key press goes to SendKey with the low 16 bits of wParam as the key code. Other
    // messages are ignored here, including those ComboBox passes on.
    if (message.message == WM_KEYDOWN) SendKey(widget_, static_cast<uint16_t>(message.wParam));
}

}  // namespace qel::ui
