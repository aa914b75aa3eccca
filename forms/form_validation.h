// The checks of what a user types into a designed form: a control's (or grid column's)
// compiled valid expression, evaluated when it is left or when the program asks for the
// whole form (VALID_CHECK) or a grid's columns (GRID_VALID_CHECK), and its allowed
// characters, filtered as they are typed.
//
// Invariants:
//  - A failed check never raises an error: it shows the control's ValidMsg (or the fixed
//    message) unless the one-shot NOVLDMSG mark was set, moves the focus back, answers false.
//  - ValidUserEsc and NOVLDMSG are one-shot marks: the next check consumes them.
//  - The allowed-characters filter removes exactly the refused characters of what an edit
//    inserted (one typed character or a pasted text), leaving the rest of the text as it was;
//    a change that only removes text is never refused. The text it puts back fires no
//    second filter (the busy flag).
#pragma once

#include <string_view>

#include "controls/base/control.h"

namespace qel {
class TPrgData;
}

namespace qel::ui {
class TQELDGItem;
}

namespace qel::forms {

// True when the control may be left; on a failure with `refocus` it has the focus again.
bool ValidateOnExit(ui::Control& control, bool refocus);
// The component's ValidMsg, or the fixed field message when it is empty; nothing for a
// component without a valid message.
void ShowVldMsg(ui::Component& component);
// True when the grid cell of the column may be left; `force` checks a column that is not
// checked on exit.
bool ValidateGridCell(TPrgData& program, ui::TQELDGItem& column, bool force);
// False when the change just made to the control's text was refused (wholly: the text is as
// it was before); true lets it go on, with the refused characters taken out of what it
// inserted. Controls that are no line edit, and an empty allowed text, let everything pass.
bool CheckAllowedChars(ui::Control& control, const QString& allowed);
// The text the allowed-characters filter compares the next change with: the control's text
// as it was when the control was entered.
void RememberTextForFilter(ui::Control& control);
// VALID_CHECK(): every bound data-entry control of the program's current form, in component
// order, up to the first that fails (shown with its parents, focused).
bool ValidateFormFields(TPrgData& program);
// GRID_VALID_CHECK(): every checked column of the named grid; the first that fails becomes
// the grid's current column. A missing form or grid is a warning and answers true.
bool ValidateGridColumns(TPrgData& program, std::string_view grid);

}  // namespace qel::forms
