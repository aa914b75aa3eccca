// LOAD_MODAL_FORM's form: a form file a running program shows modally and waits on. The form
// is loaded as the program's other forms are (LoadFormInto), shown application-modal and
// waited on, one message per pass, until it has a modal result, is closed, or the program or
// the runtime ends; then it is released and the form that asked is current again.
//
// Invariants:
//  - The program's modal-form depth counts the form for exactly as long as it shows, so a
//    QUIT inside it is refused.
//  - Whatever ends the wait, the form is released once and never touched after its program
//    went: the program's end releases its forms itself.
//  - A form closed without a modal result answers mrCancel (2). A button's ModalResult is
//    the form's once it is clicked; what was posted to the form still runs before the wait
//    ends, so the button's click label runs and may set the result back to 0.
//  - The released form belongs to no program, so that what still reaches it (its
//    activation) makes it no program's current form.
#pragma once

#include <cstdint>
#include <string>

namespace qel {
class TPrgData;
}

namespace qel::forms {

inline constexpr int32_t kModalCancel = 2;

// The modal result; -1 with `name` cleared when the form file gives no form.
int32_t RunModalForm(TPrgData& program, std::string& name);

}  // namespace qel::forms
