// Focus enter and exit: the original rules over Qt's focus events.
//
// A focus scope is the nearest form around a widget, or its top-level window when no form
// holds it. Each scope remembers its active control: the one that has, or last had, the
// focus inside it.
//
// Invariants:
//  - DoEnter and DoExit run only for moves inside one scope, the old control's exit before
//    the new control's enter. Focus that leaves for another window, a popup or nowhere, and
//    comes back to the same control, runs neither.
//  - Coming back to a scope at another control runs the exit of the scope's active control
//    then, and the new control's enter.
//  - A control whose CanExit() refuses keeps the focus: it gets it back after the current
//    event, and the control the focus passed through meanwhile runs no step.
#pragma once

#include <QtCore/qnamespace.h>

class QWidget;

namespace qel::ui {

class Control;

QWidget* FocusScopeOf(QWidget* widget);
Control* ActiveControlOf(QWidget* scope);

// From the widget's focus handlers, after Qt's own handling.
void FocusEntered(Control& control, Qt::FocusReason reason);
void FocusLeft(Control& control, Qt::FocusReason reason);

}  // namespace qel::ui
