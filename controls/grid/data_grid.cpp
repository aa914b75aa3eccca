/*
 * Shows a window of rows over a file or, in list mode, over program arrays, and keeps in
 * positions_ the record position or element number behind each row, 0 for none. StartGrid binds
 * the columns through the host and loads the first rows; later moves make a record current with
 * FetchRow or FetchByPosition, and FillRow copies it into cells. LoadPage rebuilds the window
 * around the current record and leaves its edges in atTop_ and atEnd_. Probing reads move the
 * current record, so callers fetch the wanted one again afterwards.
 */
#include "controls/grid/data_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/base/form.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace qel::ui {

namespace {

NullGridHost& TheNullHost()
{
    static NullGridHost host;
    return host;
}

bool Given(const Operand& operand)
{
    // Type 0 marks an operand the program did not supply; its condition, key or counter is then
    // left out.
    return operand.type != 0;
}

// A one-value field has one element.
int32_t ElementsOf(const GridFieldRecord& record)
{
    return std::max(int32_t{record.desc.elemCount}, 1);
}

}  // namespace

TQELDataGrid::TQELDataGrid(Component* owner)
    : QObject(nullptr), Component(static_cast<QObject&>(*this), owner), host_(&TheNullHost())
{
    Columns.Locked = true;
    grid_.SetOptions(kDataGridOptions);
    grid_.SetColCount(1);
    // One heading row and one data row, the fewest the grid keeps: clearing and shrinking also go
    // down to FixedRows() + 1.
    grid_.SetRowCount(2);
    grid_.SetFixedCols(0);
    grid_.SetFixedRows(1);
    grid_.SetDefaultRowHeight(18);
    SyncColumnItems();
    Columns.Locked = false;
    fixedFont_.onChange = [this] { Invalidate(); };
    grid_.canSelectCell = [this](int col, int row) { return SelectCell(col, row); };
    grid_.canEditShow = [this](int col, int row) { return CanEditShow(col, row); };
}

TQELDataGrid::~TQELDataGrid()
{
    // What hangs on the grid as its child (the editing joined to a view) uses the grid
    // while it goes, so it goes now, while the grid is whole.
    while (!children().isEmpty()) delete children().constLast();
}

bool TQELDataGrid::InDesignMode() const
{
    return IsDesignTimeOwner(*this);
}

void TQELDataGrid::Loaded()
{
    Component::Loaded();
    // The constructor matched the column items before stored properties were read, so they are
    // matched again once loading is done.
    SyncColumnItems();
}

void TQELDataGrid::SetHost(GridHost* host)
{
    host_ = host ? host : &TheNullHost();
}

void TQELDataGrid::showMessage(const QString& text) const
{
    Dialogs().messageBox({To1252(text), "", MB_OK});
}

void TQELDataGrid::Invalidate()
{
    ++repaints_;
    if (grid_.changed) grid_.changed();
}

void TQELDataGrid::EndUpdate()
{
    // Only the outermost EndUpdate repaints, and one without a matching BeginUpdate is ignored, so
    // the count never goes below zero.
    if (updateLock_ == 0) return;
    if (--updateLock_ == 0) Invalidate();
}

void TQELDataGrid::SetRowCount(int count)
{
    if (count != grid_.RowCount()) structureChanged();
    grid_.SetRowCount(count);
    // Keeps one position for each grid row, new ones 0. The list stays empty until StartGrid fills
    // it, which other methods take as a sign that there are no rows to work on.
    if (!positions_.empty()) positions_.resize(static_cast<std::size_t>(grid_.RowCount()), 0);
}

void TQELDataGrid::SetGridFileHandle(int32_t file)
{
    fileHandle_ = file;
    if (Navigator) Navigator->SetGridFile(fileHandle_, fileKey_);
}

void TQELDataGrid::SetGridFileKeyNum(int32_t key)
{
    fileKey_ = key;
    if (Navigator) Navigator->SetGridFile(fileHandle_, fileKey_);
}

int32_t TQELDataGrid::RowPosition(int row) const
{
    // A row outside the list answers 0, the same as a row with no record behind it.
    return row >= 0 && row < RowPositionCount() ? positions_[static_cast<std::size_t>(row)] : 0;
}

