// Focus enter and exit. See focus.h for the rules.
#include "controls/base/focus.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "controls/base/control.h"
#include "controls/base/form.h"

namespace qel::ui {
namespace {

// Remembers the active control of each focus scope and decides from Qt's focus events when DoExit
// and DoEnter run. On a move inside a scope FocusLeft comes first and runs the old control's exit,
// or refuses and sets holding; FocusEntered then records the new control and runs its enter. The
// widgets are held by QPointer, so one that is deleted reads as null instead of dangling.
struct Scope {
    QPointer<QWidget> scope;
    QPointer<QWidget> active;
    bool holding = false;  // the active control refused to let the focus go
};

Scope& ScopeFor(QWidget* scope)
{
    static std::vector<Scope> scopes;
    std::erase_if(scopes, [](const Scope& s) { return s.scope.isNull(); });
    for (Scope& s : scopes)
        if (s.scope == scope) return s;
    scopes.push_back(Scope{scope, nullptr, false});
    return scopes.back();
}

// A popup takes the keyboard without taking the focus; window activation moves it between
// scopes. Neither is a move inside one.
bool MovesInsideScope(Qt::FocusReason reason)
{
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

}  // namespace

QWidget* FocusScopeOf(QWidget* widget)
{
    if (widget == nullptr) return nullptr;
    if (Form* form = dynamic_cast<Form*>(widget)) return form;
    if (Form* form = ParentForm(widget)) return form;
    return widget->window();
}

Control* ActiveControlOf(QWidget* scope)
{
    return Control::Of(ScopeFor(scope).active);
}

void FocusLeft(Control& control, Qt::FocusReason reason)
{
    if (!control.Entered() || !MovesInsideScope(reason)) return;
    QWidget* scope = FocusScopeOf(&control.widget());
    // Qt has already switched focusWidget() when the focus-out event arrives, so this is where the
    // focus is going. Null means it left the application; the control then stays entered.
    QWidget* now = QApplication::focusWidget();
    if (now == nullptr || now == &control.widget() || FocusScopeOf(now) != scope) return;
    if (!control.CanExit()) {
        // Set before the other control's focus-in arrives, which FocusEntered then ignores.
        ScopeFor(scope).holding = true;
        // Setting the focus from inside the focus-out event would interfere with the move still
        // under way, so it waits for the event loop; the QPointer covers a widget deleted
        // meanwhile.
        QTimer::singleShot(0, &control.widget(), [w = QPointer<QWidget>(&control.widget())] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    // Cleared before the step, so that a DoExit which moves the focus itself does not run the exit
    // twice.
    control.SetEntered(false);
    control.DoExit();
}

void FocusEntered(Control& control, Qt::FocusReason reason)
{
    Scope& s = ScopeFor(FocusScopeOf(&control.widget()));
    Control* previous = Control::Of(s.active);
    // The active control is still the one that refused; only its own return ends the hold, and
    // without running its enter step again.
    if (s.holding) {
        if (previous == &control) s.holding = false;
        return;
    }
    if (reason == Qt::PopupFocusReason && previous == &control) return;
    if (previous == &control && control.Entered()) return;
    // Still entered means FocusLeft skipped the exit, as when the focus went to another window and
    // came back to a different control.
    if (previous != nullptr && previous != &control && previous->Entered()) {
        previous->SetEntered(false);
        previous->DoExit();
    }
    s.active = &control.widget();
    control.SetEntered(true);
    control.DoEnter();
}

}  // namespace qel::ui
