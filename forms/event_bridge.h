// The event bridge: the handlers the binder puts on the components of a loaded form, each
// turning a control's event into a run of a program label. A label whose result may refuse
// the action (a field's exit, a change, a close) runs at once; the others are posted to the
// program's current form (UM_RUNLABEL), so that they run after the click or focus change that
// caused them has finished.
//
// Invariants:
//  - A handler works on the program of the sender's form, made current for its length and
//    given back afterwards; a component on no form of a running program runs nothing. So a
//    click that reaches a form of a program that is not current never runs a code location
//    in the wrong program.
//  - The refresh depth holds off the clicks a refresh causes (a check box whose Checked
//    state it sets), and a track bar's Tag the change its own Change label makes.
//  - A label that does not exist is not run and nothing is reported.
#pragma once

#include <QString>
#include <functional>

#include "controls/base/control.h"

namespace qel {
class TPrgData;
}

namespace qel::forms {

class TQELForm;

// The designed form a component belongs to (its owner), or null.
TQELForm* FormOf(ui::Component* component);

// The label `Name.Event` of the component in the current program; -1 for none.
int32_t ComponentLabel(const ui::Component& component, const char* event);

// Posts a label location to the program's current form.
void PostLabel(TPrgData& program, int32_t location);

namespace bridge {

void MenuClick(ui::Component* sender);
void TimerClick(ui::Component* sender);
void AlarmClick(ui::Component* sender);
void PageControlChange(ui::Component* sender);
void DoSpecialChange(ui::Component* sender);
void DoOnDropDown(ui::Component* sender);
void DoOnActivate(ui::Component* sender);
void FldEnter(ui::Component* sender);
void FldExit(ui::Component* sender);
void CheckForChanges(ui::Component* sender);
void TreeClick(ui::Component* sender);
void TreeDblClick(ui::Component* sender);
void XPBarClick(ui::Component* sender);
void FrameHeader(ui::Component* sender);
void FrameDBlClick(ui::Component* sender);
// A frame panel's close: false keeps the panel.
bool FrameClose(ui::Component* sender);
// The close of a form: false refuses it.
bool FormCloseQuery(TQELForm& form);

// The handler of that name ("MenuClick", "FldEnter" ...), empty for none.
ui::NotifyEvent EventMethodByName(const QString& name);
// The items of a task bar post their own Click labels.
void BindXPBarItems(ui::Component& bar);
// A frame panel's close runs its Close label, whose result may keep the panel.
void BindFrameClose(ui::Component& panel);

// The event (OnEnter, OnExit, OnChange, OnClick, OnButtonClick, OnDropDown) of the
// component set to the handler of that name; false when the component has no such event.
bool BindEventByName(ui::Component& component, const QString& event, const QString& handler);
// The slot of that event on the component, or null when it has none.
ui::NotifyEvent* EventSlot(ui::Component& component, const QString& event);

}  // namespace bridge

// Runs the form's close query when its window is asked to close (refused closes stay open)
// and DoOnActivate when its window is activated.
void AttachFormEvents(TQELForm& form);

// The runtime-wide form-loading flag: while set, form activation is ignored.
bool& FormLoading();
// The program whose OpenFiles or OnStart label is running at its start; its activation is
// ignored meanwhile.
TPrgData*& StartingProgram();

// The value the user typed into the program's current field control, stored before a label
// that may read it runs.
void StoreCurrentField(const TPrgData& program);

// Makes `program` current unless it waits for a program it called: then it beeps, brings
// the current program's forms to the front and answers true (refused).
bool MakeProgramCurrent(TPrgData& program);

}  // namespace qel::forms
