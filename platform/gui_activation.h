// The window that was active when a box or dialog opened gets the activation back when it
// closes. A window manager does this for a dialog's parent, but not every one does, and the
// offscreen platform of a run without a display activates nothing: the person's next key or
// click would reach no window, or the character screen behind a form.
//
// The window system activates asynchronously: a box opened at once after another may find
// no window active yet, so a caller that asks several in a row names the window to give the
// activation back to once the last has closed.
//
// Invariants: only a window that is still shown is activated again, and only when another
// window (or none) is active once the dialog has closed. GUI thread only; a stack object
// around the dialog's exec() (or around the caller's run of dialogs).
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qel {

class ActivationKept {
public:
    ActivationKept() : window_(QApplication::activeWindow()) { }
    explicit ActivationKept(QWidget* window) : window_(window) { }
    ~ActivationKept()
    {
        if (window_ != nullptr && window_->isVisible() && QApplication::activeWindow() != window_)
            window_->activateWindow();
    }
    ActivationKept(const ActivationKept&) = delete;
    ActivationKept& operator=(const ActivationKept&) = delete;

private:
    QPointer<QWidget> window_;
};

}  // namespace qel
