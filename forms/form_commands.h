// The statements a form program manages its forms and controls with: properties set on one
// named object or on all, a whole form enabled or disabled, the focus moved (onto a hidden
// page's control with its pages, or onto a data grid's column by the column's name), forms
// loaded, saved, released and activated, labels posted or run along their earlier
// definitions, and WAIT and RANDOMIZE, which need no form. EDIT_RTM starts the configured
// report designer. The table entries of WTREE, LISTVIEW and CHECK_SPELLING are set here too;
// their handlers live in tree_commands.h and spell_commands.h.
//
// Invariants:
//  - A statement with a USE_FORM works on that form only while it runs, and only when the
//    handle registry knows the handle as a live form; the current form comes back after.
//  - A released form goes through the forms' deferred release, so releasing the form whose
//    handler is running never frees it under that handler.
//  - SAVE_FORM writes the text form of the form's tree to the disk file it names with the
//    extension ".dfm", and asks before it overwrites that very file; a form released while
//    it asks is not saved.
//  - The report designer is started without a shell, from its argument list, and the
//    logon password reaches it only through the secret descriptor (platform/child_process.h).
#pragma once

#include <cstddef>
#include <span>

#include "core/vm/command_table.h"
#include "core/program/program_services.h"

namespace qel {
class TPrgData;
namespace ui {
class Control;
}
}  // namespace qel

namespace qel::forms {

class TQELForm;

// The form a USE_FORM operand names is the current form for the scope; a handle that is no
// live form leaves no current form, so the statement finds nothing to work on.
class UseFormScope {
public:
    UseFormScope(TPrgData& program, std::size_t offset);
    ~UseFormScope();
    UseFormScope(const UseFormScope&) = delete;
    UseFormScope& operator=(const UseFormScope&) = delete;

private:
    TPrgData& p_;
    FormId saved_;
};

// The control shown, with the pages and panels it lies in up to the form.
void ShowWithParents(TQELForm& form, ui::Control& control);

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
