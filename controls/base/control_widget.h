// WidgetControl<W>: a Qt widget class joined to the control part.
//
// The widget's keys go through the key pipeline, its focus through the focus rules and its
// mouse through the control's mouse steps; the widget's own handlers run where those say.
// Every handler runs guarded, so nothing a step throws leaves the event.
#pragma once

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "controls/base/control.h"
#include "controls/base/errors.h"
#include "controls/base/focus.h"
#include "controls/base/key_pipeline.h"
#include "platform/qt_keys.h"

namespace qel::ui {

// Qt delivers events to the virtual handlers of W; the overrides here turn them into calls on the
// Control part. Key handlers leave W's own handling to the key pipeline, which can reach it
// through BaseKeyPress and BaseKeyRelease, while the focus, mouse and resize handlers call W
// themselves, before or after the step. The one piece of state is clicking_, which carries a left
// press over to its release so that Click can follow MouseUp.
inline MouseButton MouseButtonOf(Qt::MouseButton button)
{
    return button == Qt::RightButton    ? MouseButton::mbRight
           : button == Qt::MiddleButton ? MouseButton::mbMiddle
                                        : MouseButton::mbLeft;
}

template <class W>
class WidgetControl : public W, public Control {
public:
    // W comes first in the base list so that the QWidget part is already built when Control
    // receives its reference. The widget starts without a Qt parent; the owner goes to the
    // component side only.
    explicit WidgetControl(Component* owner)
        : W(nullptr), Control(static_cast<QWidget&>(*this), owner)
    {
    }

    // Runs while both bases are still whole; after this body Control is destroyed first, then W.
    ~WidgetControl() override { DestroyComponents(); }

    void BaseKeyPress(QKeyEvent* event) override { W::keyPressEvent(event); }
    void BaseKeyRelease(QKeyEvent* event) override { W::keyReleaseEvent(event); }

protected:
    bool event(QEvent* e) override
    {
        // The hook sits in event() because QWidget::event uses Tab and Backtab to move the focus
        // before keyPressEvent is called, so a hook placed there would miss them.
        if (e->type() != QEvent::KeyPress) return W::event(e);
        bool taken = false;
        // A hook that throws leaves taken false, and the key goes on to the widget as usual.
        Guarded([&] { taken = RunApplicationHook(*this, static_cast<QKeyEvent*>(e)); });
        if (taken) return true;
        const bool handled = W::event(e);
        ForgetHookedKey();
        return handled;
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        Guarded([&] { RunKeyDown(*this, e); });
        // An ignored key event travels on to the parent widget; accepting it keeps a key from
        // running the steps of a parent control as well.
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        Guarded([&] { RunKeyUp(*this, e); });
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        W::focusInEvent(e);
        Guarded([&] { FocusEntered(*this, e->reason()); });
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        W::focusOutEvent(e);
        Guarded([&] { FocusLeft(*this, e->reason()); });
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) clicking_ = true;
        Guarded([&] {
            MouseDown(MouseButtonOf(e->button()), ShiftStateFromQt(e->modifiers(), e->buttons()),
                      e->position().toPoint().x(), e->position().toPoint().y());
        });
        W::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        W::mouseReleaseEvent(e);
        // A click needs the left button pressed and released on this widget: dragging out before
        // the release cancels it. In a widget 80 pixels wide, x = 79 still counts and x = 80 does
        // not.
        const bool click = clicking_ && e->button() == Qt::LeftButton &&
                           W::rect().contains(e->position().toPoint());
        // Only the left release clears the flag, so a right click made while the left button is
        // down does not lose the click.
        if (e->button() == Qt::LeftButton) clicking_ = false;
        Guarded([&] {
            MouseUp(MouseButtonOf(e->button()), ShiftStateFromQt(e->modifiers(), e->buttons()),
                    e->position().toPoint().x(), e->position().toPoint().y());
            // Shares the guard with MouseUp, so a MouseUp that throws also skips the click.
            if (click) Click();
        });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // QWidget's own double-click handler calls mousePressEvent, so for a W that keeps it
        // MouseDown runs again before DblClick.
        W::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton) Guarded([&] { DblClick(); });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Guarded([&] {
            MouseMove(ShiftStateFromQt(e->modifiers(), e->buttons()), e->position().toPoint().x(),
                      e->position().toPoint().y());
        });
        W::mouseMoveEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        bool handled = false;
        if (OnContextPopup) Guarded([&] { OnContextPopup(this, e->pos(), handled); });
        if (!handled) W::contextMenuEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        W::resizeEvent(e);
        // The first resize of a widget carries an invalid old size; passing the new size instead
        // means no change for anchored children.
        Guarded([&] { AlignChildren(e->oldSize().isValid() ? e->oldSize() : e->size()); });
    }

private:
    bool clicking_ = false;
};

}  // namespace qel::ui
