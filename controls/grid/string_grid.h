// The string grid's view: a scroll area that draws a StringGridModel and turns clicks and
// arrow keys into moves of the model's current cell, and drags on the fixed cells' grid
// lines into column widths and row heights when the options allow sizing.
//
// Everything the grid knows lives in the model; the view keeps only the vertical scroll
// bar in step with the model's top row. A subclass draws a cell its own way by overriding
// DrawCell.
//
// Invariants:
//  - The view never moves the current cell around the model: every move goes through
//    StringGridModel::MoveTo, so the select-cell veto holds for clicks and keys alike.
//  - The model outlives the view (the view holds a reference).
//  - A press that starts sizing moves no cell.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>

#include "controls/grid/string_grid_model.h"

class QPainter;

namespace qel::ui {

class StringGrid : public QAbstractScrollArea {
public:
    explicit StringGrid(StringGridModel& model, QWidget* parent = nullptr);
    ~StringGrid() override { model_.changed = nullptr; }

    StringGridModel& model() { return model_; }
    const StringGridModel& model() const { return model_; }
    // Gives the model the viewport's size as the view's size will make it, for a view not
    // shown yet: until it is shown it gets no resize event, and a program sets its grid up
    // before its form shows.
    void SyncViewport();

protected:
    virtual void DrawCell(QPainter& painter, int col, int row, const CellRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Sets the scroll bars from the model after every change; a view whose bar stands for
    // something else sets its own.
    virtual void syncScrollBar();
    // The column or row the mouse is sizing now (-1 none).
    int SizingCol() const { return sizingCol_; }
    int SizingRow() const { return sizingRow_; }
    // A column's width or a row's height changed under the mouse.
    virtual void Sized() { }

private:
    // Starts sizing when `at` lies on the grid line after a column (in the fixed rows) or
    // after a row (in the fixed columns) that the options let the user size.
    bool startSizing(QPoint at);

    StringGridModel& model_;
    int sizingCol_ = -1, sizingRow_ = -1;
    int sizingFrom_ = 0;  // the left or top edge of what is being sized
    QCursor cursorBeforeSizing_;
};

}  // namespace qel::ui
