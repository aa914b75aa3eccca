// The form programs the runtime runs and how their events reach them: who owns a form
// program from its start to its end, the end of a program after a QUIT in an event, the
// current program during a form's handler, and the run of a control's label property.
//
// Invariants:
//  - A form program ends (TPrgData::Destroy) at once, but its object is freed only once no
//    event or nested run is open, so no handler still on the stack ever reaches freed memory.
//  - A handler runs with its form's program current and gives the previous program back when
//    it ends, unless that one ended meanwhile; an ended program is never made current.
//  - QUIT in an event never ends the program inside the event: a form program is asked to end
//    through its current form (UM_ENDPROGRAM), where OnClose may still refuse it.
#pragma once

#include <QString>
#include <memory>

namespace qel {
class TPrgData;
struct ProgramControlState;
}

namespace qel::ui {
class Component;
}

namespace qel::forms {

// Takes a started form program into the runtime's keeping.
TPrgData& AdoptFormProgram(std::unique_ptr<TPrgData> program);
// Ends the program now; its object goes once no run is open. A program not adopted is only
// ended.
void EndFormProgram(TPrgData& program);
// Form programs adopted and not yet freed (ended ones included).
std::size_t FormProgramCount();
// Frees the ended programs now, if no run is open.
void FreeEndedFormPrograms();
// Ends and frees every form program: the runtime's close.
void EndAllFormPrograms();

// A QUIT ran in an event of `program`: a character-screen program ends at once; a form
// program is asked to end through its current form, unless a modal form is open, where the
// QUIT is refused with a warning.
void QuitAfterEvent(TPrgData& program);
// Puts QuitAfterEvent behind the event runs (core/vm/event_runs.h).
void InstallQuitAfterEvent();

// For its scope, `program` is the current program; the one before comes back at the end
// unless it ended meanwhile.
class ProgramCurrent {
public:
    explicit ProgramCurrent(TPrgData& program);
    ~ProgramCurrent();
    ProgramCurrent(const ProgramCurrent&) = delete;
    ProgramCurrent& operator=(const ProgramCurrent&) = delete;

private:
    TPrgData* previous_ = nullptr;
    std::weak_ptr<ProgramControlState> previousAlive_;
};

// Whether a program may still be reached: its object is there and it has not ended.
bool StillRuns(const TPrgData* program, const std::weak_ptr<ProgramControlState>& alive);

// Runs the label a program-location property of the component names: an integer property
// other than -1 as a location, a text as a label name. False when the component is null, has
// no such property or names no label (-1); true otherwise, also for a name of no label.
bool RunPrgLocProperty(ui::Component* component, const QString& property);

}  // namespace qel::forms
