// A list's edits, inserts, deletes and searches through the program's routines. See
// list_fm.h.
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
#include "core/program/screen_layouts.h"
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
#include "screen/list_window.h"
#include "screen/screen_colors.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen::list {

namespace {

VAddr MemoryElement(const ColumnArray& a, int32_t n)
{
    return a.first + static_cast<uint32_t>(n - 1) * a.size;
}

ui::ArrayElements MemoryElements(const ColumnArray& a, int32_t n)
{
    const int32_t k = std::clamp(n, 0, a.count);
    return {a.type, a.size, ProgramMemory().span(a.first, static_cast<std::size_t>(k) * a.size)};
}

}  // namespace

void ColumnArray::Copy(int32_t to, int32_t from) const
{
    if (!table) {
        ProgramMemory().move(MemoryElement(*this, to), MemoryElement(*this, from),
                             static_cast<std::size_t>(size));
        return;
    }
    const std::optional<TFldDesc> dest = ArrayElementOf(*table, to);
    const std::optional<TFldDesc> source = ArrayElementOf(*table, from);
    if (dest && source) StoreValue(*dest, 0, *source);
}

void ColumnArray::Clear(int32_t n) const
{
    if (!table) {
        ProgramMemory().fill(MemoryElement(*this, n), static_cast<std::size_t>(size),
                             type == kTypeAlpha ? ' ' : 0);
        return;
    }
    // The empty text is blank as text, zero as a number, false and the empty date.
    if (const std::optional<TFldDesc> dest = ArrayElementOf(*table, n))
        StoreValue(*dest, 0, MakeFldDesc(kTypeAlpha, kNil, 0, 0, 0));
}

void ColumnArray::Insert(int32_t at, int32_t last) const
{
    if (!table) {
        ui::ApplyElementOperation(MemoryElements(*this, last), ui::kElementsInsert, at, 1);
        return;
    }
    if (at < 1 || at > last || last > count) return;
    for (int32_t n = last; n > at; --n) Copy(n, n - 1);
    Clear(at);
}

void ColumnArray::Delete(int32_t at, int32_t last) const
{
    if (!table) {
        ui::ApplyElementOperation(MemoryElements(*this, last), ui::kElementsDelete, at, 1);
        return;
    }
    if (at < 1 || at > last || last > count) return;
    for (int32_t n = at; n < last; ++n) Copy(n, n + 1);
    Clear(last);
}

void TListFM::EditLine()
{
    if (options_.enter.type == 0) {
        Beep();
        return;
    }
    if (FileMode()) {
        EditRecord();
        return;
    }
    const int row = current_;
    const int32_t element = positions_[static_cast<std::size_t>(row)];
    const int32_t active = Active();
    int32_t spare = 0;
    if (element != 0) {
        SetCounter(element);
        if (p_.run.stopFlag) {
            p_.entry.escPressed = true;
            return;
        }
        entryType_ = 'C';
        if (active + 1 > maxElements_) {
            RunWarningNo(kErrArraysFull);
            return;
        }
        spare = active + 1;
        for (const ColumnArray& a : arrays_) a.Copy(spare, element);
    } else {
        if (options_.noAdd) {
            Beep();
            return;
        }
        if (active + 1 > maxElements_) {
            RunWarningNo(kErrArraysFull);
            return;
        }
        SetCounter(active + 1);
        entryType_ = 'A';
    }
    Unselect();
    const std::optional<bool> answer = RunRoutine(options_.enter);
    if (!answer) return;
    const bool ok = *answer;
    // An array line is rebuilt in place whether or not NOREDSP was given.
    if (ok) {
        if (entryType_ == 'A') SetActive(active + 1);
        BuildLine(row, entryType_ == 'A' ? active + 1 : element);
    } else if (entryType_ == 'C') {
        for (const ColumnArray& a : arrays_) a.Copy(element, spare);
        BuildLine(row, element);
    } else {
        for (const ColumnArray& a : arrays_) a.Clear(active + 1);
        BlankLine(row);
    }
    if (spare != 0)
        for (const ColumnArray& a : arrays_) a.Clear(spare);
    p_.entry.noRedisplay = false;
    SelectLine(row);
}

