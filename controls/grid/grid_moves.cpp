// The data grid's moves through its list, its row operations and row events, its own
// posted messages and the keys it takes before its cells.
//
// Every row move first commits the cell, then (file mode) the row, and only then moves.
// Labels run synchronously inside a move (the row events, a column's Post event, the
// Display and Move labels), and a label may close, restart or redisplay this very grid.
// So each row event is run through rowEventAllows, which compares the structural-change
// counter around it: when the label changed the window, the move gives up instead of
// going on with row indexes that no longer mean what they meant.
//
// Invariants:
//  - A delete in file mode deletes only the row's own record: just before DeleteRecord the
//    row's record is read again by its position, with the lock, and when that fails or
//    lands elsewhere nothing is deleted.
//  - A new row in file mode starts on a blank record buffer (ClearRecord), so saving it
//    never writes over the record read before it.
//  - The cell walk of AdvanceCell is bounded by the grid's cells.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "controls/grid/data_grid.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace qel::ui {

namespace {

const QString kPreRefusal = QStringLiteral(
    "You are unable to move up or down from this column. This error is assocated with a "
    "pre-event in the SRC code.");
const QString kSaveFailed =
    QStringLiteral("An error occured while trying to save the new record. Err: ");

}  // namespace

bool TQELDataGrid::rowEventAllows(const RowEvent& event, int row, int32_t label)
{
    if (!event) return true;
    const uint32_t before = structureChanges_;
    bool ok = true;
    event(*this, row, label, ok);
    return ok && before == structureChanges_;
}

bool TQELDataGrid::confirmed(const QString& text) const
{
    return Dialogs().messageBox({To1252(text), "Confirmation", MB_YESNO | MB_ICONQUESTION}) ==
           IDYES;
}

bool TQELDataGrid::IsRowEmpty(int row) const
{
    return RowPosition(row) == 0;
}

bool TQELDataGrid::dropUntypedAddedRow(int row)
{
    // A blank row added at the end and left with nothing typed goes again: it holds no
    // record, and the rows above are the file's last. The one row of an empty range stays
    // for the first record, and a row typed into stays to be saved.
    if (listMode_ || row != lastDataRow() || row <= FixedRows() || !IsRowEmpty(row) ||
        host_->FileState(kFileRecordChanged, fileHandle_))
        return false;
    for (int c = 0; c < grid_.ColCount(); ++c)
        if (!grid_.Cell(c, row).trimmed().isEmpty()) return false;
    const bool filled = grid_.RowCount() - FixedRows() >= maxRows_;
    SetRowCount(row);
    atEnd_ = true;
    // Rows that filled the grid stay full: no row is left empty at the bottom.
    if (filled && !atTop_) refillFromAbove();
    return true;
}

void TQELDataGrid::refillFromAbove()
{
    if (!FetchByPosition(RowPosition(FixedRows()), true)) return;
    if (FetchRow(kFindPrior) == kStatusOk) {
        BeginUpdate();
        scrollInAtTop(true);
        EndUpdate();
    } else {
        atTop_ = true;
    }
    // The record read is the chosen row's, as the grid shows it: the row a move is going
    // to, else the cursor's.
    const int chosen = grid_.AskedRow() >= 0 ? grid_.AskedRow() : grid_.Row();
    FetchByPosition(RowPosition(chosen), true);
}

void TQELDataGrid::firstScrollableColumnAgain()
{
    grid_.SetCol(FixedCols());
    reentryCol_ = grid_.Col();
    reentryRow_ = grid_.Row();
    if (TQELDGItem* first = Columns.GetItem(FixedCols())) first->PostDone = false;
}

// ---- The may-move test ----

bool TQELDataGrid::CheckColumnPre()
{
    const TQELDGItem* current = Columns.GetItem(grid_.Col());
    if (listMode_ || !current || current->PrePrgLoc == -1) return true;
    const TQELDGItem* first = Columns.GetItem(FixedCols());
    if (first && first->PrePrgLoc != -1) {
        showMessage(kPreRefusal);
        return false;
    }
    grid_.SetCol(FixedCols());
    return true;
}

