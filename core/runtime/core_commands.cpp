// The command table as the core fills it: the handlers of every core layer, installed by each
// layer's own installer. It lives at the top of the core because it names them all; the
// layers above add theirs after it (app/app_runtime.cpp).
#include "core/program/opcodes.h"
#include "core/runtime/legacy_commands.h"
#include "core/runtime/program_control.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/command_table.h"
#include "core/vm/flow_commands.h"
#include "core/vm/traps.h"

namespace qel {

void InitCommandTable()
{
    auto& table = CommandTable();
    table.fill(nullptr);
    table[kOpcodeCOMMENT] = CmdNOP;
    table[kOpcodeNOP] = CmdNOP;
    InstallTrapCommands(table);
    InstallAssignmentCommands(table);
    InstallFlowCommands(table);
    InstallProgramControlCommands(table);
    InstallLegacyCommands(table);
}

}  // namespace qel
