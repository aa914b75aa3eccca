// What the grid's view reads and sets through the grid: the current cell as 1-based
// numbers, the column lookup by name, the selected range and the text a cell shows.
//
// Invariants:
//  - A chosen range stands only while the current cell is the cell it was chosen at; any
//    move of the current cell brings back the plain selection (the cell, or its row with
//    goRowSelect), so a stale range never shows.
//  - Clearing cells never reaches outside the grid.
#include <algorithm>

#include "controls/grid/data_grid.h"

namespace qel::ui {

namespace {

constexpr std::string_view kVertAlignmentNames[] = {"vtaCenter", "vtaTop", "vtaBottom"};

}  // namespace

const EnumInfo kVertAlignmentInfo{"TVAlignment", kVertAlignmentNames};

void TQELDataGrid::SetCurrentRow(int row)
{
    const int target = row + FixedRows() - 1;
    if (target >= FixedRows() && target < grid_.RowCount()) grid_.SetRow(target);
    CaptureRow();
}

void TQELDataGrid::SetCurrentCol(int col)
{
    const int target = col + FixedCols() - 1;
    if (target >= FixedCols() && target < grid_.ColCount()) grid_.SetCol(target);
}

int TQELDataGrid::ColumnByName(const QString& name) const
{
    if (name.isEmpty()) return grid_.Col() - FixedCols() + 1;
    for (int i = 0; i < Columns.Count(); ++i)
        if (Columns.GetItem(i)->Name().toUpper() == name) return i - FixedCols() + 1;
    return 0;
}

GridRect TQELDataGrid::Selection() const
{
    if (selectionCol_ == grid_.Col() && selectionRow_ == grid_.Row()) return selection_;
    if (grid_.HasOption(goRowSelect))
        return {FixedCols(), grid_.Row(), grid_.ColCount() - 1, grid_.Row()};
    return {grid_.Col(), grid_.Row(), grid_.Col(), grid_.Row()};
}

void TQELDataGrid::SetSelection(const GridRect& range)
{
    selection_ = range;
    selectionCol_ = grid_.Col();
    selectionRow_ = grid_.Row();
    if (grid_.changed) grid_.changed();
}

void TQELDataGrid::HideSelection()
{
    lastSelection_ = Selection();
    const int col = grid_.ColCount(), row = grid_.RowCount();
    SetSelection({col, row, col, row});
}

bool TQELDataGrid::IsCellSelected(int col, int row) const
{
    return Selection().contains(col, row);
}

void TQELDataGrid::ClearCells(int firstCol, int firstRow, int lastRow, int lastCol)
{
    firstCol = std::max(firstCol, 0);
    firstRow = std::max(firstRow, 0);
    lastCol = std::min(lastCol, grid_.ColCount() - 1);
    lastRow = std::min(lastRow, grid_.RowCount() - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            grid_.SetCell(col, row, QString());
            grid_.TakeObject(col, row);
        }
    }
}

void TQELDataGrid::ClearAllCells()
{
    ClearCells(0, 0, grid_.RowCount() - 1, grid_.ColCount() - 1);
}

QString TQELDataGrid::CellDisplayText(int col, int row) const
{
    const QString text = grid_.Cell(col, row);
    // A title is no value: only the data cells of a password column are masked.
    const TQELDGItem* column = col < grid_.ColCount() ? Columns.GetItem(col) : nullptr;
    if (row >= FixedRows() && column && column->Editor() == TEditorType::edPassword)
        return QString(text.size(), passwordChar_);
    return text;
}

}  // namespace qel::ui
