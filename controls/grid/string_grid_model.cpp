/*
 * Keeps a grid's texts, objects, sizes, current cell, scroll position and editor, and works out
 * where cells lie. Cells and objects sit in two row-major vectors of equal length, addressed
 * through index(), which depends on the current column count. A change of a count goes through
 * resize, which rebuilds both and lets clampCurrent pull the current cell and scroll position back
 * into range. Changes of text, size, position or count end in notify; SetViewport, SetObject and
 * TakeObject do not.
 */
#include "controls/grid/string_grid_model.h"

#include <algorithm>
#include <utility>

namespace qel::ui {

// The initializers read the counts, the defaults and cells_, so those members must stay declared
// ahead of the ones built from them.
StringGridModel::StringGridModel()
    : cells_(static_cast<std::size_t>(colCount_ * rowCount_)),
      objects_(cells_.size()),
      colWidths_(static_cast<std::size_t>(colCount_), defaultColWidth_),
      rowHeights_(static_cast<std::size_t>(rowCount_), defaultRowHeight_)
{
}

void StringGridModel::resize(int cols, int rows)
{
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    std::vector<QString> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    std::vector<std::unique_ptr<CellObject>> objects(cells.size());
    for (int r = 0; r < std::min(rows, rowCount_); ++r) {
        for (int c = 0; c < std::min(cols, colCount_); ++c) {
            // The target uses the new column count while index() still uses the old one: going
            // from 5 to 7 columns, cell (2, 3) moves from 17 to 23. So the counts may change only
            // after this loop.
            const std::size_t to = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                   static_cast<std::size_t>(c);
            cells[to] = std::move(cells_[index(c, r)]);
            objects[to] = std::move(objects_[index(c, r)]);
        }
    }
    cells_ = std::move(cells);
    objects_ = std::move(objects);
    colWidths_.resize(static_cast<std::size_t>(cols), defaultColWidth_);
    rowHeights_.resize(static_cast<std::size_t>(rows), defaultRowHeight_);
    colCount_ = cols;
    rowCount_ = rows;
    // One scrollable column and row must remain before clampCurrent runs, as std::clamp needs a
    // low bound not above its high one.
    fixedCols_ = std::min(fixedCols_, cols - 1);
    fixedRows_ = std::min(fixedRows_, rows - 1);
    clampCurrent();
    notify();
}

void StringGridModel::clampCurrent()
{
    // The editor's cell is gone, so its text is dropped rather than written.
    if (editorShowing_ && !inside(editorCol_, editorRow_)) editorShowing_ = false;
    col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    topRow_ = std::clamp(topRow_, fixedRows_, rowCount_ - 1);
    leftCol_ = std::clamp(leftCol_, fixedCols_, colCount_ - 1);
}

void StringGridModel::SetColCount(int count)
{
    if (count != colCount_) resize(count, rowCount_);
}

void StringGridModel::SetRowCount(int count)
{
    if (count != rowCount_) resize(colCount_, count);
}

void StringGridModel::SetFixedCols(int count)
{
    fixedCols_ = std::clamp(count, 0, colCount_ - 1);
    clampCurrent();
    notify();
}

void StringGridModel::SetFixedRows(int count)
{
    fixedRows_ = std::clamp(count, 0, rowCount_ - 1);
    clampCurrent();
    notify();
}

void StringGridModel::SetOptions(GridOptions options)
{
    options_ = options;
    if (!HasOption(goEditing)) HideEditor();
    notify();
}

QString StringGridModel::Cell(int col, int row) const
{
    return inside(col, row) ? cells_[index(col, row)] : QString();
}

void StringGridModel::SetCell(int col, int row, const QString& text)
{
    if (!inside(col, row)) return;
    cells_[index(col, row)] = text;
    notify();
}

CellObject* StringGridModel::Object(int col, int row) const
{
    // The cell keeps ownership; the pointer is good until the object is replaced, taken, cleared
    // or removed with its cell.
    return inside(col, row) ? objects_[index(col, row)].get() : nullptr;
}

void StringGridModel::SetObject(int col, int row, std::unique_ptr<CellObject> object)
{
    if (inside(col, row)) objects_[index(col, row)] = std::move(object);
}

std::unique_ptr<CellObject> StringGridModel::TakeObject(int col, int row)
{
    return inside(col, row) ? std::move(objects_[index(col, row)]) : nullptr;
}

void StringGridModel::ClearRows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, rowCount_ - 1);
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            cells_[index(c, r)].clear();
            objects_[index(c, r)].reset();
        }
    }
    notify();
}

void StringGridModel::SetDefaultColWidth(int width)
{
    defaultColWidth_ = std::max(width, 0);
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    notify();
}

void StringGridModel::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(height, 0);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    notify();
}

int StringGridModel::ColWidth(int col) const
{
    return col >= 0 && col < colCount_ ? colWidths_[static_cast<std::size_t>(col)] : 0;
}

void StringGridModel::SetColWidth(int col, int width)
{
    if (col < 0 || col >= colCount_) return;
    colWidths_[static_cast<std::size_t>(col)] = std::max(width, 0);
    notify();
}

