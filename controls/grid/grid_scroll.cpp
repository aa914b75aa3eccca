// The grid's own vertical scroll bar, what the scroll bars and the wheel do, the hover
// step and the attached navigator's buttons.
//
// The bar a scroll area would give reflects only the rows on screen, but the grid holds
// just one window of its list; so the bar stands for the position in the whole list, on
// a fixed range of 1 .. 100, and every move sets it again.
//
// Invariants:
//  - The bar's position is always within kMin .. kMax, whatever the counter, the active
//    count or the file's percentage say.
//  - While paging, the bar is left alone: the page sets it once when it ends.
//  - Dragging the thumb moves no rows; only its release does.
#include <algorithm>

#include "controls/grid/data_grid.h"

namespace qel::ui {

void TQELDataGrid::scrollBarAfterMove()
{
    if (paging_) return;
    ShowOwnScrollBar();
    UpdateVerticalScrollBar();
}

void TQELDataGrid::ShowOwnScrollBar()
{
    if (atTop_ && atEnd_) {
        if (!scrollBar_.shown) return;
        scrollBar_.shown = false;
    } else {
        if (scrollBar_.shown) return;
        BeginBusy();
        scrollBar_.position = OwnScrollBar::kMin;
        scrollBar_.shown = true;
        EndBusy();
    }
    if (grid_.changed) grid_.changed();
}

void TQELDataGrid::UpdateVerticalScrollBar()
{
    if (scrollBar_.shown) {
        int position = 0;
        // The last row of a full page: the test counts data rows, so it holds with any
        // number of fixed rows.
        if (atEnd_ && CurrentRow() == maxRows_)
            position = OwnScrollBar::kMax;
        else if (atTop_ && grid_.Row() == FixedRows())
            position = OwnScrollBar::kMin;
        else if (listMode_)
            position = ActiveCount > 0 ? static_cast<int>(int64_t{element_} * 100 / ActiveCount) : 0;
        else
            position = host_->PercentPosition(fileHandle_);
        if (position == 0) position = OwnScrollBar::kMin;
        position = std::clamp(position, OwnScrollBar::kMin, OwnScrollBar::kMax);
        if (position != scrollBar_.position) {
            scrollBar_.position = position;
            if (grid_.changed) grid_.changed();
        }
    }
    UpdateNavigatorButtons();
    if (grid_.HasOption(goRowSelect) && !InDesignMode()) restoreLeftColumn();
}

void TQELDataGrid::restoreLeftColumn()
{
    if (rememberedLeft_ >= FixedCols() && rememberedLeft_ < grid_.ColCount() &&
        rememberedLeft_ != grid_.LeftCol())
        grid_.SetLeftCol(rememberedLeft_);
}

void TQELDataGrid::UpdateNavigatorButtons(bool typed)
{
    if (!Navigator || !started_) return;
    const bool editing = grid_.HasOption(goEditing);
    Navigator->EnableButtonsByState(atTop_ && grid_.Row() == FixedRows(),
                                    atEnd_ && grid_.Row() == lastDataRow(), true,
                                    (typed && editing) ||
                                        host_->FileState(kFileRecordChanged, fileHandle_),
                                    editing,
                                    Navigation.AllowAddRecListF && editing, true);
}

void TQELDataGrid::VerticalScroll(ScrollCode code, int thumb)
{
    switch (code) {
    case ScrollCode::LineUp: PriorRow(false); break;
    case ScrollCode::LineDown: NextRow(false); break;
    case ScrollCode::PageUp: PageUp(); break;
    case ScrollCode::PageDown: PageDown(); break;
    case ScrollCode::ThumbPosition:
        if (starting_) break;
        if (thumb <= OwnScrollBar::kMin) GotoFirst();
        else if (thumb >= OwnScrollBar::kMax) GotoLast();
        else ScrollToPosition(thumb, false);
        // A release onto a record already shown moves no page; the bar still goes back to
        // where the grid stands.
        scrollBarAfterMove();
        break;
    case ScrollCode::Top: GotoFirst(); break;
    case ScrollCode::Bottom: GotoLast(); break;
    case ScrollCode::ThumbTrack:
    case ScrollCode::EndScroll:
        if (grid_.HasOption(goRowSelect)) restoreLeftColumn();
        if (IsCheckBoxCell(grid_.Col(), grid_.Row())) grid_.HideEditor();
        break;
    }
}

void TQELDataGrid::HorizontalScroll(int leftCol)
{
    rememberedLeft_ = grid_.LeftCol();
    grid_.SetLeftCol(leftCol);
    if (IsCheckBoxCell(grid_.Col(), grid_.Row())) grid_.HideEditor();
}

void TQELDataGrid::MouseWheel(bool down)
{
    if (down) NextRow(false);
    else PriorRow(false);
}

void TQELDataGrid::HoverAt(int col, int row)
{
    if (!Hovering || col < FixedCols() || row < FixedRows() || col >= grid_.ColCount() ||
        row >= grid_.RowCount())
        return;
    const int before = grid_.Row();
    grid_.SetRow(row);
    // The program's current record follows the row, as after a click.
    if (grid_.Row() != before) LoadRowRecord(grid_.Row());
    grid_.SetCol(col);
}

}  // namespace qel::ui
