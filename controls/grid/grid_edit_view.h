// The data grid's editing joined to its view: the grid's keys, clicks and focus on a
// StringGrid reach the grid's cell editing, and its in-place editors live over the view.
//
// The view keeps drawing and scrolling; this object watches it (an event filter), so the
// view's class needs nothing of editing. The grid and its editors count as one control for
// the focus: moving between them runs no enter or exit, leaving both for another control of
// the same window runs the exit, and focus that goes to another window or a popup runs
// neither, as the original's enter and exit do.
//
// Invariants:
//  - The grid owns this object (it is the grid's child) and frees it first when it goes,
//    so it never outlives its grid; it may be freed earlier, and it outlives the view
//    safely, doing nothing once the view is gone.
//  - Keys on the view run the grid's key-down step, its character step, the platform's own
//    handling (the cell moves, the editor toggles) and the grid's after-steps, in that order.
//  - An editor control that loses the focus to anything of its window but itself closes
//    into its cell; the close is the grid's, so it happens once.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "controls/grid/grid_editors.h"
#include "controls/grid/string_grid.h"

namespace qel::ui {

class GridEditingView : public QObject {
public:
    GridEditingView(TQELDataGrid& grid, StringGrid& view);
    ~GridEditingView() override;

    GridCellEditors& Editors() { return *editors_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inGrid(QWidget* widget) const;
    void focusChanged(QWidget* old, QWidget* now);
    bool key(QKeyEvent* event);

    TQELDataGrid& grid_;
    // Held as plain widgets: while the view is being freed it is no longer a StringGrid,
    // and the focus it gives up still passes through here.
    QPointer<QWidget> view_;
    QPointer<QWidget> viewport_;
    std::unique_ptr<GridCellEditors> editors_;
    int pressCol_ = -1, pressRow_ = -1;
    QPointer<QWidget> lastFocus_;
};

}  // namespace qel::ui
