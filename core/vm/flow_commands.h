// The statements that move the program counter: jumps to labels and stored locations,
// subroutine calls and returns, the branches and loops the compiler makes of IF, WHILE, FOR
// and SELECT/CASE, the multi-way ON, and the small statements that live beside them (company
// code, keyboard Caps state, block braces, the array sort SORTA), plus the argument binding of
// user-defined functions (FUNC) and commands (CMD). FUNC binds the values a library call
// passed when there are any (core/vm/function_args.h), else its own call's arguments.
//
// Invariants:
//  - A label that exists but has no code position (target below 0) makes no jump: a jump goes
//    on with the next statement and a call pushes nothing. A label number the program does
//    not have is a fatal error.
//  - A code position taken from a field (GOTOL, GOSUBL) is used only when it lies inside the
//    program's code; anything else is a fatal error and the counter stays.
//  - A call pushes its return frame whole before it jumps, or does not jump at all.
//  - SORTA reads and writes only the storage of the arrays it names.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/vm/execute_loop.h"

namespace qel {

struct TempFldsHldr;

class TPrgData;

// Label jumps that honour "no code position, no jump". True when the counter moved.
bool JumpToLabelIfPlaced(TPrgData& program, int32_t labelNumber);
// Pushes the return frame and jumps; nothing when the label has no position or the stack is
// full.
bool GosubLabel(TPrgData& program, int32_t labelNumber);

// What an IF-record statement does with its test's outcome: the branch its kind names when
// true, past its block (or its one statement) when false. IFDUP and IFNA test other things.
void IfBranch(TPrgData& program, bool outcome);

// The Caps state that entry controls apply. It is the runtime's own: other applications'
// keyboard state is never changed.
bool& CapsLockState();

// Pairs the first arguments with the first parameters and stores each argument's value into
// its parameter; an argument that is the parameter itself is left alone. An argument that is
// a temporary is read as `callerTemps` (the caller's, saved as its call began) holds it.
void BindArguments(TPrgData& program, std::span<const Operand> arguments,
                   std::span<const Operand> parameters,
                   const TempFldsHldr* callerTemps = nullptr);
// The same for values a library call passed (already resolved in the calling program).
void BindArguments(TPrgData& program, std::span<const TFldDesc> values,
                   std::span<const Operand> parameters);
// The argument list the last user-defined command call remembered (CMD binds it).
Operand RememberedCommandArguments(const TPrgData& program);

void CmdGOTO(TPrgData& program);     // 22
void CmdGOSUB(TPrgData& program);    // 21
void CmdGOTOL(TPrgData& program);    // 124
void CmdGOSUBL(TPrgData& program);   // 150
void CmdGETLBL(TPrgData& program);   // 151
void CmdON(TPrgData& program);       // 30
void CmdRET(TPrgData& program);      // 32
void CmdIF(TPrgData& program);       // 59
void CmdELSE(TPrgData& program);     // 66
void CmdWHILE(TPrgData& program);    // 67
void CmdJUMP(TPrgData& program);     // 69 ENDW, 192 "{"
void CmdLOOPIF(TPrgData& program);   // 70
void CmdEXITIF(TPrgData& program);   // 71
void CmdFOR(TPrgData& program);      // 72
void CmdNEXT(TPrgData& program);     // 220
void CmdSELECT(TPrgData& program);   // 68
void CmdCASE(TPrgData& program);     // 147
void CmdCO(TPrgData& program);       // 43
void CmdKBDUP(TPrgData& program);    // 159
void CmdSORTA(TPrgData& program);    // 52
void CmdFUNC(TPrgData& program);     // 73
void CmdCMD(TPrgData& program);      // 74
void CmdCALLCMD(TPrgData& program);  // 75

// Puts the handlers above into the command table at their statements' opcodes.
void InstallFlowCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