void TQELDataGrid::SetRowPosition(int row, int32_t position)
{
    if (row >= 0 && row < RowPositionCount()) positions_[static_cast<std::size_t>(row)] = position;
}

// ---- Counter ----

bool TQELDataGrid::SetCounterField(char type)
{
    if (type != 'I' && type != 'R') {
        showMessage(QStringLiteral("Field used as counter in ListM must be type I or R"));
        return false;
    }
    CounterType = type;
    return true;
}

int32_t TQELDataGrid::listBound() const
{
    // The last element that may be read as active; a MaxElements of 0 means no maximum is known.
    return MaxElements > 0 ? std::min(ActiveCount, MaxElements) : ActiveCount;
}

void TQELDataGrid::storeElement()
{
    if (Given(CounterField)) host_->StoreToOperand(CounterField, element_);
}

void TQELDataGrid::SetElement(int32_t element)
{
    // A 16-bit counter holds what its field can.
    if (CounterType == 'I') element = std::clamp<int32_t>(element, INT16_MIN, INT16_MAX);
    element_ = element;
    storeElement();
}

void TQELDataGrid::AdjustActiveCount(int32_t by)
{
    if (!listMode_) return;
    ActiveCount += by;
    // The program's own count is written back, so it sees elements that the grid has added.
    if (Given(ActiveCountField)) host_->StoreToOperand(ActiveCountField, ActiveCount);
}

int TQELDataGrid::CountVisibleRows() const
{
    return grid_.FittingRowCount();
}

// ---- Binding ----

bool TQELDataGrid::bindOne(const QString& name, GridFieldRecord& record, const QString& what)
{
    if (host_->LookupField(name, record) == -1) {
        showMessage(what == QLatin1String("The field: ")
                        ? what + name + " is not part of this program, " +
                              "and the grid will not be displayed properly."
                        : what + name + " is not part of this program, " +
                              "and it will not be updated properly during an insert or delete.");
        return false;
    }
    // Array sizes matter only in list mode; for a file, finding the field is enough.
    if (!listMode_) return true;
    const int32_t elements = ElementsOf(record);
    if (MaxElements == 0) {
        // Without a maximum the smallest bound array is the list's limit, so rows can
        // still be added and no row reads past an array.
        MaxElements = elements;
    } else if (elements < MaxElements) {
        showMessage(what + name + " has less array elements " +
                    "than the maximum specified.  The maximum amount will be reset to " +
                    "match this field value.");
        MaxElements = elements;
    }
    return true;
}

// Binds the columns, then the extra fields, and stops at the first name the host does not know;
// what was bound before it keeps its new record. Columns and extra fields without a name are
// skipped.
bool TQELDataGrid::BindColumnFields()
{
    if (!host_->Bound()) {
        showMessage(QStringLiteral("Data Grid Internal Error #101"));
        return false;
    }
    hasCheckBoxColumns_ = false;
    // Starts from all false, so a column that no longer uses the check box editor loses its mark.
    checkBoxFlags_.assign(static_cast<std::size_t>(Columns.Count()), false);
    for (int i = 0; i < Columns.Count(); ++i) {
        TQELDGItem& column = *Columns.GetItem(i);
        if (column.FieldName().isEmpty()) continue;
        GridFieldRecord record;
        if (!bindOne(column.FieldName(), record, QStringLiteral("The field: "))) return false;
        column.FieldRecord = record;
        const bool box = column.Editor() == TEditorType::edCheckBox;
        checkBoxFlags_[static_cast<std::size_t>(i)] = box;
        hasCheckBoxColumns_ = hasCheckBoxColumns_ || box;
    }
    for (TQELDGExtraFld& extra : ExtraFields) {
        if (extra.FieldName().isEmpty()) continue;
        GridFieldRecord record;
        if (!bindOne(extra.FieldName(), record, QStringLiteral("The extra field: "))) return false;
        extra.FieldRecord = record;
    }
    // From here on AppendRows and scrollInAtTop give their new rows check boxes.
    cellGraphics_ = hasCheckBoxColumns_;
    return true;
}

// ---- Start and clear ----

void TQELDataGrid::clearDataRows()
{
    grid_.ClearRows(FixedRows(), grid_.RowCount() - 1);
    for (int r = FixedRows(); r < RowPositionCount(); ++r) SetRowPosition(r, 0);
}

