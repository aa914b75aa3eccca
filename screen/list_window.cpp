// LISTM, LISTF and RDLIST, and the list's making, lines, keys and loop. See list_window.h
// and list_fm.h.
#include "screen/list_window.h"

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
#include "core/output/key_wait.h"
#include "core/output/visual_control.h"
#include "core/program/opcodes.h"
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
#include "screen/screen_colors.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace list {
namespace {

bool Given(const TPrgData& p, std::size_t offset)
{
    return GetOperand(p, offset).type != 0;
}

// A whole number into a field of a whole-number or real type; other types keep their value.
void StoreWhole(const TFldDesc& field, int32_t value)
{
    if (field.data == kNil) return;
    AddressSpace& m = ProgramMemory();
    switch (field.type) {
    case kTypeShort:
        m.writeI16(field.data, static_cast<int16_t>(value));
        break;
    case kTypeLong:
    case kTypeUnsigned:
        m.writeI32(field.data, value);
        break;
    case kTypeByte:
        m.writeU8(field.data, static_cast<uint8_t>(value));
        break;
    case kTypeReal:
        m.writeReal(field.data, value);
        break;
    default:
        break;
    }
}

// The array a column's value is, from its first element; nothing for a value that is no
// array, or a memory array not wholly inside the address space.
std::optional<ColumnArray> ArrayOf(const TFldDesc& d)
{
    if (d.type == kTypeNone || d.elemCount <= 0) return std::nullopt;
    if (d.type == kTypeTableField) {
        const std::optional<TFldDesc> first = ArrayElementOf(d, 1);
        if (!first) return std::nullopt;
        return ColumnArray{kNil, d.type, d.size, d.elemCount, first};
    }
    if (d.size <= 0) return std::nullopt;
    const std::optional<VAddr> first = ArrayElementPtr(1, d);
    const std::size_t bytes = static_cast<std::size_t>(d.elemCount) * static_cast<std::size_t>(d.size);
    if (!first || !ProgramMemory().valid(*first, bytes)) return std::nullopt;
    return ColumnArray{*first, d.type, d.size, d.elemCount, std::nullopt};
}

TListOptions ReadOptions(TPrgData& p)
{
    TListOptions o;
    o.columns = OperandList(p, ListRecord::kColumns);
    o.fixedLines = OperandList(p, ListRecord::kFixedLines);
    o.counter = GetOperand(p, ListRecord::kCounter);
    o.active = GetOperand(p, ListRecord::kActive);
    o.enter = GetOperand(p, ListRecord::kEnter);
    o.search = GetOperand(p, ListRecord::kSearch);
    o.help = GetOperand(p, ListRecord::kHelp);
    o.other = GetOperand(p, ListRecord::kOther);
    o.onMove = GetOperand(p, ListRecord::kOnMove);
    if (Given(p, ListRecord::kAfterColumn)) {
        o.afterColumn = OperandText(p, ListRecord::kAfterColumn);
        if (o.afterColumn.size() > kMaxAfterColumn) o.afterColumn.resize(kMaxAfterColumn);
    }
    if (Given(p, ListRecord::kBlankLines))
        o.blankLines = std::max(0, OperandInt(p, ListRecord::kBlankLines));
    o.searchType = static_cast<char>(OperandByte(p, ListRecord::kSearchType));
    if (Given(p, ListRecord::kMaxElements))
        o.maxElements = std::max(0, OperandInt(p, ListRecord::kMaxElements));
    o.noWait = OperandIsY(p, ListRecord::kNoWait);
    o.noAdd = OperandIsY(p, ListRecord::kNoAdd);
    o.upper = OperandIsY(p, ListRecord::kUpper);
    o.noShift = OperandIsY(p, ListRecord::kNoShift);
    o.useTraps = OperandIsY(p, ListRecord::kUseTraps);
    o.atEnd = OperandIsY(p, ListRecord::kAtEnd);

    // USE_COLORS turns a QEL32 program to its own colours and an older one to the
    // configured ones.
    const bool ownColors = p.qel32 == OperandIsY(p, ListRecord::kUseColors);
    const auto color = [&](std::size_t offset) -> TColor {
        return ownColors && Given(p, offset) ? static_cast<TColor>(OperandInt(p, offset)) : 0;
    };
    const DisplaySettings* d = SysDataExists() ? &SysData().display : nullptr;
    TColor lineBack = color(ListRecord::kLineColor);
    if (lineBack == 0 && !ownColors && d != nullptr) lineBack = d->windowSelectionBkgColor;
    TColor lineText = color(ListRecord::kLineTextColor);
    if (lineText == 0 && !ownColors && d != nullptr) lineText = d->windowSelectionTextColor;
    const ColorPair line = ReadablePair({ScreenColorOr(lineBack, ScreenColor::ChoiceBkg),
                                         ScreenColorOr(lineText, ScreenColor::ChoiceText)},
                                        ScreenPair(ScreenColor::ChoiceBkg));
    const ColorPair search =
        ReadablePair({ScreenColorOr(color(ListRecord::kSearchColor), ScreenColor::EcolorBkg),
                      ScreenColorOr(color(ListRecord::kSearchTextColor), ScreenColor::EcolorText)},
                     ScreenPair(ScreenColor::EcolorBkg));
    o.lineBack = line.back;
    o.lineText = line.text;
    o.searchBack = search.back;
    o.searchText = search.text;
    return o;
}

}  // namespace

