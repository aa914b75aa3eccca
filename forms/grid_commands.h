// The statements that set up and drive the data grids of the current form: WLISTF (a grid
// over a data file), WLISTM (a grid over program arrays), DATA_GRID (rows, columns and
// modes) and COMBO_ITEM (the item lists of combo boxes and of grid columns).
//
// Invariants:
//  - A grid, column or template name the current form does not know makes the statement do
//    nothing; only WLISTM SETUP's missing counter and active-count fields are reported, and
//    they leave the grid as it was.
//  - Every grid action a statement starts runs with the grid-action depth raised
//    (GridActionScope), so that a label the action runs starts no other grid action.
//  - GETARRAYFLDS and GETARRAYCOLS never write past the receiving array: one too short
//    receives "Need more elem" instead.
#pragma once

#include <QString>
#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::forms {

void CmdWLISTF(TPrgData& program);
void CmdWLISTM(TPrgData& program);
void CmdDATA_GRID(TPrgData& program);
void CmdCOMBO_ITEM(TPrgData& program);
// COMBO_ITEM's work, names upper-cased: a grid column's list when a grid is named, else a
// combo box's items.
void ComboItemAction(const QString& name, const QString& gridName, const QString& value,
                     char letter);

void InstallGridCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::forms
