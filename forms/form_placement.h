// A designed form's placement kept in the settings store under its program's and its own name
// ("Software\Dunvale\QEL Pro\Form Loc Size Storage\PROGRAM-FORM\"): Top, Left, Width and
// Height as 32-bit values and DateTime as the 8 bytes of the form's RememberSizeDate.
//
// Invariants:
//  - A placement is used only when it was saved with the same RememberSizeDate, so a form the
//    designer changed (and gave a new date) starts where it was designed.
//  - A restored placement lies on the screen: a placement saved on another monitor is moved
//    and cut into the available screen area, never left out of reach.
//  - A value that is missing or cannot be read leaves the form as it is.
#pragma once

#include <string>

namespace qel::forms {

class TQELForm;

std::string FormPlacementKey(const TQELForm& form);
void SaveFormPlacement(const TQELForm& form);
// True when the placement was restored.
bool RestoreFormPlacement(TQELForm& form);

}  // namespace qel::forms
