// Binding a loaded form to its program: every component, once and in component order, gets
// the event bridge's handlers, the code locations of the labels the program defines for it
// (a label is named after the component and the event: btnSave.Click), the program field its
// FieldName names and its key traps.
//
// Invariants:
//  - Labels are found by their upper-cased names; a missing label gives -1, a FieldName that
//    is empty, "NONE" in any case, or names no field leaves the control unbound (operand
//    type 0), and a property a component lacks is passed over. Nothing here reports.
//  - Only windowed controls take traps and fields: labels, speed buttons, images, bevels and
//    shapes paint on their parent and have no window of their own.
//  - A bound control never takes more characters than its field shows: its MaxLength is cut
//    to the field's display length, and a memo field, which has no such length, gives 0 (no
//    limit).
//  - Labels compiled later are not seen by controls bound earlier.
//  - Data grids get what needs no grid host: two rows at most, the locations of their
//    labels and their columns' labels, traps and valid expressions; their data hooks and
//    events are their host's.
#pragma once

#include <QString>

#include "controls/base/mask_edit.h"
#include "core/vm/operands.h"

namespace qel::ui {
class Component;
class TQELDGItem;
}

namespace qel::forms {

class TQELForm;

void BindFormControls(TQELForm& form);

// Links the form to the current program: its program, whether it is the program's main
// form and its OnClose location. Gives the OnStart label's name upper-cased.
QString InitFormLink(TQELForm& form, bool mainForm);

// The component's property `property` set to the location of its label for `event`; false
// when it has no such property.
bool BindPrgLocProperty(ui::Component& component, const char* property, const char* event);

// One column of a data grid: its labels (its own label names, else the column's Name and
// the event), traps and valid expression.
void BindGridColumn(ui::TQELDGItem& column);

// Upper case when the field was found and is marked upper case, else `current`.
ui::EditCharCase CharCaseForField(int32_t lookup, ui::EditCharCase current, const TFldDesc& desc);

// Whether the component has a window of its own (and so takes the focus, traps and a field).
bool IsWindowedControl(const ui::Component& component);

}  // namespace qel::forms
