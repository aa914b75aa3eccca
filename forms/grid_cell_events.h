// The cell events of a data grid's columns on a designed form: entering a cell (its Pre
// label, its default), leaving it (stored into the column's field, the date refusal, the
// valid expression, the Post label), a change and the clicks, each joined to the column's
// program field.
//
// Invariants:
//  - A column's field link is never changed by an event: in list mode the event works on a
//    copy addressing the row's element (element n for the grid's element number n).
//  - The pre-done and post-done marks make a cell's entry and exit run once each, however
//    often the grid asks.
//  - A cell whose value its field refuses (a text that is no date, an impossible date) is
//    refused and shows "ERR"; one whose valid expression fails, or whose number its field
//    cannot hold (no number, or too wide), is refused and keeps what was typed, the number
//    with a warning; nothing is stored for it.
//  - In list mode a row past the last element of its column's array is refused with a
//    warning: nothing is read from or stored into the array for it.
#pragma once

#include "controls/grid/grid_column.h"

namespace qel::forms {

// One cell event of the column (CellEvent::kind), in the current program.
void GridCellEvent(ui::CellEvent& event);
// The column's cell events set to GridCellEvent.
void BindGridCellEvents(ui::TQELDGItem& column);

}  // namespace qel::forms