void TListFM::InsertLine()
{
    if (options_.noAdd) {
        Beep();
        return;
    }
    const int row = current_;
    const int32_t element = positions_[static_cast<std::size_t>(row)];
    if (element == 0) {
        EditLine();
        return;
    }
    entryType_ = 'I';
    if (options_.enter.type == 0) {
        Beep();
        return;
    }
    if (FileMode()) {
        InsertRecord();
        return;
    }
    const int32_t active = Active();
    if (active + 2 > maxElements_) {
        RunWarningNo(kErrArraysFull);
        return;
    }
    const int32_t spare = active + 2;
    SetCounter(spare);
    Unselect();
    const std::optional<bool> answer = RunRoutine(options_.enter);
    if (!answer) return;
    const bool ok = *answer;
    if (ok) {
        for (const ColumnArray& a : arrays_) {
            a.Insert(element, active + 1);
            a.Copy(element, spare);
            a.Clear(spare);
        }
        SetActive(active + 1);
        FillFrom(element);
        SelectLine(firstLine_);
        return;
    }
    for (const ColumnArray& a : arrays_) a.Clear(spare);
    SelectLine(row);
}

void TListFM::DeleteLine()
{
    const int row = current_;
    const int32_t element = positions_[static_cast<std::size_t>(row)];
    if (element == 0 || options_.enter.type == 0) {
        Beep();
        return;
    }
    if (FileMode()) {
        DeleteRecord();
        return;
    }
    SetCounter(element);
    entryType_ = 'D';
    Unselect();
    const bool ok = ValueBool(p_, options_.enter);
    p_.entry.keyReady = false;  // a key the routine's own waits left is theirs
    if (WindowGone()) {
        ended_ = true;
        return;
    }
    FindArrays();
    if (!ok) {
        SelectLine(row);
        return;
    }
    // The routine may have lowered ACTV past the element, taking it out of use itself: then
    // nothing is left to shift, and ACTV stays as the routine set it.
    const int32_t active = Active();
    if (element <= active) {
        for (const ColumnArray& a : arrays_)
            a.Delete(element, active);
        SetActive(active - 1);
    }
    int32_t top = std::min(positions_[static_cast<std::size_t>(firstLine_)], Active());
    // The only line shown went: the one above comes into view.
    if (top > 1 && top == element && LastFilled() == firstLine_) --top;
    FillFrom(std::max<int32_t>(top, 1));
    int target = row;
    if (positions_[static_cast<std::size_t>(target)] == 0)
        target = std::max(LastFilled(), firstLine_);
    SelectLine(target);
}

// F2 and F3: the program's routine on the highlighted element; when it says so, the list
// starts again from the element it left in CNTR (F3: from the top).
void TListFM::SearchRoutine(Operand routine, bool home)
{
    if (routine.type == 0) return;
    PickCurrent();
    const std::optional<bool> answer = RunRoutine(routine);
    if (!answer) return;
    const bool noRedisplay = std::exchange(p_.entry.noRedisplay, false);
    if (!*answer || noRedisplay) {
        RestorePlace();
        return;
    }
    // A file list starts again from the record the routine found, on the key it may have
    // changed; one that found none stays as it was.
    if (FileMode()) {
        files::TBtrv* m = Services().dataManager;
        if (GetOperand(p_, ListRecord::kKey).type != 0)
            options_.keyNumber = OperandInt(p_, ListRecord::kKey);
        if (m == nullptr || m->LastStatus() != 0) return;
    }
    searchText_.clear();
    Unselect();
    if (home) {
        Home();
        return;
    }
    if (FileMode()) {
        FillForward();
        SelectLine(firstLine_);
        return;
    }
    const int32_t from = Counter();
    FillFrom(from >= 1 && from <= Active() ? from : 1);
    SelectLine(firstLine_);
}

// ---- A file's records ----------------------------------------------------------------------

// The typed text as the key; the record found must begin with it (in either case) with STYP
// A. A record that does not match is no move: the window stays as it was.
// A table seeks the text itself; a record-manager key takes the text as a number of the
// first column's width for STYP B, I, R, U and N (the last text's number when the new text
// is none, else 0).
void TListFM::SetSearchKey(files::TBtrv& m, const std::string& wanted)
{
    const char type = options_.searchType;
    if (type == 'A' || m.FileKind(options_.handle) == 'C') {
        m.SetKeyBuffer(options_.handle, wanted);
        return;
    }
    const TFldDesc first = Resolve(p_, options_.columns.front());
    const auto width = static_cast<std::size_t>(std::clamp(int32_t{first.size}, 1, 8));
    std::string bytes(8, '\0');
    if (type == 'N') {
        double value = TextToFloat(wanted);
        if (value == 0) value = TextToFloat(searchText_);
        if (width == 4) {
            const auto narrow = static_cast<float>(value);
            std::memcpy(bytes.data(), &narrow, sizeof narrow);
        } else {
            std::memcpy(bytes.data(), &value, sizeof value);
        }
    } else if (type == 'B' || type == 'I' || type == 'R' || type == 'U') {
        const auto number = [](const std::string& text) -> std::optional<int64_t> {
            if (text.empty()) return std::nullopt;
            char* end = nullptr;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            return end != nullptr && *end == 0 ? std::optional<int64_t>(v) : std::nullopt;
        };
        const int64_t value = number(wanted).value_or(number(searchText_).value_or(0));
        std::memcpy(bytes.data(), &value, sizeof value);  // little-endian: the low bytes
    } else {
        return;
    }
    bytes.resize(width);
    m.SetKeyBuffer(options_.handle, bytes);
}