// Starts or restarts the grid: clears what an earlier start left, binds the fields, then loads
// rows by one of three ways: list elements, a new file scan, or the record the program already has
// current. started_ ends true only if both binding and loading succeed.
void TQELDataGrid::StartGrid()
{
    structureChanged();
    lastMovedRecord_ = 0;
    fixedColsAtStart_ = FixedCols();
    if (everStarted_) {
        reloadPending_ = false;
        restarting_ = true;
        // The old boxes must go while the flags of the previous binding still stand, since
        // BindColumnFields resets them.
        CheckBoxAllRemove();
        clearDataRows();
        moveRowByProgram(FixedRows());
        restarting_ = false;
    }
    atTop_ = atEnd_ = true;
    listMode_ = ListSetUp;
    started_ = false;
    if (CountVisibleRows() < 1) {
        showMessage(QStringLiteral("You must have at least 1 row visible to start up the grid."));
        return;
    }
    if (listMode_) {
        if (!SetCounterField(CounterType)) return;
        SetElement(1);
    }
    started_ = BindColumnFields();
    everStarted_ = everStarted_ || started_;
    starting_ = true;
    maxRows_ = CountVisibleRows();
    // A program's active count never reaches past the arrays the grid reads.
    if (listMode_ && MaxElements > 0) ActiveCount = std::min(ActiveCount, MaxElements);

    BeginUpdate();
    BeginBusy();
    positions_.assign(static_cast<std::size_t>(grid_.RowCount()), 0);
    if (listMode_) SetRowPosition(FixedRows(), 1);
    // The rows the grid already has get their check boxes; rows added later get theirs
    // as they come.
    CheckBoxAllReset();
    if (started_) {
        bool loaded = true;
        if (listMode_ && ActiveCount > 0) {
            // Shows the active elements or as many as fit. With 50 active, 20 fitting and one data
            // row present, 19 rows are appended; a count of zero or less appends none.
            const int wanted = std::min<int>(ActiveCount, maxRows_);
            BeginBusy();
            // Fill is false because the loop below gives each row its position and text itself.
            AppendRows(wanted - (grid_.RowCount() - FixedRows()), false, false);
            EndBusy();
            BeginUpdate();
            for (int i = 1; i <= wanted; ++i) {
                const int row = FixedRows() + i - 1;
                SetRowPosition(row, i);
                SetElement(i);
                FillRow(row);
            }
            EndUpdate();
            // Filling left the counter at the last shown element; it goes back to the first.
            SetElement(1);
            // Posted and not called, so that the jump to the last row runs after this start has
            // finished.
            if (startAtEnd_) PostMessageTo(this, UM_GRIDGOTOLAST);
            atTop_ = RowPosition(FixedRows()) < 2;
            atEnd_ = RowPosition(lastDataRow()) == ActiveCount;
        } else if (listMode_) {
            // An empty list gets one active element, which gives the user a row to type into.
            AdjustActiveCount(1);
        } else {
            // Asked before StartScan, because the scan itself can make a record current.
            const bool hadRecord = host_->FileState(kFileHasRecord, fileHandle_);
            if (!host_->StartScan(fileHandle_, fileKey_, StartKey, ForCondition,
                                  WhileCondition, false)) {
                // Nothing in range: one empty row, whatever the grid showed before, typed
                // into from its first column.
                loaded = host_->GetStatus(fileHandle_) == kStatusEnd;
                if (loaded) {
                    host_->ClearRecord(fileHandle_);
                    shrinkToOneRow();
                    firstScrollableColumnAgain();
                }
            } else if (hadRecord && !Given(StartKey)) {
                // The program's current record is the starting point when no start key is given.
                // If it fails a condition, the search moves on to the next record that meets them.
                BeginBusy();
                int status = kStatusOk;
                if (Given(ForCondition) && !host_->OperandIsTrue(ForCondition))
                    status = FetchRow(kFindNext);
                if (status == kStatusOk && Given(WhileCondition) &&
                    !host_->OperandIsTrue(WhileCondition))
                    status = FetchRow(kFindNext);
                if (status != kStatusOk) {
                    host_->ClearRecord(fileHandle_);
                    loaded = false;
                } else {
                    LoadRowRecord(LoadPage());
                }
                EndBusy();
            } else {
                const int row = LoadPage();
                // LoadPage may have put earlier records above the starting one, so the cursor goes
                // to the row it returns and that row's record is read again.
                moveRowByProgram(row);
                LoadRowRecord(row);
                firstRecord_ = RowPosition(FixedRows());
                CaptureRow();
                if (startAtEnd_) PostMessageTo(this, UM_GRIDGOTOLAST);
            }
        }
        started_ = loaded;
    }
    scrollBarAfterMove();
    EndBusy();
    EndUpdate();
    if (!fastSearchFld_.isEmpty()) host_->FastSearchSetup(true, fastSearchFld_);
    // A navigator works on a file only, so list mode unhooks it and drops the pointer.
    if (Navigator) {
        if (listMode_) {
            Navigator->SetGridFile(0, 0);
            Navigator->SetGridLinkActive(false);
            Navigator = nullptr;
        } else {
            Navigator->SetGridFile(fileHandle_, fileKey_);
            Navigator->SetGridLinkActive(true);
        }
    }
    starting_ = false;
    commitDue_ = grid_.HasOption(goEditing);
}

