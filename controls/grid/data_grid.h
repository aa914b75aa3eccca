// TQELDataGrid: the data grid designed forms carry. Its rows show the elements of program
// arrays (list mode) or the records of a data file (file mode), one program field per
// column, in a window of at most MaxRows rows; per row it keeps the record position or
// element number the row shows.
//
// The grid is a model without widgets: the cells live in a StringGridModel that a
// StringGrid view draws, and every program field and data file is reached through the
// GridHost. So the whole of loading, windowing and the columns runs in tests without a
// screen.
//
// Files: data_grid.cpp starts, loads and windows the grid; grid_columns.cpp holds the
// column operations; grid_cells.cpp the appearance answers and the check-box cells;
// grid_rows.cpp the row operations that keep the program arrays in step; grid_moves.cpp
// the moves, row operations and row events, the grid's own messages and its keys;
// data_grid_properties.cpp and grid_column_properties.cpp the published properties;
// grid_scroll.cpp the own scroll bar, the scroll actions and the navigator's buttons;
// grid_view_state.cpp the current cell as numbers, the selection and the shown text;
// grid_search.cpp the fast search. DataGridView (data_grid_view.h) puts it on the screen.
//
// Invariants:
//  - The row positions have one entry per grid row whenever the grid is started; fixed
//    rows hold 0.
//  - In list mode the element counter is kept within 1 .. the list's bound (the smaller of
//    the active count and the bound arrays' element count), so no column reads outside
//    its array, whatever percentage or position a program asks for.
//  - No reload runs while the busy depth is above 0; nothing from the program repaints
//    while the update lock is held.
//  - Column number n (counted from 1 over the scrollable columns) is the item at index
//    FixedCols + n - 1.
//  - Every change of the window's rows or of the grid's start counts in StructureChanges;
//    a move that runs a label gives up when the count changed under it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/base/component.h"
#include "controls/base/properties.h"
#include "controls/grid/grid_column.h"
#include "controls/grid/grid_host.h"
#include "controls/grid/string_grid_model.h"
#include "platform/virtual_keys.h"
#include "platform/component_messages.h"

namespace qel::ui {

// The navigation options and mouse actions are published objects of the grid, so a form
// file sets them one by one (Navigation.AdvanceAtEnd = True).
struct TNavigation : Persistent {
    static const ClassInfo kClass;
    const ClassInfo& classInfo() const override { return kClass; }

    bool AllowInsertRow = false, AllowDeleteRow = false, AdvanceOnEnter = false;
    bool AdvanceAtEnd = false;
    enum TAdvanceDirection : uint8_t { adLeftRight, adTopBottom } AdvanceDirection = adLeftRight;
    bool AdvanceAuto = false;
    enum TInsertPosition : uint8_t { pInsertBefore, pInsertAfter } InsertPosition = pInsertBefore;
    bool CursorWalkEditor = false, AllowAddRecListF = false;
};

struct TMouseActions : Persistent {
    static const ClassInfo kClass;
    const ClassInfo& classInfo() const override { return kClass; }