bool TQELDataGrid::CommitCell()
{
    const bool atReentry = reentryCol_ == grid_.Col() && reentryRow_ == grid_.Row();
    if (!((grid_.HasOption(goEditing) && !committed_ && atReentry) || commitDue_)) return true;
    commitDue_ = false;
    const int col = grid_.Col(), row = grid_.Row();
    TQELDGItem* column = Columns.GetItem(col);
    if (!column) return true;
    QString text = IsCheckBoxCell(col, row) ? (CheckBoxGet(col, row) ? CheckedText : UncheckedText)
                                            : grid_.Cell(col, row);
    const int32_t position = listMode_ ? RowPosition(row) : 0;
    if (column->OnCellPost && (!listMode_ || position > 0)) {
        const uint32_t before = structureChanges_;
        CellEvent event{*column, listMode_, true, text, ceCellPost, position, fileHandle_};
        column->OnCellPost(event);
        if (before != structureChanges_) return false;
        if (!event.accept) {
            // The date check marks a date it cannot read; the user gets the date back.
            if (column->Editor() == TEditorType::edDateEdit &&
                (event.text == "ERR" || text == "ERR") &&
                dateSaved_.heldFor(col, row, RowPosition(row)))
                grid_.SetCell(col, row, dateSaved_.text);
            column->PostDone = false;
            PostAccepted = false;
            return false;
        }
        text = event.text;
        if (IsCheckBoxCell(col, row)) {
            const QString upper = text.toUpper();
            CheckBoxSet(col, row,
                        upper == CheckedText.toUpper() || upper.startsWith(".T") ||
                            upper.startsWith("TR"));
        } else {
            grid_.SetCell(col, row, text);
        }
    }
    if (!listMode_ && !rowChangeByProgram_) {
        const int32_t position = RowPosition(row);
        // A cell committed without having been chosen has only the column's text to go by.
        bool edited = text.trimmed() != column->CurrentText;
        if (column->Editor() == TEditorType::edDateEdit && dateSaved_.heldFor(col, row, position))
            edited = dateSaved_.text != text;
        else if (column->Editor() == TEditorType::edNumeric &&
                 numberSaved_.heldFor(col, row, position))
            edited = numberSaved_.text != text.trimmed();
        if (column->Editor() == TEditorType::edDateEdit) dateSaved_.held = false;
        if (column->Editor() == TEditorType::edNumeric) numberSaved_.held = false;
        if (edited) host_->RecordEdited(fileHandle_, 1);
    }
    column->CurrentText = text.trimmed();
    reentryCol_ = reentryRow_ = -1;
    committed_ = advancing_;
    return true;
}

bool TQELDataGrid::CommitRow()
{
    if (listMode_ || !grid_.HasOption(goEditing)) return true;
    if (!host_->FileState(kFileRecordChanged, fileHandle_)) return true;
    bool ok = true;
    if (Navigator && Navigator->ConfirmSave()) ok = confirmed(Navigator->ConfirmSaveMsg());
    if (ok) {
        BeginUpdate();
        ok = rowEventAllows(OnCanSaveRow, grid_.Row(), SaveLabel);
        EndUpdate();
    }
    if (ok) return SaveRow();
    RefreshCurrentRow();
    return false;
}

bool TQELDataGrid::mayMove(bool forced)
{
    if (!forced && !CheckColumnPre()) return false;
    if (!CommitCell()) return false;
    return listMode_ || CommitRow();
}

bool TQELDataGrid::TakeReloadPending()
{
    if (!reloadPending_) return false;
    reloadPending_ = false;
    RedisplayActive();
    return true;
}

// ---- Moves ----

// The data rows move up (or down) by one with their cells, check boxes and positions;
// the row that comes free is empty.
void TQELDataGrid::scrollRows(bool up)
{
    const int first = FixedRows();
    if (up) {
        grid_.InsertRows(grid_.RowCount(), 1);
        grid_.DeleteRows(first, 1);
        positions_.erase(positions_.begin() + first);
        positions_.push_back(0);
        CheckBoxRowReset(lastDataRow());
    } else {
        grid_.InsertRows(first, 1);
        grid_.DeleteRows(grid_.RowCount() - 1, 1);
        positions_.insert(positions_.begin() + first, 0);
        positions_.pop_back();
        CheckBoxRowReset(first);
    }
}