TListFM::TListFM(TPrgData& p, TextWindow& window, TListOptions options)
    : p_(p), window_(window), panel_(window.Panel()), options_(std::move(options))
{
    savedMapping_ = p_.entry.cursorKeyMapping;
    if (FileMode()) {
        maxElements_ = INT32_MAX;
        if (options_.handle <= 0) return;
    } else if (!CheckCounter()) {
        return;
    }
    rows_ = window_.Rows();
    lines_.assign(static_cast<std::size_t>(rows_) + 1, std::string());
    positions_.assign(static_cast<std::size_t>(rows_) + 1, 0);
    labels_.assign(static_cast<std::size_t>(rows_) + 1, nullptr);
    for (int r = 1; r <= rows_; ++r)
        labels_[static_cast<std::size_t>(r)] = window_.RowLabel(r + window_.RowOffset());
    // Run, however deep, from a routine of a list on this window, this list borrows the rows
    // from the nearest such list: the lists in between run on other windows.
    for (ActiveList* l = p_.screen.activeList; l != nullptr && outer_ == nullptr;) {
        auto* list = dynamic_cast<TListFM*>(l);
        if (list == nullptr) break;
        if (list->panel_ == panel_) outer_ = list;
        l = list->previous_;
    }
    if (outer_ != nullptr) outer_->LendRows();
    if (CellLabel* first = Row(1)) {
        normalBack_ = first->BackColor();
        normalText_ = first->TextColor();
    }
    if (!BuildLayout()) return;
    lastRow_ = rows_;
    if (contentWidth_ > window_.Columns() && !options_.noShift && rows_ > 1) --lastRow_;
    MakeScrollBars();
    for (int r = 1; r <= rows_; ++r)
        if (CellLabel* row = Row(r)) row->installEventFilter(&clicks_);
    if (Row(1) != nullptr) {
        searchLabel_ = window_.AddLabel(1, 1, 1);
        if (searchLabel_) {
            searchLabel_->SetBackColor(options_.searchBack);
            searchLabel_->SetTextColor(options_.searchText);
            searchLabel_->hide();
        }
    }
    ready_ = rows_ > 0;
    if (!ready_) return;
    previous_ = p_.screen.activeList;
    p_.screen.activeList = this;
    active_ = true;
}

TListFM::~TListFM()
{
    p_.entry.cursorKeyMapping = savedMapping_;
    if (!WindowGone()) {
        NormalRows();
        for (int r = 1; r <= rows_; ++r)
            if (CellLabel* row = Row(r)) row->removeEventFilter(&clicks_);
        delete searchLabel_.data();
        delete across_.data();
        delete down_.data();
        if (outer_ != nullptr) outer_->TakeBackRows();
    }
    if (active_) p_.screen.activeList = previous_;
}

// CNTR must be a whole-number field; the list starts on its element.
bool TListFM::CheckCounter()
{
    const TFldDesc counter = Resolve(p_, options_.counter);
    if (counter.type != kTypeShort && counter.type != kTypeLong && counter.type != kTypeUnsigned) {
        RunWarningNo(kErrCounterType);
        return false;
    }
    FindArrays();
    const int32_t start = Counter();
    SetCounter(start <= 0 || start > maxElements_ ? 1 : start);
    if (Active() == 0 && options_.noAdd) {
        RunWarningNo(kErrEmptyNoAdd);
        return false;
    }
    return true;
}

