// The statements that pass control between programs (CHAIN, QUIT, EXEC, RAP and CHAINR with
// the program slots, PARAM), the trace log statement (TRACE), the one-shot flags that the
// next screen statement reads, a few small statements (BELL, SOUND, PLAYWAV, CURSOR, UPAR,
// WRAP, REWRAP, CLRPE, PRTALL), and the statements that are accepted and do nothing.
//
// Invariants:
//  - A parameter list holds at most kParameterListSize bytes; a larger one is refused and the
//    list stays empty.
//  - Values handed between runtimes (ChainParamText, PARAM) arrive whole: a quote inside a
//    value is doubled on the way out and undoubled on the way in, and a comma inside quotes
//    does not split.
//  - A program run from a slot is freed, and its caller made current again with its
//    field-entry flag back, whatever happens while it runs.
//  - Nothing is started through a shell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/operand.h"
#include "core/vm/execute_loop.h"

namespace qel {

class TPrgData;
class InstanceTable;

// The longest a sound may hold up the program.
inline constexpr int kMaxSoundMilliseconds = 30000;

// ---- Parameter lists ----
// Resolves the list operand at that offset of the current statement into the program's list.
void CopyParamList(TPrgData& program, std::size_t operandOffset);
// Clears the target's list; resolves the operand in `program`; its bytes become the target's
// list, or warning 412 (list left empty) when they are more than the list holds.
void SetParamList(TPrgData& program, char type, uint32_t ref, TPrgData& target);
// The text a new runtime gets for PARAM: "'" then 'value' items separated by commas, then "'",
// framed in double quotes; quotes inside a value are doubled.
std::string ChainParamText(TPrgData& program);
// The parts of a parameter text split at commas outside quotes (empty parts kept), as given.
std::vector<std::string> SplitParamText(std::string_view text);
// What PARAM stores of one part; nothing when the part is too short.
std::optional<std::string> ParamPartValue(std::string_view part);
// PARAM's work: stores the parameters into the fields of the list.
void ReceiveCmdLineParams(TPrgData& program, std::span<const Operand> fields);

// ---- Program slots ----
// Runs slot n (1..10) of the current program as its child, to completion.
void RunProgramSlot(int32_t slot);

// ---- One-shot flags ----
bool TakeNoValidMsg(TPrgData& program);
bool TakeAutoEnter(TPrgData& program);
bool TakeModalFlag(TPrgData& program);


void CmdCHAIN(TPrgData& program);    // 48
void CmdQUIT(TPrgData& program);     // 87
void CmdEXEC(TPrgData& program);     // 86
void CmdRAP(TPrgData& program);      // 76
void CmdCHAINR(TPrgData& program);   // 77
void CmdPARAM(TPrgData& program);    // 113
void CmdTRACE(TPrgData& program);    // 154
void CmdBELL(TPrgData& program);     // 4
void CmdSOUND(TPrgData& program);    // 153
void CmdPLAYWAV(TPrgData& program);  // 181
void CmdCURSOR(TPrgData& program);   // 3
void CmdUPAR(TPrgData& program);     // 108
void CmdWRAP(TPrgData& program);     // 133
void CmdREWRAP(TPrgData& program);   // 134
void CmdCLRPE(TPrgData& program);    // 107
void CmdPRTALL(TPrgData& program);   // 142

void InstallProgramControlCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