void TQELDataGrid::NextRow(bool forced)
{
    if (!started_ || !mayMove(forced)) return;
    const int row = grid_.Row();
    if (row < lastDataRow()) {
        grid_.SetRow(row + 1);
        if (!paging_) LoadRowRecord(grid_.Row());
        CaptureRow();
        return;
    }
    const bool full = grid_.RowCount() - FixedRows() >= maxRows_;
    if (!full) {
        if (AddRowAtEnd()) atEnd_ = true;
        return;
    }
    if (!atEnd_) {
        if (TakeReloadPending()) {
            CaptureRow();
            NextRow(true);
            return;
        }
        if (CurrentRecordNumber() != RowPosition(row)) FetchByPosition(RowPosition(row), true);
        const int status = FetchRow(kFindNext);
        if (status == kStatusOk) {
            BeginUpdate();
            scrollRows(true);
            FillRow(lastDataRow());
            EndUpdate();
            atTop_ = false;
            if (!paging_) LoadRowRecord(grid_.Row());
        } else if (!paging_ && !AddRowAtEnd()) {
            FetchByPosition(RowPosition(row), true);
        }
        atEnd_ = status != kStatusOk;
        if (status == kStatusOk || paging_) CaptureRow();
        return;
    }
    AddRowAtEnd();
}

void TQELDataGrid::PriorRow(bool forced)
{
    if (!started_ || !mayMove(forced)) return;
    const int row = grid_.Row();
    if (row > FixedRows()) {
        grid_.SetRow(row - 1);
        dropUntypedAddedRow(row);
    } else {
        if (atTop_) return;
        TakeReloadPending();
        if (CurrentRecordNumber() != RowPosition(FixedRows()))
            FetchByPosition(RowPosition(FixedRows()), true);
        const int status = FetchRow(kFindPrior);
        bool appended = false;
        if (status == kStatusOk) {
            if (grid_.RowCount() - FixedRows() < maxRows_) appended = AppendRows(1, false, false);
            BeginUpdate();
            scrollRows(false);
            FillRow(FixedRows());
            EndUpdate();
            if (!appended && grid_.RowCount() - FixedRows() >= maxRows_) atEnd_ = false;
        } else {
            FetchByPosition(RowPosition(grid_.Row()), true);
        }
        atTop_ = listMode_ ? RowPosition(FixedRows()) == 1 : status != kStatusOk;
        const int shown = grid_.RowCount() - FixedRows();
        if (shown < maxRows_ || (appended && shown == maxRows_)) atEnd_ = true;
    }
    if (!paging_) LoadRowRecord(grid_.Row());
    CaptureRow();
}

// The rows a page move passed through were accepted without their events; the cell it ends
// on is chosen as any other, its Pre event run and it the cell a refused move comes back to.
void TQELDataGrid::chooseCellAgain()
{
    cellChosen_ = false;
    SelectCell(grid_.Col(), grid_.Row());
}

void TQELDataGrid::PageDown()
{
    if (TakeReloadPending() || !started_ || !mayMove(false) || atEnd_) return;
    paging_ = true;
    for (int i = 0; i < maxRows_ - 1; ++i) {
        const int row = grid_.Row();
        NextRow(false);
        if (atEnd_ && grid_.Row() == row) break;
    }
    paging_ = false;
    chooseCellAgain();
    LoadRowRecord(grid_.Row());
    CaptureRow();
}

void TQELDataGrid::PageUp()
{
    TakeReloadPending();
    if (!started_ || !mayMove(false) || (atTop_ && grid_.Row() == FixedRows())) return;
    paging_ = true;
    for (int i = 0; i < maxRows_ - 1; ++i) {
        if (atTop_ && grid_.Row() == FixedRows()) break;
        PriorRow(false);
    }
    paging_ = false;
    chooseCellAgain();
    LoadRowRecord(grid_.Row());
    CaptureRow();
}

