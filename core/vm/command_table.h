// The dispatch tables: one statement handler per opcode, one built-in function handler per
// function slot, and the opcodes the loop and the accelerator know by name.
//
// Invariants: the tables are filled once at start-up (InitCommandTable, InitFunctionTable and
// the installers each subsystem adds) and only read afterwards; an empty slot does nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qel {

class TPrgData;

inline constexpr std::size_t kCommandSlots = 255;
inline constexpr std::size_t kFunctionSlots = 288;  // slot 0 stays empty

inline constexpr uint16_t kOpcodeASSIGN = 15;
inline constexpr uint16_t kOpcodeRET = 32;
inline constexpr uint16_t kOpcodeIF = 59;
inline constexpr uint16_t kOpcodeOPENV = 64;
inline constexpr uint16_t kOpcodeELSE = 66;
inline constexpr uint16_t kOpcodeWHILE = 67;
inline constexpr uint16_t kOpcodeJUMP = 69;
inline constexpr uint16_t kOpcodeFUNC = 73;
inline constexpr uint16_t kOpcodeQUIT = 87;
inline constexpr uint16_t kOpcodeNOP = 114;
inline constexpr uint16_t kOpcodeENDJUMP = 192;  // the jump that closes a structure
inline constexpr uint16_t kOpcodeBRACE = 193;

// A statement handler reads the program's operands and does its one job.
using CommandHandler = void (*)(TPrgData& program);
// A built-in function handler; the evaluator gives them their arguments.
using FunctionHandler = void (*)(TPrgData& program);

std::array<CommandHandler, kCommandSlots>& CommandTable();
std::array<FunctionHandler, kFunctionSlots>& FunctionTable();
// Fill the tables with the handlers the core has; called once at start-up.
void InitCommandTable();
void InitFunctionTable();

void CmdNOP(TPrgData& program);

}  // namespace qel
