// The widget side of value transfer: what each data-entry control class shows of its bound
// field, and what of its value it stores there (core/vm/field_transfer.h holds the readers
// and writers themselves, which know no widget).
//
// Invariants:
//  - A control that is no data-entry control, or whose FieldLink is unbound, is left alone
//    and stores nothing.
//  - An array field shows and takes the element the control's FieldLink addresses.
//  - A store never runs program code; showing a field runs only what the caller runs around
//    it (the refresh's Disp label).
#pragma once

namespace qel::ui {
class Control;
}

namespace qel::forms {

// Stores the value the control shows into its field; with `redisplay` (the entry is over)
// the control then shows the value the field took. Without it, what is being typed stays as
// typed.
void StoreControlToField(ui::Control& control, bool redisplay);
// Shows the field's value in the control, by the control's class.
void ShowFieldInControl(ui::Control& control);

}  // namespace qel::forms
