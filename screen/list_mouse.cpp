// A list's scroll bars and row clicks. See list_fm.h.
#include <QAbstractSlider>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/grid/array_elements.h"
#include "core/output/active_list.h"
#include "core/output/control_services.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/startup_menus.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/manager/data_manager.h"
#include "platform/address_space.h"
#include "platform/virtual_keys.h"
#include "screen/cell_label.h"
#include "screen/character_screen.h"
#include "screen/list_fm.h"
#include "screen/screen_colors.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen::list {

// ---- The mouse -----------------------------------------------------------------------------

bool RowClicks::eventFilter(QObject* watched, QEvent* event)
{
    // Anything but a left press goes on to the label as usual. From here on the press is consumed,
    // whether or not a row is noted.
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (p_.entry.fieldEntry) {
        if (TForm2* form = TheScreenForm()) form->FocusEntryControl();
        return true;
    }
    // An index in labels_ is the row number itself. A label that is not among them leaves clicked_
    // as it was, and a second click before the next pass replaces the first.
    const auto at = std::find(labels_.begin(), labels_.end(), watched);
    if (at != labels_.end()) clicked_ = static_cast<int>(at - labels_.begin());
    return true;
}

// Places the bars by the labels of the first and last rows. If either label is gone no bar is
// made, so the other methods test across_ and down_ before use.
void TListFM::MakeScrollBars()
{
    CellLabel* first = Row(1);
    CellLabel* last = Row(rows_);
    if (first == nullptr || last == nullptr) return;
    QWidget* panel = window_.Panel();
    // Builds the handler for one bar. It only notes the action in pendingScroll_; Scroll does the
    // moving later.
    const auto note = [this](int bar) {
        return [this, bar](int action) {
            if (scrolling_) return;
            QScrollBar* b = bar == 1 ? across_.data() : down_.data();
            // Qt emits actionTriggered after moving sliderPosition but before value follows, so
            // value() would still give the old place here.
            const int position = b != nullptr ? b->sliderPosition() : 0;
            // A drag goes on while it waits: the thumb's last place counts.
            if (pendingScroll_.bar == bar && pendingScroll_.action == action &&
                action == QAbstractSlider::SliderMove)
                pendingScroll_.position = position;
            else if (pendingScroll_.bar == 0)
                pendingScroll_ = {bar, action, position};
        };
    };
    // The horizontal bar lies over the window's bottom row, so it is made only when the list rows
    // end above that row.
    if (lastRow_ < rows_) {
        across_ = new QScrollBar(Qt::Horizontal, panel);
        across_->setGeometry(last->geometry());
        across_->setRange(1, std::max(1, lineWidth_));
        across_->setPageStep(std::max(1, window_.Columns()));
        QObject::connect(across_, &QAbstractSlider::actionTriggered, note(1));
        across_->show();
    }
    // The row height is also the bar's width: with a first label at x 0, 640 wide and 16 high, and
    // lastRow_ 20, the bar sits at x 624, 16 wide and 320 high.
    const int rowHeight = first->height();
    down_ = new QScrollBar(Qt::Vertical, panel);
    down_->setGeometry(first->x() + first->width() - rowHeight, first->y(), rowHeight,
                       rowHeight * lastRow_);
    down_->setRange(1, 1);
    QObject::connect(down_, &QAbstractSlider::actionTriggered, note(2));
    down_->hide();
}

// The vertical bar shows while elements lie above or below the window, its thumb on the
// highlighted element.
void TListFM::UpdateScrollBars()
{
    if (!down_) return;
    // Put back at the end rather than cleared, so a call made while Scroll is at work leaves its
    // guard on.
    const bool saved = scrolling_;
    scrolling_ = true;
    const int32_t above = Above();
    const int32_t below = Below();
    const int32_t here = PlaceOf(current_);
    if (!FileMode()) {
        // An empty list still gets the range 1 to 1, and an empty highlighted line (place 0) puts
        // the thumb at 1.
        down_->setRange(1, std::max(1, Active()));
        down_->setPageStep(std::max(1, lastRow_ - firstLine_ + 1));
        down_->setValue(std::max(1, here));
    } else if (NoConditions()) {
        // A file without FOR and WHILE: the highlighted record's percentage.
        files::TBtrv* m = Services().dataManager;
        down_->setRange(1, 100);
        if (m != nullptr && here != 0 && ReadAt(here))
            down_->setValue(std::max(1, m->PercentPosition(options_.handle)));
    } else {
        // With conditions the thumb has three places: 1 at the top, 3 at the bottom, 2 between.
        // ScrollTo reads them back the same way, 1 as the top and more as the last page.
        down_->setRange(1, 3);
        down_->setValue(above == 0 ? 1 : below == 0 ? 3 : 2);
    }
    // The steps above may have read other records, so the source returns to the highlighted line
    // before program code can rely on it.
    RestorePlace();
    down_->setVisible(above != 0 || below != 0);
    if (across_) across_->setValue(offset_);
    scrolling_ = saved;
}

