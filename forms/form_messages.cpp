// The messages a designed form handles: the labels events post to it, field enter, refresh,
// chain and the end of its program, pop-up menus and the mouse of its controls. See
// qel_form.h.
//
// Every handler takes its program from the form, makes it current for its length and does
// nothing once that program has ended. A label that would nest past the event runs' bound
// waits, and is posted again when a run ends, so no click is lost and none overflows.
#include <QPointer>
#include <algorithm>
#include <vector>

#include "controls/base/menus.h"
#include "controls/entry/calc_enter.h"
#include "controls/entry/combo_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/spin_enter.h"
#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/runtime/start_program.h"
#include "core/vm/event_runs.h"
#include "core/vm/traps.h"
#include "forms/form_programs.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/component_messages.h"
#include "platform/handles.h"

namespace qel::forms {
namespace {

// Labels that arrived while kMaxEventRuns runs were open, to be posted again.
std::vector<PostedMessage>& Waiting()
{
    static std::vector<PostedMessage> waiting;
    return waiting;
}

void PostWaiting()
{
    if (Waiting().empty() || EventRunDepth() >= kMaxEventRuns) return;
    std::vector<PostedMessage> again;
    again.swap(Waiting());
    for (const PostedMessage& m : again) PostedMessages().post(m.target, m.message, m.wParam, m.lParam);
}

// The object a message names by its target id (a control's), or null.
QObject* TargetObject(int64_t id)
{
    if (id <= 0 || id > INT32_MAX) return nullptr;
    return static_cast<QObject*>(Handles().find(static_cast<uint32_t>(id), HandleKind::Window));
}

// The next control after `control` in the form's tab order that may take the focus.
ui::Control* NextInTabOrder(TQELForm& form, const ui::Control& control)
{
    ui::Control* next = nullptr;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = dynamic_cast<ui::Control*>(&form.Components(i)->object());
        if (c == nullptr || c == &control || c->widget().parentWidget() != &form || !c->TabStop() ||
            !c->widget().isEnabled() || !c->widget().isVisible() || c->TabOrder() <= control.TabOrder())
            continue;
        if (next == nullptr || c->TabOrder() < next->TabOrder()) next = c;
    }
    return next;
}

// A Pre label refused the field: the focus goes where the control says, else on.
void RefuseEntry(TQELForm& form, ui::Control& control, ui::EntryContract& entry, TPrgData& p)
{
    entry.SetPreRetFalse(true);
    if (!entry.FocusOnObject().isEmpty()) {
        auto* target = dynamic_cast<ui::Control*>(form.FindComponent(entry.FocusOnObject()));
        if (target != nullptr) {
            target->SetFocus();
            return;
        }
    }
    if (ui::Control* next = NextInTabOrder(form, control)) {
        next->SetFocus();
        return;
    }
    if (auto* previous = dynamic_cast<ui::Control*>(TargetObject(p.screen.previousFieldControl))) {
        previous->SetFocus();
        return;
    }
    control.widget().clearFocus();
}

// The text of the control the user entered is selected, as the original's edits select it.
void AutoSelectActive(TQELForm& form)
{
    ui::Control* active = form.ActiveControl();
    auto* edit = dynamic_cast<ui::MaskEdit*>(active);
    if (edit == nullptr || !edit->AutoSelect() || edit->SelLength() > 0) return;
    if (dynamic_cast<ui::TQELDateEdit*>(active) != nullptr) {
        edit->SetSelStart(0);
        edit->SetSelLength(edit->MaxLength());
    } else if (dynamic_cast<ui::TQELENTER*>(active) != nullptr ||
               dynamic_cast<ui::TQELNumEnter*>(active) != nullptr ||
               dynamic_cast<ui::TQELComboEnter*>(active) != nullptr ||
               dynamic_cast<ui::TQELCalcEdit*>(active) != nullptr) {
        edit->SelectAll();
    }
}

int MouseTrapOf(uint32_t message)
{
    switch (message) {
    case UM_CTLMOUSEMOVE:
        return 121;
    case UM_CTLLBUTTONDOWN:
        return 122;
    case UM_CTLRBUTTONDOWN:
        return 124;
    case UM_CTLLBUTTONUP:
        return 123;
    case UM_CTLRBUTTONUP:
        return 125;
    default:
        return 0;
    }
}

}  // namespace

