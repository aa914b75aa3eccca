// Commands that programs may still contain but that this runtime accepts and ignores.
//
// They did work only on the hardware and systems of their day (printer lists, direct screen
// memory, interrupts, ports). A program that uses them runs on unchanged, so each handler
// does nothing and reports nothing; the command table points their opcodes here.
#pragma once

namespace qel {

void CmdLIST();      // opcode 84
void CmdDISPM();     // opcode 121
void CmdINT();       // opcode 155
void CmdAUTO_RUN();  // opcode 165
void CmdMEM_PTR();   // opcode 167
void CmdMEM_SPC();   // opcode 168
void CmdPORT();      // opcode 184

}  // namespace qel