void TQELDataGrid::ScrollToPosition(int position, bool skipFetch)
{
    if (!started_ || !CommitCell() || !(listMode_ || CommitRow())) return;
    constexpr int kScrollMax = 100;
    const int status =
        skipFetch ? host_->GetStatus(fileHandle_)
                  : FetchRow(kFindPercent,
                             static_cast<int32_t>(std::lround(position * 100.0 / kScrollMax)));
    if (status != kStatusOk || SelectRowOfRecord(CurrentRecordNumber())) return;
    BeginUpdate();
    const int row = LoadPage();
    moveRowByProgram(row);
    LoadRowRecord(row);
    EndUpdate();
    atTop_ = listMode_ ? RowPosition(FixedRows()) == 1 : RowPosition(FixedRows()) == firstRecord_;
    scrollBarAfterMove();
}

void TQELDataGrid::SelectVisibleRow(int n)
{
    const int row = FixedRows() + n - 1;
    if (n < 1 || row > lastDataRow() || row == grid_.Row()) return;
    grid_.SetRow(row);
    // A blank row the move dropped may have brought a record in above: the row chosen
    // is where the cursor stands now.
    LoadRowRecord(grid_.Row());
    CaptureRow();
}

bool TQELDataGrid::SelectRowOfRecord(int32_t position)
{
    for (int r = FixedRows(); r <= lastDataRow(); ++r) {
        if (RowPosition(r) != position) continue;
        moveRowByProgram(r);
        LoadRowRecord(grid_.Row());
        return true;
    }
    return false;
}

// ---- Rows ----

bool TQELDataGrid::AddRowAtEnd()
{
    if (IsRowEmpty(grid_.Row())) return false;
    if ((Navigation.AllowAddRecListF || Navigation.AdvanceAtEnd) && grid_.HasOption(goEditing)) {
        if (!rowEventAllows(OnCanAddRow, grid_.RowCount(), AddLabel)) return false;
        BeginBusy();
        BeginUpdate();
        AppendBlankRow();
        EndUpdate();
        EndBusy();
        return true;
    }
    firstScrollableColumnAgain();
    return false;
}

void TQELDataGrid::AppendBlankRow()
{
    const int32_t last = RowPosition(lastDataRow());
    if (listMode_ && MaxElements > 0 && last + 1 > MaxElements) {
        showMessage(QStringLiteral("If you add another row you will exceed the maximum number of "
                                   "rows for this grid.  This add will not be allowed."));
        return;
    }
    BeginUpdate();
    bool posted = false;
    if (grid_.RowCount() - FixedRows() >= maxRows_) {
        scrollRows(true);
        moveRowByProgram(lastDataRow());
        atTop_ = false;
        atEnd_ = true;
        if (listMode_) {
            // The element after the last one, blanked so that old data beyond the active
            // count does not come back on the next redisplay.
            SetRowPosition(lastDataRow(), last + 1);
            AdjustActiveCount(1);
            SetElement(last + 1);
            ArrayOperation(kElementsClear, last + 1, 1);
            FillRow(lastDataRow());
        }
    } else {
        if (!AppendRows(1, false, false)) {
            EndUpdate();
            return;
        }
        if (listMode_) {
            AdjustActiveCount(1);
            SetRowPosition(lastDataRow(), last + 1);
            SetElement(last + 1);
            ArrayOperation(kElementsClear, last + 1, 1);
            FillRow(lastDataRow());
        }
        PostMessageTo(this, UM_GRIDGOTOROW, lastDataRow());
        posted = true;
    }
    structureChanged();
    if (!listMode_) {
        SetRowPosition(lastDataRow(), 0);
        host_->ClearRecord(fileHandle_);
    }
    if (!posted) grid_.SetCol(FixedCols());
    EndUpdate();
    CaptureRow();
    // Until the posted move lands, the cursor is still on the row before, whose record has
    // just been cleared: marking its cell for a commit would save it again over nothing.
    if (posted) return;
    reentryCol_ = grid_.Col();
    reentryRow_ = grid_.Row();
}

