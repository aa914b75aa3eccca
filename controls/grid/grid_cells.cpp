// The data grid's answers to its painting (alignment, colour, font, borders, editor limits)
// and its check-box cells.
#include <QPointer>
#include <cmath>

#include "controls/base/colors.h"
#include "controls/grid/data_grid.h"
#include "core/values/locale_settings.h"

namespace qel::ui {

// Accepts digits, a minus only as the first character, at most one thousand separator that may not
// come first, and at most one decimal separator. With ',' and '.', "-1,234.5" passes, while "12-3"
// and "5 kg" fail. Empty text is no number.
bool ReadsAsNumber(const QString& text, QChar thousand, QChar decimal)
{
    if (text.isEmpty()) return false;
    int minus = 0, thousands = 0, decimals = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) continue;
        if (ch == QLatin1Char('-')) {
            if (i != 0 || ++minus > 1) return false;
        } else if (ch == thousand) {
            if (i == 0 || ++thousands > 1) return false;
        } else if (ch == decimal) {
            if (++decimals > 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

TAlignment TQELDataGrid::CellAlignment(int col, int row) const
{
    const TQELDGItem* column = col < grid_.ColCount() ? Columns.GetItem(col) : nullptr;
    // With AutoNumAlign on, the text of each body cell decides and the column's own alignment is
    // ignored, so one column can hold both left and right aligned cells. Fixed cells keep the
    // column's alignment.
    if (AutoNumAlign && col >= FixedCols() && row >= FixedRows() && col < grid_.ColCount()) {
        const LocaleSettings& locale = Locale();
        return ReadsAsNumber(grid_.Cell(col, row), QLatin1Char(locale.thousandSeparator),
                             QLatin1Char(locale.decimalSeparator))
                   ? TAlignment::taRightJustify
                   : TAlignment::taLeftJustify;
    }
    return column ? column->Alignment() : TAlignment::taLeftJustify;
}

// Gives clNone for fixed cells, cells outside the grid and columns without an item. A column
// marked Fixed takes FixedColor and is never striped.
TColor TQELDataGrid::CellColor(int col, int row) const
{
    if (col < FixedCols() || row < FixedRows() || col >= grid_.ColCount() ||
        row >= grid_.RowCount())
        return clNone;
    const TQELDGItem* column = Columns.GetItem(col);
    if (!column) return clNone;
    if (column->Fixed()) return FixedColor;
    // The row index counts the fixed rows too: with one fixed row, row 1 has the plain colour and
    // row 2 the darker one.
    if (!altColorRows_ || row % 2 != 0) return column->Color();
    // A system colour has to be resolved to RGB before its channels can be scaled. Each is cut to
    // nine tenths in its own byte, so white, 255 in each channel, becomes 230 in each.
    const uint32_t rgb = ColorToRGB(column->Color());
    auto dim = [](uint32_t channel) {
        return std::min<uint32_t>(static_cast<uint32_t>(std::lround(channel * 0.9)), 255);
    };
    return static_cast<TColor>(dim(rgb & 0xFF) | dim((rgb >> 8) & 0xFF) << 8 |
                               dim((rgb >> 16) & 0xFF) << 16);
}

// The result points at the column's own font, so the caller must not free it or keep it longer
// than the column. Null means the cell has no column font.
const ui::Font* TQELDataGrid::CellFont(int col, int row) const
{
    if (col < FixedCols() || row < FixedRows() || col >= grid_.ColCount() ||
        row >= grid_.RowCount())
        return nullptr;
    const TQELDGItem* column = Columns.GetItem(col);
    return column ? &column->Font() : nullptr;
}

bool TQELDataGrid::IsFixedColumn(int col) const
{
    const TQELDGItem* column = col < grid_.ColCount() ? Columns.GetItem(col) : nullptr;
    return column && column->Fixed();
}

// The row plays no part: a column is locked as a whole by any one of the three flags, and a column
// without an item is not read-only.
bool TQELDataGrid::CellReadOnly(int col, int) const
{
    const TQELDGItem* column = col < grid_.ColCount() ? Columns.GetItem(col) : nullptr;
    return column && (column->ReadOnly() || column->Fixed() || column->CellLock);
}

int TQELDataGrid::EditLimit() const
{
    const TQELDGItem* column = Columns.GetItem(grid_.Col());
    return column && !column->Fixed() ? column->Settings().EditLength : 0;
}

QString TQELDataGrid::EditMask(int col, int row) const
{
    // The handler is asked first, for any cell; an empty answer falls through to the column's
    // setting.
    if (OnGetEditMask) {
        const QString own = OnGetEditMask(col, row);
        if (!own.isEmpty()) return own;
    }
    const TQELDGItem* column =
        col >= FixedCols() && col < grid_.ColCount() ? Columns.GetItem(col) : nullptr;
    if (!column) return {};
    return column->Editor() == TEditorType::edNumeric ? grid_.Cell(col, row)
                                                      : column->Settings().EditMask;
}

std::vector<BorderLine> TQELDataGrid::CellBorderLines(int col, int row, const CellRect& rect) const
{
    std::vector<BorderLine> lines;
    if (col < FixedCols() || row < FixedRows() || col >= grid_.ColCount()) return lines;
    const TQELDGItem* column = Columns.GetItem(col);
    if (!column || column->Borders() == 0) return lines;
    // Lines are drawn centred on their coordinates, so they move in by half the pen to stay within
    // the cell. For a cell at left 10, 50 wide, with a pen of 3, half is 1 and the right line runs
    // at x 58, covering 57 to 59, the cell's last pixel.
    const int half = column->BorderPen().Width() / 2;
    const int left = rect.left + half, top = rect.top + half;
    const int right = rect.left + rect.width - half, bottom = rect.top + rect.height - half;
    if (column->Borders() & cbLeft) lines.push_back({left, top, left, bottom});
    if (column->Borders() & cbRight) lines.push_back({right - 1, top, right - 1, bottom});
    if (column->Borders() & cbTop) lines.push_back({left, top, right, top});
    if (column->Borders() & cbBottom) lines.push_back({left, bottom - 1, right, bottom - 1});
    return lines;
}

CellRect TQELDataGrid::CheckBoxRect(int col, int row, const CellRect& rect) const
{
    constexpr int kSide = 15;
    CellRect box{0, 0, kSide, kSide};
    switch (CellAlignment(col, row)) {
    case TAlignment::taLeftJustify: box.left = rect.left + 1; break;
    case TAlignment::taRightJustify: box.left = rect.left + rect.width - kSide; break;
    // In a cell at left 10 and 50 wide, the box starts at 10 + 35 / 2 = 27.
    case TAlignment::taCenter: box.left = rect.left + (rect.width - kSide) / 2; break;
    }
    // In a cell narrower than the box, right or centre alignment would start it left of the cell:
    // at left 10 and width 10, right alignment gives 5, which becomes 11.
    box.left = std::max(box.left, rect.left + 1);
    switch (VAlignment) {
    case TVertAlignment::vtaTop: box.top = rect.top + 1; break;
    case TVertAlignment::vtaBottom: box.top = rect.top + rect.height - kSide - 1; break;
    case TVertAlignment::vtaCenter:
        box.top = rect.height >= kSide ? rect.top + (rect.height - kSide) / 2 : rect.top + 1;
        break;
    }
    return box;
}

namespace {

// A cell may hold another kind of object, so the kind is checked before the cast.
CheckBoxGraphic* GraphicOf(const StringGridModel& grid, int col, int row)
{
    CellObject* object = grid.Object(col, row);
    return object && object->kind() == kCheckBoxGraphic ? static_cast<CheckBoxGraphic*>(object)
                                                        : nullptr;
}

}  // namespace

// The cell's text is what counts; the graphic's flag is brought in line with it on each call.
// False means either unchecked or no check box at all.
bool TQELDataGrid::CheckBoxGet(int col, int row)
{
    CheckBoxGraphic* graphic = GraphicOf(grid_, col, row);
    if (!graphic) return false;
    graphic->checked = grid_.Cell(col, row) == CheckedText;
    return graphic->checked;
}

// The text is written even where there is no check box; the result tells whether there was one.
bool TQELDataGrid::CheckBoxSet(int col, int row, bool checked)
{
    CheckBoxGraphic* graphic = GraphicOf(grid_, col, row);
    grid_.SetCell(col, row, checked ? CheckedText : UncheckedText);
    if (!graphic) return false;
    graphic->checked = checked;
    return true;
}

void TQELDataGrid::CheckBoxAdd(int col, int row)
{
    // Any object already in the cell is taken out first, so repeated calls leave a single graphic.
    CheckBoxRemove(col, row);
    if (grid_.Cell(col, row).isEmpty()) grid_.SetCell(col, row, QStringLiteral(" "));
    auto graphic = std::make_unique<CheckBoxGraphic>();
    graphic->vertical = VAlignment;
    // Read after the blank is filled in, so the flag matches the text now stored.
    graphic->checked = grid_.Cell(col, row) == CheckedText;
    grid_.SetObject(col, row, std::move(graphic));
}

void TQELDataGrid::CheckBoxRemove(int col, int row)
{
    grid_.TakeObject(col, row);
}

// With cellGraphics_ off no cell counts as a check box, even if its graphic is still there; nor
// does one in a fixed row or column.
bool TQELDataGrid::IsCheckBoxCell(int col, int row) const
{
    return cellGraphics_ && col >= FixedCols() && row >= FixedRows() &&
           GraphicOf(grid_, col, row) != nullptr;
}

bool TQELDataGrid::CheckBoxToggle(int col, int row, bool respectReadOnly)
{
    if (!IsCheckBoxCell(col, row)) return false;
    if (respectReadOnly && CellReadOnly(col, row)) return false;
    // The new text is worked out first and stored only after OnCellChange, which can replace it
    // through the event. Any text but CheckedText toggles to checked.
    QString text = grid_.Cell(col, row) == CheckedText ? UncheckedText : CheckedText;
    if (TQELDGItem* column = Columns.GetItem(col); column && column->OnCellChange) {
        CellEvent event{*column, listMode_, true, text, ceCellChange, RowPosition(row),
                        fileHandle_};
        // Its label may close the form, and the grid with it.
        const QPointer<TQELDataGrid> alive(this);
        column->OnCellChange(event);
        if (!alive) return false;
        text = event.text;
    }
    grid_.SetCell(col, row, text);
    // Follows the final text: if the handler put in something other than CheckedText, the box
    // shows unchecked.
    GraphicOf(grid_, col, row)->checked = text == CheckedText;
    Invalidate();
    return true;
}

void TQELDataGrid::CheckBoxAllRemove()
{
    for (int row = FixedRows(); row < grid_.RowCount(); ++row)
        for (int col = 0; col < grid_.ColCount(); ++col)
            if (GraphicOf(grid_, col, row)) CheckBoxRemove(col, row);
}

void TQELDataGrid::CheckBoxAllReset()
{
    if (!cellGraphics_) return;
    // Gives every cell of a check-box column below the fixed rows a fresh graphic, with the
    // current VAlignment and a flag read from its text. Other columns are left as they are.
    for (int row = FixedRows(); row < grid_.RowCount(); ++row)
        for (int col = 0; col < grid_.ColCount(); ++col)
            if (IsCheckBoxColumn(col)) CheckBoxAdd(col, row);
}

}  // namespace qel::ui
