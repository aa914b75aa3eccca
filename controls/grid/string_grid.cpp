/*
 * Draws a StringGridModel and turns mouse and key input into calls on it. The input handlers
 * change the model; its changed callback then resets the scroll bar and asks for a repaint, and
 * paintEvent reads everything back from the model. The state kept here is that of a sizing drag:
 * the press picks a column or row, moves resize it and the release ends it.
 */
#include "controls/grid/string_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace qel::ui {

StringGrid::StringGrid(StringGridModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The model holds one callback, so a second view would take this one's place.
    model_.changed = [this] {
        syncScrollBar();
        viewport()->update();
    };
}

void StringGrid::syncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // 100 rows with 10 visible give 90, so the last page shows rows 90 to 99. When all rows fit,
    // the outer max keeps the range from running backwards.
    const int last = std::max(model_.RowCount() - std::max(model_.VisibleRowCount(), 1),
                              model_.FixedRows());
    // Without the blocker setValue would reach scrollContentsBy, which sets the top row and
    // notifies, and so comes back here.
    const QSignalBlocker block(bar);
    bar->setRange(model_.FixedRows(), last);
    bar->setValue(model_.TopRow());
}

void StringGrid::DrawCell(QPainter& painter, int col, int row, const CellRect& rect)
{
    const QRect box(rect.left, rect.top, rect.width, rect.height);
    const bool fixed = col < model_.FixedCols() || row < model_.FixedRows();
    const bool current = !fixed && row == model_.Row() &&
                         (col == model_.Col() || model_.HasOption(goRowSelect));
    painter.fillRect(box, fixed ? palette().button() : current ? palette().highlight()
                                                               : palette().base());
    painter.setPen(current ? palette().highlightedText().color() : palette().text().color());
    painter.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     model_.Cell(col, row));
}

void StringGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // Cell rectangles leave out the one-pixel gap after them, so this background shows through as
    // the grid lines.
    painter.fillRect(viewport()->rect(), palette().window());
    for (int row = 0; row < model_.RowCount(); ++row) {
        for (int col = 0; col < model_.ColCount(); ++col) {
            const CellRect rect = model_.CellRectOf(col, row);
            if (rect.empty() || rect.top > viewport()->height() || rect.left > viewport()->width())
                continue;
            DrawCell(painter, col, row, rect);
        }
    }
}

void StringGrid::SyncViewport()
{
    if (isVisible()) return;
    const int frame = 2 * frameWidth();
    model_.SetViewport(std::max(width() - frame, 0), std::max(height() - frame, 0));
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // SetViewport does not notify, so the bar has to be synced by hand afterwards.
    model_.SetViewport(viewport()->width(), viewport()->height());
    syncScrollBar();
}

namespace {

// How near a grid line a press must be to take it.
constexpr int kSizingReach = 2;

// Both ends count, so a cell at 0 with height 24 covers 0 to 24, its grid line included.
bool Within(int v, int from, int extent)
{
    return v >= from && v <= from + extent;
}

}  // namespace

// In the corner, where both kinds of line can be near, columns are tried first; among close lines
// the lowest index wins.
bool StringGrid::startSizing(QPoint at)
{
    const bool cols = model_.HasOption(goColSizing), rows = model_.HasOption(goRowSizing);
    if (!cols && !rows) return false;
    bool inFixedRows = false, inFixedCols = false;
    for (int r = 0; r < model_.FixedRows(); ++r) {
        const CellRect rect = model_.CellRectOf(0, r);
        inFixedRows = inFixedRows || Within(at.y(), rect.top, rect.height);
    }
    for (int c = 0; c < model_.FixedCols(); ++c) {
        const CellRect rect = model_.CellRectOf(c, 0);
        inFixedCols = inFixedCols || Within(at.x(), rect.left, rect.width);
    }
    for (int c = 0; cols && inFixedRows && c < model_.ColCount(); ++c) {
        const CellRect rect = model_.CellRectOf(c, 0);
        // A column at 65 with width 64 has its line at 129 and takes presses from 127 to 131.
        // Scrolled-away columns have an empty rectangle.
        if (rect.empty() || std::abs(at.x() - (rect.left + rect.width)) > kSizingReach) continue;
        sizingCol_ = c;
        sizingFrom_ = rect.left;
        return true;
    }
    for (int r = 0; rows && inFixedCols && r < model_.RowCount(); ++r) {
        const CellRect rect = model_.CellRectOf(0, r);
        if (rect.empty() || std::abs(at.y() - (rect.top + rect.height)) > kSizingReach) continue;
        sizingRow_ = r;
        sizingFrom_ = rect.top;
        return true;
    }
    return false;
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    int col = 0, row = 0;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && startSizing(at)) {
        cursorBeforeSizing_ = viewport()->cursor();
        viewport()->setCursor(sizingCol_ >= 0 ? Qt::SplitHCursor : Qt::SplitVCursor);
    } else if (model_.CellAt(at.x(), at.y(), col, row)) {
        model_.MoveTo(col, row);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (sizingCol_ >= 0) {
        // The left edge does not move as the column's own width changes, so sizingFrom_ holds for
        // the whole drag: edge 65 and mouse 165 give 100.
        model_.SetColWidth(sizingCol_, std::max(at.x() - sizingFrom_, 0));
        Sized();
    } else if (sizingRow_ >= 0) {
        model_.SetRowHeight(sizingRow_, std::max(at.y() - sizingFrom_, 0));
        Sized();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (sizingCol_ >= 0 || sizingRow_ >= 0) viewport()->setCursor(cursorBeforeSizing_);
    sizingCol_ = sizingRow_ = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Arrows are kept from the base class, which would scroll the bar as well. MoveTo refuses a step
// off the grid or onto a fixed cell.
void StringGrid::keyPressEvent(QKeyEvent* event)
{
    int col = model_.Col(), row = model_.Row();
    switch (event->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    model_.MoveTo(col, row);
}

void StringGrid::scrollContentsBy(int, int)
{
    // The bar counts rows, not pixels, so its value is used and the deltas are ignored.
    model_.SetTopRow(verticalScrollBar()->value());
}

}  // namespace qel::ui
