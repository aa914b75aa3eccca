// The window that was active when a box or dialog opened gets the activation back when it
// closes. A window manager does this for a dialog's parent, but not every one does, and the
// offscreen platform of a run without a display activates nothing: the person's next key or
// click would reach no window, or the character screen behind a form.
//
// Invariants: only a window that is still shown is activated again, and only when another
// window (or none) is active once the dialog has closed. GUI thread only; a stack object
// around the dialog's exec().
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qel {

class ActivationKept {
public:
    ActivationKept() : window_(QApplication::activeWindow()) { }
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
