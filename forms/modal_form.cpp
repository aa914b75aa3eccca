// A form shown modally by a running program. See modal_form.h.
#include "forms/modal_form.h"

#include <memory>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "forms/start_form_program.h"
#include "platform/message_queue.h"

namespace qel::forms {

namespace {

bool StillWaiting(FormId id, const std::weak_ptr<ProgramControlState>& alive)
{
    if (alive.expired() || Settings().closingRuntime) return false;
    const TQELForm* form = TQELForm::Find(id);
    if (form == nullptr || !form->widget().isVisible()) return false;
    // A button that gives the result has its click label posted to the form as well: that
    // runs first, and may take the result back.
    return form->ModalResult() == 0 ||
           PostedMessages().peek(0, MessageQueue::kAllMessages, id).has_value();
}

}  // namespace

int32_t RunModalForm(TPrgData& p, std::string& name)
{
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    const FormId asking = p.screen.currentForm;
    auto made = std::make_unique<TQELForm>();
    made->widget().hide();
    made->SetProgram(&p);
    LoadFormInto(*made, name, false);
    if (name.empty()) {
        made.release()->deleteLater();
        p.screen.currentForm = asking;
        return -1;
    }
    // From here the program's form list holds the form and its end releases it.
    TQELForm* form = made.release();
    const FormId id = form->Id();
    if (alive.expired() || p.Destroyed()) return kModalCancel;

    form->SetFormStyle(TFormStyle::fsNormal);
    form->SetModalResult(0);
    form->widget().setWindowModality(Qt::ApplicationModal);
    form->widget().setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form->widget().show();
    form->widget().raise();
    form->widget().activateWindow();

    ++p.screen.modalFormDepth;
    while (StillWaiting(id, alive))
        if (!Services().screen->PumpOneMessage()) break;
    if (alive.expired()) return kModalCancel;
    --p.screen.modalFormDepth;

    int32_t result = kModalCancel;
    if (TQELForm* shown = TQELForm::Find(id)) {
        if (shown->ModalResult() != 0) result = shown->ModalResult();
        shown->widget().hide();
        // Events already on their way to it (its activation) reach no program any more.
        shown->SetProgram(nullptr);
    }
    p.screen.currentFieldControl = 0;
    p.ReleaseForm(id);
    TQELForm* back = TQELForm::Find(asking);
    p.screen.currentForm = back != nullptr ? asking : 0;
    if (back == nullptr) return result;
    // The window the modal form came from is the active one again, as it was before.
    if (back->widget().isVisible()) back->widget().activateWindow();
    CmdREFRESHFORM(p);
    return result;
}

}  // namespace qel::forms
