// Cell editing: which cell may become current (the model's select-cell veto), whether a cell
// gets an editor, the grid's focus coming and going, the end-edit check and the keys the
// grid receives for its cells and rows.
//
// Choosing a cell runs the old cell's Post event, the row's save, the new cell's Pre event
// and the change events; a refused or read-only cell makes the grid move on by itself
// through a posted message (4029 back, 4031 on). Those moves make a new choice, so they are
// bounded: a move never goes back to the cell just refused, and a run of refusals without
// an accepted cell in between posts at most one move per column before it stops where it
// stands.
//
// Invariants:
//  - The cursor never rests on a refused cell: a refusal leaves the model's cell as it was.
//  - An open editor control is closed once, into the cell it was opened on, and only while
//    the rows are those it was opened over and its row shows the same record or element; a
//    close after the rows changed or scrolled under it drops the control's value rather
//    than writing it into another record's cell.
#include "controls/grid/data_grid.h"
#include "platform/window_messages.h"

namespace qel::ui {

namespace {

bool TextEditorKind(TEditorType kind)
{
    return kind == TEditorType::edDefault || kind == TEditorType::edInteger ||
           kind == TEditorType::edPassword;
}

bool ReadsTrue(const QString& text)
{
    const QString upper = text.toUpper();
    return upper == QLatin1String("Y") || upper.startsWith(QLatin1String(".T")) ||
           upper.startsWith(QLatin1String("TR"));
}

}  // namespace

void TQELDataGrid::autoMove(uint32_t message, int col, int row, int refusedCol, int refusedRow)
{
    // Going back to the cell just refused would send us back and forth for ever.
    if (col < 0 || (col == refusedCol && (row == 0 ? grid_.Row() : row) == refusedRow)) return;
    if (++autoMoves_ > grid_.ColCount() + 1) return;
    PostMessageTo(this, message, col, row);
}

bool TQELDataGrid::SelectCell(int col, int row)
{
    if (!started_ || preDepth_ > 0) return false;
    if (clearing_ || (paging_ && row != reentryRow_)) return true;
    if (row >= RowPositionCount() && (listMode_ || !starting_)) return false;
    const int curCol = grid_.Col(), curRow = grid_.Row();
    const bool sameCell = col == curCol && row == curRow;
    if (sameCell && cellChosen_) return true;

    cellChosen_ = true;
    bool ok = true;
    cellReadOnly_ = CellReadOnly(col, row);
    TQELDGItem* target = Columns.GetItem(col);
    const bool full = Columns.Count() == grid_.ColCount() && !grid_.HasOption(goRowSelect);
    if (full && target) {
        TQELDGItem* current = Columns.GetItem(curCol);
        if (!sameCell && current && !current->Fixed() && !deleting_) {
            ok = CommitCell();
            if (!ok) {
                current->PostDone = false;
                Invalidate();
                return false;
            }
        }
        if (!listMode_ && row != curRow && !CommitRow()) {
            reentryCol_ = curCol;
            reentryRow_ = curRow;
            return false;
        }
        if (listMode_) SetElement(RowPosition(row));
        if (!target->Fixed() && target->OnCellPre && !SuppressPost) {
            const bool box = IsCheckBoxCell(col, row);
            QString text = box ? (CheckBoxGet(col, row) ? QStringLiteral("Y") : QStringLiteral("N"))
                               : grid_.Cell(col, row);
            preparingRow_ = row;
            if (target->Editor() == TEditorType::edTimeEdit && editors_)
                editors_->PrepareTime(col, text);
            const bool atReentry = curCol == reentryCol_ && curRow == reentryRow_;
            if (!sameCell || !atReentry) {
                const uint32_t before = structureChanges_;
                ++preDepth_;
                target->PostDone = target->PreDone = false;
                CellEvent event{*target, listMode_, ok, text, ceCellPre, RowPosition(row),
                                fileHandle_};
                target->OnCellPre(event);
                --preDepth_;
                preparingRow_ = 0;
                // The label rebuilt the grid: the cell asked about is no longer there.
                if (before != structureChanges_) return false;
                ok = event.accept;
                text = event.text;
            }
            preparingRow_ = 0;
            if (box)
                CheckBoxSet(col, row, ReadsTrue(text));
            else
                grid_.SetCell(col, row, text);
        }
        target->CellLock = false;
        // A read-only cell refuses the cursor coming into it across a row, but a row move
        // along its column is a move like any other: only the typing is refused.
        const bool alongColumn = cellReadOnly_ && col == curCol && row != curRow;
        if (ok && !cellReadOnly_) {
            const QString text = grid_.Cell(col, row);
            target->CurrentText = text.trimmed();
            const int32_t position = RowPosition(row);
            // A choice made again (after a refusal, or coming back into the grid) keeps
            // the text the cell had before the user changed it.
            if (target->Editor() == TEditorType::edDateEdit &&
                !dateSaved_.heldFor(col, row, position))
                saveEditorText(dateSaved_, col, row, text);
            if (target->Editor() == TEditorType::edNumeric &&
                !numberSaved_.heldFor(col, row, position))
                saveEditorText(numberSaved_, col, row, text.trimmed());
        } else if (!ok || !alongColumn) {
            // The counter named the refused row for its Pre event; the cursor stays here.
            if (listMode_) SetElement(RowPosition(curRow));
            if (row != curRow) {
                autoMove(UM_GRIDGOTOCELL, lastAccCol_, lastAccRow_, col, row);
            } else if (col > curCol && Navigation.AdvanceOnEnter) {
                if (col < grid_.ColCount() - 1)
                    autoMove(UM_GRIDEDITCELL, col, row, -1, -1);
                else if (++autoMoves_ <= grid_.ColCount() + 1)
                    AdvanceCell(col, row, true, true);
            } else if (col < curCol && col - 1 >= FixedCols()) {
                autoMove(UM_GRIDGOTOCELL, col - 1, row, col, row);
            } else {
                autoMove(UM_GRIDGOTOCELL, lastAccCol_, 0, col, row);
            }
            return false;
        }
    }
    if (row != curRow && OnRowChanging) OnRowChanging(curRow, row, ok);
    if (grid_.HasOption(goEditing) && ViewHasFocus && !ViewHasFocus()) {
        reentryCol_ = curCol;
        reentryRow_ = curRow;
        if (FocusView) FocusView();
    }
    if (row != curRow && grid_.HasOption(goRowSelect)) {
        preparingRow_ = row;
        LoadRowRecord(row);
        preparingRow_ = 0;
    }
    if (col != curCol && OnColChanging) OnColChanging(curCol, col, ok);
    if (!sameCell && OnCellChanging) OnCellChanging(curRow, curCol, row, col, ok);
    if (!ok) {
        if (listMode_) SetElement(RowPosition(curRow));
        return false;
    }
    if (row != curRow) {
        // Only a row above can be chosen from the last row, so the row dropped lies below
        // it; a record brought back in above moves it down. Either way it keeps its place
        // counted from the grid's end, the dropped row aside.
        const int fromEnd = grid_.RowCount() - 1 - row;
        if (dropUntypedAddedRow(curRow)) row = grid_.RowCount() - fromEnd;
    }
    savedText_ = grid_.Cell(col, row);
    reentryCol_ = lastAccCol_ = col;
    reentryRow_ = lastAccRow_ = row;
    autoMoves_ = 0;
    if (target && target->Fixed()) return false;
    HideCellEditor();
    UpdateNavigatorButtons();
    return true;
}

bool TQELDataGrid::CanEditShow(int col, int row)
{
    if (InDesignMode()) return true;
    if (IsCheckBoxCell(col, row)) return false;
    if (ownEditorOpen_) return false;
    const TQELDGItem* column = Columns.GetItem(col);
    if (!column) return false;
    savedText_ = grid_.Cell(col, row);
    editorKind_ = column->Editor();
    editorCol_ = col;
    editorRow_ = row;
    editorStructure_ = structureChanges_;
    editorPosition_ = RowPosition(row);
    if (TextEditorKind(editorKind_)) return !CellReadOnly(col, row);
    // Opened again on a cell the user already changed, the editor keeps the text before it.
    if (editorKind_ == TEditorType::edDateEdit && !dateSaved_.heldFor(col, row, editorPosition_))
        saveEditorText(dateSaved_, col, row, savedText_);
    // The kind's own control stands over the cell in place of the text editor.
    ownEditorOpen_ = editors_ && editors_->Open(editorKind_, col, row);
    return false;
}

bool TQELDataGrid::ShowCellEditor()
{
    if (CellEditorOpen()) return true;
    return grid_.ShowEditor() || ownEditorOpen_;
}

void TQELDataGrid::StoreEditorToCell()
{
    if (!ownEditorOpen_) return;
    // Cleared first: hiding the control moves the focus, which may close it again.
    ownEditorOpen_ = false;
    QString text;
    const bool store = editors_ && editors_->Close(text);
    if (store && editorRowUnmoved()) grid_.SetCell(editorCol_, editorRow_, text);
}

bool TQELDataGrid::editorRowUnmoved() const
{
    // Scrolling keeps the rows and moves the records through them, so the row's position
    // tells whether the cell still holds what was opened.
    return editorStructure_ == structureChanges_ && editorRow_ < grid_.RowCount() &&
           editorCol_ < grid_.ColCount() && RowPosition(editorRow_) == editorPosition_;
}

void TQELDataGrid::HideCellEditor()
{
    StoreEditorToCell();
    if (grid_.EditorShowing() && !editorRowUnmoved()) {
        // The rows moved under the text editor: its text belongs to no row now.
        grid_.SetEditorText(grid_.Cell(editorCol_, editorRow_));
    }
    grid_.HideEditor();
}

void TQELDataGrid::saveEditorText(EditorSavedText& saved, int col, int row, const QString& text)
{
    saved = {true, col, row, RowPosition(row), text};
}

void TQELDataGrid::RememberCell(int col, int row)
{
    rememberedCol_ = col;
    rememberedRow_ = row;
    rememberedText_ = grid_.Cell(col, row);
}

bool TQELDataGrid::EndCellEdit(const QString& text)
{
    bool ok = true;
    // The text is the current cell's: once the cursor has moved on by keys (which remember
    // nothing), comparing it with another cell's would copy it over that cell.
    const bool remembered = rememberedCol_ == grid_.Col() && rememberedRow_ == grid_.Row();
    if (remembered && text != rememberedText_) {
        QString changed = text;
        if (OnEndEdit) OnEndEdit(rememberedCol_, ok, changed, rememberedRow_);
        if (ok) {
            grid_.SetCell(rememberedCol_, rememberedRow_, changed);
        } else {
            grid_.SetCell(rememberedCol_, rememberedRow_,
                          changed != text ? changed : rememberedText_);
            grid_.MoveTo(rememberedCol_, rememberedRow_);
            ShowCellEditor();
        }
    }
    RememberCell(grid_.Col(), grid_.Row());
    return ok;
}

void TQELDataGrid::EnterFirstEditableCell()
{
    if (RowPositionCount() > FixedRows()) {
        const int row = grid_.Row();
        if (!listMode_ && RowPosition(row) == 0) host_->ClearRecord(fileHandle_);
        if (!FetchByPosition(RowPosition(row), false)) return;
        BeginUpdate();
        const int32_t position = RowPosition(row);
        ClearRows(row, 1);
        FillRow(row);
        SetRowPosition(row, position);
        EndUpdate();
    }
    int col = FixedCols();
    while (col < grid_.ColCount() && Columns.GetItem(col) && Columns.GetItem(col)->ReadOnly())
        ++col;
    grid_.MoveTo(std::min(col, grid_.ColCount() - 1), grid_.Row());
}

void TQELDataGrid::LeaveGrid()
{
    if (!CommitCell()) return;
    if (dropUntypedAddedRow(grid_.Row())) {
        // The cursor is on the row above now: its record is the one the form shows, and
        // coming back into the grid comes back to it.
        lastAccRow_ = grid_.Row();
        LoadRowRecord(grid_.Row());
        CaptureRow();
    }
    reentryCol_ = lastAccCol_;
    reentryRow_ = lastAccRow_;
}

void TQELDataGrid::GridEntered()
{
    if (SuppressEnterExit) return;
    if (OnEnter) OnEnter();
    entered_ = true;
    cellChosen_ = false;
    SelectCell(grid_.Col(), grid_.Row());
    RememberCell(grid_.Col(), grid_.Row());
}

void TQELDataGrid::GridExited()
{
    if (SuppressEnterExit) return;
    if (entered_) EndCellEdit(grid_.Cell(grid_.Col(), grid_.Row()));
    entered_ = false;
    if (OnExit) OnExit();
}

void TQELDataGrid::GridClicked()
{
    if (entered_) EndCellEdit(grid_.Cell(grid_.Col(), grid_.Row()));
    RememberCell(grid_.Col(), grid_.Row());
}

void TQELDataGrid::GridKeyAfter(uint16_t key, ShiftState shift)
{
    const int col = grid_.Col(), row = grid_.Row();
    const ShiftState shifts = shift & (ssShift | ssCtrl | ssAlt);
    if (key == VK_SPACE) {
        if (IsCheckBoxCell(col, row) && !CellReadOnly(col, row)) {
            CheckBoxToggle(col, row, true);
            const bool checked = CheckBoxGet(col, row);
            CheckBoxClicked(checked);
            if (OnCheckBoxClick) OnCheckBoxClick(col, row, checked);
        }
        return;
    }
    if (key == VK_INSERT && (shifts == 0 || shifts == ssCtrl)) {
        const uint32_t before = structureChanges_;
        InsertKey(shifts);
        if (shifts == 0 && before != structureChanges_ && OnAutoInsertRow)
            OnAutoInsertRow(grid_.Row());
        return;
    }
    if (key == VK_DELETE && (shifts & ssAlt) == 0 && Navigation.AllowDeleteRow &&
        grid_.RowCount() > FixedRows()) {
        if (Navigator)
            DeleteRowConfirmed();
        else
            DeleteCurrentRow(false);
    }
    TQELDGItem* column = Columns.GetItem(grid_.Col());
    if (!column || !column->OnCellChange || !started_) return;
    CellEvent event{*column,      listMode_, true, grid_.Cell(grid_.Col(), grid_.Row()),
                    ceCellChange, RowPosition(grid_.Row()), fileHandle_};
    column->OnCellChange(event);
}

}  // namespace qel::ui
