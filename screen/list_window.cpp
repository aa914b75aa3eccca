// LISTM and RDLIST. See list_window.h.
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
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/runtime_settings.h"
#include "core/runtime/startup_menus.h"
#include "core/runtime/sys_data.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/manager/data_manager.h"
#include "platform/address_space.h"
#include "platform/virtual_keys.h"
#include "screen/cell_label.h"
#include "screen/character_screen.h"
#include "screen/screen_colors.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

constexpr uint16_t kOpcodeLISTM = 79;
constexpr uint16_t kOpcodeLISTF = 83;
constexpr uint16_t kOpcodeRDLIST = 104;

constexpr int kWarningCounterType = 24;
constexpr int kWarningEmptyNoAdd = 69;
constexpr int kWarningArraysFull = 267;
constexpr int kWarningTooManyColumns = 414;
constexpr int kWarningColumnNoValue = 415;
constexpr int kWarningNoColumns = 416;
constexpr int kWarningLineTooWide = 417;
constexpr int kWarningLostRecord = 418;

constexpr int kMaxColumns = 100;
constexpr int kMaxLineWidth = 65500;
constexpr std::size_t kMaxSearch = 30;
constexpr std::size_t kMaxAfterColumn = 10;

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

// What the options of the statement say, read once before the list is made.
struct TListOptions {
    std::vector<Operand> columns;
    std::vector<Operand> fixedLines;
    Operand counter{}, active{}, enter{}, search{}, help{}, other{}, onMove{};
    TColor lineBack = 0, lineText = 0, searchBack = 0, searchText = 0;
    std::string afterColumn;  // CBF
    int32_t blankLines = 0;
    char searchType = 0;
    int32_t maxElements = INT32_MAX;
    // LISTF: the file, its key and which of its records are shown.
    bool fileMode = false;
    int32_t handle = 0;
    int32_t keyNumber = 0;
    Operand forCondition{}, whileCondition{}, start{};
    bool noWait = false, noAdd = false, upper = false, noShift = false, useTraps = false,
         atEnd = false;
};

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
    o.lineBack = color(ListRecord::kLineColor);
    if (o.lineBack == 0 && !ownColors && d != nullptr) o.lineBack = d->windowSelectionBkgColor;
    o.lineBack = ScreenColorOr(o.lineBack, ScreenColor::ChoiceBkg);
    o.lineText = color(ListRecord::kLineTextColor);
    if (o.lineText == 0 && !ownColors && d != nullptr) o.lineText = d->windowSelectionTextColor;
    o.lineText = ScreenColorOr(o.lineText, ScreenColor::ChoiceText);
    o.searchBack = ScreenColorOr(color(ListRecord::kSearchColor), ScreenColor::EcolorBkg);
    o.searchText = ScreenColorOr(color(ListRecord::kSearchTextColor), ScreenColor::EcolorText);
    return o;
}

// One array a column shows: its first element and its shape. Elements are addressed from
// these each time, never through a kept descriptor of one element.
struct ColumnArray {
    VAddr first = kNil;
    char type = 0;
    int32_t size = 0;
    int32_t count = 0;

    ui::ArrayElements Elements(int32_t n) const
    {
        const int32_t k = std::clamp(n, 0, count);
        return {type, size, ProgramMemory().span(first, static_cast<std::size_t>(k) * size)};
    }
    VAddr Element(int32_t n) const { return first + static_cast<uint32_t>(n - 1) * size; }
    void Copy(int32_t to, int32_t from) const
    {
        ProgramMemory().move(Element(to), Element(from), static_cast<std::size_t>(size));
    }
    void Clear(int32_t n) const
    {
        ProgramMemory().fill(Element(n), static_cast<std::size_t>(size),
                             type == kTypeAlpha ? ' ' : 0);
    }
};

// Notes a click on a row label for the list's next pass: the click itself runs no program
// code, since it arrives inside a wait.
class RowClicks final : public QObject {
public:
    explicit RowClicks(int& clicked) : clicked_(clicked) { }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const QVariant row = watched->property(kRowTag);
            if (row.isValid()) clicked_ = row.toInt();
            return true;
        }
        return false;
    }
    static constexpr const char* kRowTag = "listRow";