    bool ColSelect = false, RowSelect = false, DirectEdit = false, DirectComboDrop = false;
    bool CaretPositioning = false;
};

// The record navigator as the grid sees it.
class GridNavigatorLink {
public:
    virtual void SetGridFile(int32_t file, int32_t key) = 0;
    virtual void SetGridLinkActive(bool active) = 0;
    // Whether leaving a changed row or deleting one asks first, and with what text.
    virtual bool ConfirmSave() const { return false; }
    virtual QString ConfirmSaveMsg() const { return {}; }
    virtual bool ConfirmDelete() const { return false; }
    virtual QString ConfirmDeleteMsg() const { return {}; }
    // The buttons' enabled states after a move, a save or an edit of the grid.
    virtual void EnableButtonsByState(bool /*atFirst*/, bool /*atLast*/, bool /*hasRecord*/,
                                      bool /*changed*/, bool /*canDelete*/, bool /*canInsert*/,
                                      bool /*canEdit*/)
    {
    }

protected:
    ~GridNavigatorLink() = default;
};

// The cell graphic of a check-box cell.
inline constexpr int kCheckBoxGraphic = 4;
class CheckBoxGraphic : public CellObject {
public:
    int kind() const override { return kCheckBoxGraphic; }
    bool checked = false;
    TVertAlignment vertical = TVertAlignment::vtaTop;
};

// A border line of a cell, from (x1, y1) to (x2, y2).
struct BorderLine {
    int x1, y1, x2, y2;
    friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

// The version the date and time cell editors ask of the common controls (4.70); the
// editors here need no such library, so the grid always reports it.
inline constexpr int32_t kCommonControlsVersion = (4 << 16) | 70;

inline constexpr GridOptions kDataGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect;

// A text reads as a number: digits, a leading minus, at most one thousand separator (not
// first) and at most one decimal separator.
bool ReadsAsNumber(const QString& text, QChar thousand, QChar decimal);

extern const EnumInfo kGridOptionInfo;
extern const EnumInfo kVertAlignmentInfo;

// A range of grid cells, corners included.
struct GridRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int col, int row) const
    {
        return col >= left && col <= right && row >= top && row <= bottom;
    }
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

// The grid's own vertical scroll bar: it stands for the position in the whole list.
struct OwnScrollBar {
    static constexpr int kMin = 1, kMax = 100;
    int position = kMin;
    bool shown = false;
};

// The scroll bar's codes as the grid acts on them.
enum class ScrollCode : uint8_t {
    LineUp, LineDown, PageUp, PageDown, ThumbPosition, Top, Bottom, ThumbTrack, EndScroll,
};

// The in-place editor controls as the grid's logic sees them (grid_editors.h builds them).
class GridEditorSet {
public:
    // Opens the control for `kind` over the cell; false when that kind has none here.
    virtual bool Open(TEditorType kind, int col, int row) = 0;
    // Hides the open control; true with its value in `text` when the value goes into the
    // cell, false when closing changes nothing (the check box) or the value was refused.
    virtual bool Close(QString& text) = 0;
    // Sets the time editor up for a time column's cell before its Pre event runs, so the
    // label finds the column's time mask in place.
    virtual void PrepareTime(int col, const QString& text) = 0;

protected:
    ~GridEditorSet() = default;
};

class TQELDataGrid : public QObject, public Component, public MessageReceiver, public ColumnGrid {
public:
    static const ClassInfo kClass;

    explicit TQELDataGrid(Component* owner = nullptr);
    ~TQELDataGrid() override;

    const ClassInfo& classInfo() const override { return kClass; }

    StringGridModel& Grid() { return grid_; }
    const StringGridModel& Grid() const { return grid_; }
    // nullptr puts the null host back; the host must outlive the grid or be replaced.
    void SetHost(GridHost* host);
    GridHost& Host() const { return *host_; }

    // ---- Published ----
    GridOptions Options() const { return grid_.Options(); }
    void SetOptions(GridOptions options) { grid_.SetOptions(options); }
    int RowCount() const { return grid_.RowCount(); }
    void SetRowCount(int count);
    int FixedCols() const { return grid_.FixedCols(); }
    void SetFixedCols(int count) { grid_.SetFixedCols(count); }
    int FixedRows() const { return grid_.FixedRows(); }
    void SetFixedRows(int count) { grid_.SetFixedRows(count); }
    int DefaultRowHeight() const { return grid_.DefaultRowHeight(); }
    void SetDefaultRowHeight(int height) { grid_.SetDefaultRowHeight(height); }
    int ColCount() const { return grid_.ColCount(); }
    void SetColCount(int count);
    int32_t GridFileHandle() const { return fileHandle_; }
    void SetGridFileHandle(int32_t file);
    int32_t GridFileKeyNum() const { return fileKey_; }
    void SetGridFileKeyNum(int32_t key);
    int MaxRows() const { return maxRows_; }
    // The current data row counted from 1.
    int CurrentRow() const { return grid_.Row() - grid_.FixedRows() + 1; }
    int CurrentCol() const { return grid_.Col() - grid_.FixedCols() + 1; }
    int VisibleRows() const { return grid_.VisibleRowCount(); }

