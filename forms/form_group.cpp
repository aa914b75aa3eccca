// Minimising and restoring the forms with the main program form. See form_group.h.
#include "forms/form_group.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/program/program.h"
#include "forms/qel_form.h"

namespace qel::forms {
namespace {

// A local static is built on the first call, so a form that registers early does not depend on the
// order of static initialisation.
std::vector<QPointer<TQELForm>>& Members()
{
    static std::vector<QPointer<TQELForm>> forms;
    return forms;
}

// Set while the main program form minimises the others.
bool gGroupMinimize = false;

// A form in its ordinary state: not being read, designed or destroyed.
bool Ordinary(const TQELForm& form)
{
    return !form.IsLoading() && !form.IsDesigning() && !form.IsDestroying();
}

bool InFunctionBody(const TQELForm& form)
{
    const TPrgData* p = form.Program();
    return p != nullptr && !p->expr.callStates.empty();
}

void Activate(TQELForm& form)
{
    form.raise();
    form.activateWindow();
}

void MinimizeGroup(TQELForm& main)
{
    for (TQELForm* other : FormGroup::Forms()) {
        if (other == &main) continue;
        // Set again for each form: showMinimized brings that form into WindowStateChanged, which
        // clears the flag as it ends. With the flag unset, that call would activate the main form
        // instead of hiding the other one.
        gGroupMinimize = true;
        if (!other->isMinimized()) other->showMinimized();
        other->hide();
        // Marked after the state change, so the nested WindowStateChanged still gets past its
        // suspend test. RestoreGroup finds the forms to bring back by this mark.
        other->SetSuspendMark(true);
    }
}

void RestoreGroup(TQELForm& main)
{
    std::vector<TQELForm*> others = FormGroup::Forms();
    others.erase(std::remove(others.begin(), others.end(), &main), others.end());
    std::vector<QPointer<TQELForm>> restored;
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        if (!(*it)->SuspendMark()) continue;
        (*it)->showNormal();
        restored.emplace_back(*it);
    }
    // The marks stay set while queued events run, so state changes from showNormal return early in
    // WindowStateChanged. A form may be deleted meanwhile, hence the QPointers in `restored`.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    for (const QPointer<TQELForm>& form : restored)
        if (form) form->SetSuspendMark(false);
}

}  // namespace

void FormGroup::Add(TQELForm& form)
{
    Members().emplace_back(&form);
}

void FormGroup::Remove(TQELForm& form)
{
    // Entries whose form is already gone are swept out in the same pass.
    auto& all = Members();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&form](const QPointer<TQELForm>& f) { return f.isNull() || f == &form; }),
              all.end());
}

std::vector<TQELForm*> FormGroup::Forms()
{
    // A snapshot, so callers can loop over it while forms join or leave; its raw pointers do not
    // notice a deletion.
    std::vector<TQELForm*> live;
    for (const QPointer<TQELForm>& f : Members())
        if (f) live.push_back(f.data());
    return live;
}

void FormGroup::WindowStateChanged(TQELForm& form, Qt::WindowStates old)
{
    if (!Ordinary(form) || form.SuspendMark()) return;
    TQELForm* main = TQELForm::MainProgramForm();
    const bool minimized = form.isMinimized();
    form.minimizedByCommand_ = minimized;
    if (minimized && main != nullptr && main != &form) {
        if (gGroupMinimize)
            form.hide();
        else
            Activate(*main);
    } else if (minimized && main == &form) {
        // The main form was minimised before this event too, so its group is not hidden a second
        // time.
        if ((old & Qt::WindowMinimized) != 0) return;
        MinimizeGroup(form);
    } else if (!minimized && main != &form) {
        if (!InFunctionBody(form)) Activate(form);
    } else if (!minimized && main == &form && !gGroupMinimize) {
        RestoreGroup(form);
    }
    gGroupMinimize = false;
}

}  // namespace qel::forms
