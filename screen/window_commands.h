// The window commands of the character screen: the statements that open, define and activate
// text windows, clear them, colour them, switch full-screen positioning, grey inactive
// windows, set the screen's caption and read or write single characters of a window.
//
// Invariants:
//  - A program field never holds a window's address: WINDEF stores the window's id (its
//    TextWindow::Handle), and WINACT accepts only an id that names a live window of the
//    program's own window stack; 0, a stale or forged id, or another program's window is
//    the fatal error 421, never a look at freed memory.
//  - A row or column a statement names is checked against the window it acts on (its own
//    labels and caption), so nothing is read or written outside a window.
//  - Nothing here acts on windows in a designed-form program; CAPTION, WCOLOR, GRAY and
//    FORCE only set their state there.
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

void CmdCLRSCR(TPrgData& program);      // 2
void CmdScreenChar(TPrgData& program);  // 5 SCRCHR
void CmdCLRLNE(TPrgData& program);      // 7
void CmdCLRSF(TPrgData& program);       // 10
void CmdWINDEF(TPrgData& program);      // 46
void CmdWINACT(TPrgData& program);      // 47
void CmdWINDOW(TPrgData& program);      // 57
void CmdRSCR(TPrgData& program);        // 81
void CmdFORCE(TPrgData& program);       // 94
void CmdSCRN(TPrgData& program);        // 103
void CmdWCOLOR(TPrgData& program);      // 187
void CmdCAPTION(TPrgData& program);     // 189
void CmdGRAY(TPrgData& program);        // 191
void CmdROW_COLOR(TPrgData& program);   // 194

// Puts the handlers above into the command table at their statements' opcodes.
void InstallWindowCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
