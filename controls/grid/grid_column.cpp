/*
 * Keeps the grid's column objects and passes their changes on to the grid. A column stores a
 * setting first, then either writes its width or title straight into the grid or reports a changed
 * look to its collection, whose Update repaints and, in design mode, also fits the grid's column
 * count to the items. Two flags on the collection steer this: Locked keeps Update and DeleteItem
 * from resizing the grid, and Busy marks width writes that come from the columns themselves.
 * Templates share the settings but have no grid to tell.
 */
#include "controls/grid/grid_column.h"

#include <algorithm>

namespace qel::ui {

// Text compares by case: a column filled from a template whose FieldName is "qty" holds "QTY", so
// the two differ. A field added to ColumnSettings must be added here too, or a change to it goes
// unnoticed.
bool ColumnSettings::sameAs(const ColumnSettings& o, bool withFont) const
{
    return Color == o.Color && (!withFont || Font == o.Font) && Alignment == o.Alignment &&
           Editor == o.Editor && Password == o.Password && ReadOnly == o.ReadOnly &&
           ComboItems == o.ComboItems && ComboItemsSort == o.ComboItemsSort &&
           SpinMin == o.SpinMin && SpinMax == o.SpinMax && SpinStep == o.SpinStep &&
           EditMask == o.EditMask && Width == o.Width && EditLength == o.EditLength &&
           Borders == o.Borders && BorderPen == o.BorderPen && Header == o.Header &&
           FieldName == o.FieldName && CharCase == o.CharCase && ValidMsg == o.ValidMsg &&
           DfltValue == o.DfltValue && BlankValue == o.BlankValue &&
           AllowedChrs == o.AllowedChrs && PreLabel == o.PreLabel && PostLabel == o.PostLabel &&
           ValidLabel == o.ValidLabel && OnClickLabel == o.OnClickLabel &&
           OnChangeLabel == o.OnChangeLabel && DecimalChrs == o.DecimalChrs &&
           FormatOnEnter == o.FormatOnEnter && KeyTraps == o.KeyTraps &&
           KeyTrapHint == o.KeyTrapHint && HelpStatusBar == o.HelpStatusBar &&
           HelpStatusBarMsg == o.HelpStatusBarMsg && ValidCheckOnExit == o.ValidCheckOnExit &&
           ValidUserEsc == o.ValidUserEsc && ValidExpr == o.ValidExpr &&
           ValidExprLoc == o.ValidExprLoc && ValidExprTyp == o.ValidExprTyp &&
           TimeFieldType == o.TimeFieldType && ElapsedTime == o.ElapsedTime &&
           AMString == o.AMString && PMString == o.PMString;
}

namespace {

void ForgetEmptyExpression(ColumnSettings& s)
{
    if (!s.ValidExpr.isEmpty()) return;
    s.ValidExprLoc = 0;
    s.ValidExprTyp = QChar(kNoExpression);
}

}  // namespace

// ---- Column ----

void TQELDGItem::TakeSettings(const ColumnSettings& settings)
{
    const QString traps = settings.KeyTraps;
    // Copies everything at once, then repeats through the setters what has side effects. Key traps
    // come last, so that an OnKeyTrapsChanged handler finds the new settings in place.
    s_ = settings;
    SetFieldName(settings.FieldName);
    SetWidth(settings.Width);
    SetHeader(settings.Header);
    s_.KeyTraps.clear();
    SetKeyTraps(traps);
}

void TQELDGItem::SetWidth(int32_t width)
{
    s_.Width = width;
    if (!collection_ || !collection_->Grid()) return;
    const int index = [&] {
        for (int i = 0; i < collection_->Count(); ++i)
            if (collection_->GetItem(i) == this) return i;
        return -1;
    }();
    // The index is -1 for an item its collection does not hold, and may lie past the grid's last
    // column while the two counts differ.
    if (index >= 0 && index < collection_->Grid()->ColumnCount())
        collection_->Grid()->SetColumnWidth(index, width);
}

void TQELDGItem::SetHeader(const QString& header)
{
    s_.Header = header;
    if (!collection_ || !collection_->Grid()) return;
    ColumnGrid& grid = *collection_->Grid();
    // Without a fixed row, row 0 is an ordinary row and must not take the title.
    if (grid.FixedRowCount() < 1) return;
    for (int i = 0; i < collection_->Count(); ++i) {
        if (collection_->GetItem(i) == this) {
            if (i < grid.ColumnCount()) grid.SetColumnTitle(i, header);
            return;
        }
    }
}

void TQELDGItem::SetValidExpr(const QString& expr)
{
    s_.ValidExpr = expr;
    ForgetEmptyExpression(s_);
}

void TQELDGItem::SetKeyTraps(const QString& traps)
{
    s_.KeyTraps = traps;
    if (OnKeyTrapsChanged) OnKeyTrapsChanged(*this);
}

void TQELDGItem::changed()
{
    if (collection_) collection_->Update(this);
}

void TQELDGItem::Assign(const TQELDGItem& other)
{
    // Taken before s_ is cleared, or a column assigned to itself would lose its traps.
    // ChangePrgLoc, OnCellChange and the collection stay this column's own.
    const QString traps = other.s_.KeyTraps;
    s_ = other.s_;
    s_.KeyTraps.clear();
    fixed_ = other.fixed_;
    name_ = other.name_;
    FieldRecord = other.FieldRecord;
    CurrentText = other.CurrentText;
    PrePrgLoc = other.PrePrgLoc;
    PostPrgLoc = other.PostPrgLoc;
    ValidPrgLoc = other.ValidPrgLoc;
    ClickPrgLoc = other.ClickPrgLoc;
    HeaderClickLoc = other.HeaderClickLoc;
    OnCellPre = other.OnCellPre;
    OnCellPost = other.OnCellPost;
    OnCellClick = other.OnCellClick;
    SetKeyTraps(traps);
}

// ---- Collection ----

TQELDGItem* TQELDGCollection::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

TQELDGItem& TQELDGCollection::Add()
{
    return Insert(Count());
}

TQELDGItem& TQELDGCollection::Insert(int index)
{
    index = std::clamp(index, 0, Count());
    // Held by pointer because the pen's OnChange captures the item's address: growing or
    // reordering the vector must not move the object.
    auto it = items_.insert(items_.begin() + index, std::make_unique<TQELDGItem>(this));
    return **it;
}

void TQELDGCollection::WriteWidthsAndTitles()
{
    if (!grid_) return;
    // Makes ColWidthsChanged ignore these writes; otherwise writing column 0 could bring the
    // grid's old width of column 1 back over the item's new one.
    Busy = true;
    for (int i = 0; i < std::min(Count(), grid_->ColumnCount()); ++i) {
        grid_->SetColumnWidth(i, items_[static_cast<std::size_t>(i)]->Width());
        if (grid_->FixedRowCount() > 0)
            grid_->SetColumnTitle(i, items_[static_cast<std::size_t>(i)]->Header());
    }
    Busy = false;
}

void TQELDGCollection::Update(TQELDGItem*)
{
    if (!grid_) return;
    if (Locked) {
        grid_->Invalidate();
        return;
    }
    if (grid_->InDesignMode()) {
        // The count follows only while a column beyond the fixed ones remains: with 2 fixed
        // columns and 2 items the grid keeps its count.
        if (Count() != grid_->ColumnCount() && Count() > grid_->FixedColumns())
            grid_->SetColumnCount(Count());
        if (!grid_->IsLoading()) WriteWidthsAndTitles();
    }
    grid_->Invalidate();
}

void TQELDGCollection::DeleteItem(int index)
{
    if (!GetItem(index)) return;
    items_.erase(items_.begin() + index);
    // Under the lock only the object goes; whoever holds the lock brings the grid's count into
    // step.
    if (Locked || !grid_) return;
    if (Count() != grid_->ColumnCount() && Count() > grid_->FixedColumns())
        grid_->SetColumnCount(Count());
    WriteWidthsAndTitles();
    grid_->Invalidate();
}

void TQELDGCollection::MoveItemToFront(int index)
{
    const int front = grid_ ? grid_->FixedColumns() : 0;
    MoveItem(index, front);
}

void TQELDGCollection::MoveItem(int from, int to)
{
    if (!GetItem(from) || !GetItem(to) || from == to) return;
    auto first = items_.begin();
    // With [A B C D], 0 to 2 gives [B C A D] and 3 to 1 gives [A D B C].
    if (from < to) std::rotate(first + from, first + from + 1, first + to + 1);
    else std::rotate(first + to, first + from, first + from + 1);
    WriteWidthsAndTitles();
}

void TQELDGCollection::SwapItems(int a, int b)
{
    if (!GetItem(a) || !GetItem(b)) return;
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
    WriteWidthsAndTitles();
}

void TQELDGCollection::Assign(const TQELDGCollection& other)
{
    // Clearing the items would otherwise empty the source as well.
    if (&other == this) return;
    items_.clear();
    for (int i = 0; i < other.Count(); ++i) Add().Assign(*other.GetItem(i));
    Update(nullptr);
}

// ---- Template ----

void TQELDGColTemplate::SetValidExpr(const QString& expr)
{
    Settings.ValidExpr = expr;
    ForgetEmptyExpression(Settings);
}

}  // namespace qel::ui
