// The form and object functions: published properties of a designed form's controls read
// and set by name, a form shown modally, the current form's name, its status bars, dual-list dialogs and pop-up
// menus, the focused control, and a field linked to another program's record field. The
// forms answer through the core's form services; nothing here knows a control class.
//
// Invariants:
//  - A form-handle argument makes that form current only for the one call, and only when
//    the handle registry knows it as a live form; a handle it does not know stands for no
//    form at all.
//  - LOAD_MODAL_FORM leaves the caller's traps and grid-action depth as they were, whatever
//    the modal form's labels did to them.
//  - A status bar's panel that does not exist is reported with a warning and answered as a
//    missing status bar; it never ends the statement that asked.
#include <optional>
#include <string>

#include "core/program/program.h"
#include "core/output/key_wait.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/vm/traps.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/codepage.h"

namespace qel {

namespace {

constexpr const char* kNoValue = "No Value Returned";
constexpr const char* kObjectNotFound = "Object Not Found";
constexpr const char* kNoActiveObject = "No Active Object";

void FnGET_OBJ_PROP(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string object = ArgTrimmed(p, 1);
    const std::string property = ArgTrimmed(p, 2);
    const CurrentFormScope scope(p, 3);
    TProperty value;
    const bool found = Services().forms->GetObjectProperty(p, object, property, value);
    switch (found ? value.kind : 0) {
    case 'S':
        return SetAlphaResult(p, value.text, resultRef);
    case 'I':
        return SetLongResult(p, value.value, resultRef);
    case 'B':
        return SetLogicalResult(p, (value.value & 0xFF) != 0 ? 1 : 0, resultRef);
    case 'C':
        return SetAlphaResult(p, std::string(1, static_cast<char>(value.value & 0xFF)), resultRef);
    default:
        return SetAlphaResult(p, kNoValue, resultRef);
    }
}

void FnSET_OBJ_PROP(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string object = UpperCase1252(ArgTrimmed(p, 1));
    const std::string property = UpperCase1252(ArgTrimmed(p, 2));
    const TFldDesc value = ArgDesc(p, 3);
    int32_t status = kNoCurrentForm;
    {
        const CurrentFormScope scope(p, 4);
        p.screen.objectPropStatus = kPropertyFound;
        Services().forms->SetPropertyFromValue(p, object, property, value);
        status = p.screen.objectPropStatus;
    }
    SetIntResult(p, status, resultRef);
}

// The modal form sees none of the program's traps but its own, and F1 to F10 and Esc do
// nothing there unless it sets them; the caller's traps, grid depth and form come back.
void FnLOAD_MODAL_FORM(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    std::string name = ArgTrimmed(p, 1);
    const int32_t gridDepth = p.screen.gridActionDepth;
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    // The caller's own copy, not the chain SAVE_TRAPS keeps, which the modal form's labels
    // may use as they like.
    const auto savedTraps = p.trapTable;
    ResetTraps(p, 'I');
    const int32_t result = Services().forms->RunModalForm(p, name);
    if (alive.expired()) return;
    p.screen.gridActionDepth = gridDepth;
    p.trapTable = savedTraps;
    if (p.formProgram && p.screen.currentForm != 0) p.screen.trapsChanged = true;
    // What the modal form's end posted to the forms below it runs before the caller goes on.
    HandleWaitingMessages();
    if (alive.expired()) return;
    SetFunctionResultRef(p, resultRef);
    SetIntResult(p, result, resultRef);
}

void FnGET_FORM_NAME(TPrgData& p)
{
    const FormId form = p.screen.currentForm;
    SetAlphaResult(p, form != 0 ? Services().forms->FormName(form) : std::string(), ResultRef(p));
}

// Panels count from 1; 0 also means the first.
void FnSTATUS_BAR(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string bar = ArgTrimmed(p, 1);
    const int32_t panel = ArgInt(p, 2);
    std::optional<std::string> newText;
    if (ArgGiven(p, 3)) newText = ArgTrimmed(p, 3);
    std::string text;
    const StatusPanelFound found = Services().forms->StatusPanelText(
        p, bar, panel > 0 ? panel - 1 : panel, newText ? &*newText : nullptr, text);
    if (found == StatusPanelFound::NoPanel)
        RunWarning("STATUS_BAR: the status bar " + bar + " has no panel " + std::to_string(panel));
    SetAlphaResult(p, found == StatusPanelFound::Found ? text : std::string(kObjectNotFound),
                   resultRef);
}

void FnLAST_OBJ(TPrgData& p)
{
    const std::optional<std::string> name = Services().forms->FocusedControlName();
    SetAlphaResult(p, name ? *name : std::string(kNoActiveObject), ResultRef(p));
}

void FnDUAL_LIST_EXEC(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const bool confirmed = Services().forms->RunDualList(p, ArgTrimmed(p, 1));
    SetLogicalResult(p, confirmed ? 1 : 0, resultRef);
}

// Only a pop-up menu can be added.
void FnADD_OBJECT(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string name = ArgTrimmed(p, 1);
    const bool added = UpperCase1252(ArgTrimmed(p, 2)) == "TPOPUPMENU" &&
                       Services().forms->AddPopupMenu(p, name);
    SetAlphaResult(p, added ? name : std::string(), resultRef);
}

void FnRESET_FIELD(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string field = UpperCase1252(ArgTrimmed(p, 1));
    const std::string program = UpperCase1252(ArgTrimmed(p, 2));
    SetLogicalResult(p, p.LinkFieldFrom(program, field) ? 1 : 0, resultRef);
}

void FnVALID_CHECK(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    SetLogicalResult(p, Services().forms->ValidateFormFields(p) ? 1 : 0, resultRef);
}

void FnGRID_VALID_CHECK(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const bool passed = Services().forms->ValidateGridColumns(p, ArgTrimmed(p, 1));
    SetLogicalResult(p, passed ? 1 : 0, resultRef);
}

const FunctionEntry kFormObjectFunctions[] = {
    {"GET_OBJ_PROP", FnGET_OBJ_PROP}, {"SET_OBJ_PROP", FnSET_OBJ_PROP},
    {"LOAD_MODAL_FORM", FnLOAD_MODAL_FORM},
    {"GET_FORM_NAME", FnGET_FORM_NAME}, {"STATUS_BAR", FnSTATUS_BAR},
    {"LAST_OBJ", FnLAST_OBJ}, {"DUAL_LIST_EXEC", FnDUAL_LIST_EXEC},
    {"ADD_OBJECT", FnADD_OBJECT}, {"RESET_FIELD", FnRESET_FIELD},
    {"VALID_CHECK", FnVALID_CHECK}, {"GRID_VALID_CHECK", FnGRID_VALID_CHECK},
};

}  // namespace

std::span<const FunctionEntry> FormObjectFunctions()
{
    return kFormObjectFunctions;
}

}  // namespace qel
