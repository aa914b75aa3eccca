// The character printing statements and the helpers other parts of the runtime print
// through: page breaks, form feeds, boxes, blank lines, and choosing the destination.
//
// Invariants:
//  - A statement's PTW switch lasts for that statement only.
//  - A form program without character windows gets no print output; PTOF, CLSPF, LD_PDRV
//    and SHOW_PLINE do nothing in any form program.
//  - The print-file-open flag is the open print file itself: set when a disk or spool file
//    opens, cleared when it closes, so CLSPF and PSET's PWHR D see the truth.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/output/print_destination.h"
#include "core/vm/command_table.h"

namespace qel {

class TPrgData;

// Ejects a page on the current destination.
void PrintFormFeed(TPrgData& program);
void PrintBlankLines(TPrgData& program, int32_t count);
// A line or rectangle between the centres of two character cells, on the printer's canvas or
// over the current text window (where `clear` takes the boxes away and draws none); other
// destinations have no place for one.
void DrawPrintBox(TPrgData& program, int32_t column1, int32_t row1, int32_t column2, int32_t row2,
                  bool clear, int32_t color, int32_t lineWidth);
// Sets the program's print destination, or asks for it in "Print Where?" (A and L; X for a
// report, which only records the choice); D makes `fileName` the
// disk file at once.
void SelectPrintDestination(TPrgData& program, char letter, std::string_view fileName = {});

void CmdPBLNK(TPrgData& program);       // 34
void CmdPBOX(TPrgData& program);        // 35
void CmdPCHR(TPrgData& program);        // 36
void CmdPON(TPrgData& program);         // 38
void CmdPVERT(TPrgData& program);       // 40
void CmdPTOF(TPrgData& program);        // 53
void CmdCLSPF(TPrgData& program);       // 78
void CmdPSET(TPrgData& program);        // 110
void CmdLD_PDRV(TPrgData& program);     // 149
void CmdSHOW_PLINE(TPrgData& program);  // 164

void InstallPrintCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
