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
//  - An AT cell off the screen makes no temporary control.
//  - A field's NUL bytes show as blanks; an A field whose text is left as it was shown keeps
//    the NULs inside that text (its tail is blank-padded, as every stored text is).
//  - The back search only reads the code: it moves the program counter, nothing else, and
//    leaves the statement buffer holding this ENTER's operands.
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