void TQELDataGrid::ClearGrid()
{
    structureChanged();
    clearing_ = true;
    BeginUpdate();
    BeginBusy();
    // The flag marks the column change as the program's own and not a move by the user.
    rowChangeByProgram_ = true;
    grid_.SetCol(FixedCols());
    rowChangeByProgram_ = false;
    CheckBoxAllRemove();
    grid_.SetRowCount(FixedRows() + 1);
    positions_.assign(static_cast<std::size_t>(grid_.RowCount()), 0);
    grid_.ClearRows(FixedRows(), FixedRows());
    // With the maximum back at 0, the next binding takes it from the smallest bound array, unless
    // the program sets one first.
    MaxElements = 0;
    ActiveCount = 0;
    element_ = 0;
    upCase_ = false;
    // Conditions, start key and file are forgotten, so the program must supply them again before
    // the next start.
    ForCondition = WhileCondition = StartKey = Operand{};
    fileHandle_ = 0;
    fileKey_ = 0;
    atTop_ = atEnd_ = true;
    reloadPending_ = false;
    busyDepth_ = 0;
    paging_ = false;
    started_ = false;
    EndBusy();
    EndUpdate();
    if (!fastSearchFld_.isEmpty()) host_->FastSearchSetup(false, fastSearchFld_);
    if (Navigator) {
        Navigator->SetGridFile(0, 0);
        Navigator->SetGridLinkActive(false);
    }
    clearing_ = false;
}

// ---- Reading rows ----

int TQELDataGrid::FetchRow(char mode, int32_t number)
{
    if (!listMode_) {
        BeginBusy();
        host_->FindRecord(fileHandle_, mode, fileKey_, ForCondition, WhileCondition, Operand{},
                          FindFlags{false, true, false}, number);
        EndBusy();
        if (mode == kFindFirst) {
            atTop_ = true;
            firstRecord_ = host_->RecordPosition(fileHandle_);
        } else if (mode == kFindLast) {
            atEnd_ = true;
        }
        return host_->GetStatus(fileHandle_);
    }
    int status = kStatusOk;
    if (ActiveCount > 0) {
        const int32_t last = std::max(listBound(), 1);
        // A new element (D with 0) may be the one after the last active one, never one
        // past the arrays.
        const int32_t lastDirect = MaxElements > 0 ? std::min(ActiveCount + 1, MaxElements)
                                                   : ActiveCount + 1;
        switch (mode) {
        case kFindPercent:
            // Percent of the last element, rounded and kept in range: 50 with 7 elements is 3.5
            // and gives element 4.
            SetElement(number <= 0    ? 1
                       : number >= 100 ? last
                                       : std::clamp<int32_t>(
                                             static_cast<int32_t>(std::lround(number / 100.0 * last)),
                                             1, last));
            break;
        case kFindDirect:
            // 0 asks for a new element after the active ones. With 5 active and a maximum of 5
            // there is no room, and element 5 is taken.
            SetElement(std::clamp<int32_t>(number == 0 ? ActiveCount + 1 : number, 1, lastDirect));
            break;
        case kFindFirst:
            SetElement(1);
            atTop_ = true;
            break;
        case kFindLast:
            SetElement(last);
            atEnd_ = true;
            break;
        case kFindNext:
            if (element_ < last) SetElement(element_ + 1);
            else status = kStatusEnd;
            break;
        case kFindPrior:
            // From a new element past the active ones, the step back lands on the last active one.
            // At element 1 nothing moves and the status is the end.
            if (element_ >= 2) SetElement(std::min(element_ - 1, last));
            else status = kStatusEnd;
            break;
        default: break;
        }
    } else {
        // An empty list gains its first active element but still reports the end, as there was
        // nothing to read.
        AdjustActiveCount(1);
        status = kStatusEnd;
        atTop_ = atEnd_ = true;
    }
    // Stored with the host as well, so a later GetStatus gives the same answer as after a file
    // read.
    host_->SetStatus(fileHandle_, status);
    return status;
}