// The arrays the columns show; MAXA is cut to the smallest of them, so the spare elements
// past ACTV always lie inside every array.
void TListFM::FindArrays()
{
    arrays_.clear();
    maxElements_ = options_.maxElements;
    for (const Operand column : options_.columns) {
        if (column.type != 'F') continue;
        const std::optional<ColumnArray> array = ArrayOf(Resolve(p_, column));
        if (!array) continue;
        const bool known = std::any_of(arrays_.begin(), arrays_.end(), [&](const ColumnArray& a) {
            return a.table ? array->table && a.table->tableHandle == array->table->tableHandle &&
                                 a.table->tableFieldPos == array->table->tableFieldPos
                           : !array->table && a.first == array->first;
        });
        if (!known) arrays_.push_back(*array);
        maxElements_ = std::min(maxElements_, array->count);
    }
}

bool TListFM::BuildLayout()
{
    if (options_.columns.size() > kMaxColumns) {
        RunWarningNo(kErrTooManyColumns);
        return false;
    }
    if (options_.columns.empty()) {
        RunWarningNo(kErrNoColumns);
        return false;
    }
    FixedWidthText keep;
    int64_t width = 0;
    for (const Operand column : options_.columns) {
        columnStarts_.push_back(static_cast<int>(width) + 1);
        const TFldDesc d = Resolve(p_, column);
        if (d.type == kTypeNone) {
            RunWarningNo(kErrValueMissing);
            return false;
        }
        width +=
            std::max(0, int32_t{d.dispLen}) + static_cast<int64_t>(options_.afterColumn.size());
        if (width > kMaxLineWidth) {
            RunWarningNo(kErrLineTooWide);
            return false;
        }
    }
    contentWidth_ = static_cast<int>(width - 1);
    lineWidth_ = static_cast<int>(std::max<int64_t>(width - 1, window_.Columns()));
    if (lineWidth_ + 100 < kMaxLineWidth) lineWidth_ += 100;
    return true;
}

CellLabel* TListFM::Row(int row) const
{
    if (row < 1 || row > rows_ || WindowGone()) return nullptr;
    return labels_[static_cast<std::size_t>(row)].data();
}

int32_t TListFM::Counter()
{
    return ValueToInt(Resolve(p_, options_.counter));
}

void TListFM::SetCounter(int32_t value)
{
    if (FileMode()) return;
    StoreWhole(Resolve(p_, options_.counter), value);
}

int32_t TListFM::Active()
{
    if (options_.active.type == 0) return 0;
    return std::clamp(ValueToInt(Resolve(p_, options_.active)), 0, maxElements_);
}

void TListFM::SetActive(int32_t value)
{
    if (options_.active.type != 0) StoreWhole(Resolve(p_, options_.active), value);
}

// The columns' texts of one element, each followed by CBF; a column that is an array field
// shows the element, any other value is worked out with CNTR on it.
void TListFM::BuildLine(int row, int32_t element)
{
    if (row < 1 || row > rows_) return;
    SetCounter(element);
    std::string line;
    {
        FixedWidthText keep;
        for (const Operand column : options_.columns) {
            TFldDesc d = Resolve(p_, column);
            if (d.type == kTypeNone) continue;
            if (!FileMode() && d.elemCount > 0 && column.type == 'F') {
                const std::optional<TFldDesc> at = ArrayElementOf(d, element);
                if (!at) continue;
                d = *at;
            }
            line += ValueToText(d);
            line += options_.afterColumn;
            if (static_cast<int>(line.size()) >= lineWidth_) break;
        }
    }
    line.resize(static_cast<std::size_t>(lineWidth_), ' ');
    lines_[static_cast<std::size_t>(row)] = std::move(line);
    positions_[static_cast<std::size_t>(row)] = element;
    ShowLine(row);
}

void TListFM::BlankLine(int row)
{
    if (row < 1 || row > rows_) return;
    lines_[static_cast<std::size_t>(row)].assign(static_cast<std::size_t>(lineWidth_), ' ');
    positions_[static_cast<std::size_t>(row)] = 0;
    ShowLine(row);
}

void TListFM::ShowLine(int row)
{
    CellLabel* label = Row(row);
    if (label == nullptr) return;
    const std::string& line = lines_[static_cast<std::size_t>(row)];
    const std::size_t from = static_cast<std::size_t>(offset_ - 1);
    const std::size_t n = static_cast<std::size_t>(std::max(0, window_.Columns()));
    const std::string shown = from < line.size() ? line.substr(from, n) : std::string();
    label->SetCaption(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())));
}