    TQELDGCollection Columns{this};
    const TQELDGCollection& ColumnItems() const { return Columns; }
    TQELDGEFCollection ExtraFields;
    TNavigation Navigation;
    TMouseActions MouseActions;
    const TNavigation& GetNavigation() const { return Navigation; }
    const TMouseActions& GetMouseActions() const { return MouseActions; }
    int32_t PrePrgLoc() const { return prePrgLoc_; }
    void SetPrePrgLoc(int32_t location) { prePrgLoc_ = location; }
    int32_t PostPrgLoc() const { return postPrgLoc_; }
    void SetPostPrgLoc(int32_t location) { postPrgLoc_ = location; }
    QString FastSearchFld() const { return fastSearchFld_; }
    // Outside design time the old search control is let go and the new one connected.
    void SetFastSearchFld(const QString& name);
    bool NoAutoUpdate() const { return noAutoUpdate_; }
    void SetNoAutoUpdate(bool on) { noAutoUpdate_ = on; }
    bool StartAtEnd() const { return startAtEnd_; }
    void SetStartAtEnd(bool on) { startAtEnd_ = on; }
    bool UpCase() const { return upCase_; }
    void SetUpCase(bool on) { upCase_ = on; }
    bool AltColorRows() const { return altColorRows_; }
    void SetAltColorRows(bool on) { altColorRows_ = on; }
    QChar PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(QChar ch) { passwordChar_ = ch; }
    bool AutoNumAlign = false;
    TVertAlignment VAlignment = TVertAlignment::vtaTop;
    TColor FixedColor = clBtnFace;
    QString CheckedText = QStringLiteral("Y");
    QString UncheckedText = QStringLiteral("N");
    int32_t AddLabel = -1, SaveLabel = -1, DeleteLabel = -1, InsertLabel = -1;
    int32_t SelectLabel = -1, EscLabel = -1;
    bool MoveEventsOn = true;
    GridNavigatorLink* Navigator = nullptr;
    // The grid's own OnEnter and OnExit, which the resize handler calls around a reload.
    std::function<void()> OnEnter, OnExit;
    // The form's own edit-mask answer, which wins when it gives a mask.
    std::function<QString(int col, int row)> OnGetEditMask;
    bool Enabled = true;

    // ---- List and file set-up (WLISTF, WLISTM) ----
    bool ListSetUp = false;
    Operand ForCondition, WhileCondition, StartKey;
    Operand ActiveCountField;
    int32_t ActiveCount = 0;
    int32_t MaxElements = 0;
    // The program's counter field: its type letter decides 16 or 32 bits.
    char CounterType = 0;
    Operand CounterField;

    void SetMovePrgLoc(int32_t location) { moveLabel_ = location; }
    void SetDisplayPrgLoc(int32_t location) { displayLabel_ = location; }

    // ---- Start, clear, load ----
    void StartGrid();
    void ClearGrid();
    bool Started() const { return started_; }
    bool ListMode() const { return listMode_; }
    bool AtTop() const { return atTop_; }
    bool AtEnd() const { return atEnd_; }
    bool ReloadPending() const { return reloadPending_; }
    bool Busy() const { return busyDepth_ > 0; }
    int32_t FirstRecord() const { return firstRecord_; }
    int32_t RowPosition(int row) const;
    void SetRowPosition(int row, int32_t position);
    int RowPositionCount() const { return static_cast<int>(positions_.size()); }

    bool SetCounterField(char type);
    int32_t GetElement() const { return element_; }
    void SetElement(int32_t element);
    int CountVisibleRows() const;
    bool BindColumnFields();
    // The status of the fetch: 0 found, else as GetStatus.
    int FetchRow(char mode, int32_t number = 0);
    int32_t CurrentRecordNumber();
    QString ColumnText(TQELDGItem& column);
    void FillRow(int row);
    bool FetchByPosition(int32_t position, bool noLock);
    void LoadRowRecord(int row);
    int LoadPage();
    void ReloadAroundCurrent();
    void RedisplayAll() { ResetNumberOfRows(); }
    void RedisplayFromTop();
    void RedisplayFromEnd();
    void RedisplayCurrent();
    void RedisplayActive();
    void ResetNumberOfRows();
    void CaptureRow();
    void UpdateRowFromProgram(int row);
    void SuspendUpdates();
    void ResumeUpdates();
    bool AppendRows(int count, bool fill, bool countThem);
    void AdjustActiveCount(int32_t by);
    void GotoFirst();
    void GotoLast();

