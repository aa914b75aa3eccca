// The statements kept for programs of the older character-mode product that need nothing of
// the data files: saved screens by number (SAVES3, REDSP3), the full-screen flag (FORCE3),
// the extra memory areas as a fill (FILLMEM) and as a sorted table of fixed records (SORT3),
// a substring into a field (EQU_MID), the day and month of a date (EQU_DAY, EQU_XMT), and
// WRAP3, which does nothing. RUN is replace_program.h's; the sequential files are the file
// statements' (data/commands/legacy_files.cpp).
//
// Invariants:
//  - Nothing here writes outside an extra memory area or the target field's own bytes,
//    whatever the operands or another runtime sharing the area ask.
//  - SORT3 keeps the operand of its record's field, never its address, so a field that is
//    given new storage between set-up and insert is read where it now lives.
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {

class TPrgData;

void CmdWRAP3(TPrgData& program);    // 171
void CmdSAVES3(TPrgData& program);   // 169
void CmdREDSP3(TPrgData& program);   // 170
void CmdFORCE3(TPrgData& program);   // 179
void CmdFILLMEM(TPrgData& program);  // 122
void CmdSORT3(TPrgData& program);    // 63
void CmdEQUMID(TPrgData& program);   // 176
void CmdEQUDAY(TPrgData& program);   // 177
void CmdEQUXMT(TPrgData& program);   // 178

// These and RUN into the command table.
void InstallLegacyCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