int TListFM::LastFilled() const
{
    int last = 0;
    for (int r = firstLine_; r <= lastRow_; ++r)
        if (positions_[static_cast<std::size_t>(r)] != 0) last = r;
    return last;
}

void TListFM::SelectLine(int row)
{
    Unselect();
    if (row < firstLine_ || row > lastRow_) return;
    current_ = row;
    Highlight(row);
    SetCounter(positions_[static_cast<std::size_t>(row)]);
    if (FileMode() && options_.onMove.type != 0 && PlaceOf(row) != 0) ReadAt(PlaceOf(row));
    if (options_.onMove.type != 0) {
        EnableScrollBars(false);
        ValueBool(p_, options_.onMove);
        EnableScrollBars(true);
        p_.entry.keyReady = false;  // a key the routine's own waits left is theirs
    }
    UpdateScrollBars();
}

void TListFM::Highlight(int row)
{
    highlighted_ = true;
    if (CellLabel* label = Row(row)) {
        label->SetBackColor(options_.lineBack);
        label->SetTextColor(options_.lineText);
    }
}

void TListFM::Unselect()
{
    highlighted_ = false;
    if (current_ != 0)
        if (CellLabel* label = Row(current_)) {
            label->SetBackColor(normalBack_);
            label->SetTextColor(normalText_);
        }
    if (searchLabel_) searchLabel_->hide();
}

void TListFM::NormalRows()
{
    for (int r = 1; r <= rows_; ++r)
        if (CellLabel* row = Row(r)) {
            row->SetBackColor(normalBack_);
            row->SetTextColor(normalText_);
        }
}

// The rows lose this list's look, and its bars, which lie over them, hide.
void TListFM::LendRows()
{
    if (WindowGone()) return;
    NormalRows();
    if (searchLabel_) searchLabel_->hide();
    barsLent_ = {across_ && !across_->isHidden(), down_ && !down_->isHidden()};
    if (across_) across_->hide();
    if (down_) down_->hide();
}

void TListFM::TakeBackRows()
{
    if (WindowGone()) return;
    NormalRows();  // the borrower's own normal colours may differ
    Redraw();
    if (highlighted_)
        Highlight(current_);
    else if (searchLabel_)
        searchLabel_->hide();
    if (across_) across_->setVisible(barsLent_.first);
    if (down_) down_->setVisible(barsLent_.second);
}

void TListFM::ShowSearch()
{
    if (!searchLabel_ || current_ == 0 || searchText_.empty()) return;
    CellLabel* row = Row(current_);
    if (row == nullptr) return;
    searchLabel_->SetCaption(
        QByteArray(searchText_.data(), static_cast<qsizetype>(searchText_.size())));
    const TForm2* form = TheScreenForm();
    const int cell = form != nullptr ? form->Metrics().colPixels : 8;
    searchLabel_->setGeometry(row->x(), row->y(), static_cast<int>(searchText_.size()) * cell,
                              row->height());
    searchLabel_->show();
    searchLabel_->raise();
}

// ---- Keys ----------------------------------------------------------------------------------

bool TListFM::IsSearchChar(uint16_t key, uint8_t shift) const
{
    if (shift == ssAlt || shift == ssCtrl || key == VK_RETURN) return false;
    if (key == VK_BACK) return true;
    // Letters and digits; 44..47 and 97..122 are keys without a character of their own
    // (Insert, Delete, the keypad, F1..F11).
    if (key >= '0' && key <= 'Z') return true;
    if (shift == 0)
        return key == ' ' || key == '\'' || key == ',' || key == '/' || (key >= 91 && key <= 93) ||
               (key >= 188 && key <= 191) || (key >= 219 && key <= 222) || key == 227;
    if (shift == ssShift)
        return (key >= 33 && key <= 38) || (key >= 40 && key <= 43) || key == 94 || key == 95 ||
               (key >= 123 && key <= 126);
    return false;
}