int32_t TQELDataGrid::CurrentRecordNumber()
{
    return listMode_ ? element_ : host_->RecordPosition(fileHandle_);
}

QString TQELDataGrid::ColumnText(TQELDGItem& column)
{
    const GridFieldRecord& f = column.FieldRecord;
    // The host takes list elements from 0, while element_ counts from 1; a file column keeps the
    // element its binding named.
    const int32_t element = listMode_ ? element_ - 1 : f.elementNumber;
    if (listMode_ && column.Editor() == TEditorType::edTimeEdit)
        return host_->TimeFieldText(column.TimeEditorState, f.type, element, f.fieldRef);
    return host_->FieldText(f.type, f.fieldRef, element);
}

// Copies the current record or element into the row, so the caller must have fetched it first.
// CurrentText is overwritten too and afterwards belongs to the last row filled, not to the cursor
// row, until CaptureRow sets it again.
void TQELDataGrid::FillRow(int row)
{
    // Runs before any text is read, so values the program works out there appear in this row.
    if (displayLabel_ >= 0) host_->RunPrgLoc(displayLabel_);
    const int columns = std::min(Columns.Count(), grid_.ColCount());
    for (int i = 0; i < columns; ++i) {
        TQELDGItem& column = *Columns.GetItem(i);
        const QString text = ColumnText(column);
        if (IsCheckBoxColumn(i)) {
            const QString upper = text.toUpper();
            // Case does not matter: the checked text itself, ".T." and "true" all tick the box,
            // and any other text clears it.
            CheckBoxSet(i, row, upper == CheckedText.toUpper() || upper.startsWith(".T") ||
                                    upper.startsWith("TR"));
        } else {
            grid_.SetCell(i, row, text);
        }
        column.CurrentText = text;
    }
    SetRowPosition(row, CurrentRecordNumber());
}

// Makes the record behind a row current. Position 0 means a blank record for an open file and a
// new element in list mode.
bool TQELDataGrid::FetchByPosition(int32_t position, bool noLock)
{
    if (position == 0 && !listMode_ && fileHandle_ > 0) {
        host_->ClearRecord(fileHandle_);
        return true;
    }
    int status = kStatusOk;
    if (listMode_) {
        status = FetchRow(kFindDirect, position);
    } else {
        BeginBusy();
        // The conditions are left empty, so a record is found by its position even if it no longer
        // meets them.
        host_->FindRecord(fileHandle_, kFindDirect, fileKey_, Operand{}, Operand{}, Operand{},
                          FindFlags{false, noLock, false}, position);
        EndBusy();
        status = host_->GetStatus(fileHandle_);
    }
    // A lock held elsewhere turns the grid from editing to row selection; LoadRowRecord relies on
    // this to try again.
    if (status == kStatusRecordLocked || status == kStatusFileLocked)
        grid_.SetOptions((grid_.Options() & ~goEditing) | goRowSelect);
    return status == kStatusOk;
}

void TQELDataGrid::LoadRowRecord(int row)
{
    if (InDesignMode() || row >= RowPositionCount()) return;
    loadedRow_ = row;
    bool read = false;
    // An editing grid first reads with a lock. If that is refused, FetchByPosition has switched
    // editing off, and the next line reads the record again without one. Other failures leave
    // editing on and are not retried.
    if (grid_.HasOption(goEditing)) read = FetchByPosition(RowPosition(row), false);
    if (!grid_.HasOption(goEditing) && !read) FetchByPosition(RowPosition(row), true);
    host_->RefreshForm();
}

