// The string grid's model: everything a string grid knows, without a widget.
//
// Cells hold text and, per cell, an optional object (the data grid keeps its check-box
// graphics there). The first FixedCols columns and FixedRows rows are fixed: they never
// scroll and never take the current cell. The model knows the geometry of the original
// grid (default widths and heights, one-pixel grid lines), which rows fit a viewport, the
// current cell and the top row, and the life of the in-place editor.
//
// Invariants:
//  - 0 <= FixedCols < ColCount and 0 <= FixedRows < RowCount whenever ColCount and
//    RowCount are at least 1; setting a count or a fixed count keeps this by lowering the
//    fixed count (a count never goes below 1).
//  - The current cell and the top row are always inside the scrollable area.
//  - Every move of the current cell asks canSelectCell first; a refusal leaves the cell
//    where it was. Moves made by the counts shrinking do not ask.
//  - Rows inserted by InsertRowsCarryingCells carry the current cell, the editor's cell and
//    the cell a move is asking about down with the rows they stand on: the cell keeps its
//    contents, so carrying it is no move and does not ask.
//  - Changing a count keeps the text and objects of every cell that still exists.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qel::ui {

// The grid options, as bits in the original order.
enum GridOption : uint32_t {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
};
using GridOptions = uint32_t;

inline constexpr GridOptions kDefaultGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

// What a cell may carry besides its text.
class CellObject {
public:
    virtual ~CellObject() = default;
    virtual int kind() const = 0;
};

struct CellRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

class StringGridModel {
public:
    static constexpr int kDefaultColWidth = 64;
    static constexpr int kDefaultRowHeight = 24;
    static constexpr int kGridLineWidth = 1;

    StringGridModel();

    int ColCount() const { return colCount_; }
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);

    GridOptions Options() const { return options_; }
    void SetOptions(GridOptions options);
    bool HasOption(GridOption option) const { return (options_ & option) != 0; }

    QString Cell(int col, int row) const;
    // Outside the grid nothing happens.
    void SetCell(int col, int row, const QString& text);
    CellObject* Object(int col, int row) const;
    void SetObject(int col, int row, std::unique_ptr<CellObject> object);
    std::unique_ptr<CellObject> TakeObject(int col, int row);
    // Empties the cells and objects of rows first..last (clipped to the grid).
    void ClearRows(int first, int last);

    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);

    // ---- Current cell, scrolling ----
    int Col() const { return col_; }
    int Row() const { return row_; }
    // Asks canSelectCell; true when the current cell is now (col, row).
    bool MoveTo(int col, int row);
    // The row a move is asking canSelectCell about, carried with its contents by rows
    // inserted above it during the ask; -1 outside a move.
    int AskedRow() const { return askedRow_; }
    bool SetCol(int col) { return MoveTo(col, row_); }
    bool SetRow(int row) { return MoveTo(col_, row); }
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int col);

    // The viewport the view shows the grid in, in pixels.
    void SetViewport(int width, int height);
    int ViewportHeight() const { return viewportHeight_; }
    // Scrollable rows from TopRow that fit whole below the fixed rows (at least 0).
    int VisibleRowCount() const;
    // Whole rows that fit the viewport below the fixed rows, as if every row had the default
    // height: the grid's window size when it does not yet have the rows.
    int FittingRowCount() const;
    // Where the cell is drawn in the viewport; empty when it is scrolled away.
    CellRect CellRectOf(int col, int row) const;
    // The cell under a viewport point; false outside every cell.
    bool CellAt(int x, int y, int& col, int& row) const;

    // Moves a column's cells, objects and width as the user's column drag does.
    void MoveColumn(int from, int to);
    // Moves a row's cells, objects and height as the user's row drag does.
    void MoveRow(int from, int to);
    // Inserts or deletes whole rows at a row index, with their cells.
    void InsertRows(int row, int count);
    void DeleteRows(int row, int count);
    // Inserts rows as InsertRows does; the cells on the rows below go down with them.
    void InsertRowsCarryingCells(int row, int count);

    // ---- In-place editor ----
    bool EditorShowing() const { return editorShowing_; }
    QString EditorText() const { return editorText_; }
    void SetEditorText(const QString& text) { editorText_ = text; }
    // Shows the editor on the current cell when the grid edits and the cell allows it: the
    // editor starts with the cell's text (or getEditText's).
    bool ShowEditor();
    // Hides the editor; its text goes into its cell first when it changed.
    void HideEditor();

    // ---- What the grid above the model answers ----
    std::function<bool(int col, int row)> canSelectCell;
    std::function<bool(int col, int row)> canEditShow;
    std::function<QString(int col, int row)> getEditText;
    std::function<void(int col, int row, const QString& text)> setEditText;
    // Anything that changes what is drawn.
    std::function<void()> changed;

private:
    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
               static_cast<std::size_t>(col);
    }
    bool inside(int col, int row) const
    {
        return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_;
    }
    void resize(int cols, int rows);
    void clampCurrent();
    void notify()
    {
        if (changed) changed();
    }

    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    GridOptions options_ = kDefaultGridOptions;
    std::vector<QString> cells_;
    std::vector<std::unique_ptr<CellObject>> objects_;
    int defaultColWidth_ = kDefaultColWidth;
    int defaultRowHeight_ = kDefaultRowHeight;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int col_ = 1;
    int row_ = 1;
    int topRow_ = 1;
    int leftCol_ = 1;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    bool editorShowing_ = false;
    int editorCol_ = -1;
    int editorRow_ = -1;
    // The row a move is asking canSelectCell about, -1 outside a move.
    int askedRow_ = -1;
    QString editorText_;
    QString editorStartText_;
};

}  // namespace qel::ui
