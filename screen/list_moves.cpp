// The places of a list's source and the moves through them. See list_fm.h.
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
#include "core/program/run_error_numbers.h"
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

// ---- Moves ---------------------------------------------------------------------------------

// The current place of the list's source: the element in CNTR, or the file's current record.
// Each move answers false and leaves the place as it was when nothing lies there.
// A file's records are read under FOR and WHILE on the list's key; by position, as found.
bool TListFM::Find(char mode, int32_t position)
{
    files::TBtrv* m = Services().dataManager;
    if (m == nullptr) return false;
    files::FindRequest r;
    r.handle = options_.handle;
    r.mode = mode;
    r.keyNumber = options_.keyNumber;
    r.position = position;
    if (mode != 'D') {
        r.forCondition = options_.forCondition;
        r.whileCondition = options_.whileCondition;
    }
    m->FindRecord(r);
    return m->GetFileStatus(options_.handle) == 0;
}

bool TListFM::First()
{
    if (FileMode()) return Find('F');
    if (Active() == 0) return false;
    SetCounter(1);
    return true;
}

bool TListFM::Last()
{
    if (FileMode()) return Find('L');
    const int32_t active = Active();
    if (active == 0) return false;
    SetCounter(active);
    return true;
}

bool TListFM::Next()
{
    if (FileMode()) return Find('N');
    const int32_t here = Counter();
    if (here < 1 || here >= Active()) return false;
    SetCounter(here + 1);
    return true;
}

bool TListFM::Prev()
{
    if (FileMode()) return Find('P');
    const int32_t here = Counter();
    if (here <= 1 || here > Active()) return false;
    SetCounter(here - 1);
    return true;
}

bool TListFM::ReadAt(int32_t place)
{
    if (FileMode()) return place > 0 && Find('D', place);
    if (place < 1 || place > Active()) return false;
    SetCounter(place);
    return true;
}

int32_t TListFM::Place()
{
    if (FileMode()) {
        files::TBtrv* m = Services().dataManager;
        return m != nullptr ? m->RecordPosition(options_.handle) : 0;
    }
    return Counter();
}

void TListFM::ClearPlace()
{
    if (FileMode()) {
        if (files::TBtrv* m = Services().dataManager) m->ClearRecord(options_.handle, false, false);
        return;
    }
    SetCounter(0);
}

// Back to the highlighted line's place after a look at the places around it.
void TListFM::RestorePlace()
{
    if (FileMode()) return;  // a file's record is read again where it is needed
    const int32_t here = PlaceOf(current_);
    if (here == 0 || !ReadAt(here)) SetCounter(here);
}

int32_t TListFM::PlaceOf(int row) const
{
    return row >= 1 && row <= rows_ ? positions_[static_cast<std::size_t>(row)] : 0;
}

// The place before the first line shown (or after the last), 0 for none.
int32_t TListFM::Above()
{
    const int32_t top = PlaceOf(firstLine_);
    return top != 0 && ReadShown(top) && Prev() ? Place() : 0;
}

int32_t TListFM::Below()
{
    const int32_t bottom = PlaceOf(LastFilled());
    return bottom != 0 && ReadShown(bottom) && Next() ? Place() : 0;
}

// A record the window shows that cannot be read again (another user deleted it) ends the
// list as Esc does.
bool TListFM::ReadShown(int32_t place)
{
    if (ReadAt(place)) return true;
    if (FileMode() && !p_.entry.escPressed) {
        RunWarningNo(kErrLostRecord);
        p_.entry.escPressed = true;
    }
    return false;
}

// From the current place down: one line per place until the rows are full.
void TListFM::FillForward()
{
    bool have = true;
    for (int r = firstLine_; r <= lastRow_; ++r) {
        if (have) {
            BuildLine(r, Place());
            have = Next();
        } else {
            BlankLine(r);
        }
    }
}

void TListFM::FillFrom(int32_t place)
{
    if (ReadAt(place))
        FillForward();
    else
        BlankAll();
}

// So that `last` ends on the last list row; with fewer places before it than rows, the
// window shows the first ones.
void TListFM::FillBackward(int32_t last)
{
    if (!ReadAt(last)) return;
    std::vector<int32_t> places = {last};
    const auto visible = static_cast<std::size_t>(lastRow_ - firstLine_ + 1);
    while (places.size() < visible && Prev()) places.push_back(Place());
    if (places.size() < visible) {
        FillFrom(places.back());
        return;
    }
    int r = lastRow_;
    for (const int32_t place : places) {
        ReadAt(place);
        BuildLine(r--, place);
    }
}

