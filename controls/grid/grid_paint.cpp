// How the data grid paints a cell: its font and colours, the selection (its colours or
// the cell's own when they are clNone, and an optional frame), the masked text of a
// password column, the borders and the check box; then the lines that make a Fixed column
// look like fixed cells.
//
// Invariants:
//  - Nothing is painted while the grid's update lock is held; its last release repaints.
//  - Text is drawn on one line with tabs expanded and no mnemonic processing, so a "&" in
//    a value shows as it is.
#include <QPainter>

#include "controls/base/colors.h"
#include "controls/grid/data_grid_view.h"

namespace qel::ui {

namespace {

QRect ToQRect(const CellRect& r)
{
    return {r.left, r.top, r.width, r.height};
}

Qt::Alignment HorizontalFlag(TAlignment alignment)
{
    switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight;
    case TAlignment::taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

Qt::Alignment VerticalFlag(TVertAlignment alignment)
{
    switch (alignment) {
    case TVertAlignment::vtaCenter: return Qt::AlignVCenter;
    case TVertAlignment::vtaBottom: return Qt::AlignBottom;
    default: return Qt::AlignTop;
    }
}

void DrawCheckBox(QPainter& painter, const CellRect& box, bool checked)
{
    const QRect r(box.left, box.top, box.width - 1, box.height - 1);
    painter.fillRect(r, Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(r);
    if (!checked) return;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(r.left() + 3, r.center().y(), r.center().x() - 1, r.bottom() - 3);
    painter.drawLine(r.center().x() - 1, r.bottom() - 3, r.right() - 3, r.top() + 3);
}

}  // namespace

void DataGridView::paintEvent(QPaintEvent* event)
{
    if (grid_.UpdateLock() > 0) return;
    StringGrid::paintEvent(event);
    QPainter painter(viewport());
    drawFixedColumnLines(painter);
}

void DataGridView::DrawCell(QPainter& painter, int col, int row, const CellRect& rect)
{
    const StringGridModel& model = grid_.Grid();
    const bool fixedCell = col < model.FixedCols() || row < model.FixedRows();
    const ui::Font* cellFont = fixedCell ? &grid_.FixedFont() : grid_.CellFont(col, row);
    painter.setFont(cellFont ? cellFont->toQFont() : font());
    TColor background = fixedCell ? grid_.FixedColor : grid_.CellColor(col, row);
    TColor text = cellFont ? cellFont->Color() : clWindowText;

    const bool selected = !fixedCell && grid_.IsCellSelected(col, row);
    const bool focused = hasFocus() && col == model.Col() && row == model.Row();
    if (selected && !focused && grid_.SelectionColor() == clNone) background = clHighlight;
    // As the original grid does, row selection draws the focused cell as selected too.
    const bool drawSelected =
        selected && (!focused || model.HasOption(goDrawFocusSelected) ||
                     model.HasOption(goRowSelect));
    if (drawSelected) {
        if (grid_.SelectionColor() != clNone) background = grid_.SelectionColor();
        if (grid_.SelectionTextColor() != clNone) text = grid_.SelectionTextColor();
    }
    const QRect box = ToQRect(rect);
    painter.fillRect(box, ToQColor(background));

    if (grid_.SelectionRectangle() && selected) {
        const GridRect range = grid_.Selection();
        painter.setPen(QPen(Qt::black, 2));
        const int left = box.left() + 1, top = box.top() + 1;
        const int right = box.right(), bottom = box.bottom();
        if (col == range.left) painter.drawLine(left, top, left, bottom);
        if (col == range.right) painter.drawLine(right, top, right, bottom);
        if (row == range.top) painter.drawLine(left, top, right, top);
        if (row == range.bottom) painter.drawLine(left, bottom, right, bottom);
        painter.setPen(QPen(Qt::black, 1));
    }

    const TAlignment alignment = grid_.CellAlignment(col, row);
    const bool checkBox = grid_.IsCheckBoxCell(col, row);
    const CellRect boxRect = checkBox ? grid_.CheckBoxRect(col, row, rect) : CellRect{};
    QRect textRect = box.adjusted(2, 2, -2, 0);
    if (checkBox) {
        if (alignment == TAlignment::taRightJustify)
            textRect.setRight(boxRect.left - 2);
        else if (alignment == TAlignment::taLeftJustify)
            textRect.setLeft(boxRect.left + boxRect.width + 2);
    }
    if (box.contains(textRect.bottomRight())) {
        painter.setPen(ToQColor(text));
        painter.drawText(textRect,
                         static_cast<int>(HorizontalFlag(alignment) |
                                          VerticalFlag(grid_.VAlignment)) |
                             Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextDontClip,
                         grid_.CellDisplayText(col, row));
    }

    if (const TQELDGItem* column = fixedCell ? nullptr : grid_.Columns.GetItem(col)) {
        const std::vector<BorderLine> lines = grid_.CellBorderLines(col, row, rect);
        if (!lines.empty()) {
            painter.setPen(QPen(ToQColor(column->BorderPen().Color()),
                                std::max(column->BorderPen().Width(), 1)));
            for (const BorderLine& line : lines)
                painter.drawLine(line.x1, line.y1, line.x2, line.y2);
        }
    }
    if (checkBox) DrawCheckBox(painter, boxRect, grid_.Grid().Cell(col, row) == grid_.CheckedText);
    // The focused cell keeps its own colours, so without a frame nothing would show where
    // the cursor stands; row selection shows the whole row instead.
    if (focused && !drawSelected && !model.HasOption(goRowSelect)) {
        painter.setPen(QPen(ToQColor(text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(1, 1, -2, -2));
    }
}

void DataGridView::drawFixedColumnLines(QPainter& painter)
{
    const StringGridModel& model = grid_.Grid();
    const bool horizontal = model.HasOption(goFixedHorzLine);
    const bool vertical = model.HasOption(goFixedVertLine);
    if (!horizontal && !vertical) return;
    painter.setPen(QPen(Qt::black, 1));
    for (int col = model.FixedCols(); col < model.ColCount(); ++col) {
        if (!grid_.IsFixedColumn(col)) continue;
        for (int row = model.FixedRows(); row < model.RowCount(); ++row) {
            const CellRect r = model.CellRectOf(col, row);
            if (r.empty() || r.top > viewport()->height() || r.left > viewport()->width()) continue;
            const int right = r.left + r.width, bottom = r.top + r.height;
            if (horizontal) painter.drawLine(r.left - 1, bottom, right, bottom);
            if (vertical) {
                painter.drawLine(right, r.top - 1, right, bottom);
                painter.drawLine(r.left - 1, r.top - 1, r.left - 1, bottom);
            }
        }
    }
}

}  // namespace qel::ui
