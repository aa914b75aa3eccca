// The statements that put field values on the character screen outside a screen format:
// PMSG and its short form "?", DISPF and SAY, and the list and operand writers they share
// with printing.
//
// Invariants:
//  - PMSG's destination switch and full-screen mode last for the one statement; an output
//    position outside the output area prints nothing and runs neither WAIT nor the line end.
//  - DISPF draws only inside the screen and the current window, reads only the elements its
//    array has and never bytes past an element; a position, offset or width outside them
//    shows nothing.
//  - Nothing here acts in a designed-form program.
#pragma once

#include <cstdint>
#include <span>

#include "core/program/operand.h"
#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

// Writes each operand of the list at the output position in turn.
void PrintFieldList(TPrgData& program, Operand list);
// Writes one operand's value at the output position.
void PrintOperand(TPrgData& program, Operand op);

void CmdPMSG(TPrgData& program);   // 1 PMSG and ?
void CmdDISPF(TPrgData& program);  // 16
void CmdSAY(TPrgData& program);    // 23

// Puts the handlers above into the command table at their statements' opcodes.
void InstallFieldOutputCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
