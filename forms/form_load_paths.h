// Where a program's designed form comes from and what travels with it: the form file chosen
// by the program's enciphering (".DCY" under its form phrase, else ".DFM"), from the
// file-manager table when it is in use, else from disk; the source attached to the form,
// compiled into the running program once per version of the form file; and the window
// position the form's ScreenPos asks for.
//
// Invariants:
//  - A program whose forms are enciphered never reads a ".DFM" file, one whose forms are
//    plain never a ".DCY" file, whatever extension the name was given with.
//  - Attached source is compiled at most once per form file name and file date: a marker
//    label (FormFileMarkerName) is added to the program before the compile, so a source
//    that failed to compile is not compiled again on the next load either.
//  - A form that cannot be read has said so in the box "Unable to load form: NAME"; nothing
//    else here shows a message of its own.
#pragma once

#include <string>
#include <string_view>

#include "forms/qel_form.h"

namespace qel {
class TPrgData;
}

namespace qel::forms {

// The marker label's name: the file's base name padded to 14 characters and its date as
// date-time text, the whole cut to 32 characters.
std::string FormFileMarkerName(std::string_view fileName, double fileDate);

// The form file `name` (its extension replaced) into `form`, and its attached source
// compiled into the current program. True for an empty name, which loads nothing.
bool LoadFormFile(std::string_view name, TQELForm& form);

// The window position the form's ScreenPos gives; a tpSpecified form is moved to its
// SpecifiedTop and SpecifiedLeft and then keeps its designed position.
TPosition PositionFromScreenPos(TQELForm& form);

}  // namespace qel::forms