    // ---- Moves, rows, events and keys (grid_moves.cpp) ----
    // A row event: the handler runs the row's label and clears `ok` to refuse.
    using RowEvent = std::function<void(TQELDataGrid& grid, int row, int32_t label, bool& ok)>;
    RowEvent OnCanSaveRow, OnCanDeleteRow, OnCanAddRow, OnCanInsertRow, OnSelectRow;
    // The grid's double-click handler; SetOnSelectRow sets or clears it.
    std::function<void()> OnDblClick;
    // Counts every change of the window's rows or of the grid's start; a move compares it
    // around each label it runs and gives up when a label changed the grid under it.
    uint32_t StructureChanges() const { return structureChanges_; }

    bool CheckColumnPre();
    bool CommitCell();
    bool CommitRow();
    bool TakeReloadPending();
    void NextRow(bool forced);
    void PriorRow(bool forced);
    void PageDown();
    void PageUp();
    // The thumb of the grid's own scroll bar (range 1 .. 100) at `position`.
    void ScrollToPosition(int position, bool skipFetch);
    void SelectVisibleRow(int n);
    bool SelectRowOfRecord(int32_t position);
    void AddRow(bool forced);
    bool AddRowAtEnd();
    void AppendBlankRow();
    void DeleteCurrentRow(bool forced);
    void DeleteRowConfirmed();
    bool SaveRow();
    void SaveRowConfirmed();
    void RefreshCurrentRow();
    void EnterEditMode();
    void EnterRowSelectMode();
    void SetOnSelectRow(RowEvent handler);
    void SelectCurrentRow();
    void AdvanceCell(int col, int row, bool forward, bool forced);
    // Tab and Shift+Tab of a grid with goTabs: the next or prior cell along the row, on to
    // the next row's first cell or back to the prior row's last, whatever the advance
    // direction says for Enter.
    void TabCell(bool forward);
    bool CanEditCell(int col, int row) const;
    // The button of an edit-with-button cell, and a check box the user changed.
    void CellClicked();
    void CheckBoxClicked(bool checked);
    // The keys the grid handles before its cells: true when the key was consumed.
    bool GridKeyDown(uint16_t key, ShiftState shift);
    // A typed character; false when the grid drops it.
    bool GridKeyPress(QChar& key);
    // Insert and Ctrl+Insert on the grid itself.
    void InsertKey(ShiftState shift);
    bool IsRowEmpty(int row) const;

    // ---- Cell editing (grid_edit.cpp) ----
    // The model's select-cell veto and its editor question.
    bool SelectCell(int col, int row);
    bool CanEditShow(int col, int row);
    void RememberCell(int col, int row);
    // The end-edit check of the remembered cell against `text`; false when it refused.
    bool EndCellEdit(const QString& text);
    // Closes the open editor control into the cell it was opened on, once.
    void StoreEditorToCell();
    void HideCellEditor();
    bool ShowCellEditor();
    // An editor control or the text editor is open over a cell.
    bool CellEditorOpen() const { return ownEditorOpen_ || grid_.EditorShowing(); }
    TEditorType EditingKind() const { return editorKind_; }
    void EnterFirstEditableCell();
    void LeaveGrid();
    // The focus came into or left the grid (its editors count as the grid), and a click.
    void GridEntered();
    void GridExited();
    void GridClicked();
    bool Entered() const { return entered_; }
    // The keys the grid itself receives after its own handling (Space, Insert, Delete).
    void GridKeyAfter(uint16_t key, ShiftState shift);
    void SetEditors(GridEditorSet* editors) { editors_ = editors; }
    // Set while an editor closes, so the focus it gives back runs no enter or exit.
    bool SuppressEnterExit = false;
    bool SuppressPost = false;
    bool PostAccepted = true;
    QString SavedCellText() const { return savedText_; }
    int LastAcceptedCol() const { return lastAccCol_; }
    int LastAcceptedRow() const { return lastAccRow_; }
    int PreparingRow() const { return preparingRow_; }
    using RowChangingEvent = std::function<void(int oldRow, int newRow, bool& allow)>;
    using ColChangingEvent = std::function<void(int oldCol, int newCol, bool& allow)>;
    using CellChangingEvent =
        std::function<void(int oldRow, int oldCol, int newRow, int newCol, bool& allow)>;
    RowChangingEvent OnRowChanging;
    ColChangingEvent OnColChanging;
    CellChangingEvent OnCellChanging;
    // The end-edit event: the column, ok, the text (changeable) and the row.
    std::function<void(int col, bool& ok, QString& text, int row)> OnEndEdit;
    std::function<void(int col, int row, bool checked)> OnCheckBoxClick;
    std::function<void(int row)> OnAutoInsertRow;
    // The view's focus, which the grid asks about and takes.
    std::function<bool()> ViewHasFocus;
    std::function<void()> FocusView;

