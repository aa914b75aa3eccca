// A designed form as a form file's tree: what SAVE_FORM writes and what tests compare.
//
// The root is the form (class TQELForm) with its stored properties; every component the
// form owns follows in the form's component order, nested in the object it was placed in
// (its parent control, its page control, its menu or menu item), with its stored
// properties. Read back with InstantiateForm, it gives a form with the same components in
// the same order and the same properties.
#pragma once

#include "forms/qel_form.h"
#include "forms/stream/form_tree.h"

namespace qel::forms {

FormNode FormTreeOf(const TQELForm& form);

}  // namespace qel::forms
