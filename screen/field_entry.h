// Field entry: ENTER takes one value from the user in the entry control that shows the field
// on the current window (or in a temporary control at a cell), stores it by the field's type,
// validates it and decides where the program goes next; REENT runs the last ENTER again.
//
// Invariants:
//  - The entry loop runs on the user-interface thread and only pumps messages: the keys and
//    clicks that arrive meanwhile set the program's entry requests, which the loop reads.
//  - Esc and AUTOENTER store nothing; Esc after a rejected value puts back the value the field
//    held when the entry began, so a later save never writes a value that was refused.
//  - A whole-number field never takes a number outside its type's range: such a value is
//    refused as invalid instead of wrapping.
//  - An entry run while another waits (from a help or trap routine) gives the outer one back
//    its keys, focus control and click settings when it ends, so the outer entry can be left.
//  - The key that ends the entry is taken: no key waits after it (a key wait that follows
//    waits for the next key), though its code stays for LSTCHR; a trapped key stays ready
//    for the trap's routine.
//  - An AT cell off the screen makes no temporary control.
//  - A field's NUL bytes show as blanks; an A field whose text is left as it was shown keeps
//    the NULs inside that text (its tail is blank-padded, as every stored text is).
//  - The back search only reads the code: it moves the program counter, nothing else, and
//    leaves the statement buffer holding this ENTER's operands.
//
// States of one ENTER (`FieldEntry` in field_entry.cpp). Keys set flags of the program's
// `EntryState` inside the wait (`FormKeyDown`, screen/screen_keys.cpp); the loop reads them
// once per pass, one key per pass.
//
//   state     what moves it on                                    to        done by
//   starting  PRE false, or no control shows the field            (ends)    Run
//             (warning: no control)
//             otherwise: focus, text selected                     waiting   Run
//   waiting   Tab, Enter, Down (leaveField); Shift+Tab, Up        leaving   Loop
//             (leaveField, backwards); a click on another
//             field's ENTER (leaveField, the counter at it); ACR
//             and the field full; a set key trap (trapPending)
//             a set GOSUB trap: the value stored, not validated   ending    Loop
//             Ctrl+R (restoreRequest): the text as it began       waiting   Loop
//             Esc (escPressed), AUTOENTER (autoEnter): nothing    ending    Loop
//             stored
//             the wait ends (program gone, runtime closing) or    lost      Loop
//             the control goes
//   leaving   the value stored and valid                          ending    Store, Validate
//             out of range, a bad date, VALID false: refused,     waiting   Refuse
//             the text selected, the counter back at this ENTER
//   ending    shows the value, raises the trap, runs POST; after  (ends)    AfterLoop,
//             backwards goes to UPAR's label or the entry before              EntryBackSearch
//             (EntryBackSearch); AUTO_SRCH finds; an empty masked
//             field is entered again (REENT); the outer entry
//             gets its keys back                                            HandBackToOuter
//   lost      nothing of the program is touched                   (ends)    Run
#pragma once

#include <cstdint>
#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

void CmdENTER(TPrgData& program);  // 33
void CmdREENT(TPrgData& program);  // 58

// On a step back without an UPAR label: finds the entry before this one (skipping blocks,
// honouring UPAR statements and re-entering a FOR body for its previous pass) and sets the
// program counter there; without one the program goes on after the ENTER.
void EntryBackSearch(TPrgData& program);

void InstallFieldEntryCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