    // ---- Rows over program arrays (grid_rows.cpp) ----
    // One element operation (array_elements.h) on every distinct bound array, columns
    // first and extra fields after; list mode only.
    void ArrayOperation(char operation, int32_t first, int32_t second);
    void ClearRows(int row, int count);
    void DeleteRows(int row, int count);
    // List mode only; false when nothing was inserted (a full list says so).
    bool InsertRows(int row, int count);
    // The view moved a row from `from` to `to`: the arrays follow in list mode.
    void RowMoved(int from, int to);
    // The user dragged data row `from` to `to`: the row's cells and its elements move.
    void MoveRow(int from, int to);
    // Whether the user may drag rows now.
    bool RowsMovable() const;
    void CheckBoxRowReset(int row);

    void BeginUpdate() { ++updateLock_; }
    void EndUpdate();
    void BeginBusy() { ++busyDepth_; }
    void EndBusy() { busyDepth_ = std::max(busyDepth_ - 1, 0); }
    int UpdateLock() const { return updateLock_; }

    // ---- Columns (grid_columns.cpp) ----
    TQELDGItem* Column(int number) const;  // by column number from 1
    int ScrollableColumns() const { return std::max(Columns.Count() - FixedCols(), 0); }
    void MoveColumnToFront(int number);
    void SwapColumns(int a, int b);
    TQELDGItem* AddColumnFromTemplate(const TQELDGColTemplate& templ, const QString& name);
    TQELDGItem* UpdateColumnFromTemplate(const TQELDGColTemplate& templ, int number);
    void CopyColumnToTemplate(TQELDGColTemplate& templ, int number) const;
    void DeleteColumn(int number);
    void ClearColumns();
    void UpdateCheckBoxFlags();
    void SyncColumnItems();
    void ColumnMoved(int from, int to);
    void ColWidthsChanged();
    bool IsCheckBoxColumn(int index) const;

    // ---- Appearance and check boxes (grid_cells.cpp) ----
    TAlignment CellAlignment(int col, int row) const;
    TColor CellColor(int col, int row) const;
    const ui::Font* CellFont(int col, int row) const;
    bool IsFixedColumn(int col) const;
    bool CellReadOnly(int col, int row) const;
    int EditLimit() const;
    QString EditMask(int col, int row) const;
    std::vector<BorderLine> CellBorderLines(int col, int row, const CellRect& rect) const;
    CellRect CheckBoxRect(int col, int row, const CellRect& rect) const;
    bool CheckBoxGet(int col, int row);
    bool CheckBoxSet(int col, int row, bool checked);
    void CheckBoxAdd(int col, int row);
    void CheckBoxRemove(int col, int row);
    bool CheckBoxToggle(int col, int row, bool respectReadOnly);
    bool IsCheckBoxCell(int col, int row) const;
    void CheckBoxAllRemove();
    void CheckBoxAllReset();
    bool CellGraphicsActive() const { return cellGraphics_; }

    // ColumnGrid
    int ColumnCount() const override { return grid_.ColCount(); }
    void SetColumnCount(int count) override { SetColCount(count); }
    int FixedColumns() const override { return grid_.FixedCols(); }
    int FixedRowCount() const override { return grid_.FixedRows(); }
    void SetColumnWidth(int index, int width) override { grid_.SetColWidth(index, width); }
    void SetColumnTitle(int index, const QString& title) override { grid_.SetCell(index, 0, title); }
    // Designed, or owned by a form whose Tag is negative.
    bool InDesignMode() const override;
    bool IsLoading() const override { return Component::IsLoading(); }
    // After a form file is read the columns follow the column count it gave.
    void Loaded() override;
    void Invalidate() override;

