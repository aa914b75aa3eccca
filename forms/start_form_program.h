// The two ways a program's form comes alive. The start of a form program (".RWN"): the program loaded and linked to the program that
// asked for it, its main form created, loaded and placed, its OpenFiles label run, its
// controls bound, its OnStart label ("START" when the form names none) run, and the form
// shown and filled from the fields. It returns once the form shows; from then on the program
// runs on its form's events. LoadFormInto is the way of the forms a running program opens
// itself (LOAD_FORM, LOAD_MODAL_FORM): loaded, placed, made the program's current form, its
// OpenFiles run, bound, its OnStart run and refreshed, but left for the caller to show.
//
// Invariants:
//  - Whatever way a start fails, nothing half-made is left: the form is released before
//    the program is freed, and the program that asked is current again.
//  - OpenFiles runs before the controls are bound, OnStart after; a program whose OpenFiles
//    or OnStart quits shows no form.
//  - While the main form is made and its start labels run, its activation is ignored.
#pragma once

#include <string>
#include <string_view>

namespace qel::forms {

// The program file a start of `name` runs: its extension replaced by ".RWN".
std::string FormProgramFileName(std::string_view name);

void StartFormProgram(std::string_view name);

class TQELForm;

// Loads the form file `name` into `form` for the current program. On success `name` comes
// back as the form's component name, on failure (the file does not load, or holds the form
// the target already was) as the empty text; the caller then releases the form. With
// `modal` the program's current form, the one that asked, is disabled.
void LoadFormInto(TQELForm& form, std::string& name, bool modal);

}  // namespace qel::forms