void TQELDataGrid::AddRow(bool forced)
{
    if (!started_ || !(grid_.HasOption(goEditing) || forced)) return;
    if (!CommitCell() || !(listMode_ || CommitRow())) return;
    if (IsRowEmpty(grid_.Row())) return;
    const bool allowed =
        ((Navigation.AllowAddRecListF || Navigation.AdvanceAtEnd) && grid_.HasOption(goEditing)) ||
        forced;
    if (allowed) {
        if (!(atEnd_ && grid_.Row() == lastDataRow())) GotoLast();
        if (rowEventAllows(OnCanAddRow, grid_.RowCount(), AddLabel)) {
            // The row the cursor is on was committed above; once the record is cleared for
            // the new row, committing its cell again would save it over that blank record.
            reentryCol_ = reentryRow_ = -1;
            commitDue_ = false;
            AppendBlankRow();
        }
    }
    firstScrollableColumnAgain();
}

void TQELDataGrid::DeleteCurrentRow(bool forced)
{
    if (!started_) return;
    const int row = grid_.Row();
    int32_t show = 0;
    if (!listMode_ && IsRowEmpty(row)) {
        // A new row never saved: it goes without touching the file.
        if (row == FixedRows()) return;
        show = RowPosition(FixedRows());
        reloadPending_ = false;
    } else {
        // The grid's own DELETE option or a program's forced delete; row selection alone
        // deletes nothing.
        if (!Navigation.AllowDeleteRow && grid_.HasOption(goRowSelect) && !forced) return;
        TakeReloadPending();
        if (!rowEventAllows(OnCanDeleteRow, grid_.Row(), DeleteLabel)) return;
        const int current = grid_.Row();
        const int32_t position = RowPosition(current);
        if (atTop_) {
            if (current != FixedRows())
                show = RowPosition(FixedRows());
            else
                show = listMode_ ? 1 : RowPosition(FixedRows() + 1);
        } else if (current != FixedRows()) {
            show = RowPosition(FixedRows());
        } else if (listMode_) {
            show = position > 1 ? position - 1 : position + 1;
        } else {
            FetchByPosition(position, true);
            if (FetchRow(kFindPrior) == kStatusOk ||
                (FetchByPosition(position, true) && FetchRow(kFindNext) == kStatusOk))
                show = host_->RecordPosition(fileHandle_);
        }
        if (!listMode_) {
            // The labels above may have moved the file: delete only the row's own record.
            if (!FetchByPosition(position, false) || host_->RecordPosition(fileHandle_) != position)
                return;
            host_->DeleteRecord(fileHandle_);
            if (host_->GetStatus(fileHandle_) != kStatusOk) return;
        }
    }
    DeleteRows(row, 1);
    structureChanged();
    deleting_ = true;
    if (show > 0 && FetchByPosition(show, true)) {
        BeginUpdate();
        LoadPage();
        EndUpdate();
    }
    moveRowByProgram(std::min(row, lastDataRow()));
    LoadRowRecord(grid_.Row());
    deleting_ = false;
    CaptureRow();
}

void TQELDataGrid::DeleteRowConfirmed()
{
    if (Navigator && Navigator->ConfirmDelete() && !confirmed(Navigator->ConfirmDeleteMsg()))
        return;
    DeleteCurrentRow(false);
}

bool TQELDataGrid::SaveRow()
{
    if (listMode_) return true;
    bool saved = true;
    host_->SaveRecord(fileHandle_);
    reloadPending_ = true;
    const int status = host_->GetStatus(fileHandle_);
    if (status != kStatusOk) {
        // The row keeps what was typed, so the user can mend it and save again; reading
        // the record back would throw the typing away.
        showMessage(kSaveFailed + QString::number(status));
        reloadPending_ = false;
        saved = false;
    } else if (IsRowEmpty(grid_.Row())) {
        // A new row shows its record as saved, as the rows read from the file do: the
        // cells it was left without typing into hold what the record holds for them.
        FillRow(grid_.Row());
        SetRowPosition(grid_.Row(), host_->RecordPosition(fileHandle_));
    }
    host_->RecordEdited(fileHandle_, 0);
    return saved;
}

void TQELDataGrid::SaveRowConfirmed()
{
    if (!grid_.HasOption(goEditing)) return;
    // POST pressed while a cell is typed in saves what was typed: the editor's text goes
    // into the cell first, as leaving the cell would put it.
    if (grid_.EditorShowing()) HideCellEditor();
    if (!CommitCell()) return;
    if (Navigator && Navigator->ConfirmSave() && !confirmed(Navigator->ConfirmSaveMsg())) return;
    SaveRow();
}

