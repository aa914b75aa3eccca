// REFRESHFORM. See form_refresh.h.
#include "forms/form_refresh.h"

#include <QPointer>
#include <utility>
#include <vector>

#include "controls/entry/calc_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_enter.h"
#include "controls/navigator/record_navigator.h"
#include "core/program/program.h"
#include "core/vm/event_runs.h"
#include "forms/control_values.h"
#include "forms/form_commands.h"
#include "forms/grid_commands.h"
#include "forms/navigator_actions.h"
#include "forms/qel_form.h"

namespace qel::forms {
namespace {

// Shows the current form's linked controls again from their fields and sets its navigators. The
// statement takes a snapshot of the form's components and hands the controls among them to one
// routine, which treats navigators apart and, for an entry linked to a field, runs its Disp label
// before showing the value. The depth counter and the skip-once name are reached through
// accessors, and a scope object raises the depth. Navigators are set by an installed function.
int gRefreshDepth = 0;

std::function<void(ui::TQELNavigator&)>& NavigatorRefresh()
{
    static std::function<void(ui::TQELNavigator&)> refresh;
    return refresh;
}

// The controls that keep what the user types while their change is stored.
bool KeepsTypedText(const ui::Control& control)
{
    return dynamic_cast<const ui::TQELENTER*>(&control) != nullptr ||
           dynamic_cast<const ui::TQELNumEnter*>(&control) != nullptr ||
           dynamic_cast<const ui::TQELCalcEdit*>(&control) != nullptr;
}

void RefreshNavigator(ui::TQELNavigator& navigator)
{
    if (!navigator.AttachGridActive() && NavigatorRefresh()) NavigatorRefresh()(navigator);
}

void RefreshControl(ui::Control& control)
{
    if (auto* navigator = dynamic_cast<ui::TQELNavigator*>(&control)) {
        RefreshNavigator(*navigator);
        return;
    }
    auto* entry = dynamic_cast<ui::EntryContract*>(&control);
    if (entry == nullptr) return;
    QString& skip = SkipOnceName();
    // The name is cleared only on a match, so it waits until a typed-text control of that name
    // comes by. The test stands before the label call, so the skipped control's Disp label does
    // not run either.
    if (!skip.isEmpty() && KeepsTypedText(control) && control.Name() == skip) {
        skip.clear();
        return;
    }
    if (entry->FieldLink.type == 0) return;
    // Location 0 counts as a label and a negative one as none. The label runs before the value is
    // shown, so a field it changes appears with its new content.
    if (entry->DispPrgLoc() >= 0) {
        const QPointer<QWidget> alive(&control.widget());
        RunEventLabel(entry->DispPrgLoc());
        if (alive.isNull()) return;
    }
    ShowFieldInControl(control);
}

}  // namespace

int RefreshDepth()
{
    return gRefreshDepth;
}

QString& SkipOnceName()
{
    static QString name;
    return name;
}

RefreshRunning::RefreshRunning()
{
    ++gRefreshDepth;
}

RefreshRunning::~RefreshRunning()
{
    --gRefreshDepth;
}

void CmdREFRESHFORM(TPrgData& p)
{
    TQELForm* form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr || p.run.endRequested || p.run.stopFlag || p.run.quitInEvent ||
        gRefreshDepth > 0 || form->No_Refresh())
        return;
    // Raised only after the checks, so a dropped request leaves the depth alone, and lowered on
    // each way out, including the early return when the form goes.
    const RefreshRunning running;
    const QPointer<QWidget> formAlive(form);
    std::vector<QPointer<QObject>> components;
    components.reserve(static_cast<std::size_t>(form->ComponentCount()));
    for (int i = 0; i < form->ComponentCount(); ++i)
        components.emplace_back(&form->Components(i)->object());
    for (const QPointer<QObject>& component : components) {
        if (formAlive.isNull()) return;
        if (auto* control = dynamic_cast<ui::Control*>(component.data())) RefreshControl(*control);
    }
}

void RefreshNavigatorButtons(TQELForm& form)
{
    // Neither tests nor raises the refresh depth, so these navigators are set even while a refresh
    // is running.
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* navigator = dynamic_cast<ui::TQELNavigator*>(form.Components(i)))
            RefreshNavigator(*navigator);
}

void SetNavigatorRefresh(std::function<void(ui::TQELNavigator&)> refresh)
{
    NavigatorRefresh() = std::move(refresh);
}

void InstallFormCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeREFRESHFORM] = CmdREFRESHFORM;
    InstallFormManagementCommands(table);
    InstallGridCommands(table);
    InstallNavigatorCommands(table);
}

}  // namespace qel::forms