void TListFM::SearchChar(uint16_t key)
{
    if (key == VK_BACK) {
        if (!searchText_.empty()) searchText_.pop_back();
        if (searchText_.empty() && searchLabel_)
            searchLabel_->hide();
        else
            ShowSearch();
        return;
    }
    const uint16_t code = p_.entry.keyCode;
    if (code == 0 || code >= 256) return;
    char c = static_cast<char>(code);
    if (options_.upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (searchText_.size() >= kMaxSearch) return;
    const std::string wanted = searchText_ + c;
    if (FileMode()) {
        SearchRecord(wanted);
        return;
    }
    const int32_t active = Active();
    if (active == 0) return;
    const int32_t was = Counter();
    int32_t found = 0;
    for (int32_t e = 1; e <= active && found == 0; ++e) {
        SetCounter(e);
        TFldDesc first = Resolve(p_, options_.columns.front());
        if (first.elemCount > 0 && options_.columns.front().type == 'F') {
            const std::optional<TFldDesc> at = ArrayElementOf(first, e);
            if (!at) continue;
            first = *at;
        }
        if (ValueToText(first).starts_with(wanted)) found = e;
    }
    if (found == 0) {
        SetCounter(was);
        Beep();
        return;
    }
    searchText_ = wanted;
    Unselect();
    FillFrom(found);
    SelectLine(firstLine_);
    if (options_.searchType == 'A') ShowSearch();
}

void TListFM::HandleKey()
{
    EntryState& e = p_.entry;
    e.keyReady = false;
    const uint16_t key = e.lastKey;
    const uint8_t shift = e.keyShift;
    if (IsSearchChar(key, shift)) {
        SearchChar(key);
        return;
    }
    const bool plain = shift == 0;
    if (key == VK_RETURN && plain) {
        if (options_.enter.type != 0)
            EditLine();
        else
            exitRequest_ = true;
    } else if (key == VK_DOWN && plain) {
        LineDown();
    } else if (key == VK_UP && plain) {
        LineUp();
    } else if (key == VK_NEXT && plain) {
        PageDown();
    } else if (key == VK_PRIOR && plain) {
        PageUp();
    } else if (key == VK_HOME && plain) {
        Home();
    } else if (key == VK_END && plain) {
        End();
    } else if (key == VK_END && shift == ssCtrl) {
        InsertLine();
    } else if ((key == VK_INSERT || key == MappedKeyCode(MappedKey::Insert)) && plain) {
        InsertLine();
    } else if ((key == VK_DELETE || key == MappedKeyCode(MappedKey::Delete)) && plain) {
        DeleteLine();
    } else if (key == VK_F1 && plain) {
        if (options_.help.type != 0) {
            ValueBool(p_, options_.help);
            p_.entry.keyReady = false;  // a key the routine's own waits left is theirs
        }
    } else if (key == VK_F1 + 1 && plain) {
        SearchRoutine(options_.search, false);
    } else if (key == VK_F1 + 2 && plain) {
        SearchRoutine(options_.other, true);
    }
}

// A routine of the program runs on a saved screen with the key mapping off; whatever it
// opened goes when it ends, and a key it left pending is not the list's.
std::optional<bool> TListFM::RunRoutine(Operand routine)
{
    TVisualControl* windows = Windows(p_);
    const int mark = windows != nullptr ? windows->SaveScreen(true) : 0;
    p_.entry.cursorKeyMapping = false;
    EnableScrollBars(false);
    const bool result = ValueBool(p_, routine);
    EnableScrollBars(true);
    p_.entry.cursorKeyMapping = true;
    if (windows != nullptr && Windows(p_) == windows) windows->RestoreScreen(mark, true);
    p_.run.trapPending = false;
    p_.entry.keyReady = false;
    FindArrays();  // the routine may have given the arrays new storage
    if (WindowGone()) {
        ended_ = true;
        return std::nullopt;
    }
    return result;
}

void TListFM::PickCurrent()
{
    const int32_t here = PlaceOf(current_);
    if (!FileMode())
        SetCounter(here);
    else if (here == 0 || !ReadAt(here))
        ClearPlace();
}

void TListFM::Leave()
{
    Unselect();
    ended_ = true;
}

void TListFM::Run()
{
    EntryState& e = p_.entry;
    e.keyReady = false;
    e.escPressed = false;
    p_.run.trapPending = false;
    if (panel_) panel_->setFocus();

    int row = 1;
    for (int i = 0; i < options_.blankLines && row <= rows_; ++i) BlankLine(row++);
    for (const Operand line : options_.fixedLines) {
        if (row > rows_) break;
        std::string text = ValueText(p_, line) + options_.afterColumn;
        text.resize(static_cast<std::size_t>(lineWidth_), ' ');
        lines_[static_cast<std::size_t>(row)] = std::move(text);
        ShowLine(row++);
    }
    firstLine_ = row;
    if (firstLine_ > lastRow_ || !FirstFill()) return;
    if (options_.noWait) exitRequest_ = true;

    ControlState(p_);
    const std::weak_ptr<ProgramControlState> alive = p_.control;
    const int32_t temp = p_.tempUsed;
    while (!ended_) {
        // Each pass works out its values afresh; what the last one left is not read again.
        if (p_.tempUsed > temp) p_.tempUsed = temp;
        if (WindowGone()) {
            ClearPlace();
            return;
        }
        if (exitRequest_) {
            PickCurrent();
            Leave();
            return;
        }
        if (e.listExit) {
            e.listExit = false;
            exitRequest_ = true;
            continue;
        }
        if (e.rereadList) Reread();
        if (e.autoInc) {
            e.autoInc = false;
            LineDown();
        }
        if (e.autoDec) {
            e.autoDec = false;
            LineUp();
        }
        if (TakeAutoEnter(p_)) EditLine();
        if (e.autoNew) {
            e.autoNew = false;
            InsertLine();
        }
        if (ended_) break;
        if (p_.run.trapPending && options_.useTraps && p_.run.pendingTrap != kTrapESC) {
            PickCurrent();
            Leave();
            RaisePendingTrap(p_);
            return;
        }
        if (p_.run.trapPending && p_.run.pendingTrap == kTrapESC) {
            p_.run.trapPending = false;
            e.escPressed = true;
        }
        if (e.escPressed) {
            // Esc is the list's: a key wait after the list waits for a key of its own.
            e.escPressed = e.keyReady = false;
            Leave();
            ClearPlace();
            return;
        }
        if (clickedRow_ != 0) {
            const int row = std::exchange(clickedRow_, 0);
            RowClick(row);
            continue;
        }
        if (pendingScroll_.bar != 0) {
            const ScrollAction action = std::exchange(pendingScroll_, ScrollAction{});
            Scroll(action);
            continue;
        }
        if (e.keyReady) {
            HandleKey();
            if (ended_) break;
            if (p_.run.trapPending) {
                PickCurrent();
                Leave();
                RaisePendingTrap(p_);
                return;
            }
            continue;
        }
        const WaitEnd waited = PumpKeyWait(p_, alive);
        if (waited == WaitEnd::ProgramGone) return;
        if (waited != WaitEnd::None) {
            Leave();
            return;
        }
    }
    // A routine freed the window or asked the program to stop: the list ends as after Esc.
    ClearPlace();
}

}  // namespace list

