// Where the file statements join the runtime: their opcodes in the command table, the file
// keys' defaults in the services.
#include "core/program/opcodes.h"
#include "core/shared/runtime_services.h"
#include "core/vm/command_table.h"
#include "data/commands/file_commands.h"
#include "data/commands/installers.h"

namespace qel::files {

// Each entry is a plain assignment indexed by opcode, so a later one for the same opcode silently
// replaces the earlier.
void InstallFileCommands()
{
    auto& table = CommandTable();
    table[kOpcodeOPEN] = CmdOPEN;
    // OPENV shares OPEN's handler, so a change to CmdOPEN affects both statements.
    table[kOpcodeOPENV] = CmdOPEN;
    table[kOpcodeROPEN] = CmdROPEN;
    table[kOpcodeCLOSE] = CmdCLOSE;
    table[kOpcodeSAVE] = CmdSAVE;
    table[kOpcodeDEL] = CmdDEL;
    table[kOpcodeDALL] = CmdDALL;
    table[kOpcodeCLR] = CmdCLR;
    table[kOpcodeFIND] = CmdFIND;
    table[kOpcodeFINDV] = CmdFINDV;
    table[kOpcodeREL] = CmdREL;
    table[kOpcodeSCAN] = CmdSCAN;
    table[kOpcodeSCANCONTINUE] = CmdScanContinue;
    table[kOpcodeSCANEND] = CmdScanEnd;
    // Handlers private to their own files cannot be named here; their installers write them into
    // this same table through a span.
    InstallArrayCommands(table);
    InstallFileStateCommands(table);
    InstallFileAdminCommands(table);
    InstallLegacyFileCommands(table);
    table[kOpcodeTRANSX] = CmdTRANSX;
    table[kOpcodeREAD] = CmdREAD;
    table[kOpcodeWRITE] = CmdWRITE;
    table[kOpcodePUT_FLD] = CmdPUTFLD;
    table[kOpcodeEXPORT] = CmdEXPORT;
    table[kOpcodeIMPORT] = CmdIMPORT;
    // The services hold only an address; the object is a function-local static, so it outlives
    // this call and must not be deleted.
    Services().fileKeys = &FileKeyDefaults();
}

}  // namespace qel::files
