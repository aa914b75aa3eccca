// The list object of LISTM and LISTF, shared by the files that build it: list_window.cpp
// (making the list, its lines, keys and loop, the statements), list_moves.cpp (the places
// of its source and the moves), list_edits.cpp (edits, inserts, deletes and searches
// through the program's routines) and list_mouse.cpp (scroll bars and row clicks). Internal
// to screen/; list_window.h says what the list keeps true.
#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls/grid/array_elements.h"
#include "core/output/active_list.h"
#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/values/color_names.h"
#include "platform/address_space.h"
#include "screen/cell_label.h"

namespace qel {
class TPrgData;
}
namespace qel::files {
class TBtrv;
}

namespace qel::screen {
class TextWindow;
}

namespace qel::screen::list {

inline constexpr int kMaxColumns = 100;
inline constexpr int kMaxLineWidth = 65500;
inline constexpr std::size_t kMaxSearch = 30;
inline constexpr std::size_t kMaxAfterColumn = 10;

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

// One array a column shows, addressed from its first element each time, never through a
// kept descriptor of one element. A memory array's elements lie `size` bytes apart from
// `first`; a table array's elements are the table's fields by position (`table` holds its
// descriptor), which have no program bytes, so they move as values through the table.
struct ColumnArray {
    VAddr first = kNil;
    char type = 0;
    int32_t size = 0;
    int32_t count = 0;
    std::optional<TFldDesc> table;

    // Element `from`'s value into element `to`.
    void Copy(int32_t to, int32_t from) const;
    // Element n blank (A) or zero.
    void Clear(int32_t n) const;
    // Elements at .. last - 1 up by one, element `at` blank.
    void Insert(int32_t at, int32_t last) const;
    // Elements at + 1 .. last down by one, element `last` blank.
    void Delete(int32_t at, int32_t last) const;
};

// Notes a click on a row label for the list's next pass: the click itself runs no program
// code, since it arrives inside a wait. The row is found among the list's own labels, never
// in a mark left on the label: a list run from a routine on the same window borrows the
// same labels, and what it leaves behind must not change where this list's clicks go.
// While a field entry waits (in a routine of the list) a click only gives the entry its
// focus back; it is not kept for the list.
class RowClicks final : public QObject {
public:
    RowClicks(const TPrgData& p, int& clicked, const std::vector<QPointer<CellLabel>>& labels)
        : p_(p), clicked_(clicked), labels_(labels)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override;  // list_mouse.cpp

private:
    const TPrgData& p_;
    int& clicked_;
    const std::vector<QPointer<CellLabel>>& labels_;  // [row]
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

    // 0 until a line is highlighted: the fixed lines and the first fill are read before.
    int32_t ListCurrentRow() const override
    {
        return current_ >= firstLine_ ? current_ - firstLine_ + 1 : 0;
    }
    char ListEntryType() const override { return entryType_; }
    std::string ListSearchText() const override { return searchText_; }

private:
    bool CheckCounter();
    bool BuildLayout();
    void FindArrays();

    // The window's rows, lines and highlight.
    CellLabel* Row(int row) const;
    // Asked of the panel, never of window_: a routine may have freed the window itself.
    bool WindowGone() const { return panel_.isNull(); }
    void BuildLine(int row, int32_t element);
    void BlankLine(int row);
    void ShowLine(int row);
    void SelectLine(int row);
    void Unselect();
    void Highlight(int row);
    void NormalRows();
    // A list run from one of this list's routines on the same window borrows its rows from
    // the start of that list to its end; then they show this list's lines and look again.
    void LendRows();
    void TakeBackRows();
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
    // Writes the record the routine accepted; a write the file refuses is reported as SAVE
    // reports it, and false.
    bool SaveAccepted(files::TBtrv& m);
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
    TextWindow& window_;  // read only while panel_ lives
    QPointer<QWidget> panel_;
    TListOptions options_;
    bool ready_ = false;
    bool active_ = false;  // linked as the program's active list
    bool exitRequest_ = false;
    bool ended_ = false;
    ActiveList* previous_ = nullptr;
    TListFM* outer_ = nullptr;  // the nearest list running outside this one on its window
    bool savedMapping_ = false;

    int rows_ = 0;       // text rows of the window
    int lastRow_ = 0;    // last list row
    int firstLine_ = 1;  // first list row
    int current_ = 0;    // highlighted row, 0 none; kept while a routine runs on it
    bool highlighted_ = false;  // current_ shows in the line colours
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
    std::pair<bool, bool> barsLent_;  // whether each showed when the rows were lent
    bool scrolling_ = false;       // a scroll-bar action is being handled
    ScrollAction pendingScroll_;
    int clickedRow_ = 0;
    RowClicks clicks_{p_, clickedRow_, labels_};
};

}  // namespace qel::screen::list
