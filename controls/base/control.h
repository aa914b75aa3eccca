// Controls: components that are widgets, with the original geometry, colour, font, hint,
// tab order and alignment, and the event members that form code and the binder assign.
//
// Control is the part every visual component shares; WidgetControl<W> (control_widget.h)
// joins it to a Qt widget class and routes that widget's keys, focus and mouse through the
// steps declared here. A class overrides a step (KeyDown, KeyPress, DoEnter ...) to act
// before or instead of the event member of the same name, which the base step raises.
//
// Invariants:
//  - Left and Top are relative to the visual parent; Width and Height are the widget's.
//  - Colour and font belong to the control; with ParentColor or ParentFont it follows its
//    parent control's, until it is given one of its own.
//  - TabOrder is the control's place among its visual parent's controls, 0 .. n - 1 without
//    gaps, and Qt's focus chain follows it.
//  - Aligned controls fill the parent's client area in the order top, bottom, left, right,
//    client whenever the parent's size or an aligned control changes; anchored controls
//    keep their distance to the anchored edges when the parent's size changes.
//  - No exception leaves an event: WidgetControl reports it through the dialog service.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

#include "controls/base/component.h"
#include "controls/base/font.h"
#include "platform/component_messages.h"
#include "platform/virtual_keys.h"

class QKeyEvent;
class QSize;
class QWidget;

namespace qel::ui {

enum class Align : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const EnumInfo kAlignInfo;

using Anchors = uint8_t;
inline constexpr Anchors akLeft = 0x01;
inline constexpr Anchors akTop = 0x02;
inline constexpr Anchors akRight = 0x04;
inline constexpr Anchors akBottom = 0x08;
extern const EnumInfo kAnchorInfo;

enum class MouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

using NotifyEvent = std::function<void(Component* sender)>;
using KeyEvent = std::function<void(Component* sender, uint16_t& key, ShiftState shift)>;
using KeyPressEvent = std::function<void(Component* sender, QChar& key)>;
using MouseEvent =
    std::function<void(Component* sender, MouseButton button, ShiftState shift, int x, int y)>;
using MouseMoveEvent = std::function<void(Component* sender, ShiftState shift, int x, int y)>;
using ContextPopupEvent = std::function<void(Component* sender, QPoint mousePos, bool& handled)>;

class Control : public Component, public MessageReceiver {
public:
    static const ClassInfo kClass;

    Control(QWidget& widget, Component* owner);
    ~Control() override;

    const ClassInfo& classInfo() const override { return kClass; }
    QWidget& widget() const { return widget_; }
    // The control a widget is, or null.
    static Control* Of(QWidget* widget);

    // The visual parent; the control joins the end of its tab order.
    QWidget* Parent() const;
    void SetParent(QWidget* parent);
    Control* ParentControl() const;

    int32_t Left() const;
    void SetLeft(int32_t left);
    int32_t Top() const;
    void SetTop(int32_t top);
    int32_t Width() const;
    void SetWidth(int32_t width);
    int32_t Height() const;
    void SetHeight(int32_t height);
    // A class that keeps its own size rules (a navigator snaps to its buttons) adjusts the
    // bounds before they are applied.
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool parentColor);
    const ui::Font& GetFont() const { return font_; }
    ui::Font& GetFont() { return font_; }
    void SetFont(const ui::Font& font) { font_.Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool showHint);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }
    int32_t HelpContext() const { return helpContext_; }
    void SetHelpContext(int32_t v) { helpContext_ = v; }

    int32_t TabOrder() const { return tabOrder_; }
    void SetTabOrder(int32_t order);
    bool TabStop() const { return tabStop_; }
    virtual void SetTabStop(bool tabStop);

    ui::Align GetAlign() const { return align_; }
    void SetAlign(ui::Align align);
    ui::Anchors GetAnchors() const { return anchors_; }
    void SetAnchors(ui::Anchors anchors) { anchors_ = anchors; }

    bool Focused() const;
    void SetFocus();

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnEnter;
    NotifyEvent OnExit;
    KeyEvent OnKeyDown;
    KeyEvent OnKeyUp;
    KeyPressEvent OnKeyPress;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    MouseMoveEvent OnMouseMove;
    ContextPopupEvent OnContextPopup;

    // The steps. A key set to 0 by KeyDown skips the widget's own handling of the key; a
    // character set to 0 by KeyPress is not typed.
    virtual void KeyDown(uint16_t& key, ShiftState shift);
    virtual void KeyPress(QChar& key);
    virtual void KeyUp(uint16_t& key, ShiftState shift);
    virtual void DoEnter();
    virtual void DoExit();
    // Whether the focus may leave now; a control that refuses has said why and keeps it.
    virtual bool CanExit() { return true; }
    virtual void Click();
    virtual void DblClick();
    // Enter and Esc are dialog keys: unless the control with the focus wants the key itself,
    // the controls of its form are offered it, and the first that takes it ends the key.
    virtual bool WantsKey(uint16_t /*key*/) const { return false; }
    virtual bool DialogKey(uint16_t key, const Control& focused);
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseMove(ShiftState shift, int x, int y);

    // The widget's own handling of a key, which the key steps decide to run or not.
    virtual void BaseKeyPress(QKeyEvent* event) = 0;
    virtual void BaseKeyRelease(QKeyEvent* event) = 0;

    // Posted messages. WM_KEYDOWN is typed on the control through the key steps, as a posted
    // key would be; a class handles its own messages and passes the rest here.
    void handleMessage(const PostedMessage& message) override;

    // Whether the control has had its enter step and not yet its exit step.
    bool Entered() const { return entered_; }
    void SetEntered(bool entered) { entered_ = entered; }

    // Lays out the aligned and anchored child controls; `oldSize` is the client size before
    // the change that calls it (the current size when only a child changed).
    void AlignChildren(const QSize& oldSize);

protected:
    // A form not placed inside another control is a window of its own.
    virtual bool IsWindow() const { return false; }
    // Sets the colour a class starts with, without taking ParentColor away.
    void InitColor(TColor color);
    // What ParentFont takes from the parent's font: all of it, unless a class keeps some
    // of its own. A font set here leaves ParentFont on.
    virtual void FollowParentFont(const ui::Font& parent);
    // The widget's palette and font follow the control's colour and font.
    virtual void ApplyColor();
    virtual void ApplyFont();
    // The setter of a property that only the control's look shows: the value, then a repaint.
    template <class T>
    void SetAndRepaint(T& member, const T& value)
    {
        member = value;
        RepaintWidget();
    }
    void RepaintWidget();

private:
    void FontChanged();
    void ParentChanged();
    void RealignParent();
    void ApplyTabOrder();
    void ApplyHint();

    QWidget& widget_;
    ui::Font font_;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    bool parentFont_ = true;
    bool followingParent_ = false;
    bool visible_ = true;
    QString hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    int32_t helpContext_ = 0;
    int32_t tabOrder_ = -1;
    bool tabStop_ = false;
    ui::Align align_ = ui::Align::alNone;
    ui::Anchors anchors_ = akLeft | akTop;
    bool entered_ = false;
};

}  // namespace qel::ui
