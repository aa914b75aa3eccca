// The data grid on the screen: a string-grid view that paints a TQELDataGrid's cells its
// way, shows the grid's own vertical scroll bar, and turns the wheel, the scroll bars and
// the mouse into the grid's moves and into the mouse messages of its form.
//
// Files: data_grid_view.cpp makes the view, its scroll bars and its hover timer;
// grid_paint.cpp paints; grid_mouse.cpp handles the mouse.
//
// Invariants:
//  - The vertical bar is driven only by the grid (range 1 .. 100, no page); what the user
//    does to it is an action for the grid, and the bar then shows the grid's position
//    again, never the user's.
//  - Every mouse message to the form is posted, never sent, in screen coordinates.
//  - The grid outlives the view.
#pragma once

#include <QPoint>
#include <QTimer>

#include "controls/grid/data_grid.h"
#include "controls/grid/string_grid.h"

namespace qel::ui {

// The cursor numbers of the row- and column-select cursors.
inline constexpr int kRowSelectCursor = 8010;
inline constexpr int kColSelectCursor = 8011;

class DataGridView : public StringGrid {
public:
    static constexpr int kHoverPeriodMs = 500;

    explicit DataGridView(TQELDataGrid& grid, QWidget* parent = nullptr);
    ~DataGridView() override;

    TQELDataGrid& grid() { return grid_; }
    // The select cursor shown now: kRowSelectCursor, kColSelectCursor or 0 for the normal one.
    int SelectCursor() const { return selectCursor_; }
    // A combo editor that takes the focus next places its caret at the mouse.
    bool CaretAtMouse() const { return caretAtMouse_; }
    void TakeCaretAtMouse() { caretAtMouse_ = false; }
    // The column or row a header drag would move to now (-1 none) and the markers shown
    // for it.
    int MoveTargetCol() const { return moveToCol_; }
    int MoveTargetRow() const { return moveToRow_; }
    bool MarkersShown() const;
    // At design time, the hint shown while a column or row is sized ("cw=70"), else empty.
    QString SizingHint() const { return sizingHint_; }

protected:
    void DrawCell(QPainter& painter, int col, int row, const CellRect& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void syncScrollBar() override;
    void scrollContentsBy(int, int) override { }
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void Sized() override;

private:
    void verticalAction(int action);
    void thumbReleased();
    void hoverTick();
    void leftPress(QMouseEvent* event);
    void leftRelease(QMouseEvent* event);
    void dragMove(QPoint at);
    void setSelectCursor(int cursor);
    void placeMarkers();
    void hideMarkers();
    void drawFixedColumnLines(QPainter& painter);

    TQELDataGrid& grid_;
    QTimer hover_;
    QPoint mouse_;
    bool mouseInside_ = false;
    int wheel_ = 0;
    int selectCursor_ = 0;
    bool caretAtMouse_ = false;
    // A header press that may become a column or row move.
    int moveFromCol_ = -1, moveToCol_ = -1;
    int moveFromRow_ = -1, moveToRow_ = -1;
    bool moving_ = false;
    QPoint pressAt_;
    // Two for a column move (above and below the header row), two for a row move (left
    // and right of the first column).
    QWidget* markers_[4] = {nullptr, nullptr, nullptr, nullptr};
    QString sizingHint_;
};

}  // namespace qel::ui
