// The menu statements of the character screen: NMENU and MENU run a light-bar menu over the
// program's windows and leave the choice in CNTR; WMENU asks the current designed form for a
// pop-up menu; WHELP opens a help file through the help viewer; SETLINE fills a field with
// the bytes of another value.
//
// Invariants:
//  - A menu runs with the screen saved at a mark and put back to it afterwards, whatever
//    routines run from the menu opened; the current window gets its active look back.
//  - NMENU's sub-menus are numbered 1..kMaxSubMenus and kept for the program's life.
//  - WHELP opens only an http(s) address or an existing page; a name is never handed to a
//    shell or a command.
//  - SETLINE writes only within the field's storage and reads only within the value's.
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

void CmdMENU(TPrgData& program);     // 14
void CmdNMENU(TPrgData& program);    // 27
void CmdSETLINE(TPrgData& program);  // 101
void CmdWMENU(TPrgData& program);    // 197
void CmdWHELP(TPrgData& program);    // 198

void InstallMenuCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