    void handleMessage(const PostedMessage& message) override;

private:
    int32_t listBound() const;
    void storeElement();
    // The current record comes in as the first data row, the rows below going down;
    // `carryCursor` keeps the cursor on the row it stood on.
    void scrollInAtTop(bool carryCursor);
    void redisplayAround(int32_t target);
    void shrinkToOneRow();
    // Empties the window to one row and stands on the list's first or last record.
    bool restartWindow(bool atLast);
    // Row changes the grid makes itself raise no row events.
    void moveRowByProgram(int row);
    void nextRowForced();
    // From (col, row) to the next cell that takes input, across rows as `direction` says.
    void walkCells(int col, int row, bool forward, TNavigation::TAdvanceDirection direction);
    void clearDataRows();
    void showMessage(const QString& text) const;
    bool bindOne(const QString& name, GridFieldRecord& record, const QString& what);
    int lastDataRow() const { return grid_.RowCount() - 1; }
    void renumberRows(int32_t first);
    void refuseRows(int count) const;
    void structureChanged() { ++structureChanges_; }
    // Raises a row event; false when it refused or changed the grid's structure.
    bool rowEventAllows(const RowEvent& event, int row, int32_t label);
    bool mayMove(bool forced);
    void scrollRows(bool up);
    bool confirmed(const QString& text) const;
    void firstScrollableColumnAgain();
    void chooseCellAgain();
    // Drops the blank row added at the end when `row` is that row and is being left with
    // nothing typed (Up, a click on another row, the focus leaving the grid); true when
    // it went.
    bool dropUntypedAddedRow(int row);
    // Brings the record above the first data row back in (the rows filled the grid before
    // one went), the cursor staying on its row.
    void refillFromAbove();

    StringGridModel grid_;
    GridHost* host_;
    int32_t prePrgLoc_ = -1;
    int32_t postPrgLoc_ = -1;
    QString fastSearchFld_;
    bool noAutoUpdate_ = false;
    bool startAtEnd_ = false;
    bool upCase_ = false;
    bool altColorRows_ = true;
    QChar passwordChar_ = QLatin1Char('*');
    std::vector<int32_t> positions_;
    std::vector<bool> checkBoxFlags_;
    int32_t fileHandle_ = 0;
    int32_t fileKey_ = 0;
    int32_t element_ = 0;
    int32_t moveLabel_ = -1;
    int32_t displayLabel_ = -1;
    int32_t firstRecord_ = 0;
    int32_t lastMovedRecord_ = 0;
    int loadedRow_ = 0;
    int maxRows_ = 0;
    int updateLock_ = 0;
    int busyDepth_ = 0;
    int fixedColsAtStart_ = 0;
    bool listMode_ = false;
    bool started_ = false;
    bool everStarted_ = false;
    bool starting_ = false;
    bool restarting_ = false;
    bool clearing_ = false;
    bool atTop_ = true;
    bool atEnd_ = true;
    bool reloadPending_ = false;
    bool rowChangeByProgram_ = false;
    bool deleting_ = false;
    bool paging_ = false;
    bool updatesSuspended_ = false;
    bool commitDue_ = false;
    bool hasCheckBoxColumns_ = false;
    bool cellGraphics_ = false;
    int repaints_ = 0;
    uint32_t structureChanges_ = 0;
    bool committed_ = false;
    bool advancing_ = false;
    int reentryCol_ = -1, reentryRow_ = -1;
    // Cell editing (grid_edit.cpp).
    void autoMove(uint32_t message, int col, int row, int refusedCol, int refusedRow);
    // The editor's cell still shows the record or element it was opened over.
    bool editorRowUnmoved() const;
    GridEditorSet* editors_ = nullptr;
    bool ownEditorOpen_ = false;
    TEditorType editorKind_ = TEditorType::edDefault;
    int editorCol_ = -1, editorRow_ = -1;
    uint32_t editorStructure_ = 0;
    int32_t editorPosition_ = 0;
    bool cellReadOnly_ = false;
    bool cellChosen_ = false;
    bool entered_ = false;
    int preDepth_ = 0;
    int preparingRow_ = 0;
    int lastAccCol_ = -1, lastAccRow_ = -1;
    int rememberedCol_ = -1, rememberedRow_ = -1;
    QString rememberedText_;
    QString savedText_;
    int autoMoves_ = 0;
    // The text a date or number cell had when it was first chosen, which the commit
    // compares to tell whether the user changed the record. It belongs to its cell and
    // record: choosing another cell saves afresh, so a text left over from one row is
    // never compared with another's.
    struct EditorSavedText {
        bool held = false;
        int col = -1, row = -1;
        int32_t position = 0;
        QString text;
        bool heldFor(int c, int r, int32_t p) const
        {
            return held && col == c && row == r && position == p;
        }
    };
    EditorSavedText dateSaved_, numberSaved_;
    void saveEditorText(EditorSavedText& saved, int col, int row, const QString& text);

public:
    // ---- The grid as a view (grid_scroll.cpp, grid_view_state.cpp, grid_search.cpp) ----
    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor color) { selectionColor_ = color; Invalidate(); }
    TColor SelectionTextColor() const { return selectionTextColor_; }
    void SetSelectionTextColor(TColor color) { selectionTextColor_ = color; Invalidate(); }
    bool SelectionRectangle() const { return selectionRectangle_; }
    void SetSelectionRectangle(bool on) { selectionRectangle_ = on; Invalidate(); }
    const ui::Font& FixedFont() const { return fixedFont_; }
    void SetFixedFont(const ui::Font& font) { fixedFont_.Assign(font); }
    TVertAlignment VAlignmentValue() const { return VAlignment; }
    void SetVAlignment(TVertAlignment alignment) { VAlignment = alignment; Invalidate(); }
    bool Hovering = false;
    bool EnhRowColMove = false;
    TColor HintColor = clYellow;
    bool HoveringValue() const { return Hovering; }
    void SetHovering(bool on) { Hovering = on; }
    bool EnhRowColMoveValue() const { return EnhRowColMove; }
    void SetEnhRowColMove(bool on) { EnhRowColMove = on; }
    TColor HintColorValue() const { return HintColor; }
    void SetHintColor(TColor color) { HintColor = color; }
    // Cell events for a host that assigns them; the form binding assigns none.
    std::function<void(int row, int col)> OnClickCell, OnRightClickCell, OnDblClickCell;
    std::function<void(int col, int row, bool checked)> OnCheckBoxMouseUp;