void TListFM::EnableScrollBars(bool enabled)
{
    if (down_) down_->setEnabled(enabled);
    if (across_) across_->setEnabled(enabled);
}

// While scrolling_ is set, the handlers drop new bar actions instead of noting them. The final
// UpdateScrollBars sets the thumb by where the list really is, even if the move did nothing.
void TListFM::Scroll(const ScrollAction& a)
{
    scrolling_ = true;
    if (a.bar == 1) {
        ScrollAcross(a.action, a.position);
    } else {
        switch (a.action) {
        case QAbstractSlider::SliderSingleStepAdd:
            LineDown();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            LineUp();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            PageDown();
            break;
        case QAbstractSlider::SliderPageStepSub:
            PageUp();
            break;
        case QAbstractSlider::SliderMove:
            ScrollTo(a.position);
            break;
        default:
            break;
        }
    }
    scrolling_ = false;
    UpdateScrollBars();
}

// Line steps move one column, page steps to the column before or after, the thumb anywhere.
void TListFM::ScrollAcross(int action, int position)
{
    int to = offset_;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ++to;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        --to;
        break;
    case QAbstractSlider::SliderPageStepAdd: {
        // columnStarts_ must be ascending. With starts 1, 11 and 31, a page forward from offset 11
        // or 15 goes to 31; a page back goes from 15 to 11, and from 11 to 1.
        const auto next = std::upper_bound(columnStarts_.begin(), columnStarts_.end(), offset_);
        if (next != columnStarts_.end()) to = *next;
        break;
    }
    case QAbstractSlider::SliderPageStepSub: {
        auto before = std::lower_bound(columnStarts_.begin(), columnStarts_.end(), offset_);
        if (before != columnStarts_.begin()) to = *--before;
        break;
    }
    case QAbstractSlider::SliderMove:
        to = position;
        break;
    default:
        return;
    }
    // Steps past either edge stop there, and the inner max keeps the bounds valid when the width
    // is 0.
    offset_ = std::clamp(to, 1, std::max(1, lineWidth_));
    Redraw();
}

// The thumb: an element shows from there; a file without FOR and WHILE from the record at
// that percentage; with them, the top goes to the first record and any other place to the
// last page.
void TListFM::ScrollTo(int position)
{
    if (!FileMode()) {
        // Active() is the program's to change, so a position noted earlier may lie past the end by
        // now; the window then stays as it is.
        if (position < 1 || position > Active()) return;
        Unselect();
        FillFrom(position);
        SelectLine(firstLine_);
    } else if (NoConditions()) {
        // The search comes before Unselect, so a failed one leaves the highlight alone.
        // FillForward then fills from the record found.
        if (!Find('%', position)) return;
        Unselect();
        FillForward();
        SelectLine(firstLine_);
    } else if (position <= 1) {
        Home();
    } else {
        Unselect();
        ShowLastPage();
    }
}

void TListFM::Redraw()
{
    // Starts at row 1 so that the fixed lines are redrawn too, and passes over the row below the
    // list when the horizontal bar is there.
    for (int r = 1; r <= rows_; ++r)
        if (r != lastRow_ + 1 || !across_) ShowLine(r);
    ShowSearch();
}

void TListFM::RowClick(int row)
{
    if (row < firstLine_ || row > lastRow_) return;
    // A click on another filled row only highlights it; one on the highlighted row edits it, or
    // ends the list when there is no routine to run.
    if (row == current_) {
        if (options_.enter.type != 0)
            EditLine();
        else
            exitRequest_ = true;
    } else if (positions_[static_cast<std::size_t>(row)] != 0) {
        SelectLine(row);
    } else if (options_.noAdd) {
        Beep();
    } else {
        // A new element can only follow the last one in use: with Active() at 7 it is element 8,
        // whichever empty row was clicked. So the list goes to its end and steps down from its
        // last filled line.
        End();
        if (const int last = LastFilled(); last != 0 && last != current_) SelectLine(last);
        LineDown();
    }
}

// The highlighted line's place becomes the source's: its element in CNTR, or its record
// read as the file's current one (none for an empty line).

}  // namespace qel::screen::list