private:
    int& clicked_;
};

// A scroll-bar action noted for the next pass.
struct ScrollAction {
    int bar = 0;  // 1 horizontal, 2 vertical; 0 none
    int action = 0;
    int position = 0;
};

class TListFM final : public ActiveList {
public:
    TListFM(TPrgData& p, TextWindow& window, TListOptions options);
    ~TListFM() override;
    TListFM(const TListFM&) = delete;
    TListFM& operator=(const TListFM&) = delete;

    bool Ready() const { return ready_; }
    void Run();

    int32_t ListCurrentRow() const override { return current_ - firstLine_ + 1; }
    char ListEntryType() const override { return entryType_; }
    std::string ListSearchText() const override { return searchText_; }

private:
    bool CheckCounter();
    bool BuildLayout();
    void FindArrays();

    // The window's rows, lines and highlight.
    CellLabel* Row(int row) const;
    bool WindowGone() const { return window_.Panel() == nullptr; }
    void BuildLine(int row, int32_t element);
    void BlankLine(int row);
    void ShowLine(int row);
    void SelectLine(int row);
    void Unselect();
    int LastFilled() const;
    void ShowSearch();

    // The elements.
    int32_t Counter();
    void SetCounter(int32_t value);
    int32_t Active();
    void SetActive(int32_t value);
    bool CanAdd() const { return options_.enter.type != 0 && !options_.noAdd; }
    bool FileMode() const { return options_.fileMode; }
    bool Find(char mode, int32_t position = 0);
    bool NoConditions() const
    {
        return options_.forCondition.type == 0 && options_.whileCondition.type == 0;
    }

    // The place of the source, and the moves.
    bool First();
    bool Last();
    bool Next();
    bool Prev();
    bool ReadAt(int32_t place);
    int32_t Place();
    void ClearPlace();
    int32_t PlaceOf(int row) const;
    void RestorePlace();
    bool ReadShown(int32_t place);
    int32_t Above();
    int32_t Below();
    bool FirstFill();
    void FillForward();
    void FillFrom(int32_t place);
    void FillBackward(int32_t last);
    void ShiftLines(int by);
    void LineDown();
    void LineUp();
    void PageDown();
    void PageUp();
    void Home();
    void BlankAll();
    void ShowLastPage();
    void End();
    void Reread();

    // The keys and the routines.
    void HandleKey();
    bool IsSearchChar(uint16_t key, uint8_t shift) const;
    void SearchChar(uint16_t key);
    // The routine's answer; nothing when it freed the window, which ends the list.
    std::optional<bool> RunRoutine(Operand routine);
    void EditLine();
    void InsertLine();
    void DeleteLine();
    // The same over a file's records.
    void SearchRecord(const std::string& wanted);
    void SetSearchKey(files::TBtrv& m, const std::string& wanted);
    void EditRecord();
    void InsertRecord();
    void DeleteRecord();
    void SearchRoutine(Operand routine, bool home);
    void Beep() { CmdBELL(p_); }
    void Leave();
    void PickCurrent();

    // The mouse.
    void MakeScrollBars();
    void UpdateScrollBars();
    void EnableScrollBars(bool enabled);
    void Scroll(const ScrollAction& action);
    void ScrollAcross(int action, int position);
    void ScrollTo(int position);
    void RowClick(int row);
    void Redraw();

    TPrgData& p_;
    TextWindow& window_;
    TListOptions options_;
    bool ready_ = false;
    bool active_ = false;  // linked as the program's active list
    bool exitRequest_ = false;
    bool ended_ = false;
    ActiveList* previous_ = nullptr;
    bool savedMapping_ = false;