int StringGridModel::RowHeight(int row) const
{
    return row >= 0 && row < rowCount_ ? rowHeights_[static_cast<std::size_t>(row)] : 0;
}

void StringGridModel::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount_) return;
    rowHeights_[static_cast<std::size_t>(row)] = std::max(height, 0);
    notify();
}

bool StringGridModel::MoveTo(int col, int row)
{
    if (col < fixedCols_ || row < fixedRows_ || !inside(col, row)) return false;
    // Staying put succeeds without asking and leaves an open editor alone.
    if (col == col_ && row == row_) return true;
    if (canSelectCell) {
        // The ask may insert rows above the cell asked about; the move goes to its contents.
        const int outer = std::exchange(askedRow_, row);
        const bool allowed = canSelectCell(col, row);
        // If InsertRowsCarryingCells put 10 rows above asked row 5, this reads back 15. Restoring
        // outer lets a move made from inside canSelectCell end without losing the row of the move
        // around it.
        row = std::exchange(askedRow_, outer);
        if (!allowed || !inside(col, row)) return false;
    }
    // Comes after consent, so a refused move leaves the editor open. The text goes to the editor's
    // own cell, not to the new one.
    HideEditor();
    col_ = col;
    row_ = row;
    // Keep the current row in view, as the original does when the cell moves.
    if (row_ < topRow_) topRow_ = row_;
    const int visible = std::max(VisibleRowCount(), 1);
    // Scrolls just far enough to make the row the last visible one: row 15 with 10 visible gives
    // top row 6.
    if (row_ >= topRow_ + visible) topRow_ = row_ - visible + 1;
    if (col_ < leftCol_) leftCol_ = col_;
    notify();
    return true;
}

void StringGridModel::SetTopRow(int row)
{
    topRow_ = std::clamp(row, fixedRows_, rowCount_ - 1);
    notify();
}

void StringGridModel::SetLeftCol(int col)
{
    leftCol_ = std::clamp(col, fixedCols_, colCount_ - 1);
    notify();
}

void StringGridModel::SetViewport(int width, int height)
{
    viewportWidth_ = std::max(width, 0);
    viewportHeight_ = std::max(height, 0);
}

// A row counts only if it fits with its grid line: 125 pixels less a 25-pixel fixed row leave room
// for four rows of height 24, while 124 pixels hold three. The result can be 0, so callers that
// scroll by it raise it to 1.
int StringGridModel::VisibleRowCount() const
{
    int space = viewportHeight_;
    for (int r = 0; r < fixedRows_; ++r) space -= RowHeight(r) + kGridLineWidth;
    int count = 0;
    for (int r = topRow_; r < rowCount_; ++r) {
        space -= RowHeight(r) + kGridLineWidth;
        if (space < 0) break;
        ++count;
    }
    return count;
}

int StringGridModel::FittingRowCount() const
{
    int space = viewportHeight_;
    for (int r = 0; r < fixedRows_; ++r) space -= RowHeight(r) + kGridLineWidth;
    // The grid line keeps the divisor above 0 even with a default height of 0.
    const int step = defaultRowHeight_ + kGridLineWidth;
    return space > 0 ? space / step : 0;
}

// Scrolled-away columns and rows add nothing to the position: with one fixed column, leftCol_ 3
// and widths of 64, column 3 starts at 65. Width and height leave out the grid line.
CellRect StringGridModel::CellRectOf(int col, int row) const
{
    if (!inside(col, row)) return {};
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) return {};
    CellRect rect;
    for (int c = 0; c < col; ++c) {
        if (c >= fixedCols_ && c < leftCol_) continue;
        rect.left += ColWidth(c) + kGridLineWidth;
    }
    for (int r = 0; r < row; ++r) {
        if (r >= fixedRows_ && r < topRow_) continue;
        rect.top += RowHeight(r) + kGridLineWidth;
    }
    rect.width = ColWidth(col);
    rect.height = RowHeight(row);
    return rect;
}

// Walks the cells as CellRectOf does, but counts a grid line to the cell before it: with widths of
// 64, x 64 is still column 0 and x 65 the next one shown. On false, col and row hold nothing
// usable.
bool StringGridModel::CellAt(int x, int y, int& col, int& row) const
{
    auto find = [](int pos, int count, int fixed, int first, auto size) {
        for (int i = 0; i < count; ++i) {
            if (i >= fixed && i < first) continue;
            const int extent = size(i) + kGridLineWidth;
            if (pos < extent) return i;
            pos -= extent;
        }
        return -1;
    };
    if (x < 0 || y < 0) return false;
    col = find(x, colCount_, fixedCols_, leftCol_, [this](int c) { return ColWidth(c); });
    row = find(y, rowCount_, fixedRows_, topRow_, [this](int r) { return RowHeight(r); });
    return col >= 0 && row >= 0;
}

