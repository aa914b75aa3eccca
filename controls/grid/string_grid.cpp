#include "controls/grid/string_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace qel::ui {

StringGrid::StringGrid(StringGridModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_.changed = [this] {
        syncScrollBar();
        viewport()->update();
    };
}

void StringGrid::syncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int last = std::max(model_.RowCount() - std::max(model_.VisibleRowCount(), 1),
                              model_.FixedRows());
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

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    model_.SetViewport(viewport()->width(), viewport()->height());
    syncScrollBar();
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    int col = 0, row = 0;
    const QPoint at = event->position().toPoint();
    if (model_.CellAt(at.x(), at.y(), col, row)) model_.MoveTo(col, row);
    QAbstractScrollArea::mousePressEvent(event);
}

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
    model_.SetTopRow(verticalScrollBar()->value());
}

}  // namespace qel::ui
