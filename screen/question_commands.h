// The statements that talk to the user outside the text windows or move text inside one:
// ASK asks a yes/no (or OK/Cancel) question and keeps the answer for the ASK function, MSG
// shows a message box or leaves the NOWAIT message panel, ERR shows an ERRMSG text in an
// "Error" box, and SCROLL moves or blanks a rectangle of the current window.
//
// Invariants:
//  - Every box goes through the dialog service, so it is answered from a script in tests and
//    on standard error in a headless run; a box answers only one of the buttons it shows.
//  - SCROLL reads and writes only cells of the current window's text rows: its rectangle is
//    cut to the window, and a start outside it does nothing.
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

void CmdSCROLL(TPrgData& program);  // 51
void CmdERR(TPrgData& program);     // 88
void CmdASK(TPrgData& program);     // 91
void CmdMSG(TPrgData& program);     // 106

// Puts the handlers above into the command table at their statements' opcodes.
void InstallQuestionCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
