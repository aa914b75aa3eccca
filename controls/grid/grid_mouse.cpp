// The data grid's mouse: the messages its form gets, what a press, a release, a move and
// a double click do to the grid, and moving a column or a row by dragging its header.
//
// Invariants:
//  - The left press and release reach the form before the grid does anything with them,
//    so a form's handler always sees them in the order the user made them.
//  - A click toggles a check cell only where the Space key may: an editable cell of a
//    grid in editing. A read-only cell never changes under the mouse.
//  - The update lock taken for a press on a fixed cell is given back before the press
//    handler returns, while the grid is there to take it.
//  - A label run inside a press or release (a header's, a check box's, a cell's event)
//    may close the form and free the view or its grid: after every step that can run one,
//    the handler goes on only while both are there.
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

#include "controls/entry/entry_contract.h"
#include "controls/grid/data_grid_view.h"

namespace qel::ui {

namespace {

// Whether the view and its grid are both still there.
class Alive {
public:
    Alive(DataGridView& view, TQELDataGrid& grid) : view_(&view), grid_(&grid) { }
    bool grid() const { return !grid_.isNull(); }
    explicit operator bool() const { return view_ && grid_; }

private:
    QPointer<DataGridView> view_;
    QPointer<TQELDataGrid> grid_;
};

Qt::CursorShape ShapeOf(int cursor)
{
    switch (cursor) {
    case kRowSelectCursor: return Qt::PointingHandCursor;
    case kColSelectCursor: return Qt::UpArrowCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

bool DataGridView::MarkersShown() const
{
    return markers_[0]->isVisible() || markers_[2]->isVisible();
}

void DataGridView::setSelectCursor(int cursor)
{
    if (cursor == selectCursor_) return;
    selectCursor_ = cursor;
    viewport()->setCursor(ShapeOf(cursor));
}

void DataGridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        PostMouseDown(*viewport(), MouseButton::mbLeft, at.x(), at.y());
        leftPress(event);
        // The grid took the press: it goes no further up to the form's own widget.
        event->accept();
        return;
    }
    // Only the left button chooses a cell; the others take the focus and leave it.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::RightButton) return;
    PostMouseDown(*viewport(), MouseButton::mbRight, at.x(), at.y());
    int col = 0, row = 0;
    if (grid_.OnRightClickCell && grid_.Grid().CellAt(at.x(), at.y(), col, row))
        grid_.OnRightClickCell(row, col);
}

void DataGridView::leftPress(QMouseEvent* event)
{
    TQELDataGrid& grid = grid_;
    const Alive alive(*this, grid);
    StringGridModel& model = grid.Grid();
    moveFromCol_ = moveToCol_ = moveFromRow_ = moveToRow_ = -1;
    moving_ = false;
    const QPoint at = event->position().toPoint();
    int col = 0, row = 0;
    if (!model.CellAt(at.x(), at.y(), col, row)) return;
    const bool editing = model.HasOption(goEditing);
    const bool fixedCell = col < model.FixedCols() || row < model.FixedRows();
    const int rowBefore = model.Row();
    bool locked = false;
    // Gives the lock back and tells whether the press may go on.
    auto goesOn = [&] {
        if (alive) return true;
        if (locked && alive.grid()) grid.EndUpdate();
        return false;
    };

    const TQELDGItem* column = grid.Columns.GetItem(col);
    if (editing && !fixedCell && column && column->ReadOnly()) {
        // The press lands on the first editable column of the row instead.
        int target = model.FixedCols();
        while (target < model.ColCount() - 1 && grid.Columns.GetItem(target) &&
               grid.Columns.GetItem(target)->ReadOnly())
            ++target;
        model.MoveTo(target, row);
        if (!goesOn()) return;
    } else {
        if (grid.EnhRowColMove && fixedCell) {
            grid.BeginUpdate();
            locked = true;
        }
        if (grid.MouseActions.CaretPositioning) caretAtMouse_ = true;
        if (row < model.FixedRows() && column && column->HeaderClickLoc != -1) {
            grid.Host().RunPrgLoc(column->HeaderClickLoc);
            if (!goesOn()) return;
        }

        pressAt_ = at;
        const bool ranges = model.HasOption(goRangeSelect);
        if (grid.MouseActions.RowSelect && ranges && selectCursor_ == kRowSelectCursor &&
            col < model.FixedCols()) {
            grid.HideSelection();
            grid.SetSelection({model.FixedCols(), row, model.ColCount() - 1, row});
        } else if (grid.MouseActions.ColSelect && ranges && selectCursor_ == kColSelectCursor &&
                   row < model.FixedRows()) {
            grid.HideSelection();
            grid.SetSelection({col, model.FixedRows(), col, model.RowCount() - 1});
        }
        if (row < model.FixedRows() && col >= model.FixedCols()) moveFromCol_ = col;
        if (col < model.FixedCols() && row >= model.FixedRows()) moveFromRow_ = row;

        if (col == model.Col() && row == model.Row() && grid.IsCheckBoxCell(col, row) &&
            editing) {
            const bool toggled = grid.CheckBoxToggle(col, row, true);
            if (!goesOn()) return;
            const bool checked = toggled && grid.CheckBoxGet(col, row);
            if (toggled) grid.CheckBoxClicked(checked);
            if (!goesOn()) return;
            if (toggled && grid.OnCheckBoxClick) grid.OnCheckBoxClick(col, row, checked);
            if (!goesOn()) return;
        }

        const bool direct = grid.MouseActions.DirectEdit && !fixedCell;
        if (direct) model.HideEditor();
        if (!goesOn()) return;
        StringGrid::mousePressEvent(event);
        if (!goesOn()) return;
        if (direct) {
            const CellRect rect = model.CellRectOf(col, row);
            if (at.x() > rect.left + 3 && at.x() < rect.left + rect.width - 3) model.ShowEditor();
            if (!goesOn()) return;
        }
    }
    if (model.Row() != rowBefore) {
        grid.LoadRowRecord(model.Row());
        if (!goesOn()) return;
        grid.UpdateVerticalScrollBar();
    }
    if (locked) {
        locked = false;
        grid.EndUpdate();
    }
    if (grid.OnClickCell) grid.OnClickCell(row, col);
}

void DataGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        PostMouseUp(*viewport(), MouseButton::mbRight, at.x(), at.y());
        StringGrid::mouseReleaseEvent(event);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        StringGrid::mouseReleaseEvent(event);
        return;
    }
    PostMouseUp(*viewport(), MouseButton::mbLeft, at.x(), at.y());
    leftRelease(event);
    event->accept();
}

