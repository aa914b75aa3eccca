// The form programs and how their events reach them. See form_programs.h.
#include "forms/form_programs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "controls/base/component.h"
#include "controls/base/properties.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/vm/event_runs.h"
#include "core/vm/execute_loop.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/message_queue.h"

namespace qel::forms {
namespace {

// Keeps the adopted form programs in one list and separates their end from their freeing. Ending a
// program destroys it at once and starts a timer, which tries again until no event or nested run
// is open and then drops the ended objects. Around that, a QUIT raised in a form program's event
// becomes a message posted to its current form, a scope object swaps the current program for a
// handler, and a component's property can name the label to run.
constexpr int kFreeRetryMs = 10;

std::vector<std::unique_ptr<TPrgData>>& Adopted()
{
    static std::vector<std::unique_ptr<TPrgData>> programs;
    return programs;
}

bool RunsOpen()
{
    return EventRunDepth() > 0 || NestedRunDepth() > 0;
}

// Frees the ended programs once the stack holds no run of theirs; until then it looks again.
void ScheduleFree()
{
    // At most one timer is pending. The flag drops before the freeing, so a program ended while
    // others are being freed can arm the next timer; the call at the end of the callback then
    // returns at once.
    static bool scheduled = false;
    if (scheduled || QCoreApplication::instance() == nullptr) return;
    scheduled = true;
    QTimer::singleShot(kFreeRetryMs, QCoreApplication::instance(), [] {
        scheduled = false;
        FreeEndedFormPrograms();
        const auto& all = Adopted();
        if (std::any_of(all.begin(), all.end(), [](const auto& p) { return p->Destroyed(); }))
            ScheduleFree();
    });
}

}  // namespace

TPrgData& AdoptFormProgram(std::unique_ptr<TPrgData> program)
{
    Adopted().push_back(std::move(program));
    return *Adopted().back();
}

void EndFormProgram(TPrgData& program)
{
    program.Destroy();
    ScheduleFree();
}

std::size_t FormProgramCount()
{
    return Adopted().size();
}

void FreeEndedFormPrograms()
{
    if (RunsOpen()) return;
    auto& all = Adopted();
    // Taken out first: freeing a program may end or adopt others.
    std::vector<std::unique_ptr<TPrgData>> ended;
    for (auto& p : all)
        if (p->Destroyed()) ended.push_back(std::move(p));
    // Moved-out entries are null and leave the list here. The objects themselves die with `ended`
    // on return, when the list is consistent again.
    all.erase(std::remove(all.begin(), all.end(), nullptr), all.end());
}

void EndAllFormPrograms()
{
    std::vector<std::unique_ptr<TPrgData>> all;
    // Emptying the shared list first keeps the loop below valid if a Destroy adopts or ends a
    // program. The newest program ends first.
    all.swap(Adopted());
    for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->Destroy();
}

void QuitAfterEvent(TPrgData& program)
{
    if (!program.formProgram) {
        program.Destroy();
        return;
    }
    TQELForm* form = TQELForm::Find(program.screen.currentForm);
    if (form == nullptr) return;
    if (program.screen.modalFormDepth <= 0) {
        PostedMessages().post(form->Id(), UM_ENDPROGRAM);
        // The end itself is left to the posted message. While endRequested is set, REFRESHFORM
        // does nothing for this program.
        program.run.stopFlag = false;
        program.run.endRequested = true;
        return;
    }
    RunWarning("You can't quit from a modal form.  Check your TRAP ESC commands.");
    program.run.stopFlag = false;
}

void InstallQuitAfterEvent()
{
    SetQuitAfterEvent([](TPrgData& program) { QuitAfterEvent(program); });
}

bool StillRuns(const TPrgData* program, const std::weak_ptr<ProgramControlState>& alive)
{
    // Expiry is tested before Destroyed(), because the pointer may be followed only while its
    // object exists.
    return program != nullptr && !alive.expired() && !program->Destroyed();
}

ProgramCurrent::ProgramCurrent(TPrgData& program) : previous_(CurrentProgram())
{
    if (previous_ == &program) return;
    if (previous_ != nullptr) previousAlive_ = WatchProgram(*previous_);
    SetCurrentProgram(&program);
}

ProgramCurrent::~ProgramCurrent()
{
    if (previous_ == nullptr || previous_ == CurrentProgram()) return;
    if (StillRuns(previous_, previousAlive_)) SetCurrentProgram(previous_);
}

bool RunPrgLocProperty(ui::Component* component, const QString& property)
{
    if (component == nullptr) return false;
    const ui::PropertyRef found = ui::FindPropertyPath(*component, To1252(property));
    if (!found) return false;
    const ui::PropValue value = ui::GetProperty(found);
    if (const auto* location = std::get_if<int32_t>(&value)) {
        if (*location == -1) return false;
        RunEventLabel(*location);
        return true;
    }
    if (const auto* name = std::get_if<QString>(&value)) {
        RunEventLabelByName(To1252(*name));
        return true;
    }
    return false;
}

}  // namespace qel::forms