    // Out-of-range values leave the current cell as it is.
    void SetCurrentRow(int row);
    void SetCurrentCol(int col);
    int ColumnByName(const QString& name) const;
    // The selected range: the current cell (its row with goRowSelect) unless a range was
    // chosen at the current cell.
    GridRect Selection() const;
    void SetSelection(const GridRect& range);
    // No cell shows as selected until the current cell moves or a range is chosen.
    void HideSelection();
    bool IsCellSelected(int col, int row) const;
    // Empties the cells of the rectangle and frees their check-box graphics.
    void ClearCells(int firstCol, int firstRow, int lastRow, int lastCol);
    void ClearAllCells();
    // What a cell shows: a password column's text masked.
    QString CellDisplayText(int col, int row) const;
    void FastSearch(const QString& text, char type);

    const OwnScrollBar& ScrollBar() const { return scrollBar_; }
    void ShowOwnScrollBar();
    void UpdateVerticalScrollBar();
    // The attached navigator's buttons from the file's state; `typed` when a cell's editor
    // holds a change the record does not have yet, which POST can save.
    void UpdateNavigatorButtons(bool typed = false);
    // The person typed in a cell's editor.
    void CellTyped() { UpdateNavigatorButtons(true); }
    // A scroll bar action; `thumb` is the thumb's position for ThumbPosition.
    void VerticalScroll(ScrollCode code, int thumb = 0);
    // The horizontal bar scrolled the first scrollable column shown to `leftCol`.
    void HorizontalScroll(int leftCol);
    int RememberedLeftCol() const { return rememberedLeft_; }
    // One notch of the mouse wheel: down is the next row.
    void MouseWheel(bool down);
    // The hover timer found the mouse over this cell.
    void HoverAt(int col, int row);

private:
    void scrollBarAfterMove();
    void restoreLeftColumn();

    TColor selectionColor_ = clHighlight;
    TColor selectionTextColor_ = clHighlightText;
    bool selectionRectangle_ = false;
    ui::Font fixedFont_;
    OwnScrollBar scrollBar_;
    int rememberedLeft_ = -1;
    // A chosen range holds while the current cell is the one it was chosen at.
    GridRect selection_;
    int selectionCol_ = -1, selectionRow_ = -1;
    GridRect lastSelection_;

public:
    // How often the grid asked its view to repaint (tests watch paint locks with it).
    int Repaints() const { return repaints_; }
};

}  // namespace qel::ui
