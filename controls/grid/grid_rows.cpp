// The grid's row insertion, deletion, clearing and moving, and in list mode the element
// operations that keep every bound program array in step with the rows.
//
// Invariants:
//  - An element operation reaches each array once, however many columns and extra fields
//    are bound to it: arrays are told apart by the first byte of their storage.
//  - Every element number given to an array lies within it (ApplyElementOperation checks);
//    an insertion never makes the active count pass the list's maximum.
//  - After a deletion or insertion in list mode the row table holds consecutive element
//    numbers from the first data row's.
#include <algorithm>
#include <vector>

#include "controls/grid/array_elements.h"
#include "controls/grid/data_grid.h"

namespace qel::ui {

void TQELDataGrid::ArrayOperation(char operation, int32_t first, int32_t second)
{
    if (!listMode_) return;
    std::vector<const uint8_t*> done;
    auto apply = [&](const QString& name, const GridFieldRecord& record) {
        if (name.isEmpty()) return;
        const ArrayElements array = host_->ArrayStorage(record.fieldRef);
        if (array.bytes.empty()) return;
        if (std::find(done.begin(), done.end(), array.bytes.data()) != done.end()) return;
        done.push_back(array.bytes.data());
        ApplyElementOperation(array, operation, first, second);
    };
    for (int i = 0; i < Columns.Count(); ++i) {
        const TQELDGItem& column = *Columns.GetItem(i);
        apply(column.FieldName(), column.FieldRecord);
    }
    for (const TQELDGExtraFld& extra : ExtraFields) apply(extra.FieldName(), extra.FieldRecord);
}

void TQELDataGrid::CheckBoxRowReset(int row)
{
    if (!cellGraphics_) return;
    for (int col = 0; col < grid_.ColCount(); ++col)
        if (IsCheckBoxColumn(col)) CheckBoxAdd(col, row);
}

void TQELDataGrid::ClearRows(int row, int count)
{
    if (positions_.empty() || Columns.Count() == 0 || count <= 0) return;
    row = std::max(row, FixedRows());
    const int last = std::min(row + count - 1, lastDataRow());
    if (row > last) return;
    grid_.ClearRows(row, last);
    for (int r = row; r <= last; ++r) {
        CheckBoxRowReset(r);
        SetRowPosition(r, 0);
    }
}

void TQELDataGrid::renumberRows(int32_t first)
{
    positions_.resize(static_cast<std::size_t>(grid_.RowCount()), 0);
    for (int r = FixedRows(); r < grid_.RowCount(); ++r) SetRowPosition(r, first + (r - FixedRows()));
}

void TQELDataGrid::DeleteRows(int row, int count)
{
    if (count <= 0 || row < FixedRows() || row > lastDataRow()) return;
    count = std::min(count, lastDataRow() - row + 1);
    const int32_t first = RowPosition(FixedRows());
    const int32_t element = RowPosition(row);
    if (grid_.RowCount() - FixedRows() == 1 && atTop_) {
        // The list keeps one blank element rather than none.
        CheckBoxAllRemove();
        ClearRows(row, count);
        if (listMode_) {
            ArrayOperation(kElementsClear, element, count);
            SetRowPosition(row, 1);
            AdjustActiveCount(1 - ActiveCount);
        } else if (grid_.HasOption(goEditing)) {
            host_->ClearRecord(fileHandle_);
        }
        CheckBoxAllReset();
        return;
    }
    deleting_ = true;
    BeginUpdate();
    BeginBusy();
    if (atTop_ && atEnd_) {
        for (int r = row; r < row + count; ++r)
            for (int col = 0; col < grid_.ColCount(); ++col) CheckBoxRemove(col, r);
        if (row == lastDataRow())
            SetRowCount(grid_.RowCount() - 1);
        else
            grid_.DeleteRows(row, count);
    }
    if (listMode_) {
        AdjustActiveCount(-std::min<int32_t>(count, ActiveCount));
        ArrayOperation(kElementsDelete, element, count);
        renumberRows(first);
    } else {
        positions_.resize(static_cast<std::size_t>(grid_.RowCount()), 0);
    }
    EndBusy();
    EndUpdate();
    deleting_ = false;
    CaptureRow();
}

bool TQELDataGrid::InsertRows(int row, int count)
{
    if (!listMode_ || count <= 0 || row < FixedRows() || positions_.empty()) return false;
    const int32_t first = RowPosition(FixedRows());
    // Below the last row the arrays open after the last row's element, so rows and
    // elements stay in step.
    row = std::min(row, lastDataRow() + 1);
    const int32_t element = row <= lastDataRow() ? RowPosition(row) : RowPosition(lastDataRow()) + 1;
    // A full list refuses rather than push its last element out of every array.
    const int32_t limit = MaxElements > 0 ? MaxElements : ActiveCount + count;
    if (ActiveCount + count > limit) {
        refuseRows(count);
        return false;
    }
    if (element < 1 || element > ActiveCount + 1) return false;
    if (grid_.RowCount() - FixedRows() < maxRows_) {
        if (!AppendRows(count, false, false)) return false;
    } else {
        atEnd_ = false;
    }
    for (int r = lastDataRow(); r >= row + count; --r) {
        for (int col = 0; col < grid_.ColCount(); ++col) {
            if (IsCheckBoxCell(col, r) && IsCheckBoxCell(col, r - count))
                CheckBoxSet(col, r, CheckBoxGet(col, r - count));
            else
                grid_.SetCell(col, r, grid_.Cell(col, r - count));
        }
    }
    AdjustActiveCount(count);
    ArrayOperation(kElementsInsert, element, count);
    ClearRows(row, count);
    renumberRows(first);
    LoadRowRecord(grid_.Row());
    return true;
}

void TQELDataGrid::RowMoved(int from, int to)
{
    // File rows hold record positions, which name no element: program memory stays as it is.
    if (!listMode_ || deleting_) return;
    ArrayOperation(kElementsMove, RowPosition(to), RowPosition(from));
}

bool TQELDataGrid::RowsMovable() const
{
    // File rows show records in the key's order, and a record has no place of its own to
    // move to: only list rows, whose elements move with them, are dragged.
    return started_ && listMode_ && grid_.HasOption(goRowMoving);
}

void TQELDataGrid::MoveRow(int from, int to)
{
    const int last = std::min(grid_.RowCount(), RowPositionCount()) - 1;
    if (!RowsMovable() || from == to || std::min(from, to) < FixedRows() ||
        std::max(from, to) > last || RowPosition(from) <= 0 || RowPosition(to) <= 0)
        return;
    // An open editor's text belongs to its cell, which moves with the row.
    HideCellEditor();
    grid_.MoveRow(from, to);
    RowMoved(from, to);
}

}  // namespace qel::ui