void TQELDataGrid::refuseRows(int count) const
{
    showMessage(QStringLiteral("If you add ") + QString::number(count) +
                " you will exceed the maximum " +
                "number of rows for this grid.  This add will not be allowed.");
}

bool TQELDataGrid::AppendRows(int count, bool fill, bool countThem)
{
    if (count <= 0) return true;
    // Read before the grid grows, while the last row is still the last one shown. With a maximum
    // of 50 and 48 in the last row, adding 3 would reach 51 and is refused.
    const int32_t last = RowPosition(lastDataRow());
    // A list without a maximum (no bound array gave one) has no limit to pass.
    if (listMode_ && MaxElements > 0 && last + count > MaxElements) {
        refuseRows(count);
        return false;
    }
    const int first = grid_.RowCount();
    SetRowCount(first + count);
    if (countThem && listMode_) ActiveCount += count;
    // SetRowCount leaves an empty list alone, so the size is made right here in any case.
    positions_.resize(static_cast<std::size_t>(grid_.RowCount()), 0);
    grid_.ClearRows(first, grid_.RowCount() - 1);
    for (int r = first; r < grid_.RowCount(); ++r) {
        // Only list mode fills here, with the elements that follow the last one shown; file rows
        // stay blank for the caller to fill.
        if (fill && listMode_) {
            SetElement(last + (r - first) + 1);
            FillRow(r);
        }
        if (cellGraphics_) {
            for (int c = 0; c < grid_.ColCount(); ++c)
                if (IsCheckBoxColumn(c)) CheckBoxAdd(c, r);
        }
    }
    return true;
}

// ---- Windowing ----

void TQELDataGrid::scrollInAtTop(bool carryCursor)
{
    if (carryCursor)
        grid_.InsertRowsCarryingCells(FixedRows(), 1);
    else
        grid_.InsertRows(FixedRows(), 1);
    // Inserted at the same place as the grid row, so every position below stays with its own row.
    positions_.insert(positions_.begin() + FixedRows(), 0);
    if (cellGraphics_) {
        for (int c = 0; c < grid_.ColCount(); ++c)
            if (IsCheckBoxColumn(c)) CheckBoxAdd(c, FixedRows());
    }
    FillRow(FixedRows());
}

// Fills the window with the current record first and returns the row where that record ends up. If
// the records run out early, earlier ones are scrolled in above: with 10 rows and 4 records left,
// 6 are added on top and the result is FixedRows() + 6.
int TQELDataGrid::LoadPage()
{
    structureChanged();
    int n = maxRows_;
    int r = FixedRows();
    rowChangeByProgram_ = true;
    if (!listMode_) host_->RecordEdited(fileHandle_, 0);
    int status = listMode_ ? kStatusOk : host_->GetStatus(fileHandle_);
    while (status == kStatusOk && n > 0 && (r < grid_.RowCount() || AppendRows(1, true, false))) {
        FillRow(r);
        ++r;
        // Leaves before reading on, so that the single extra read below decides whether more
        // records follow.
        if (--n == 0) break;
        status = FetchRow(kFindNext);
    }
    bool noMore = status != kStatusOk;
    if (!noMore) noMore = FetchRow(kFindNext) != kStatusOk;
    int startRow = FixedRows();
    if (n > 0) {
        // The downward pass ended past the window; stepping back has to begin at the first row's
        // record.
        status = FetchByPosition(RowPosition(FixedRows()), true) ? kStatusOk : kStatusEnd;
        grid_.SetRow(FixedRows());
        atTop_ = false;
        while (status == kStatusOk && n > 0) {
            status = FetchRow(kFindPrior);
            if (status != kStatusOk) {
                atTop_ = true;
                break;
            }
            scrollInAtTop(false);
            ++startRow;
            ++r;
            --n;
        }
        // The window is full, so one more step back only finds out whether anything lies above it.
        if (n == 0 && status == kStatusOk && !atTop_) atTop_ = FetchRow(kFindPrior) != kStatusOk;
    }
    if (n > 0) {
        atTop_ = true;
        BeginBusy();
        // Both directions ran out, so surplus rows are removed, but one data row stays even when
        // nothing was read.
        SetRowCount(std::max(r, FixedRows() + 1));
        EndBusy();
    }
    atEnd_ = noMore;
    // Element numbers settle the top edge exactly, without a probing read.
    if (listMode_) atTop_ = RowPosition(FixedRows()) == 1;
    // The reads above have moved off the cursor row's record, so it is made current again.
    LoadRowRecord(grid_.Row());
    reloadPending_ = false;
    rowChangeByProgram_ = false;
    if (TQELDGItem* first = Columns.GetItem(FixedCols())) first->PostDone = false;
    return startRow;
}