    int rows_ = 0;       // text rows of the window
    int lastRow_ = 0;    // last list row
    int firstLine_ = 1;  // first list row
    int current_ = 0;    // highlighted row, 0 none
    int lineWidth_ = 0;
    int offset_ = 1;                           // first column shown
    std::vector<std::string> lines_;           // [row]
    std::vector<int32_t> positions_;           // [row]: element, 0 empty
    std::vector<QPointer<CellLabel>> labels_;  // [row]
    std::vector<ColumnArray> arrays_;
    int32_t maxElements_ = 0;
    TColor normalBack_ = 0, normalText_ = 0;
    std::string searchText_;
    char entryType_ = ' ';
    QPointer<CellLabel> searchLabel_;
    int contentWidth_ = 0;  // the columns' width, without the room left past them
    std::vector<int> columnStarts_;
    QPointer<QScrollBar> across_;  // horizontal
    QPointer<QScrollBar> down_;    // vertical
    bool scrolling_ = false;       // a scroll-bar action is being handled
    ScrollAction pendingScroll_;
    int clickedRow_ = 0;
    RowClicks clicks_{clickedRow_};
};

TListFM::TListFM(TPrgData& p, TextWindow& window, TListOptions options)
    : p_(p), window_(window), options_(std::move(options))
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
    if (CellLabel* first = Row(1)) {
        normalBack_ = first->BackColor();
        normalText_ = first->TextColor();
    }
    if (!BuildLayout()) return;
    lastRow_ = rows_;
    if (contentWidth_ > window_.Columns() && !options_.noShift && rows_ > 1) --lastRow_;
    MakeScrollBars();
    for (int r = 1; r <= rows_; ++r)
        if (CellLabel* row = Row(r)) {
            row->setProperty(RowClicks::kRowTag, r);
            row->installEventFilter(&clicks_);
        }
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
        for (int r = 1; r <= rows_; ++r)
            if (CellLabel* row = Row(r)) {
                row->SetBackColor(normalBack_);
                row->SetTextColor(normalText_);
                row->removeEventFilter(&clicks_);
                row->setProperty(RowClicks::kRowTag, QVariant());
            }
        delete searchLabel_.data();
        delete across_.data();
        delete down_.data();
    }
    if (active_) p_.screen.activeList = previous_;
}

// CNTR must be a whole-number field; the list starts on its element.
bool TListFM::CheckCounter()
{
    const TFldDesc counter = Resolve(p_, options_.counter);
    if (counter.type != kTypeShort && counter.type != kTypeLong && counter.type != kTypeUnsigned) {
        RunWarningNo(kWarningCounterType);
        return false;
    }
    FindArrays();
    const int32_t start = Counter();
    SetCounter(start <= 0 || start > maxElements_ ? 1 : start);
    if (Active() == 0 && options_.noAdd) {
        RunWarningNo(kWarningEmptyNoAdd);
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
        const TFldDesc d = Resolve(p_, column);
        if (d.type == kTypeNone || d.elemCount <= 0 || d.size <= 0) continue;
        const std::optional<VAddr> first = ArrayElementPtr(1, d);
        if (!first || !ProgramMemory().valid(*first, static_cast<std::size_t>(d.elemCount) *
                                                         static_cast<std::size_t>(d.size)))
            continue;
        const bool known = std::any_of(arrays_.begin(), arrays_.end(),
                                       [&](const ColumnArray& a) { return a.first == *first; });
        if (!known) arrays_.push_back({*first, d.type, d.size, d.elemCount});
        maxElements_ = std::min(maxElements_, d.elemCount);
    }
}