void TListFM::SearchRecord(const std::string& wanted)
{
    files::TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    SetSearchKey(*m, wanted);
    files::FindRequest r;
    r.handle = options_.handle;
    r.mode = 'Z';
    r.keyNumber = options_.keyNumber;
    r.forCondition = options_.forCondition;
    r.whileCondition = options_.whileCondition;
    r.keyFromBuffer = true;
    m->FindRecord(r);
    if (m->GetFileStatus(options_.handle) != 0) {
        Beep();
        return;
    }
    if (options_.searchType == 'A') {
        std::string first = ValueToText(Resolve(p_, options_.columns.front()));
        std::string upper = wanted;
        for (std::string* t : {&first, &upper})
            for (char& ch : *t)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!first.starts_with(upper)) return;
    }
    searchText_ = wanted;
    Unselect();
    FillForward();
    SelectLine(firstLine_);
    if (options_.searchType == 'A') ShowSearch();
}

void TListFM::EditRecord()
{
    files::TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int row = current_;
    const int32_t place = PlaceOf(row);
    if (place != 0) {
        ReadAt(place);
        if (p_.run.stopFlag) {
            p_.entry.escPressed = true;
            return;
        }
        entryType_ = 'C';
    } else {
        if (options_.noAdd) {
            Beep();
            return;
        }
        ClearPlace();
        entryType_ = 'A';
    }
    Unselect();
    const std::optional<bool> answer = RunRoutine(options_.enter);
    if (!answer) return;
    const bool noRedisplay = std::exchange(p_.entry.noRedisplay, false);
    // A refused write leaves the line as the file holds it, as if the routine had said no.
    if (!*answer || !SaveAccepted(*m)) {
        if (entryType_ == 'C' && ReadAt(place))
            BuildLine(row, place);
        else {
            ClearPlace();
            BlankLine(row);
        }
        SelectLine(row);
        return;
    }
    const int32_t saved = Place();
    if (noRedisplay) {
        if (ReadAt(saved)) BuildLine(row, saved);
        SelectLine(row);
    } else if (entryType_ == 'A') {
        // The new record shows on the last page.
        ShowLastPage();
    } else if (Below() != 0) {
        FillFrom(saved);
        SelectLine(firstLine_);
    } else {
        if (ReadAt(saved)) BuildLine(row, saved);
        SelectLine(row);
    }
}

void TListFM::InsertRecord()
{
    files::TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int row = current_;
    ClearPlace();
    Unselect();
    const std::optional<bool> answer = RunRoutine(options_.enter);
    if (!answer) return;
    p_.entry.noRedisplay = false;
    if (!*answer || !SaveAccepted(*m)) {
        SelectLine(row);
        return;
    }
    FillFrom(Place());
    SelectLine(firstLine_);
}

bool TListFM::SaveAccepted(files::TBtrv& m)
{
    if (m.SaveRecord(options_.handle, true, false)) return true;
    m.ReportFileError(0, options_.handle, 0, m.LastStatus());
    return false;
}

void TListFM::DeleteRecord()
{
    files::TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int row = current_;
    const int32_t place = PlaceOf(row);
    const int32_t above = Above();
    const bool onlyLine = LastFilled() == firstLine_;
    ReadAt(place);
    entryType_ = 'D';
    Unselect();
    const bool ok = ValueBool(p_, options_.enter);
    p_.entry.keyReady = false;
    if (WindowGone()) {
        ended_ = true;
        return;
    }
    if (!ok || !ReadAt(place) || !m->DeleteRecord(options_.handle)) {
        SelectLine(row);
        return;
    }
    // The window is read again from the record above it; the only line shown gone, the
    // record above comes into view.
    if (above == 0) {
        if (First())
            FillForward();
        else
            BlankAll();
    } else if (onlyLine) {
        FillFrom(above);
    } else if (ReadAt(above) && Next()) {
        FillForward();
    } else {
        FillFrom(above);
    }
    int target = row;
    if (PlaceOf(target) == 0) target = std::max(LastFilled(), firstLine_);
    SelectLine(target);
}

}  // namespace qel::screen::list