void TQELDataGrid::RefreshCurrentRow()
{
    const int row = grid_.Row();
    if (row >= RowPositionCount()) return;
    if (RowPosition(row) != 0) {
        if (!FetchByPosition(RowPosition(row), false)) return;
    } else if (!listMode_) {
        host_->ClearRecord(fileHandle_);
    }
    BeginUpdate();
    const int32_t position = RowPosition(row);
    grid_.ClearRows(row, row);
    CheckBoxRowReset(row);
    if (position != 0 || listMode_) FillRow(row);
    SetRowPosition(row, position);
    EndUpdate();
}

void TQELDataGrid::EnterEditMode()
{
    if (!grid_.HasOption(goRowSelect)) return;
    grid_.SetOptions((grid_.Options() & ~goRowSelect) | goEditing);
    reentryCol_ = reentryRow_ = -1;
    starting_ = false;
    commitDue_ = true;
    LoadRowRecord(grid_.Row());
    for (int c = FixedCols(); c < grid_.ColCount(); ++c) {
        if (CanEditCell(c, grid_.Row())) {
            grid_.SetCol(c);
            break;
        }
    }
}

void TQELDataGrid::EnterRowSelectMode()
{
    if (!grid_.HasOption(goEditing)) return;
    grid_.SetOptions((grid_.Options() & ~goEditing) | goRowSelect);
    reloadPending_ = false;
    commitDue_ = false;
    if (!listMode_) FetchByPosition(RowPosition(grid_.Row()), true);
    LoadRowRecord(grid_.Row());
}

void TQELDataGrid::SetOnSelectRow(RowEvent handler)
{
    if (SelectLabel == -1) {
        OnSelectRow = nullptr;
        OnDblClick = nullptr;
        return;
    }
    OnSelectRow = std::move(handler);
    OnDblClick = [this] { SelectCurrentRow(); };
}

void TQELDataGrid::SelectCurrentRow()
{
    if (grid_.HasOption(goRowSelect) && OnSelectRow)
        rowEventAllows(OnSelectRow, grid_.Row(), SelectLabel);
}

bool TQELDataGrid::CanEditCell(int col, int) const
{
    const TQELDGItem* column = Columns.GetItem(col);
    return grid_.HasOption(goEditing) && column && !column->ReadOnly() && !column->Fixed();
}

void TQELDataGrid::AdvanceCell(int col, int row, bool forward, bool forced)
{
    if (!Navigation.AdvanceOnEnter && !forced) return;
    walkCells(col, row, forward, Navigation.AdvanceDirection);
}

void TQELDataGrid::TabCell(bool forward)
{
    walkCells(grid_.Col(), grid_.Row(), forward, TNavigation::adLeftRight);
}

void TQELDataGrid::walkCells(int col, int row, bool forward, TNavigation::TAdvanceDirection direction)
{
    // At most one step per cell: a grid with no editable cell ends the walk.
    for (int steps = grid_.ColCount() * std::max(grid_.RowCount(), 1); steps > 0; --steps) {
        if (!forward) {
            if (col <= FixedCols()) {
                if (row <= FixedRows()) return;
                advancing_ = true;
                PriorRow(true);
                advancing_ = false;
                PostMessageTo(this, UM_GRIDLASTCOL);
                return;
            }
            --col;
        } else if (direction == TNavigation::adTopBottom) {
            if (row >= lastDataRow()) {
                advancing_ = true;
                NextRow(true);
                advancing_ = false;
                return;
            }
            ++row;
        } else if (col >= grid_.ColCount() - 1) {
            advancing_ = true;
            NextRow(true);
            advancing_ = false;
            int target = grid_.ColCount() - 1;
            for (int c = FixedCols(); c < grid_.ColCount(); ++c) {
                if (!Columns.GetItem(c)->ReadOnly()) {
                    target = c;
                    break;
                }
            }
            grid_.SetCol(target);
            PostMessageTo(this, UM_GRIDFIRSTCOL);
            return;
        } else {
            ++col;
        }
        if (CanEditCell(col, row)) {
            grid_.MoveTo(col, row);
            PostMessageTo(this, UM_GRIDSCROLLBAR);
            return;
        }
    }
}