bool TListFM::BuildLayout()
{
    if (options_.columns.size() > kMaxColumns) {
        RunWarningNo(kWarningTooManyColumns);
        return false;
    }
    if (options_.columns.empty()) {
        RunWarningNo(kWarningNoColumns);
        return false;
    }
    FixedWidthText keep;
    int64_t width = 0;
    for (const Operand column : options_.columns) {
        columnStarts_.push_back(static_cast<int>(width) + 1);
        const TFldDesc d = Resolve(p_, column);
        if (d.type == kTypeNone) {
            RunWarningNo(kWarningColumnNoValue);
            return false;
        }
        width += std::max(0, d.dispLen) + static_cast<int64_t>(options_.afterColumn.size());
        if (width > kMaxLineWidth) {
            RunWarningNo(kWarningLineTooWide);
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
                const std::optional<VAddr> at = ArrayElementPtr(element, d);
                if (!at) continue;
                d.data = *at;
                d.elemIndex = element;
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
    if (CellLabel* label = Row(row)) {
        label->SetBackColor(options_.lineBack);
        label->SetTextColor(options_.lineText);
    }
    SetCounter(positions_[static_cast<std::size_t>(row)]);
    if (FileMode() && options_.onMove.type != 0 && PlaceOf(row) != 0) ReadAt(PlaceOf(row));
    if (options_.onMove.type != 0) {
        EnableScrollBars(false);
        ValueBool(p_, options_.onMove);
        EnableScrollBars(true);
    }
    UpdateScrollBars();
}

void TListFM::Unselect()
{
    if (current_ != 0)
        if (CellLabel* label = Row(current_)) {
            label->SetBackColor(normalBack_);
            label->SetTextColor(normalText_);
        }
    if (searchLabel_) searchLabel_->hide();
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

// ---- Moves ---------------------------------------------------------------------------------

// The current place of the list's source: the element in CNTR, or the file's current record.
// Each move answers false and leaves the place as it was when nothing lies there.
// A file's records are read under FOR and WHILE on the list's key; by position, as found.
bool TListFM::Find(char mode, int32_t position)
{
    files::TBtrv* m = files::DataManager();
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
        files::TBtrv* m = files::DataManager();
        return m != nullptr ? m->RecordPosition(options_.handle) : 0;
    }
    return Counter();
}

void TListFM::ClearPlace()
{
    if (FileMode()) {
        if (files::TBtrv* m = files::DataManager()) m->ClearRecord(options_.handle, false, false);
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
        RunWarningNo(kWarningLostRecord);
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
        files::TBtrv* m = files::DataManager();
        if (m == nullptr) return false;
        bool found = false;
        if (options_.start.type == 0 && m->FileState(2, options_.handle)) {
            found = ReadAt(Place());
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
            const std::optional<VAddr> at = ArrayElementPtr(e, first);
            if (!at) continue;
            first.data = *at;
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
        if (options_.help.type != 0) ValueBool(p_, options_.help);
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
    FindArrays();  // the routine may have given the arrays new storage
    if (WindowGone()) {
        ended_ = true;
        return std::nullopt;
    }
    return result;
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
            RunWarningNo(kWarningArraysFull);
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
            RunWarningNo(kWarningArraysFull);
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
        RunWarningNo(kWarningArraysFull);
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
            ui::ApplyElementOperation(a.Elements(active + 1), ui::kElementsInsert, element, 1);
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
    if (WindowGone()) {
        ended_ = true;
        return;
    }
    FindArrays();
    if (!ok) {
        SelectLine(row);
        return;
    }
    const int32_t active = Active();
    for (const ColumnArray& a : arrays_)
        ui::ApplyElementOperation(a.Elements(active), ui::kElementsDelete, element, 1);
    SetActive(std::max(0, active - 1));
    int32_t top = positions_[static_cast<std::size_t>(firstLine_)];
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
    const bool ok = *answer;
    const bool noRedisplay = p_.entry.noRedisplay;
    p_.entry.noRedisplay = false;
    if (!ok || noRedisplay) {
        RestorePlace();
        return;
    }
    searchText_.clear();
    Unselect();
    if (home) {
        Home();
        return;
    }
    if (FileMode()) {
        files::TBtrv* m = files::DataManager();
        if (m != nullptr && m->FileState(2, options_.handle))
            FillForward();
        else
            Home();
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
    const auto width = static_cast<std::size_t>(std::clamp(first.size, 1, 8));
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
    files::TBtrv* m = files::DataManager();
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
    files::TBtrv* m = files::DataManager();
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
    if (!*answer) {
        if (entryType_ == 'C' && ReadAt(place))
            BuildLine(row, place);
        else {
            ClearPlace();
            BlankLine(row);
        }
        SelectLine(row);
        return;
    }
    m->SaveRecord(options_.handle, true, false);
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
    files::TBtrv* m = files::DataManager();
    if (m == nullptr) return;
    const int row = current_;
    ClearPlace();
    Unselect();
    const std::optional<bool> answer = RunRoutine(options_.enter);
    if (!answer) return;
    p_.entry.noRedisplay = false;
    if (!*answer) {
        SelectLine(row);
        return;
    }
    m->SaveRecord(options_.handle, true, false);
    FillFrom(Place());
    SelectLine(firstLine_);
}

void TListFM::DeleteRecord()
{
    files::TBtrv* m = files::DataManager();
    if (m == nullptr) return;
    const int row = current_;
    const int32_t place = PlaceOf(row);
    const int32_t above = Above();
    const bool onlyLine = LastFilled() == firstLine_;
    ReadAt(place);
    entryType_ = 'D';
    Unselect();
    const bool ok = ValueBool(p_, options_.enter);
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

// ---- The mouse -----------------------------------------------------------------------------

void TListFM::MakeScrollBars()
{
    CellLabel* first = Row(1);
    CellLabel* last = Row(rows_);
    if (first == nullptr || last == nullptr) return;
    QWidget* panel = window_.Panel();
    const auto note = [this](int bar) {
        return [this, bar](int action) {
            if (scrolling_) return;
            QScrollBar* b = bar == 1 ? across_.data() : down_.data();
            const int position = b != nullptr ? b->sliderPosition() : 0;
            // A drag goes on while it waits: the thumb's last place counts.
            if (pendingScroll_.bar == bar && pendingScroll_.action == action &&
                action == QAbstractSlider::SliderMove)
                pendingScroll_.position = position;
            else if (pendingScroll_.bar == 0)
                pendingScroll_ = {bar, action, position};
        };
    };
    if (lastRow_ < rows_) {
        across_ = new QScrollBar(Qt::Horizontal, panel);
        across_->setGeometry(last->geometry());
        across_->setRange(1, std::max(1, lineWidth_));
        across_->setPageStep(std::max(1, window_.Columns()));
        QObject::connect(across_, &QAbstractSlider::actionTriggered, note(1));
        across_->show();
    }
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
    const bool saved = scrolling_;
    scrolling_ = true;
    const int32_t above = Above();
    const int32_t below = Below();
    const int32_t here = PlaceOf(current_);
    if (!FileMode()) {
        down_->setRange(1, std::max(1, Active()));
        down_->setPageStep(std::max(1, lastRow_ - firstLine_ + 1));
        down_->setValue(std::max(1, here));
    } else if (NoConditions()) {
        // A file without FOR and WHILE: the highlighted record's percentage.
        files::TBtrv* m = files::DataManager();
        down_->setRange(1, 100);
        if (m != nullptr && here != 0 && ReadAt(here))
            down_->setValue(std::max(1, m->PercentPosition(options_.handle)));
    } else {
        down_->setRange(1, 3);
        down_->setValue(above == 0 ? 1 : below == 0 ? 3 : 2);
    }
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
    offset_ = std::clamp(to, 1, std::max(1, lineWidth_));
    Redraw();
}

// The thumb: an element shows from there; a file without FOR and WHILE from the record at
// that percentage; with them, the top goes to the first record and any other place to the
// last page.
void TListFM::ScrollTo(int position)
{
    if (!FileMode()) {
        if (position < 1 || position > Active()) return;
        Unselect();
        FillFrom(position);
        SelectLine(firstLine_);
    } else if (NoConditions()) {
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
    for (int r = 1; r <= rows_; ++r)
        if (r != lastRow_ + 1 || !across_) ShowLine(r);
    ShowSearch();
}

void TListFM::RowClick(int row)
{
    if (p_.entry.fieldEntry) {
        if (TForm2* form = TheScreenForm()) form->FocusEntryControl();
        return;
    }
    if (row < firstLine_ || row > lastRow_) return;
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
        End();
        if (const int last = LastFilled(); last != 0 && last != current_) SelectLine(last);
        LineDown();
    }
}

// The highlighted line's place becomes the source's: its element in CNTR, or its record
// read as the file's current one (none for an empty line).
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
    if (window_.Panel() != nullptr) window_.Panel()->setFocus();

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
            e.escPressed = false;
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
        const bool pumped = Services().screen->PumpOneMessage();
        if (alive.expired()) return;
        if (!pumped || Settings().closingRuntime || p_.run.stopFlag) {
            Leave();
            return;
        }
    }
    // A routine freed the window or asked the program to stop: the list ends as after Esc.
    ClearPlace();
}

}  // namespace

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
    files::TBtrv* m = files::DataManager();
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