void StringGridModel::MoveColumn(int from, int to)
{
    if (!inside(from, 0) || !inside(to, 0) || from == to) return;
    for (int r = 0; r < rowCount_; ++r) {
        auto cells = cells_.begin() + static_cast<std::ptrdiff_t>(index(0, r));
        auto objects = objects_.begin() + static_cast<std::ptrdiff_t>(index(0, r));
        // The columns in between shift by one: moving 1 to 3 turns A B C D E into A C D B E, and
        // moving 3 to 1 gives A D B C E.
        if (from < to) {
            std::rotate(cells + from, cells + from + 1, cells + to + 1);
            std::rotate(objects + from, objects + from + 1, objects + to + 1);
        } else {
            std::rotate(cells + to, cells + from, cells + from + 1);
            std::rotate(objects + to, objects + from, objects + from + 1);
        }
    }
    auto widths = colWidths_.begin();
    if (from < to) std::rotate(widths + from, widths + from + 1, widths + to + 1);
    else std::rotate(widths + to, widths + from, widths + from + 1);
    notify();
}

void StringGridModel::MoveRow(int from, int to)
{
    if (!inside(0, from) || !inside(0, to) || from == to) return;
    const auto width = static_cast<std::ptrdiff_t>(colCount_);
    // A row is a block of size entries, so one rotation moves it whole: with 5 columns, moving row
    // 1 to 3 rotates entries 5 to 19 by 5. Heights have one entry per row.
    auto rotateRows = [&](auto begin, std::ptrdiff_t size) {
        const std::ptrdiff_t f = from * size, t = to * size;
        if (from < to) std::rotate(begin + f, begin + f + size, begin + t + size);
        else std::rotate(begin + t, begin + f, begin + f + size);
    };
    rotateRows(cells_.begin(), width);
    rotateRows(objects_.begin(), width);
    rotateRows(rowHeights_.begin(), 1);
    notify();
}

void StringGridModel::InsertRows(int row, int count)
{
    if (count <= 0 || row < 0 || row > rowCount_) return;
    const int oldRows = rowCount_;
    resize(colCount_, rowCount_ + count);
    // The grid has already grown at its end; going bottom-up keeps a row from being overwritten
    // before it has moved. Inserting 2 at row 1 of 5 moves row 4 to 6 first and row 1 to 3 last.
    for (int r = oldRows - 1; r >= row; --r) {
        for (int c = 0; c < colCount_; ++c) {
            cells_[index(c, r + count)] = std::move(cells_[index(c, r)]);
            objects_[index(c, r + count)] = std::move(objects_[index(c, r)]);
        }
        rowHeights_[static_cast<std::size_t>(r + count)] = rowHeights_[static_cast<std::size_t>(r)];
    }
    for (int r = row; r < row + count; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            cells_[index(c, r)].clear();
            objects_[index(c, r)].reset();
        }
        rowHeights_[static_cast<std::size_t>(r)] = defaultRowHeight_;
    }
    notify();
}

void StringGridModel::InsertRowsCarryingCells(int row, int count)
{
    if (count <= 0 || row < 0 || row > rowCount_) return;
    InsertRows(row, count);
    // A cell on the insertion row goes down too: 3 rows inserted at 2 carry row 4 to 7 and row 2
    // to 5, but leave row 1. Outside a move askedRow_ is -1 and never matches.
    if (row_ >= row) row_ += count;
    if (editorShowing_ && editorRow_ >= row) editorRow_ += count;
    if (askedRow_ >= row) askedRow_ += count;
    const int visible = std::max(VisibleRowCount(), 1);
    if (row_ >= topRow_ + visible) topRow_ = row_ - visible + 1;
    notify();
}

void StringGridModel::DeleteRows(int row, int count)
{
    count = std::min(count, rowCount_ - row);
    if (count <= 0 || row < 0) return;
    // Going top-down reads a row before it is overwritten: deleting 3 at row 2 of 10 moves row 5
    // to 2 first and row 9 to 6 last, and resize then cuts the end.
    for (int r = row; r + count < rowCount_; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            cells_[index(c, r)] = std::move(cells_[index(c, r + count)]);
            objects_[index(c, r)] = std::move(objects_[index(c, r + count)]);
        }
        rowHeights_[static_cast<std::size_t>(r)] = rowHeights_[static_cast<std::size_t>(r + count)];
    }
    resize(colCount_, rowCount_ - count);
}

bool StringGridModel::ShowEditor()
{
    if (editorShowing_) return true;
    if (!HasOption(goEditing) || HasOption(goRowSelect)) return false;
    if (canEditShow && !canEditShow(col_, row_)) return false;
    editorCol_ = col_;
    editorRow_ = row_;
    editorText_ = getEditText ? getEditText(col_, row_) : Cell(col_, row_);
    // HideEditor compares with this, so text that getEditText supplied in another form is not
    // written back unless it was edited.
    editorStartText_ = editorText_;
    editorShowing_ = true;
    notify();
    return true;
}

void StringGridModel::HideEditor()
{
    if (!editorShowing_) return;
    // Cleared before the write, so a setEditText that moves the current cell finds no editor
    // showing and does not write twice.
    editorShowing_ = false;
    if (editorText_ != editorStartText_ && inside(editorCol_, editorRow_)) {
        if (setEditText) setEditText(editorCol_, editorRow_, editorText_);
        else cells_[index(editorCol_, editorRow_)] = editorText_;
    }
    notify();
}

}  // namespace qel::ui