void TQELDataGrid::ReloadAroundCurrent()
{
    BeginUpdate();
    const int32_t position = RowPosition(grid_.Row());
    if (FetchByPosition(position, true)) LoadPage();
    // LoadPage leaves the record of the grid's cursor row current, which need not be this one, so
    // it is fetched again.
    FetchByPosition(position, true);
    EndUpdate();
}

void TQELDataGrid::shrinkToOneRow()
{
    // The boxes go before their rows do, and are set up again for the one row that remains.
    CheckBoxAllRemove();
    SetRowCount(FixedRows() + 1);
    clearDataRows();
    CheckBoxAllReset();
}

// Empties the window and makes the first or last record current; false means there is none to load
// from.
bool TQELDataGrid::restartWindow(bool atLast)
{
    structureChanged();
    shrinkToOneRow();
    moveRowByProgram(FixedRows());
    return listMode_ ? FetchRow(atLast ? kFindLast : kFindFirst) == kStatusOk
                     : host_->StartScan(fileHandle_, fileKey_, StartKey, ForCondition,
                                        WhileCondition, atLast);
}

void TQELDataGrid::GotoFirst()
{
    // Leaving the row commits its cell and record first, as every move does.
    if (started_ && !mayMove(false)) return;
    BeginUpdate();
    if (restartWindow(false)) {
        // Must be noted before LoadPage, whose reads move on from the first record.
        if (!listMode_) firstRecord_ = host_->RecordPosition(fileHandle_);
        LoadPage();
        atTop_ = true;
    }
    EndUpdate();
    CaptureRow();
}

void TQELDataGrid::GotoLast()
{
    if (!started_ || !mayMove(false)) return;
    BeginUpdate();
    if (restartWindow(true)) {
        // Loading from the last record puts it in the first row and scrolls earlier ones in above
        // it, so the returned row is the bottom one.
        const int row = LoadPage();
        moveRowByProgram(row);
        LoadRowRecord(row);
        atEnd_ = true;
    }
    EndUpdate();
    CaptureRow();
}

void TQELDataGrid::moveRowByProgram(int row)
{
    rowChangeByProgram_ = true;
    grid_.SetRow(row);
    // The flag is set to false, not put back to its former value, so a caller that holds it true
    // loses it here.
    rowChangeByProgram_ = false;
}

void TQELDataGrid::nextRowForced()
{
    if (grid_.Row() >= lastDataRow()) return;
    moveRowByProgram(grid_.Row() + 1);
    LoadRowRecord(grid_.Row());
}

void TQELDataGrid::RedisplayFromTop()
{
    if (grid_.RowCount() - FixedRows() < maxRows_) reloadPending_ = true;
    GotoFirst();
}

void TQELDataGrid::RedisplayFromEnd()
{
    if (grid_.RowCount() - FixedRows() < maxRows_) reloadPending_ = true;
    GotoLast();
}

void TQELDataGrid::RedisplayCurrent()
{
    // Goes by the record of the cursor's row, while RedisplayActive goes by the one the program
    // has current; the two can differ.
    redisplayAround(RowPosition(grid_.Row()));
}

void TQELDataGrid::RedisplayActive()
{
    redisplayAround(CurrentRecordNumber());
}

