// The runtime's designed forms as one group that follows the main program form: minimising
// it hides every other form, restoring it brings them back; another form minimised on its own
// hands the activation to the main program form.
//
// Invariants:
//  - A form whose suspend mark is set (it runs a trap's label, or is hidden with its group)
//    ignores its own window-state changes.
//  - Forms the group hid are suspended until the main program form is restored; forms the
//    user hid otherwise are left alone.
//  - Forms are kept in the order they were made, as QPointers; one that goes leaves the group.
#pragma once

#include <QPointer>
#include <Qt>
#include <vector>

namespace qel::forms {

class TQELForm;

class FormGroup {
public:
    static void Add(TQELForm& form);
    static void Remove(TQELForm& form);
    // The live forms, oldest first.
    static std::vector<TQELForm*> Forms();
    // What a form does when its window state changed from `old` (minimised, restored or
    // maximised).
    static void WindowStateChanged(TQELForm& form, Qt::WindowStates old);
};

}  // namespace qel::forms
