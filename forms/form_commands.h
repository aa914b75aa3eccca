// The statements a form program manages its forms and controls with: properties set on one
// named object or on all, a whole form enabled or disabled, the focus moved, forms loaded,
// saved, released and activated, labels posted or run along their earlier definitions, and
// WAIT and RANDOMIZE, which need no form. EDIT_RTM starts the configured report designer.
//
// Invariants:
//  - A statement with a USE_FORM works on that form only while it runs, and only when the
//    handle registry knows the handle as a live form; the current form comes back after.
//  - A released form goes through the forms' deferred release, so releasing the form whose
//    handler is running never frees it under that handler.
//  - SAVE_FORM writes the text form of the form's tree to the disk file it names with the
//    extension ".dfm", and asks before it overwrites that very file.
//  - The report designer is started without a shell, from its argument list, and the
//    logon password reaches it only through the secret descriptor (platform/child_process.h).
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::forms {

void CmdSET_OBJECT(TPrgData& program);
void CmdSET_ALL_OBJECTS(TPrgData& program);
void CmdDISABLE_ALL(TPrgData& program);
void CmdENABLE_ALL(TPrgData& program);
void CmdSET_FOCUS(TPrgData& program);
void CmdLOAD_FORM(TPrgData& program);
void CmdSAVE_FORM(TPrgData& program);
void CmdRELEASE_FORM(TPrgData& program);
void CmdACTIVATE_FORM(TPrgData& program);
void CmdINHERITED(TPrgData& program);
void CmdPOSTMSG(TPrgData& program);
void CmdEDIT_RTM(TPrgData& program);
void CmdWAIT(TPrgData& program);
void CmdRANDOMIZE(TPrgData& program);

void InstallFormManagementCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::forms
