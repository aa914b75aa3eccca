// The data grid's column operations: column numbers, templates, moves and the column count.
#include "controls/grid/data_grid.h"

namespace qel::ui {

// Numbers count from 1 and skip the fixed columns: with 1 fixed column, number 1 is item 1 and
// number 3 is item 3. A number out of range gives null, which the operations below use as their
// check.
TQELDGItem* TQELDataGrid::Column(int number) const
{
    if (number < 1 || number > ScrollableColumns()) return nullptr;
    return Columns.GetItem(FixedCols() + number - 1);
}

bool TQELDataGrid::IsCheckBoxColumn(int index) const
{
    return index >= 0 && index < static_cast<int>(checkBoxFlags_.size()) &&
           checkBoxFlags_[static_cast<std::size_t>(index)];
}

void TQELDataGrid::UpdateCheckBoxFlags()
{
    // The flags are a copy by item index, so every change to the order, the number or the editors
    // of the columns has to be followed by this call.
    checkBoxFlags_.assign(static_cast<std::size_t>(Columns.Count()), false);
    for (int i = 0; i < Columns.Count(); ++i)
        checkBoxFlags_[static_cast<std::size_t>(i)] =
            Columns.GetItem(i)->Editor() == TEditorType::edCheckBox;
}

void TQELDataGrid::SetColCount(int count)
{
    // While locked, the collection does not answer the grid's new count by resizing the grid
    // again.
    Columns.Locked = true;
    grid_.SetColCount(count);
    SyncColumnItems();
    Columns.Locked = false;
}

void TQELDataGrid::SyncColumnItems()
{
    const bool locked = Columns.Locked;
    // The grid's count leads and the items follow, added or dropped at the end. Without the lock,
    // each DeleteItem would push its own count back to the grid. The earlier state is restored
    // because SetColCount calls this with the lock already held.
    Columns.Locked = true;
    while (Columns.Count() < grid_.ColCount()) Columns.Add();
    while (Columns.Count() > grid_.ColCount()) Columns.DeleteItem(Columns.Count() - 1);
    Columns.Locked = locked;
    // The captions go into the first row below the fixed ones, so there has to be one.
    if (InDesignMode() && FixedRows() < grid_.RowCount()) {
        for (int i = 0; i < grid_.ColCount(); ++i)
            grid_.SetCell(i, FixedRows(), QStringLiteral("Column %1").arg(i));
    }
}

void TQELDataGrid::MoveColumnToFront(int number)
{
    TQELDGItem* column = Column(number);
    if (!column) return;
    const int index = FixedCols() + number - 1;
    BeginUpdate();
    grid_.MoveColumn(index, FixedCols());
    Columns.MoveItemToFront(index);
    UpdateCheckBoxFlags();
    EndUpdate();
}

void TQELDataGrid::SwapColumns(int a, int b)
{
    if (!Column(a) || !Column(b) || a == b) return;
    // Ordering the two indexes matters, as the pair of moves below works only from the higher one
    // to the lower.
    const int first = FixedCols() + std::min(a, b) - 1;
    const int second = FixedCols() + std::max(a, b) - 1;
    BeginUpdate();
    // The cells go with their columns, as the column objects do.
    grid_.MoveColumn(second, first);
    // The first move has pushed the lower column one to the right. With [A B C D] and indexes 0
    // and 2, the moves give [C A B D] and then [C B A D].
    grid_.MoveColumn(first + 1, second);
    Columns.SwapItems(first, second);
    UpdateCheckBoxFlags();
    EndUpdate();
}

namespace {

void TakeFromTemplate(TQELDGItem& column, const TQELDGColTemplate& templ)
{
    column.TakeSettings(templ.Settings);
    // Neither field is part of ColumnSettings, so the copy above leaves the previous column's
    // values in them.
    column.ValidPrgLoc = -1;
    column.CurrentText.clear();
}

}  // namespace

TQELDGItem* TQELDataGrid::AddColumnFromTemplate(const TQELDGColTemplate& templ,
                                                const QString& name)
{
    TQELDGItem* column = nullptr;
    // A sole column without a name counts as unused and is filled instead of adding a second one.
    // ClearColumns empties the name, so a cleared grid starts again here.
    if (Columns.Count() == 1 && Columns.GetItem(0)->Name().isEmpty()) {
        column = Columns.GetItem(0);
    } else {
        SetColCount(ColCount() + 1);
        column = Columns.GetItem(Columns.Count() - 1);
    }
    TakeFromTemplate(*column, templ);
    column->SetName(name);
    // Must follow the template copy, which may have changed the editor.
    UpdateCheckBoxFlags();
    Columns.Update(column);
    return column;
}

TQELDGItem* TQELDataGrid::UpdateColumnFromTemplate(const TQELDGColTemplate& templ, int number)
{
    TQELDGItem* column = Column(number);
    if (!column) return nullptr;
    TakeFromTemplate(*column, templ);
    UpdateCheckBoxFlags();
    Columns.Update(column);
    return column;
}

void TQELDataGrid::CopyColumnToTemplate(TQELDGColTemplate& templ, int number) const
{
    const TQELDGItem* column = Column(number);
    if (!column) return;
    // The template keeps its own font: it is set aside because the assignment below replaces the
    // whole struct.
    const ui::Font font = templ.Settings.Font;
    templ.Settings = column->Settings();
    templ.Settings.Font.Assign(font);
    templ.SetColName(column->Name());
}

void TQELDataGrid::DeleteColumn(int number)
{
    TQELDGItem* column = Column(number);
    if (!column) return;
    // Column indexes after it now name other columns: a move or an open editor that noted
    // one must not go on with it.
    structureChanged();
    // The last scrollable column is blanked rather than removed, so the grid keeps one beyond its
    // fixed columns.
    if (ScrollableColumns() > 1) {
        const int index = FixedCols() + number - 1;
        // The cells of the columns after it move up with their columns.
        grid_.MoveColumn(index, grid_.ColCount() - 1);
        // With the cells already moved to the end, shrinking the grid by one column drops the
        // deleted column's cells and not a neighbour's.
        Columns.DeleteItem(index);
    } else {
        ClearColumns();
    }
    UpdateCheckBoxFlags();
}

void TQELDataGrid::ClearColumns()
{
    SetColCount(0);
    // Asking for 0 columns may still leave the first scrollable one; it is then reset by hand.
    // Settings not named here, such as EditMask and ReadOnly, keep their values until a template
    // overwrites them.
    if (TQELDGItem* column = Columns.GetItem(FixedCols())) {
        column->SetHeader(QString());
        column->SetWidth(50);
        column->SetName(QString());
        column->SetFieldName(QString());
        column->SetEditor(TEditorType::edDefault);
        ColumnSettings& s = column->Edit();
        s.ComboItems.clear();
        s.EditLength = 0;
        s.ValidMsg.clear();
        s.DfltValue.clear();
        s.BlankValue.clear();
        s.AllowedChrs.clear();
        column->PrePrgLoc = column->PostPrgLoc = column->ValidPrgLoc = -1;
        column->ClickPrgLoc = column->HeaderClickLoc = column->ChangePrgLoc = -1;
        s.PreLabel.clear();
        s.PostLabel.clear();
        s.ValidLabel.clear();
        s.OnClickLabel.clear();
        s.OnChangeLabel.clear();
        // Differs from a newly made column, which starts with 2 decimals and FormatOnEnter on.
        s.DecimalChrs = 0;
        s.FormatOnEnter = false;
        column->HasTraps = false;
    }
    UpdateCheckBoxFlags();
}

void TQELDataGrid::ColumnMoved(int from, int to)
{
    grid_.MoveColumn(from, to);
    // MoveItem ignores an index without an item, so the items must match the grid's columns first.
    SyncColumnItems();
    BeginUpdate();
    Columns.MoveItem(from, to);
    UpdateCheckBoxFlags();
    EndUpdate();
    // The selection named cells by position, which now hold another column's values.
    HideSelection();
}

void TQELDataGrid::ColWidthsChanged()
{
    // These widths are just being written from the columns, so there is nothing to read back.
    if (Columns.Busy) return;
    // Stores through Edit() rather than SetWidth, which would write the same width into the grid
    // again.
    for (int i = 0; i < std::min(Columns.Count(), grid_.ColCount()); ++i)
        Columns.GetItem(i)->Edit().Width = grid_.ColWidth(i);
}

}  // namespace qel::ui
