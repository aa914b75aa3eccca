// The data grids of a designed form joined to their program: the grid host that serves the
// grid's hooks from the current program's fields and the data-file manager, and the grid's
// focus, busy and row events, which run the program's labels under the grid-action depth.
//
// The grid-action depth (the program's screen.gridActionDepth) is raised while a grid has
// the focus and around every grid action a statement or a row event starts; while it is
// above 0 the execute loop only repaints between statements, so that code run inside a
// grid action starts no other grid action and a trapped Esc is the grid's.
//
// Invariants:
//  - Every hook works on the program current at the call and resolves fields and files
//    afresh; without a current program (or without a data-file manager) a hook does
//    nothing and answers "nothing there".
//  - The depth is raised and lowered in pairs (GridActionScope) and never goes below 0;
//    a row event that finds it at 0 or below runs at 1 and puts 0 back.
//  - A grid's host is owned by the grid (a child object), so it never outlives the grid
//    nor goes before it.
//  - What the navigator needs of a grid is the grid's own API (controls/grid/data_grid.h);
//    nothing here is the navigator's.
#pragma once

#include <QString>
#include <cstdint>

#include "controls/grid/grid_host.h"

namespace qel {
class TPrgData;
}

namespace qel::ui {
class Control;
class TQELDataGrid;
}  // namespace qel::ui

namespace qel::forms {

// Raises the program's (by default the current program's) grid-action depth for its scope.
class GridActionScope {
public:
    GridActionScope();
    explicit GridActionScope(TPrgData& program);
    ~GridActionScope();
    GridActionScope(const GridActionScope&) = delete;
    GridActionScope& operator=(const GridActionScope&) = delete;

private:
    TPrgData* program_;
};

// Gives the grid its host and its focus, busy and row events.
void BindGridHost(ui::TQELDataGrid& grid);

// The grid's focus coming and going: the Esc trap's location on entry, the current cell
// checked and remembered on exit; the depth raised and lowered.
void EnterGrid(ui::TQELDataGrid& grid);
void ExitGrid(ui::TQELDataGrid& grid);
// The grid's busy hook: true raises the depth, false lowers it.
void ChgInGrid(bool busy);
// A row event (save, delete, insert, add, select): runs `label`; `ok` is its result.
void GridRowEvent(int32_t label, bool& ok);

// The last status of the file (handle 0: the data-file manager's own), and setting it.
int GetBtrvStatus(int32_t file);
void SetBtrvStatus(int32_t file, int status);

// Fast search: connects (or lets go of) the named control of the grid's form as its search
// control; false when the form has no control of that name.
bool GridFSSetup(ui::TQELDataGrid& grid, bool connect, const QString& controlName);
// The search control's change: the grid searches for what it holds.
void GridFSExec(ui::TQELDataGrid& grid, ui::Control& control);
// The search control's enter: the grid's select-row event for its current row.
void GridFSEnter(ui::TQELDataGrid& grid);

}  // namespace qel::forms
