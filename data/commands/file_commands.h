// The file statements: the handlers of the language's statements on data files, which read
// their operands at the offsets of core/program/statement_layouts.h and do their work through
// the data-file manager, and the default actions of the file keys F5..F9.
//
// Files by file:
//   install.cpp         InstallFileCommands: the handlers into the command table, the file
//                       keys into the services
//   record_loops.cpp    what the record loops share: the counter, the scope, the refresh
//   open_close.cpp      OPEN, OPENV, ROPEN, CLOSE
//   save_delete.cpp     SAVE, DEL, DALL, CLR
//   find_commands.cpp   FIND, FINDV and the file keys' default finds
//   rel_command.cpp     REL: the program's relation table
//   scan_command.cpp    SCAN and the two statements of its loop
//   transaction_command.cpp  TRANSX: the program's transaction
//   text_commands.cpp   READ, WRITE and PUT_FLD on text files
//   export_import.cpp   EXPORT and IMPORT in their five layouts
//   legacy_files.cpp    the older product's sequential files: SSPCF, OPNO, CLSO, RDREC, WTREC
//
// Invariants:
//  - A statement's file operand is read by TBtrv::FileFromOperand, a handle value by
//    TBtrv::HandleFromOperand: the compiler writes both as "N" literals that mean apart.
//  - No handler keeps a slot pointer across anything that may run program code; after such a
//    call a handler checks that its program is still the current one before going on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vm/traps.h"

namespace qel {
class TPrgData;
}

namespace qel::files {

// Puts every file statement into the command table and the file keys' defaults into the
// runtime's services. Called once at start-up, after the core's own handlers.
void InstallFileCommands();

// Stores `value` as a 16-bit whole number (type I, display 5) into the field at `offset`
// of the statement, when one is given: OPENV's handle, TRANSX's status.
void StoreShortNumber(TPrgData& program, std::size_t offset, int32_t value);

// The default actions of F5..F9 while an entry waits.
FileKeyActions& FileKeyDefaults();

void CmdOPEN(TPrgData& program);    // 31 and OPENV 64
void CmdROPEN(TPrgData& program);   // 131
void CmdCLOSE(TPrgData& program);   // 8
void CmdSAVE(TPrgData& program);    // 49
void CmdDEL(TPrgData& program);     // 12
void CmdDALL(TPrgData& program);    // 90
void CmdCLR(TPrgData& program);     // 6
void CmdFIND(TPrgData& program);    // 19
void CmdFINDV(TPrgData& program);   // 26
void CmdREL(TPrgData& program);     // 93
void CmdSCAN(TPrgData& program);    // 137
void CmdScanContinue(TPrgData& program);  // 138
void CmdScanEnd(TPrgData& program);       // 185
void CmdTRANSX(TPrgData& program);  // 54
void CmdREAD(TPrgData& program);    // 98
void CmdWRITE(TPrgData& program);   // 99
void CmdPUTFLD(TPrgData& program);  // 62
void CmdEXPORT(TPrgData& program);  // 80
void CmdIMPORT(TPrgData& program);  // 112

}  // namespace qel::files
