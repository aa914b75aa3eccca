// The dispatch tables: one statement handler per opcode, one built-in function handler per
// function slot (the opcodes by name are in core/program/opcodes.h).
//
// Invariants: the tables are filled once at start-up (InitCommandTable, InitFunctionTable and
// the installers each subsystem adds) and only read afterwards; an empty slot does nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/program/opcodes.h"

namespace qel {

class TPrgData;

inline constexpr std::size_t kCommandSlots = 255;
inline constexpr std::size_t kFunctionSlots = 288;  // slot 0 stays empty
static_assert(kLastStatementOpcode < kCommandSlots, "every statement has its slot");

// A statement handler reads the program's operands and does its one job.
using CommandHandler = void (*)(TPrgData& program);
// A built-in function handler; the evaluator gives them their arguments.
using FunctionHandler = void (*)(TPrgData& program);

std::array<CommandHandler, kCommandSlots>& CommandTable();
std::array<FunctionHandler, kFunctionSlots>& FunctionTable();
// Fill the tables with the handlers the core has; called once at start-up. InitCommandTable
// is defined in core/runtime/core_commands.cpp, the one place that sees every core layer.
void InitCommandTable();
void InitFunctionTable();

void CmdNOP(TPrgData& program);

}  // namespace qel