void TQELForm::handleMessage(const PostedMessage& m)
{
    PostWaiting();
    switch (m.message) {
    case UM_ENDPROGRAM:
        EndProgram();
        break;
    case UM_FIELDPRE:
        FieldPre(m.wParam);
        break;
    case UM_RUNTRAP:
        if (IsDestroying() || m.wParam == -1 || suspendMark_) break;
        {
            const QPointer<QWidget> self(this);
            suspendMark_ = true;
            RunLocation(m);
            if (self) suspendMark_ = false;
        }
        break;
    case UM_CHAINPROGRAM:
        if (m.wParam != -1) ChainProgram(m.wParam);
        break;
    case UM_MAINMAXIMIZED:
        break;
    case UM_REFRESHFORM:
        if (TPrgData* p = Program(); p != nullptr && !noRefresh_) {
            const ProgramCurrent current(*p);
            CmdREFRESHFORM(*p);
        }
        break;
    case UM_RUNLABEL:
        if (m.wParam != -1) RunLocation(m);
        break;
    case UM_POPUPMENU:
        PopUpMenu();
        break;
    case UM_CTLMOUSEMOVE:
    case UM_CTLLBUTTONDOWN:
    case UM_CTLRBUTTONDOWN:
    case UM_CTLLBUTTONUP:
    case UM_CTLRBUTTONUP: {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        MouseTrap(MouseTrapOf(m.message), static_cast<int>(m.wParam) - origin.x(),
                  static_cast<int>(m.lParam) - origin.y());
        break;
    }
    default:
        Form::handleMessage(m);
        break;
    }
}

void TQELForm::RunLocation(const PostedMessage& m)
{
    TPrgData* p = Program();
    if (p == nullptr) return;
    if (EventRunDepth() >= kMaxEventRuns) {
        Waiting().push_back(m);
        return;
    }
    {
        const ProgramCurrent current(*p);
        RunEventLabel(static_cast<int32_t>(m.wParam));
    }
    PostWaiting();
}

void TQELForm::FieldPre(int64_t controlId)
{
    TPrgData* p = Program();
    if (p == nullptr) return;
    const ProgramCurrent current(*p);
    if (controlId != -1) {
        auto* control = dynamic_cast<ui::Control*>(TargetObject(controlId));
        auto* entry = dynamic_cast<ui::EntryContract*>(control);
        if (entry == nullptr) return;
        const QPointer<QWidget> alive(&control->widget());
        const bool ran = RunPrgLocProperty(control, QStringLiteral("PrePrgLoc"));
        if (alive.isNull() || Program() == nullptr) return;
        if (ran && !EventSucceeded(EventResult())) {
            RefuseEntry(*this, *control, *entry, *p);
            return;
        }
        entry->SetPreRetFalse(false);
    }
    AutoSelectActive(*this);
}

void TQELForm::EndProgram()
{
    TPrgData* p = Program();
    if (p == nullptr || p->screen.currentForm != id_) return;
    const ProgramCurrent current(*p);
    if (closeLocation_ >= 0) {
        RunEventLabel(closeLocation_);
        if (Program() == nullptr) return;
        if (!EventSucceeded(EventResult())) {
            // OnClose kept the program: it runs on.
            p->run.endRequested = false;
            return;
        }
    }
    Services().screen->SetBusyCursor(false);
    resizerActive_ = false;
    EndFormProgram(*p);
}

void TQELForm::ChainProgram(int64_t kind)
{
    TPrgData* p = Program();
    if (p == nullptr) return;
    const ProgramCurrent current(*p);
    const std::string target = p->run.chainTarget;
    if ((kind & 0xFF) == 0)
        StartProgram(target);
    else
        Services().screen->StartFormProgram(target);
}

void TQELForm::PopUpMenu()
{
    TPrgData* p = Program();
    if (p == nullptr || !p->screen.popupPending) return;
    auto* menu = dynamic_cast<ui::TPopupMenu*>(FindComponent(QStringFrom1252(p->screen.pendingPopupMenu)));
    const QPoint at = mapToGlobal(QPoint(p->screen.popupX, p->screen.popupY));
    p->screen.pendingPopupMenu.clear();
    p->screen.popupPending = false;
    if (menu != nullptr) menu->Popup(at.x(), at.y());
}

void TQELForm::MouseTrap(int trap, int x, int y)
{
    TPrgData* p = Program();
    if (p == nullptr || trap == 0 || !TrapIsSet(*p, trap)) return;
    const ProgramCurrent current(*p);
    const std::optional<int32_t> location = TrapLocation(*p, trap);
    if (!location) return;
    p->screen.mouseX = x;
    p->screen.mouseY = y;
    PostedMessages().post(p->screen.currentForm, UM_RUNLABEL, *location);
}

}  // namespace qel::forms