void TQELDataGrid::redisplayAround(int32_t target)
{
    if (grid_.RowCount() - FixedRows() < maxRows_) {
        // A grid that is not full shows the whole list: step to the record's row.
        reloadPending_ = true;
        GotoFirst();
        // Ends at the last row if the record is not in the list.
        while (RowPosition(grid_.Row()) != target && grid_.Row() < lastDataRow())
            nextRowForced();
        return;
    }
    if (!FetchByPosition(target, true)) return;
    // Looks one record back only to learn whether the window starts at the top, then returns to
    // the target, since LoadPage starts from the current record.
    atTop_ = FetchRow(kFindPrior) != kStatusOk;
    FetchByPosition(target, true);
    BeginUpdate();
    BeginBusy();
    const int row = LoadPage();
    moveRowByProgram(row);
    LoadRowRecord(row);
    EndBusy();
    EndUpdate();
}

void TQELDataGrid::ResetNumberOfRows()
{
    // A grid that is busy, was never started or is already being resized is left alone; the busy
    // count taken below keeps a nested call out.
    if (Busy() || positions_.empty() || !started_) return;
    BeginBusy();
    reloadPending_ = false;
    maxRows_ = CountVisibleRows();
    if (maxRows_ < 1) {
        showMessage(QStringLiteral("You cannot have less than 1 row visible."));
        started_ = false;
        EndBusy();
        return;
    }
    if (OnEnter) OnEnter();
    // Both are noted before the shrink, which clears the positions and moves the cursor.
    const int32_t position = RowPosition(FixedRows());
    const int current = grid_.Row();
    shrinkToOneRow();
    if (position != 0) {
        SetRowPosition(FixedRows(), position);
        moveRowByProgram(FixedRows());
        ReloadAroundCurrent();
        // The cursor returns to its old row number, or to the last row if there are now fewer: row
        // 8 becomes 5 when the last is 5.
        moveRowByProgram(std::min(current, lastDataRow()));
        FetchByPosition(RowPosition(grid_.Row()), true);
        CaptureRow();
    } else {
        atTop_ = atEnd_ = true;
    }
    if (OnExit) OnExit();
    EndBusy();
}

// Takes the cursor row's shown values as the columns' current text, then tells the program about
// the move.
void TQELDataGrid::CaptureRow()
{
    const int row = grid_.Row();
    const int columns = std::min(Columns.Count(), grid_.ColCount());
    for (int i = 0; i < columns; ++i) {
        TQELDGItem& column = *Columns.GetItem(i);
        column.CurrentText = IsCheckBoxColumn(i)
                                 ? (CheckBoxGet(i, row) ? CheckedText : UncheckedText)
                                 : grid_.Cell(i, row).trimmed();
    }
    // The label runs only when the record differs from the one it last ran for, so repeated
    // captures of one row do not run it twice. StartGrid resets that memory.
    if (moveLabel_ >= 0 && MoveEventsOn && !paging_ && CurrentRecordNumber() != lastMovedRecord_) {
        host_->RunPrgLoc(moveLabel_);
        lastMovedRecord_ = CurrentRecordNumber();
    }
    scrollBarAfterMove();
}

void TQELDataGrid::UpdateRowFromProgram(int row)
{
    if (RowPositionCount() < grid_.RowCount() || updateLock_ > 0 || !Enabled || Busy() ||
        noAutoUpdate_)
        return;
    BeginUpdate();
    // Row 0 stands for the cursor row.
    const int target = row == 0 ? grid_.Row() : row;
    if (RowPosition(target) != 0) {
        // When the cursor row is named by its number, the values the program holds are shown as
        // they are; other rows, and row 0, are read again first.
        const bool readsItself =
            row == grid_.Row() && (listMode_ || host_->FileState(kFileHasRecord, fileHandle_));
        if (!readsItself) FetchByPosition(RowPosition(target), true);
    }
    FillRow(target);
    EndUpdate();
}

void TQELDataGrid::SuspendUpdates()
{
    // Calls do not nest: the flag lets just one BeginUpdate through, which one ResumeUpdates
    // undoes.
    if (updatesSuspended_) return;
    updatesSuspended_ = true;
    BeginUpdate();
}

void TQELDataGrid::ResumeUpdates()
{
    if (!updatesSuspended_) return;
    updatesSuspended_ = false;
    EndUpdate();
    // UpdateRowFromProgram does nothing while the lock is held, so the current row is refreshed
    // once it is released.
    RefreshCurrentRow();
}

}  // namespace qel::ui
