// REFRESHFORM: the bound controls of the current form shown again from their fields, after
// an event changed them. The form's UM_REFRESHFORM and the data grids' refresh hook run the
// same statement.
//
// Invariants:
//  - A refresh never starts inside another (the refresh depth, which the event bridge also
//    raises around its own work): one asked for meanwhile is dropped, not queued, so a Disp
//    label that asks for a refresh cannot recurse.
//  - Nothing is refreshed for a program without a current form, one that is ending (its
//    stop, QUIT-in-event or end-requested flag), or a form with No_Refresh.
//  - A Disp label may free controls or the form itself: the refresh goes over the
//    components the form had when it began, each through a QPointer, skips those that went
//    and stops when the form goes.
//  - The control whose change is being stored (the skip-once name) keeps what the user is
//    typing: it is passed over once, and the name cleared.
#pragma once

#include <QString>
#include <functional>
#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::ui {
class TQELNavigator;
}

namespace qel::forms {
class TQELForm;
}

namespace qel::forms {

// Runtime-wide state the refresh shares with the event bridge.
int RefreshDepth();
QString& SkipOnceName();
// Raises the refresh depth for its scope.
class RefreshRunning {
public:
    RefreshRunning();
    ~RefreshRunning();
    RefreshRunning(const RefreshRunning&) = delete;
    RefreshRunning& operator=(const RefreshRunning&) = delete;
};

void CmdREFRESHFORM(TPrgData& program);

// Only the navigators of `form` (those on a data file) set from their files' states, as
// REFRESHFORM sets them: a typed change enables POST at once, while the controls keep
// what is being typed.
void RefreshNavigatorButtons(TQELForm& form);

// How a refresh sets a navigator's buttons from its data file's state (the grid bridge
// installs it); until then a navigator is left as it is.
void SetNavigatorRefresh(std::function<void(ui::TQELNavigator&)> refresh);

// Puts the statements of designed forms into the command table.
void InstallFormCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::forms
