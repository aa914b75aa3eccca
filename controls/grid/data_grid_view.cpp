/*
 * Turns what the user does with the scroll bars, the wheel and a resting pointer into calls on the
 * TQELDataGrid, and copies the grid's scroll state back onto the bars. Vertical actions pass
 * through verticalAction or thumbReleased to the grid's VerticalScroll, after which the bar takes
 * the position the grid reports. The horizontal bar counts columns, not pixels. syncScrollBar
 * blocks the bars' signals while it sets them, so an update from the grid does not return as a
 * user's scroll. A timer polls the last known pointer position for hovering.
 */
#include "controls/grid/data_grid_view.h"

#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace qel::ui {

DataGridView::DataGridView(TQELDataGrid& grid, QWidget* parent)
    : StringGrid(grid.Grid(), parent), grid_(grid)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt reports mouse moves only while a button is held.
    viewport()->setMouseTracking(true);
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int a) { verticalAction(a); });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this] { thumbReleased(); });
    // The bar's own menu ("Scroll here") sets its value with no action and no drag; taken
    // as a thumb released there, or the bar would show a place the rows never went to.
    connect(bar, &QAbstractSlider::valueChanged, this, [this, bar](int value) {
        if (!bar->isSliderDown() && value != grid_.ScrollBar().position) thumbReleased();
    });
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this](int left) { grid_.HorizontalScroll(left); });
    // The markers are children of the viewport, so Qt places them in its coordinates and frees
    // them with it.
    for (QWidget*& marker : markers_) {
        marker = new QWidget(viewport());
        marker->setAutoFillBackground(true);
        marker->setPalette(QPalette(Qt::black));
        marker->resize(7, 7);
        marker->hide();
    }
    hover_.setInterval(kHoverPeriodMs);
    connect(&hover_, &QTimer::timeout, this, [this] { hoverTick(); });
    hover_.start();
    syncScrollBar();
}

DataGridView::~DataGridView() = default;

void DataGridView::syncScrollBar()
{
    const StringGridModel& model = grid_.Grid();
    QScrollBar* bar = verticalScrollBar();
    {
        // Unblocked, setting the range or value would raise valueChanged and run the horizontal or
        // thumb handler again.
        const QSignalBlocker block(bar);
        const OwnScrollBar& own = grid_.ScrollBar();
        // A range of one value hides the bar.
        bar->setRange(OwnScrollBar::kMin, own.shown ? OwnScrollBar::kMax : OwnScrollBar::kMin);
        bar->setPageStep(0);
        bar->setSingleStep(1);
        // While the user holds the thumb it stays under the mouse; thumbReleased syncs it
        // afterwards.
        if (!bar->isSliderDown()) bar->setValue(own.position);
    }
    QScrollBar* across = horizontalScrollBar();
    const QSignalBlocker block(across);
    int width = 0;
    for (int c = 0; c < model.ColCount(); ++c) width += model.ColWidth(c) + 1;
    // The value is the index of the left column. With 5 columns, 1 of them fixed, the range is 1
    // to 4 when they are too wide for the viewport; when they fit, both ends are 1 and the bar
    // hides.
    const int last = width > viewport()->width() ? model.ColCount() - 1 : model.FixedCols();
    across->setRange(model.FixedCols(), std::max(last, model.FixedCols()));
    across->setPageStep(1);
    across->setValue(model.LeftCol());
}

// Qt emits actionTriggered after moving the slider position but before taking it as the value, so
// the position set at the end here is the one that becomes the value.
void DataGridView::verticalAction(int action)
{
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    QScrollBar* bar = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: grid_.VerticalScroll(ScrollCode::LineUp); break;
    case QAbstractSlider::SliderSingleStepAdd: grid_.VerticalScroll(ScrollCode::LineDown); break;
    case QAbstractSlider::SliderPageStepSub: grid_.VerticalScroll(ScrollCode::PageUp); break;
    case QAbstractSlider::SliderPageStepAdd: grid_.VerticalScroll(ScrollCode::PageDown); break;
    case QAbstractSlider::SliderToMinimum: grid_.VerticalScroll(ScrollCode::Top); break;
    case QAbstractSlider::SliderToMaximum: grid_.VerticalScroll(ScrollCode::Bottom); break;
    case QAbstractSlider::SliderMove:
        // The thumb follows the mouse; the rows wait for its release.
        grid_.VerticalScroll(ScrollCode::ThumbTrack);
        return;
    default: return;
    }
    // The action is done: the bar shows where the grid now stands, not where the action
    // would have put the slider.
    bar->setSliderPosition(grid_.ScrollBar().position);
}

void DataGridView::thumbReleased()
{
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    grid_.VerticalScroll(ScrollCode::ThumbPosition, verticalScrollBar()->sliderPosition());
    syncScrollBar();
}

void DataGridView::resizeEvent(QResizeEvent* event)
{
    StringGrid::resizeEvent(event);
    // The order matters: the rows are recounted for the new height, the grid then updates its own
    // bar from that, and only then is its state copied to the Qt bar.
    grid_.ResetNumberOfRows();
    grid_.UpdateVerticalScrollBar();
    syncScrollBar();
}

void DataGridView::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120; finer devices send less, so the rest is carried over. Three events
    // of 50 add up to 150, which gives one step up and leaves 30.
    wheel_ += event->angleDelta().y();
    while (wheel_ <= -120 || wheel_ >= 120) {
        const bool down = wheel_ < 0;
        wheel_ += down ? 120 : -120;
        grid_.MouseWheel(down);
    }
    event->accept();
}

void DataGridView::hoverTick()
{
    // Each tick reports again while the pointer rests on a cell, not just the first time.
    if (!grid_.Hovering || !mouseInside_) return;
    int col = 0, row = 0;
    if (grid_.Grid().CellAt(mouse_.x(), mouse_.y(), col, row)) grid_.HoverAt(col, row);
}

void DataGridView::leaveEvent(QEvent* event)
{
    // Stops hoverTick from acting on the last position once the pointer has left.
    mouseInside_ = false;
    StringGrid::leaveEvent(event);
}

}  // namespace qel::ui
