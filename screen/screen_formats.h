// Screen formats and the saved screen: MOUNT lays a compiled screen format on the current
// text window (its text lines as row captions, its field items as entry controls) or mounts a
// report format for printing; SAVES and REDSP save and restore the window stack; FORMAT sets
// or applies a numeric field's edit flags. The format's bytes are core/program/mount_format.h.
//
// Invariants:
//  - A mount reads only bytes of the program's constant pool, and never more than the format
//    states; a part code it does not know ends the screen mount before the screen is shown.
//  - A screen format writes only into the window's text rows and lays at most 256 controls.
//  - REDSP never frees the base window (the window stack keeps it).
//  - The print destination is chosen through PrintServices, never by this file itself.
#pragma once

#include <cstdint>
#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
struct DisplaySettings;
}  // namespace qel

namespace qel::screen {

class TextWindow;

// A text-line byte of a screen format as the box settings show it (code page 437).
uint8_t FormatTextByte(uint8_t byte, const DisplaySettings& display);

void CmdMOUNT(TPrgData& program);    // 28
void CmdSAVES(TPrgData& program);    // 50
void CmdREDSP(TPrgData& program);    // 45
void CmdREMOUNT(TPrgData& program);  // 102
void CmdFORMAT(TPrgData& program);   // 120

// Puts the handlers above into the command table at their statements' opcodes.
void InstallScreenFormatCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