void TQELDataGrid::CellClicked()
{
    const int col = grid_.Col(), row = grid_.Row();
    TQELDGItem* column = Columns.GetItem(col);
    if (!column || !column->OnCellClick) return;
    CellEvent event{*column,     listMode_,        true,       grid_.Cell(col, row),
                    ceCellClick, RowPosition(row), fileHandle_};
    column->OnCellClick(event);
    if (!event.accept) grid_.HideEditor();
    grid_.SetCell(col, row, event.text);
    if (event.accept && !listMode_) host_->RecordEdited(fileHandle_, 1);
}

void TQELDataGrid::CheckBoxClicked(bool checked)
{
    const int row = grid_.Row();
    TQELDGItem* column = Columns.GetItem(grid_.Col());
    if (!column || !column->OnCellClick) return;
    CellEvent event{
        *column,         listMode_,        true,       checked ? CheckedText : UncheckedText,
        ceCheckBoxClick, RowPosition(row), fileHandle_};
    // Its label may close the form, and the grid with it.
    const QPointer<TQELDataGrid> alive(this);
    column->OnCellClick(event);
    if (alive && !listMode_) host_->RecordEdited(fileHandle_, 1);
}

// ---- Keys ----

bool TQELDataGrid::GridKeyDown(uint16_t key, ShiftState shift)
{
    if (key == VK_TAB && (shift & (ssCtrl | ssAlt)) == 0) {
        // Without goTabs Tab is the form's: it leaves the grid for the next control.
        if (!grid_.HasOption(goTabs)) return false;
        TabCell((shift & ssShift) == 0);
        return true;
    }
    if ((shift & (ssShift | ssCtrl | ssAlt)) != 0) return false;
    const bool editing = grid_.HasOption(goEditing);
    const bool rowSelect = grid_.HasOption(goRowSelect);
    if (IsGridNavigationKey(key)) {
        PostMessageTo(this, UM_GRIDNAVKEY, key);
        return true;
    }
    switch (key) {
    case VK_ESCAPE:
        if (EscLabel == -1) return false;
        PostMessageTo(this, UM_GRIDRUNTRAP, EscLabel);
        return true;
    case VK_LEFT:
        if ((editing && grid_.Col() == FixedCols() && !grid_.EditorShowing()) || rowSelect) {
            AdvanceCell(grid_.Col(), grid_.Row(), false, true);
            return true;
        }
        return false;
    case VK_RIGHT:
        if ((editing && grid_.Col() == grid_.ColCount() - 1 && !grid_.EditorShowing()) ||
            rowSelect) {
            AdvanceCell(grid_.Col(), grid_.Row(), true, true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TQELDataGrid::GridKeyPress(QChar& key)
{
    const char16_t ch = key.unicode();
    if (ch == 27) {
        if (grid_.HasOption(goEditing)) {
            if (grid_.EditorShowing()) grid_.SetEditorText(grid_.Cell(grid_.Col(), grid_.Row()));
        } else if (EscLabel != -1) {
            PostMessageTo(this, UM_GRIDRUNTRAP, EscLabel);
        }
        return true;
    }
    if (ch == 13) {
        if (grid_.EditorShowing() || IsCheckBoxCell(grid_.Col(), grid_.Row())) {
            AdvanceCell(grid_.Col(), grid_.Row(), true, false);
            return true;
        }
        if (Navigation.AdvanceOnEnter && grid_.HasOption(goRowSelect) && OnSelectRow)
            return !rowEventAllows(OnSelectRow, grid_.Row(), SelectLabel);
        return true;
    }
    const TQELDGItem* column = Columns.GetItem(grid_.Col());
    if (ch >= 32 && ch <= 254 && column && !column->Settings().AllowedChrs.isEmpty())
        return column->Settings().AllowedChrs.contains(key);
    return true;
}

void TQELDataGrid::InsertKey(ShiftState shift)
{
    if (!started_) return;
    if (shift == 0 && Navigation.AllowInsertRow) {
        if (!rowEventAllows(OnCanInsertRow, grid_.Row(), InsertLabel)) return;
        const bool after = Navigation.InsertPosition == TNavigation::pInsertAfter;
        const int row = grid_.Row() + (after ? 1 : 0);
        if (InsertRows(row, 1)) {
            structureChanged();
            if (after) grid_.SetRow(row);
        }
        return;
    }
    if (shift != ssCtrl) return;
    if (!rowEventAllows(OnCanAddRow, grid_.RowCount(), AddLabel)) {
        firstScrollableColumnAgain();
        return;
    }
    if (!AppendRows(1, true, true)) return;
    structureChanged();
    // The new row is a new record: saving it must not write over the one read before.
    if (!listMode_) host_->ClearRecord(fileHandle_);
    moveRowByProgram(lastDataRow());
    CaptureRow();
}

// ---- Messages ----

void TQELDataGrid::handleMessage(const PostedMessage& message)
{
    const auto wParam = static_cast<int>(message.wParam);
    switch (message.message) {
    case UM_GRIDGOTOLAST:
        GotoLast();
        break;
    case UM_GRIDRUNTRAP:
        if (wParam == -1) break;
        host_->RunPrgLoc(wParam);
        if (started_) FillRow(grid_.Row());
        break;
    case UM_GRIDGOTOROW:
        if (wParam < FixedRows() || wParam > lastDataRow()) break;
        // A new row keeps position 0 until it is saved: giving it the file's position here
        // would tie it to the record read before it, which its save would then overwrite.
        // It is typed into from its first column, as a row appended to a full grid is,
        // whichever column the row before was left from.
        reentryCol_ = reentryRow_ = -1;
        rowChangeByProgram_ = true;
        grid_.MoveTo(FixedCols(), wParam);
        rowChangeByProgram_ = false;
        LoadRowRecord(grid_.Row());
        CaptureRow();
        break;
    case UM_GRIDFIRSTCOL:
    case UM_GRIDLASTCOL:
        grid_.SetCol(message.message == UM_GRIDFIRSTCOL ? FixedCols() : grid_.ColCount() - 1);
        LoadRowRecord(grid_.Row());
        CaptureRow();
        advancing_ = committed_ = starting_ = false;
        reentryCol_ = reentryRow_ = -1;
        break;
    case UM_GRIDSCROLLBAR:
        scrollBarAfterMove();
        break;
    case UM_GRIDGOTOCELL:
    case UM_GRIDEDITCELL:
        if (message.message == UM_GRIDGOTOCELL) {
            const int rowBefore = grid_.Row();
            grid_.MoveTo(wParam, message.lParam != 0 ? static_cast<int>(message.lParam) : grid_.Row());
            // A cell of another row is another record's: the file goes to it, as a click
            // there takes it, or what is typed into the row is saved over the record left.
            // Choosing a whole row has read its record already.
            if (grid_.Row() != rowBefore && !grid_.HasOption(goRowSelect)) {
                LoadRowRecord(grid_.Row());
                UpdateVerticalScrollBar();
            }
            // The cell the cursor is sent back to is typed into afresh, also when it stayed
            // where it was: the refused move committed it (its Post done) and forgot it, so
            // that what is typed now would never reach the field.
            reentryCol_ = grid_.Col();
            reentryRow_ = grid_.Row();
            if (TQELDGItem* column = Columns.GetItem(grid_.Col())) column->PostDone = false;
        } else {
            AdvanceCell(wParam, static_cast<int>(message.lParam), true, true);
        }
        if (ViewHasFocus && !ViewHasFocus()) {
            reentryCol_ = grid_.Col();
            reentryRow_ = grid_.Row();
            if (FocusView) FocusView();
        }
        break;
    case UM_GRIDFOCUS:
        if (FocusView) FocusView();
        break;
    case UM_GRIDNAVKEY:
        host_->GridBusy(true);
        switch (wParam) {
        case VK_PRIOR:
            PageUp();
            break;
        case VK_NEXT:
            PageDown();
            break;
        case VK_END:
            GotoLast();
            break;
        case VK_HOME:
            GotoFirst();
            break;
        case VK_UP:
            PriorRow(false);
            break;
        case VK_DOWN:
            NextRow(false);
            break;
        default:
            break;
        }
        host_->GridBusy(false);
        break;
    default:
        break;
    }
}

}  // namespace qel::ui