// One line up or down: the lines move a row and the new one comes in at the edge.
void TListFM::ShiftLines(int by)
{
    if (by > 0) {
        for (int r = firstLine_; r < lastRow_; ++r) {
            lines_[static_cast<std::size_t>(r)] = lines_[static_cast<std::size_t>(r) + 1];
            positions_[static_cast<std::size_t>(r)] = positions_[static_cast<std::size_t>(r) + 1];
            ShowLine(r);
        }
    } else {
        for (int r = lastRow_; r > firstLine_; --r) {
            lines_[static_cast<std::size_t>(r)] = lines_[static_cast<std::size_t>(r) - 1];
            positions_[static_cast<std::size_t>(r)] = positions_[static_cast<std::size_t>(r) - 1];
            ShowLine(r);
        }
    }
}

bool TListFM::FirstFill()
{
    offset_ = 1;
    if (FileMode()) {
        files::TBtrv* m = Services().dataManager;
        if (m == nullptr) return false;
        bool found = false;
        if (options_.start.type == 0 && m->FileState(2, options_.handle)) {
            found = ReadAt(Place());
            // A current record that FOR or WHILE leaves out gives way to the next shown one.
            const auto shown = [this](Operand condition) {
                return condition.type == 0 || ValueBool(p_, condition);
            };
            if (found && !(shown(options_.forCondition) && shown(options_.whileCondition)))
                found = options_.atEnd ? Prev() : Next();
        } else {
            files::ScanRequest scan;
            scan.handle = options_.handle;
            scan.keyNumber = options_.keyNumber;
            scan.keyValues = options_.start;
            scan.forCondition = options_.forCondition;
            scan.whileCondition = options_.whileCondition;
            scan.backwards = options_.atEnd;
            found = m->StartScan(scan);
        }
        if (!found) {
            BlankAll();
        } else if (options_.atEnd) {
            FillBackward(Place());
        } else {
            FillForward();
        }
        SelectLine(found && options_.atEnd ? std::max(LastFilled(), firstLine_) : firstLine_);
        options_.atEnd = false;
        return true;
    }
    if (Active() == 0) {
        BlankAll();
        SelectLine(firstLine_);
        return true;
    }
    if (options_.atEnd) {
        FillBackward(Active());
        SelectLine(std::max(LastFilled(), firstLine_));
    } else {
        FillFrom(std::min(Counter(), Active()));
        SelectLine(firstLine_);
    }
    options_.atEnd = false;
    return true;
}

void TListFM::LineDown()
{
    if (PlaceOf(current_) == 0) return;
    if (current_ < lastRow_) {
        if (PlaceOf(current_ + 1) != 0 || CanAdd()) SelectLine(current_ + 1);
        return;
    }
    // A full window scrolls one line; past the last place an empty row comes in.
    const int32_t below = Below();
    if (below == 0 && !CanAdd()) {
        RestorePlace();
        return;
    }
    Unselect();
    ShiftLines(1);
    if (below != 0)
        BuildLine(lastRow_, below);
    else
        BlankLine(lastRow_);
    SelectLine(lastRow_);
}

void TListFM::LineUp()
{
    if (current_ > firstLine_) {
        SelectLine(current_ - 1);
        return;
    }
    const int32_t above = Above();
    if (above == 0) {
        RestorePlace();
        return;
    }
    Unselect();
    ShiftLines(-1);
    BuildLine(firstLine_, above);
    SelectLine(firstLine_);
}

void TListFM::PageDown()
{
    if (Below() == 0) {
        RestorePlace();
        return;
    }
    Unselect();
    FillFrom(PlaceOf(LastFilled()));
    SelectLine(std::max(LastFilled(), firstLine_));
}

void TListFM::PageUp()
{
    const int32_t above = Above();
    if (above == 0) {
        RestorePlace();
        return;
    }
    Unselect();
    FillBackward(above);
    SelectLine(firstLine_);
}

void TListFM::BlankAll()
{
    for (int r = firstLine_; r <= lastRow_; ++r) BlankLine(r);
}

// The last place on the last list row, highlighted.
void TListFM::ShowLastPage()
{
    if (Last()) FillBackward(Place());
    SelectLine(std::max(LastFilled(), firstLine_));
}

void TListFM::Home()
{
    Unselect();
    ClearPlace();
    if (First())
        FillForward();
    else
        BlankAll();
    SelectLine(firstLine_);
}

void TListFM::End()
{
    if (Below() == 0) {
        RestorePlace();
        return;
    }
    Unselect();
    ShowLastPage();
}

// The same window again from the place above it, the same row highlighted (or the last
// filled one when that row is now empty).
void TListFM::Reread()
{
    p_.entry.rereadList = false;
    const int row = current_;
    Unselect();
    const int32_t above = Above();
    if (above != 0 && ReadAt(above) && Next())
        FillForward();
    else if (First())
        FillForward();
    else
        BlankAll();
    int target = row;
    if (target == 0 || (PlaceOf(target) == 0 && !CanAdd()))
        target = std::max(LastFilled(), firstLine_);
    SelectLine(target);
}

}  // namespace qel::screen::list