void DataGridView::leftRelease(QMouseEvent* event)
{
    StringGridModel& model = grid_.Grid();
    const QPoint at = event->position().toPoint();
    hideMarkers();
    if (!sizingHint_.isEmpty()) {
        sizingHint_.clear();
        QToolTip::hideText();
    }
    const bool wasMoving = moving_;
    const int from = moveFromCol_, to = moveToCol_;
    const int fromRow = moveFromRow_, toRow = moveToRow_;
    moving_ = false;
    moveFromCol_ = moveToCol_ = moveFromRow_ = moveToRow_ = -1;
    const Alive alive(*this, grid_);
    if (wasMoving) {
        viewport()->setCursor(ShapeOf(selectCursor_));
        if (from >= 0 && to >= model.FixedCols() && to < model.ColCount() && to != from)
            grid_.ColumnMoved(from, to);
        if (!alive) return;
        if (fromRow >= 0 && toRow >= model.FixedRows() && toRow != fromRow)
            grid_.MoveRow(fromRow, toRow);
        if (!alive) return;
    }
    StringGrid::mouseReleaseEvent(event);
    if (!alive) return;
    int col = 0, row = 0;
    if (grid_.OnCheckBoxMouseUp && model.CellAt(at.x(), at.y(), col, row) &&
        grid_.IsCheckBoxCell(col, row))
        grid_.OnCheckBoxMouseUp(col, row, grid_.CheckBoxGet(col, row));
}

void DataGridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    mouse_ = at;
    mouseInside_ = true;
    PostMouseMove(*viewport(), at.x(), at.y());
    const StringGridModel& model = grid_.Grid();
    const bool sizing = SizingCol() >= 0 || SizingRow() >= 0;
    if ((event->buttons() & Qt::LeftButton) && !sizing &&
        ((moveFromCol_ >= 0 && model.HasOption(goColMoving)) ||
         (moveFromRow_ >= 0 && grid_.RowsMovable()))) {
        dragMove(at);
        return;
    }
    StringGrid::mouseMoveEvent(event);
    if (sizing && grid_.InDesignMode()) {
        sizingHint_ = SizingCol() >= 0 ? QStringLiteral("cw=%1").arg(model.ColWidth(SizingCol()))
                                       : QStringLiteral("rh=%1").arg(model.RowHeight(SizingRow()));
        QToolTip::showText(viewport()->mapToGlobal(at), sizingHint_, viewport());
    }
    int col = -1, row = -1;
    const bool inCell = model.CellAt(at.x(), at.y(), col, row);
    int cursor = 0;
    if (inCell && row < model.FixedRows() && col >= model.FixedCols() &&
        grid_.MouseActions.ColSelect)
        cursor = kColSelectCursor;
    else if (inCell && col < model.FixedCols() && row >= model.FixedRows() &&
             grid_.MouseActions.RowSelect)
        cursor = kRowSelectCursor;
    setSelectCursor(cursor);
}

void DataGridView::Sized()
{
    if (SizingCol() >= 0) grid_.ColWidthsChanged();
}

void DataGridView::dragMove(QPoint at)
{
    StringGridModel& model = grid_.Grid();
    if (!moving_ && (at - pressAt_).manhattanLength() < 4) return;
    moving_ = true;
    int col = -1, row = -1;
    if (moveFromCol_ >= 0 && model.CellAt(at.x(), 0, col, row))
        moveToCol_ = std::max(col, model.FixedCols());
    if (moveFromRow_ >= 0 && model.CellAt(0, at.y(), col, row))
        moveToRow_ = std::max(row, model.FixedRows());
    if (!grid_.EnhRowColMove) return;
    // Past either side of the grid the columns or rows scroll by one toward the mouse.
    if (moveFromCol_ >= 0) {
        int fixedWidth = 0;
        for (int c = 0; c < model.FixedCols(); ++c) fixedWidth += model.ColWidth(c) + 1;
        if (at.x() < fixedWidth && model.LeftCol() > model.FixedCols())
            grid_.HorizontalScroll(model.LeftCol() - 1);
        else if (at.x() > viewport()->width() && model.LeftCol() < model.ColCount() - 1)
            grid_.HorizontalScroll(model.LeftCol() + 1);
    } else {
        int fixedHeight = 0;
        for (int r = 0; r < model.FixedRows(); ++r) fixedHeight += model.RowHeight(r) + 1;
        if (at.y() < fixedHeight && model.TopRow() > model.FixedRows())
            model.SetTopRow(model.TopRow() - 1);
        else if (at.y() > viewport()->height() && model.TopRow() < model.RowCount() - 1)
            model.SetTopRow(model.TopRow() + 1);
    }
    viewport()->setCursor(Qt::DragMoveCursor);
    placeMarkers();
}

void DataGridView::placeMarkers()
{
    const StringGridModel& model = grid_.Grid();
    hideMarkers();
    const bool rows = moveFromRow_ >= 0;
    const CellRect target =
        rows ? model.CellRectOf(0, moveToRow_) : model.CellRectOf(moveToCol_, 0);
    if ((rows ? moveToRow_ : moveToCol_) < 0 || target.empty() ||
        target.left > viewport()->width() || target.top > viewport()->height())
        return;
    QWidget* const* pair = rows ? &markers_[2] : &markers_[0];
    if (rows) {
        const int y = target.top - pair[0]->height() / 2;
        pair[0]->move(0, y);
        pair[1]->move(target.left + target.width - pair[1]->width(), y);
    } else {
        const int x = target.left - pair[0]->width() / 2;
        pair[0]->move(x, 0);
        pair[1]->move(x, target.top + target.height - pair[1]->height());
    }
    for (int i = 0; i < 2; ++i) {
        pair[i]->show();
        pair[i]->raise();
    }
}

void DataGridView::hideMarkers()
{
    for (QWidget* marker : markers_) marker->hide();
}

void DataGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const StringGridModel& model = grid_.Grid();
    int col = 0, row = 0;
    if (!model.CellAt(at.x(), at.y(), col, row) || col < model.FixedCols() ||
        row < model.FixedRows())
        return;
    StringGrid::mouseDoubleClickEvent(event);
    if (grid_.OnDblClick) grid_.OnDblClick();
    if (grid_.OnDblClickCell) grid_.OnDblClickCell(row, col);
}

}  // namespace qel::ui
