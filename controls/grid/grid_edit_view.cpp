/*
 * Turns Qt events on a grid's view into calls on the data grid's editing. Key presses and mouse
 * buttons arrive through an event filter on the view and its viewport, and focus moves through the
 * application's focusChanged signal. The grid calls back through ViewHasFocus and FocusView, which
 * the constructor fills and the destructor clears. The model's changed hook is wrapped so that the
 * text editor is shown or hidden after the repaint.
 */
#include "controls/grid/grid_edit_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "controls/base/key_pipeline.h"

namespace qel::ui {

GridEditingView::GridEditingView(TQELDataGrid& grid, StringGrid& view)
    : QObject(&grid), grid_(grid), view_(&view), viewport_(view.viewport()),
      editors_(std::make_unique<GridCellEditors>(grid, *view.viewport()))
{
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
    grid_.ViewHasFocus = [this] { return inGrid(QApplication::focusWidget()); };
    grid_.FocusView = [this] {
        if (view_) view_->setFocus(Qt::OtherFocusReason);
    };
    StringGridModel& model = grid_.Grid();
    // The old callback is moved into the closure before the slot is overwritten, so one change of
    // the model runs the repaint first and then the editor's sync.
    model.changed = [this, drawn = std::move(model.changed)] {
        // The view's own repaint, which is gone with it.
        if (drawn && view_) drawn();
        editors_->SyncTextEditor();
    };
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

GridEditingView::~GridEditingView()
{
    grid_.ViewHasFocus = nullptr;
    grid_.FocusView = nullptr;
    // The view put its own repaint there; without the view nothing may be called.
    grid_.Grid().changed = nullptr;
    if (view_)
        grid_.Grid().changed = [viewport = viewport_] {
            if (viewport) viewport->update();
        };
}

// Walks up the parents, so the viewport and the editors parented to it count as the grid too; a
// null widget gives false.
bool GridEditingView::inGrid(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == view_) return true;
    return false;
}

// Compares with lastFocus_ rather than `old`: the early return leaves lastFocus_ as it was, so
// grid, other window, grid again ends with `was` and `is` both true and runs neither enter nor
// exit.
void GridEditingView::focusChanged(QWidget* old, QWidget* now)
{
    if (!view_ || !now || now->window() != view_->window()) return;
    QWidget* open = editors_->OpenControl();
    auto inside = [](QWidget* control, QWidget* w) {
        return control && w && (w == control || control->isAncestorOf(w));
    };
    // Closed before GridExited below, whose end-edit check reads the cell and must find the
    // editor's value there.
    if (inside(open, old) && !inside(open, now)) grid_.HideCellEditor();
    GridTextEditor& text = editors_->TextEditor();
    if (old == &text && now != &text && grid_.Grid().EditorShowing()) {
        grid_.Grid().SetEditorText(text.text());
        grid_.HideCellEditor();
    }
    const bool was = inGrid(lastFocus_), is = inGrid(now);
    lastFocus_ = now;
    if (is && !was)
        grid_.GridEntered();
    else if (was && !is)
        grid_.GridExited();
}

// True means the key is used up and the view never sees it; the one false is a Tab the grid
// declined.
bool GridEditingView::key(QKeyEvent* event)
{
    const KeyStroke stroke = KeyStrokeOf(*event);
    const uint16_t vk = stroke.key;
    StringGridModel& model = grid_.Grid();
    if (grid_.GridKeyDown(vk, stroke.shift)) return true;
    // A Tab the grid leaves is the form's focus move.
    if (vk == VK_TAB) return false;
    if (stroke.character) {
        QChar ch = *stroke.character;
        if (!grid_.GridKeyPress(ch)) return true;
        if (ch == QChar(13)) {
            if (grid_.CellEditorOpen())
                grid_.HideCellEditor();
            else
                grid_.ShowCellEditor();
            return true;
        }
        if (ch == QChar(27)) return true;
        // A control character such as Backspace (8) opens no editor. A check box cell is left out
        // so that its Space falls through to GridKeyAfter, which toggles the box.
        const bool typed = ch.unicode() >= 32 && model.HasOption(goEditing) &&
                           !grid_.IsCheckBoxCell(model.Col(), model.Row());
        if (typed && grid_.ShowCellEditor()) {
            // The key that opened the editor is its first key, over the selected text.
            QWidget* target = editors_->OpenControl();
            if (model.EditorShowing()) {
                editors_->TextEditor().selectAll();
                target = &editors_->TextEditor();
            }
            if (target) QCoreApplication::sendEvent(target, event);
            return true;
        }
    }
    if ((stroke.shift & (ssShift | ssCtrl | ssAlt)) == 0) {
        if (vk == VK_LEFT) model.MoveTo(model.Col() - 1, model.Row());
        if (vk == VK_RIGHT) model.MoveTo(model.Col() + 1, model.Row());
        if (vk == VK_F1 + 1) grid_.ShowCellEditor();  // F2
    }
    grid_.GridKeyAfter(vk, stroke.shift);
    return true;
}

bool GridEditingView::eventFilter(QObject* watched, QEvent* event)
{
    if (!view_) return false;
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        bool taken = false;
        Guarded([&] { taken = key(static_cast<QKeyEvent*>(event)); });
        return taken;
    }
    if (watched != viewport_) return false;
    StringGridModel& model = grid_.Grid();
    if (event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the view handles the press, so this is the cell from before the
        // click. Pressed at (2,3) with the cursor then moved to (2,5), the release finds another
        // cell and opens the editor only with DirectEdit; a second click there opens it anyway.
        pressCol_ = model.Col();
        pressRow_ = model.Row();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        Guarded([&] {
            const bool again = pressCol_ == model.Col() && pressRow_ == model.Row();
            grid_.GridClicked();
            if (!model.HasOption(goEditing) || !(again || grid_.MouseActions.DirectEdit)) return;
            grid_.ShowCellEditor();
            // A combo opened by the click puts its caret under the mouse when asked to.
            ComboBox& combo = editors_->Combo();
            if (grid_.MouseActions.CaretPositioning && editors_->OpenControl() == &combo &&
                combo.lineEdit()) {
                QLineEdit& line = *combo.lineEdit();
                line.setCursorPosition(line.cursorPositionAt(line.mapFrom(viewport_, at)));
            }
        });
    }
    return false;
}

}  // namespace qel::ui