using list::Given;
using list::ReadOptions;
using list::TListFM;
using list::TListOptions;

void CmdLISTM(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    auto* window =
        windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    if (window == nullptr) return;
    ++p.screen.listDepth;
    {
        TListFM list(p, *window, ReadOptions(p));
        p.entry.cursorKeyMapping = true;
        if (list.Ready()) list.Run();
    }
    --p.screen.listDepth;
}

void CmdLISTF(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    auto* window =
        windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    files::TBtrv* m = Services().dataManager;
    if (window == nullptr || m == nullptr) return;
    TListOptions options = ReadOptions(p);
    options.fileMode = true;
    options.handle = m->FileFromOperand(ListRecord::kFile, true);
    if (Given(p, ListRecord::kKey)) options.keyNumber = OperandInt(p, ListRecord::kKey);
    options.forCondition = GetOperand(p, ListRecord::kFor);
    options.whileCondition = GetOperand(p, ListRecord::kWhile);
    options.start = GetOperand(p, ListRecord::kStart);
    options.searchType = static_cast<char>(std::toupper(
        static_cast<unsigned char>(options.searchType != 0 ? options.searchType : 'A')));
    ++p.screen.listDepth;
    {
        TListFM list(p, *window, std::move(options));
        p.entry.cursorKeyMapping = true;
        if (list.Ready()) list.Run();
    }
    --p.screen.listDepth;
}

void CmdRDLIST(TPrgData& p)
{
    p.entry.rereadList = true;
}

void InstallListCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeLISTM] = CmdLISTM;
    table[kOpcodeLISTF] = CmdLISTF;
    table[kOpcodeRDLIST] = CmdRDLIST;
}

}  // namespace qel::screen
