// The record navigator's actions on a form: what its ten buttons do to its data file or to
// the grid it drives, the enabled state of its buttons from the file's state, and the
// NAVIGATOR statement that points it at a file.
//
// Invariants:
//  - A click works on the program of the navigator's form, made current for its length; a
//    navigator on no form of a running program does nothing.
//  - Only the moves (FIRST, PRIOR, NEXT, LAST) consult the Change label, run AfterChange
//    and move the focus; a Change label that answers false leaves the file where it was.
//  - A move past either end lands on that end's record, and on an empty file leaves no
//    record current (the buffer cleared), never a stale one.
//  - DELETE and POST ask first when their confirmation is on; anything but OK, or a label
//    that answers false, writes nothing. A delete ends the click: no AfterChange, no
//    refresh.
//  - A save or delete the engine refuses (a duplicate unique key, a record another runtime
//    holds, a record-manager key that may not change) is reported and leaves the record as
//    it was typed and the stored one as it was.
//  - Every label run may free the form: nothing of the navigator is touched after one once
//    it is gone.
//  - While the navigator drives its attached grid, the program's grid-action depth is
//    raised for the action and comes back to what it was.
#pragma once

#include <span>

#include "controls/navigator/record_navigator.h"
#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::forms {

// The OnClick of every navigator binding meets: button 0..9 of `sender`, which is ignored
// unless it is a navigator.
void NavClick(ui::Component* sender, ui::TNavigateBtn button);

// The buttons enabled by the state of the navigator's file; all disabled while it has no
// file or no key.
void NavigatorButtonState(ui::TQELNavigator& navigator);

// NAVIGATOR: the named navigator of the current form gets the file and key given and the
// no-lock choice.
void CmdNAVIGATOR(TPrgData& program);

// NAVIGATOR into the command table, and the refresh's navigator hook.
void InstallNavigatorCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::forms
