// The data grid as a view: its own scroll bar, the current cell as numbers, the column
// lookup, the selection, the fast search, the navigator's buttons and the published view
// properties, first without a screen; then the view offscreen: colours at cell centres,
// the scroll bars, the wheel, the hover timer and the mouse.
#include "controls/grid/data_grid_view.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "controls/base/class_registry.h"
#include "controls/base/colors.h"
#include "controls/base/form.h"
#include "controls/grid/grid_classes.h"
#include "tests/controls/entry_host.h"
#include "tests/grid/fake_grid_host.h"
#include "tests/grid/grid_harness.h"

namespace qel::ui {
namespace {

using Log = std::vector<Posted>;

// The recording host with a file that answers the percentage and key finds, and that
// keeps the keys it is given.
struct SearchHost : FakeGridHost {
    char kind = 'B';
    std::vector<std::string> keys;
    std::vector<QString> seeks;
    int32_t keyTarget = 0;  // the record a find by key lands on

    char FileKind(int32_t) override { return kind; }
    // A scan always starts from the list's first record, wherever the file stood.
    bool StartScan(int32_t file, int32_t key, const Operand& startKey, const Operand& forCond,
                   const Operand& whileCond, bool backwards) override
    {
        // A backward scan keeps the current record as its starting point.
        if (!backwards) current = 0;
        return FakeGridHost::StartScan(file, key, startKey, forCond, whileCond, backwards);
    }
    // Keys and seek texts are only recorded. Where a find by key lands is set by keyTarget, so a
    // test can check the key's bytes and the resulting position separately.
    void SetKeyBuffer(int32_t, const std::string& key) override { keys.push_back(key); }
    void SetSeekString(int32_t, int32_t, const QString& text) override { seeks.push_back(text); }
    // The place of the current record in the list as a whole percentage, rounded down. Of 300
    // records the last has index 299 and gives 99, not 100, so a thumb at the very end has to come
    // from the grid itself. An empty list gives 0 and avoids the division.
    int PercentPosition(int32_t) override
    {
        const auto at = std::find(records.begin(), records.end(), current);
        return records.empty() ? 0
                               : static_cast<int>((at - records.begin()) * 100 /
                                                  static_cast<int>(records.size()));
    }
    // Answers the two finds the view relies on, by percentage and by key, and leaves every other
    // mode to the base host. Both are logged, so tests can check that a search took place and how
    // it locked.
    void FindRecord(int32_t file, char mode, int32_t key, const Operand& forCond,
                    const Operand& whileCond, const Operand& startKey, FindFlags flags,
                    int32_t number) override
    {
        const int count = static_cast<int>(records.size());
        if (mode == '%' && count > 0) {
            log.push_back("find % " + std::to_string(number));
            // For 37 of 300 records the index is 111, which is record 112. The clamp is needed for
            // 100 %, whose index 300 would lie one past the end.
            current = records[static_cast<std::size_t>(std::clamp(number * count / 100, 0, count - 1))];
            status = kStatusOk;
        } else if (mode == 'Z') {
            log.push_back(std::string("find Z") + (flags.noLock ? " nolock" : " lock"));
            // Lands on the first record not below the target, which needs the records in ascending
            // order. Past the last one the status is the end and the current record stays as it
            // was.
            const auto at = std::lower_bound(records.begin(), records.end(), keyTarget);
            status = at == records.end() ? kStatusEnd : kStatusOk;
            if (at != records.end()) current = *at;
        } else {
            FakeGridHost::FindRecord(file, mode, key, forCond, whileCond, startKey, flags, number);
        }
    }
};

// One call of EnableButtonsByState, its fields in the order of the call's parameters. The
// defaulted comparison lets a test compare a whole state at once.
struct Buttons {
    bool atFirst, atLast, hasRecord, changed, canDelete, canInsert, canEdit;
    friend bool operator==(const Buttons&, const Buttons&) = default;
};

// Records what the grid tells its navigator. File and key start at -1, so a test sees whether they
// were ever passed on.
struct FakeNavigator : GridNavigatorLink {
    int32_t file = -1, key = -1;
    std::vector<bool> active;
    std::vector<Buttons> buttons;
    void SetGridFile(int32_t f, int32_t k) override { file = f, key = k; }
    void SetGridLinkActive(bool on) override { active.push_back(on); }
    void EnableButtonsByState(bool a, bool b, bool c, bool d, bool e, bool f, bool g) override
    {
        buttons.push_back({a, b, c, d, e, f, g});
    }
};

// A grid without a widget, driven by direct calls. The host stands before the grid and so outlives
// it.
struct ViewGrid : WithTestApp, ::testing::Test {
    ScopedDialogs dialogs;
    SearchHost host;
    TQELDataGrid grid;

    ViewGrid() { grid.SetHost(&host); }
    // Height for the title and the given number of data rows, 19 pixels each.
    void visibleRows(int rows) { grid.Grid().SetViewport(300, 19 + rows * 19); }
    // Fills the file with records 1 to the given count, so a record's number is also its place in
    // the file. The column, handle, key and viewport are all set before StartGrid, which builds
    // the first page from them. With rows at 0 the viewport is left alone.
    void startFile(int records, int rows = 10)
    {
        for (int i = 1; i <= records; ++i) host.records.push_back(i);
        host.addArray("NAME", {});
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        grid.Columns.GetItem(0)->PrePrgLoc = -1;
        grid.SetGridFileHandle(3);
        grid.SetGridFileKeyNum(1);
        if (rows > 0) visibleRows(rows);
        grid.StartGrid();
    }
    // Binds the column to an array of n1, n2 and so on. The active count is given apart from the
    // array's size, so a test can tell which of the two the grid goes by.
    void startList(int active, int arraySize, int rows = 10)
    {
        std::vector<QString> values;
        for (int i = 1; i <= arraySize; ++i) values.push_back(QStringLiteral("n%1").arg(i));
        host.addArray("NAME", values);
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        grid.ListSetUp = true;
        grid.CounterType = 'R';
        grid.CounterField = {'F', kCounterRef};
        grid.ActiveCount = active;
        if (rows > 0) visibleRows(rows);
        grid.StartGrid();
    }
    // The record or element number in the first row below the titles.
    int32_t firstShown() const { return grid.RowPosition(grid.FixedRows()); }
};

// ---- The own scroll bar ----

TEST_F(ViewGrid, AListThatFitsShowsNoBar)
{
    // Three elements on a page of ten rows leave nothing to scroll to.
    startList(3, 10);
    EXPECT_FALSE(grid.ScrollBar().shown);
}

TEST_F(ViewGrid, ALongFileShowsTheBarWithItsThumbAtTheEndOnTheLastRow)
{
    startFile(300);
    ASSERT_TRUE(grid.ScrollBar().shown);
    EXPECT_EQ(grid.ScrollBar().position, OwnScrollBar::kMin);
    // The last page holds records 291 to 300, so the current row is the tenth. The bar stands at
    // its maximum although the host would answer 99.
    grid.GotoLast();
    EXPECT_EQ(grid.CurrentRow(), 10);
    EXPECT_EQ(host.current, 300);
    EXPECT_EQ(grid.ScrollBar().position, OwnScrollBar::kMax);
    grid.PriorRow(false);  // within the page: the file's percentage again
    // Record 299 has index 298, and 298 * 100 / 300 is 99 in whole numbers.
    EXPECT_EQ(grid.ScrollBar().position, 99);
    grid.GotoFirst();
    EXPECT_EQ(grid.ScrollBar().position, OwnScrollBar::kMin);
    grid.NextRow(false);  // 0 % of the file: the minimum stands for it
    EXPECT_EQ(grid.ScrollBar().position, OwnScrollBar::kMin);
}

TEST_F(ViewGrid, ListModeThumbIsTheCounterAgainstTheActiveCount)
{
    // The two sizes differ on purpose: element 25 is 50 % of the 50 active elements but only 41 %
    // of the 60 in the array.
    startList(50, 60);
    ASSERT_TRUE(grid.ScrollBar().shown);
    grid.Grid().SetRow(3);
    grid.SetElement(25);
    grid.UpdateVerticalScrollBar();
    EXPECT_EQ(grid.ScrollBar().position, 50);
}

TEST_F(ViewGrid, TheThumbMovesRowsOnlyWhenReleased)
{
    startFile(300);
    // ThumbTrack comes while the thumb is held, ThumbPosition once it is let go.
    grid.VerticalScroll(ScrollCode::ThumbTrack);
    EXPECT_EQ(firstShown(), 1) << "dragging moves no rows";
    grid.VerticalScroll(ScrollCode::ThumbPosition, 37);
    // The host puts 37 % at record 112. The tolerance allows for where the grid places that record
    // on its page.
    EXPECT_NEAR(firstShown(), 111, 2) << "about 37 % of the file";
    EXPECT_EQ(grid.ScrollBar().position, 37);
    // The two ends of the bar must reach the real ends of the file, which a percentage find alone
    // would not promise.
    grid.VerticalScroll(ScrollCode::ThumbPosition, OwnScrollBar::kMax);
    EXPECT_EQ(host.current, 300);
    EXPECT_TRUE(grid.AtEnd());
    grid.VerticalScroll(ScrollCode::ThumbPosition, OwnScrollBar::kMin);
    EXPECT_EQ(firstShown(), 1);
    EXPECT_TRUE(grid.AtTop());
}

TEST_F(ViewGrid, ScrollCodesAndTheWheelAreTheGridsMoves)
{
    startFile(300);
    // The steps build on one another, each starting at the record the last one reached: 1 to 2, a
    // page on to 11, back to 10, a page back to 1, then the two ends.
    const struct {
        ScrollCode code;
        int32_t current;
    } cases[] = {
        {ScrollCode::LineDown, 2}, {ScrollCode::PageDown, 11}, {ScrollCode::LineUp, 10},
        {ScrollCode::PageUp, 1},   {ScrollCode::Bottom, 300},  {ScrollCode::Top, 1},
    };
    for (const auto& c : cases) {
        grid.VerticalScroll(c.code);
        EXPECT_EQ(host.current, c.current) << static_cast<int>(c.code);
    }
    // True turns the wheel down, towards later records.
    grid.MouseWheel(true);
    EXPECT_EQ(host.current, 2);
    grid.MouseWheel(false);
    EXPECT_EQ(host.current, 1);
}

TEST_F(ViewGrid, RowSelectionScrollsBackToTheRememberedLeftColumn)
{
    grid.SetColCount(4);
    startFile(300);
    ASSERT_TRUE(grid.Grid().HasOption(goRowSelect));
    // Scrolling sideways moves the left column to 2 but does not change the remembered one, and
    // the next row move returns to that.
    grid.HorizontalScroll(2);
    EXPECT_EQ(grid.RememberedLeftCol(), 0);
    EXPECT_EQ(grid.Grid().LeftCol(), 2);
    grid.NextRow(false);
    EXPECT_EQ(grid.Grid().LeftCol(), 0);
}

// ---- The current cell, columns, selection ----

TEST_F(ViewGrid, CurrentRowAndColAreCountedFromOneAndRefuseWhatIsOutside)
{
    // Four columns with one fixed leave three that scroll, so the valid column numbers here are 1
    // to 3.
    grid.SetColCount(4);
    grid.SetFixedCols(1);
    grid.Grid().SetOptions(grid.Options() & ~goRowSelect);
    startList(5, 10);
    // Refused values leave the row where the previous case put it: 0 and 6 both stay on row 1, and
    // -2 stays on row 5. Reordering the cases changes the expected rows.
    const struct {
        int value, row;
    } rows[] = {{3, 3}, {1, 1}, {0, 1}, {6, 1}, {5, 5}, {-2, 5}};
    for (const auto& r : rows) {
        grid.SetCurrentRow(r.value);
        EXPECT_EQ(grid.Grid().Row(), r.row) << r.value;
    }
    // These run in sequence too: 0 and 4 lie outside 1 to 3 and leave column 2 current.
    const struct {
        int value, col;
    } cols[] = {{2, 2}, {0, 2}, {4, 2}, {3, 3}, {1, 1}};
    for (const auto& c : cols) {
        grid.SetCurrentCol(c.value);
        EXPECT_EQ(grid.Grid().Col(), c.col) << c.value;
    }
    EXPECT_EQ(grid.CurrentCol(), 1);
}

TEST_F(ViewGrid, ColumnByNameCountsScrollableColumns)
{
    grid.SetColCount(4);
    grid.SetFixedCols(1);
    grid.Grid().SetOptions(grid.Options() & ~goRowSelect);
    // Code sits in the fixed column and takes no number, so Name is 1, City 2 and Zip 3.
    const char* names[] = {"Code", "Name", "City", "Zip"};
    for (int i = 0; i < 4; ++i) grid.Columns.GetItem(i)->SetName(names[i]);
    startList(3, 10);  // a grid not yet started refuses every move of the current cell
    grid.Grid().SetCol(2);
    const struct {
        const char* name;
        int number;
    } cases[] = {{"CITY", 2}, {"ZIP", 3}, {"NAME", 1}, {"STREET", 0}, {"", 2}};
    for (const auto& c : cases) EXPECT_EQ(grid.ColumnByName(c.name), c.number) << c.name;
}

TEST_F(ViewGrid, HiddenSelectionShowsNoCellUntilTheCurrentCellMoves)
{
    grid.SetColCount(3);
    grid.Grid().SetOptions(grid.Options() & ~goRowSelect);
    startList(5, 10);
    // A started grid has its first data cell current, and that cell counts as selected.
    EXPECT_TRUE(grid.IsCellSelected(0, 1));
    grid.HideSelection();
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) EXPECT_FALSE(grid.IsCellSelected(c, r));
    // Moving the current cell is what ends the hiding; nothing else is called to bring the
    // selection back.
    grid.Grid().MoveTo(1, 2);
    EXPECT_TRUE(grid.IsCellSelected(1, 2));
    grid.Grid().SetOptions(grid.Options() | goRowSelect);
    EXPECT_TRUE(grid.IsCellSelected(0, 2)) << "row selection selects the whole row";
}

TEST_F(ViewGrid, ClearCellsEmptiesTextAndFreesCheckBoxes)
{
    grid.SetColCount(2);
    grid.Columns.GetItem(1)->SetEditor(TEditorType::edCheckBox);
    // Ten values of Y for three active rows, so the column has a check box in every row that is
    // shown.
    host.addArray("FLAG", std::vector<QString>(10, "Y"));
    grid.Columns.GetItem(1)->SetFieldName("FLAG");
    startList(3, 10);
    ASSERT_TRUE(grid.IsCheckBoxCell(1, 2));
    // Starts at column 0 and row 2. Row 1 lies above the range and must keep both its text and its
    // check box.
    grid.ClearCells(0, 2, 50, 50);  // clipped to the grid
    EXPECT_EQ(grid.Grid().Cell(0, 2), "");
    EXPECT_FALSE(grid.IsCheckBoxCell(1, 2));
    EXPECT_EQ(grid.Grid().Cell(0, 1), "n1");
    EXPECT_TRUE(grid.IsCheckBoxCell(1, 1));
    // Unlike the range above, this takes the title row as well.
    grid.ClearAllCells();
    EXPECT_EQ(grid.Grid().Cell(0, 0), "");
}

TEST_F(ViewGrid, APasswordColumnShowsOneMaskCharacterPerCharacter)
{
    grid.SetColCount(2);
    grid.Columns.GetItem(0)->SetHeader("Pass");
    grid.Columns.GetItem(0)->SetEditor(TEditorType::edPassword);
    grid.SetPasswordChar(QLatin1Char('#'));
    // The cells are filled by hand and the grid is not started, so only the display text is under
    // test.
    grid.Grid().SetCell(0, 1, "hello");
    grid.Grid().SetCell(1, 1, "plain");
    // Moves the current cell off the password column before its text is read.
    grid.Grid().SetCol(1);
    EXPECT_EQ(grid.CellDisplayText(0, 1), "#####");
    EXPECT_EQ(grid.CellDisplayText(1, 1), "plain");
    EXPECT_EQ(grid.CellDisplayText(0, 0), "Pass") << "a title is no value";
}

// ---- Fast search ----

TEST_F(ViewGrid, FastSearchKeysByTheFieldsType)
{
    startFile(300);
    host.keyTarget = 150;
    // The raw memory of a value as a string, the form in which a binary key is expected in the key
    // buffer.
    auto bytes = [](auto v) {
        std::string s(sizeof v, '\0');
        std::memcpy(s.data(), &v, sizeof v);
        return s;
    };
    // The field type decides the key's form: text as typed for A, four integer bytes for I, B and
    // R, eight bytes of a double for N. Text that is no number becomes 0. A date is packed as
    // year, month and day, so 12/31/1999 gives 0x07CF0C1F.
    const struct {
        const char* text;
        char type;
        std::string key;
    } cases[] = {
        {"Smith", 'A', "Smith"},
        {"42", 'I', bytes(int32_t{42})},
        {"abc", 'B', bytes(int32_t{0})},
        {"-7", 'R', bytes(int32_t{-7})},
        {"2.5", 'N', bytes(2.5)},
        {"12/31/1999", 'D', bytes(uint32_t{1999u << 16 | 12u << 8 | 31u})},
    };
    for (const auto& c : cases) {
        host.keys.clear();
        grid.FastSearch(c.text, c.type);
        // Asserted before the element is read, since keys[0] of an empty vector would be
        // undefined.
        ASSERT_EQ(host.keys.size(), 1u) << c.text;
        EXPECT_EQ(host.keys[0], c.key) << c.text;
    }
    // Both records are cleared so that what follows belongs to this search alone. The find still
    // runs without a key of its own and lands on the target set earlier.
    host.keys.clear();
    host.log.clear();
    grid.FastSearch("x", 'L');
    EXPECT_TRUE(host.keys.empty()) << "another type leaves the key buffer as it is";
    EXPECT_EQ(host.log.front(), "find Z nolock");
    EXPECT_EQ(host.current, 150);
    // The row of the found record depends on how the page was filled, so each data row is tried.
    bool shown = false;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) shown = shown || grid.RowPosition(r) == 150;
    EXPECT_TRUE(shown) << "the page shows the found record";
}

TEST_F(ViewGrid, FastSearchOnACodeBaseTableSeeks)
{
    // With this file kind the search text goes to the host as a seek string, and no key bytes are
    // built.
    host.kind = 'C';
    startFile(300);
    host.keyTarget = 40;
    grid.FastSearch("Jones", 'A');
    EXPECT_EQ(host.seeks, std::vector<QString>{"Jones"});
    EXPECT_TRUE(host.keys.empty());
    EXPECT_EQ(host.current, 40);
}

TEST_F(ViewGrid, ListModeNeverSearches)
{
    startList(5, 10);
    // Starting the list may have logged calls of its own, so the log is emptied first.
    host.log.clear();
    grid.FastSearch("n3", 'A');
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.keys.empty());
}

TEST_F(ViewGrid, TheSearchFieldIsLetGoBeforeTheNextIsConnected)
{
    // Connecting the second field first lets go of the first. The empty name only disconnects,
    // which makes two pairs of on and off.
    grid.SetFastSearchFld("edFind");
    grid.SetFastSearchFld("edOther");
    grid.SetFastSearchFld("");
    EXPECT_EQ(host.log, (std::vector<std::string>{"search on", "search off", "search on",
                                                  "search off"}));
    EXPECT_EQ(grid.FastSearchFld(), "");
}

// ---- The navigator ----

TEST_F(ViewGrid, TheNavigatorFollowsTheFileAndTheGridsPosition)
{
    FakeNavigator navigator;
    // Linked before the start, because the start is expected to pass the file and key on.
    grid.Navigator = &navigator;
    startFile(300);
    EXPECT_EQ(navigator.file, 3);
    EXPECT_EQ(navigator.key, 1);
    // Drops the states sent during the start, so the last one below comes from GotoLast.
    navigator.buttons.clear();
    grid.GotoLast();
    ASSERT_FALSE(navigator.buttons.empty());
    // At the end of the file with an unchanged record: the atLast, hasRecord and canEdit flags are
    // set and the others are not.
    EXPECT_EQ(navigator.buttons.back(), (Buttons{false, true, true, false, false, false, true}));
    grid.Navigation.AllowAddRecListF = true;
    grid.EnterEditMode();
    host.recordChanged = true;
    grid.GotoFirst();
    // Set again after the move, so the update sees a changed record whatever the move did to the
    // flag.
    host.recordChanged = true;
    grid.UpdateNavigatorButtons();
    // On the first record, changed and in edit mode with adding allowed, only atLast is false.
    EXPECT_EQ(navigator.buttons.back(), (Buttons{true, false, true, true, true, true, true}));
}

// ---- Published ----

TEST_F(ViewGrid, ViewPropertiesStartAsANewGridHasThem)
{
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "VAlignment")), 1) << "vtaTop";
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "SelectionColor")), clHighlight);
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "SelectionTextColor")), clHighlightText);
    EXPECT_EQ(std::get<int32_t>(GetProperty(grid, "HintColor")), clYellow);
    EXPECT_FALSE(std::get<bool>(GetProperty(grid, "Hovering")));
    // Counted after the reads, so the difference covers just the two settings below.
    const int before = grid.Repaints();
    EXPECT_TRUE(SetProperty(grid, "VAlignment", int32_t{0}));
    EXPECT_EQ(grid.VAlignment, TVertAlignment::vtaCenter);
    EXPECT_TRUE(SetProperty(grid, "FixedFont.Size", int32_t{12}));
    EXPECT_EQ(grid.FixedFont().Size(), 12);
    EXPECT_EQ(grid.Repaints(), before + 2) << "both repaint";
    RegisterGridClasses();
    // Registered names are found without regard to case, as the lower-case spelling shows.
    EXPECT_EQ(Classes().find("tqeldgitem"), &TQELDGItem::kClass);
    EXPECT_EQ(Classes().find("TQELDGCollection"), &TQELDGCollection::kClass);
}

// ---- The view, offscreen ----

struct ShownGrid : EntryHost, ::testing::Test {
    // The model is a member and the view a child of the form, so the destructor below has to
    // settle their order by hand.
    SearchHost host;
    TQELDataGrid model;
    DataGridView* view = nullptr;

    ShownGrid()
    {
        model.SetHost(&host);
        model.SetColCount(2);
        view = new DataGridView(model, &form);
        // Room for the title and ten data rows of 19 pixels. The frame is added twice, for top and
        // bottom, because it takes its width from the viewport.
        view->setGeometry(0, 0, 200, 11 * 19 + 2 * view->frameWidth());
    }
    // The view goes before the grid it shows; the form would free it only after.
    ~ShownGrid() override { delete view; }
    // The arrays hold 400 elements whatever the active count, so a test can raise the count later
    // without binding them again. The view is shown before the grid starts, and the events are
    // pumped before anything is measured or grabbed.
    void startList(int active)
    {
        std::vector<QString> values;
        for (int i = 1; i <= 400; ++i) values.push_back(QString::number(i));
        host.addArray("NAME", values);
        host.addArray("FLAG", std::vector<QString>(400, "N"));
        model.Columns.GetItem(0)->SetFieldName("NAME");
        model.Columns.GetItem(1)->SetFieldName("FLAG");
        model.ListSetUp = true;
        model.CounterType = 'R';
        model.CounterField = {'F', kCounterRef};
        model.ActiveCount = active;
        Show(*view);
        model.StartGrid();
        Pump();
    }
    // The colour at the right part of a cell, away from its text.
    QColor colourIn(int col, int row)
    {
        const QImage image = view->viewport()->grab().toImage();
        const CellRect r = model.Grid().CellRectOf(col, row);
        return image.pixelColor(r.left + r.width * 3 / 4, r.top + r.height / 2);
    }
    // In viewport coordinates, the ones QTest expects for its mouse events on the viewport.
    QPoint centreOf(int col, int row) const
    {
        const CellRect r = model.Grid().CellRectOf(col, row);
        return {r.left + r.width / 2, r.top + r.height / 2};
    }
    void click(int col, int row)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(col, row));
    }
};

TEST_F(ShownGrid, CellsArePaintedInTheirColumnAndSelectionColours)
{
    // Without row selection only cell (0, 1) is selected, so its neighbour (1, 1) can show the
    // plain window colour.
    model.Grid().SetOptions(model.Options() & ~goRowSelect);
    startList(20);
    ASSERT_TRUE(model.Started());
    const QColor white = ToQColor(clWindow), shaded = ToQColor(model.CellColor(0, 2));
    // If both colours were equal, the check for shaded rows below would prove nothing.
    EXPECT_NE(white, shaded);
    view->clearFocus();
    Pump();
    EXPECT_EQ(colourIn(0, 1), ToQColor(clHighlight)) << "selection shows without the focus";
    EXPECT_EQ(colourIn(1, 1), white);
    EXPECT_EQ(colourIn(1, 2), shaded) << "alternate rows are shaded";
    // Colour numbers carry red in the lowest byte.
    model.SetSelectionColor(0x0000FF);  // red
    Pump();
    EXPECT_EQ(colourIn(0, 1), ToQColor(0x0000FF));
    EXPECT_EQ(colourIn(0, 0), ToQColor(model.FixedColor));
}

TEST_F(ShownGrid, WithoutASelectionColourTheFocusedCellKeepsItsOwn)
{
    startList(20);  // row selection: the whole current row is selected
    // Without a colour of its own the selection falls back to the highlight, and only the focused
    // cell is left out of it.
    model.SetSelectionColor(clNone);
    view->setFocus();
    Pump();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(colourIn(0, 1), ToQColor(clWindow)) << "the focused cell";
    EXPECT_EQ(colourIn(1, 1), ToQColor(clHighlight)) << "selected, not focused";
}

// In cell editing the focused cell is framed by a dotted line in its text colour, so a
// person sees where the cursor stands; the other cells are not.
TEST_F(ShownGrid, TheFocusedCellIsFramed)
{
    // Cell editing needs row selection off here, so that a single cell carries the focus.
    model.Grid().SetOptions((model.Options() & ~goRowSelect) | goEditing);
    startList(20);
    view->setFocus();
    Pump();
    ASSERT_TRUE(view->hasFocus());
    const QImage image = view->viewport()->grab().toImage();
    // Counts pixels in the text colour along a line one pixel inside the cell's top edge. The
    // frame is dotted, so the test asks for more than 4 such pixels and not for the full width.
    auto framePixels = [&](int col, int row) {
        const CellRect r = model.Grid().CellRectOf(col, row);
        int dark = 0;
        for (int x = r.left + 1; x < r.left + r.width - 1; ++x)
            if (image.pixelColor(x, r.top + 1) == ToQColor(clWindowText)) ++dark;
        return dark;
    };
    EXPECT_GT(framePixels(model.Grid().Col(), model.Grid().Row()), 4);
    EXPECT_EQ(framePixels(1, 2), 0);
}

TEST_F(ShownGrid, AFixedColumnAndTheSelectionFrameDrawBlackLines)
{
    model.Grid().SetOptions(model.Options() & ~goRowSelect);
    model.Columns.GetItem(1)->SetFixed(true);
    startList(20);
    const QImage image = view->viewport()->grab().toImage();
    // Row 3 is away from the current row, so the selection cannot colour the lines being checked.
    const CellRect r = model.Grid().CellRectOf(1, 3);
    // The lines lie just outside the cell's rectangle, at its top plus height and its left plus
    // width.
    EXPECT_EQ(image.pixelColor(r.left + r.width / 2, r.top + r.height), QColor(Qt::black))
        << "along the bottom edge";
    EXPECT_EQ(image.pixelColor(r.left + r.width, r.top + r.height / 2), QColor(Qt::black))
        << "along the right edge";
    const CellRect free = model.Grid().CellRectOf(0, 3);
    EXPECT_NE(image.pixelColor(free.left + free.width / 2, free.top + free.height),
              QColor(Qt::black));

    model.SetSelectionRectangle(true);
    Pump();
    const QImage framed = view->viewport()->grab().toImage();
    // The selection frame, by contrast, runs one pixel inside the current cell.
    const CellRect current = model.Grid().CellRectOf(0, 1);
    EXPECT_EQ(framed.pixelColor(current.left + 1, current.top + current.height / 2),
              QColor(Qt::black));
    EXPECT_EQ(framed.pixelColor(current.left + current.width / 2, current.top + 1),
              QColor(Qt::black));
}

TEST_F(ShownGrid, DraggingAHeaderMovesItsColumnWithMarkers)
{
    startList(20);
    model.Grid().SetOptions(model.Options() | goColMoving);
    model.EnhRowColMove = true;
    model.Columns.GetItem(0)->SetName("First");
    // Press, move and release are sent one by one, so the target and the markers can be checked
    // while the drag is still going on.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centreOf(0, 0));
    QTest::mouseMove(view->viewport(), centreOf(1, 0));
    EXPECT_EQ(view->MoveTargetCol(), 1);
    EXPECT_TRUE(view->MarkersShown());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centreOf(1, 0));
    EXPECT_FALSE(view->MarkersShown());
    EXPECT_EQ(model.Columns.GetItem(1)->Name(), "First");
    // The binding travels with the column's settings, not just its name.
    EXPECT_EQ(model.Columns.GetItem(1)->FieldName(), "NAME");
    EXPECT_EQ(model.Grid().Cell(1, 1), "1") << "the cells went with their column";
}

TEST_F(ShownGrid, DraggingARowHeaderMovesTheRowInAListOnly)
{
    startList(20);
    // The first column becomes the row header, the place where a row drag has to start.
    model.SetFixedCols(1);
    model.Grid().SetOptions(model.Options() | goRowMoving);
    model.EnhRowColMove = true;
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centreOf(0, 1));
    QTest::mouseMove(view->viewport(), centreOf(0, 3));
    EXPECT_EQ(view->MoveTargetRow(), 3);
    EXPECT_TRUE(view->MarkersShown());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centreOf(0, 3));
    EXPECT_FALSE(view->MarkersShown());
    // Row 1 was dropped at row 3, so the element shown as 2 moved up to the top.
    EXPECT_EQ(model.Grid().Cell(0, 1), "2");
    EXPECT_EQ(model.Grid().Cell(0, 3), "1");
}

TEST_F(ViewGrid, FileRowsStayInTheirKeysOrder)
{
    startFile(20, 5);
    // The option alone is not enough: over a file the rows stay unmovable.
    grid.SetOptions(grid.Options() | goRowMoving);
    EXPECT_FALSE(grid.RowsMovable());
    const QString first = grid.Grid().Cell(0, 1), third = grid.Grid().Cell(0, 3);
    // Two equal cells would let the checks below pass even if the rows had been swapped.
    ASSERT_NE(first, third);
    grid.MoveRow(1, 3);
    EXPECT_EQ(grid.Grid().Cell(0, 1), first);
    EXPECT_EQ(grid.Grid().Cell(0, 3), third);
}

// Only the application is shared; the test builds its own form, grid and view on each pass.
struct SizedGrid : WithTestApp, ::testing::Test { };

TEST_F(SizedGrid, AColumnOrRowSizedByTheMouseShowsItsSizeAtDesignTimeOnly)
{
    // Both passes do the same drags. A form tag of -1 stands for design time, where the size is
    // shown; the sizing itself must work in either case.
    for (bool design : {true, false}) {
        SCOPED_TRACE(design);
        Form form;
        form.SetTag(design ? -1 : 0);
        auto* grid = new TQELDataGrid(&form);  // the form frees it
        grid->SetColCount(3);
        grid->SetFixedCols(1);
        grid->SetRowCount(4);
        grid->SetOptions(grid->Options() | goColSizing | goRowSizing);
        auto* view = new DataGridView(*grid, &form);
        view->setGeometry(0, 0, 300, 150);
        form.resize(320, 170);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QWidget* port = view->viewport();
        const int currentCol = grid->Grid().Col();

        const CellRect title = grid->Grid().CellRectOf(1, 0);
        // One pixel inside the right edge of the title, where a press takes hold of the border.
        const QPoint colEdge(title.left + title.width - 1, title.top + title.height / 2);
        QTest::mousePress(port, Qt::LeftButton, {}, colEdge);
        QTest::mouseMove(port, colEdge + QPoint(30, 0));
        // The press lies at width - 1 and the move adds 30, so the pointer ends at width + 29, the
        // new border.
        const int width = title.width + 29;
        EXPECT_EQ(grid->Grid().ColWidth(1), width);
        EXPECT_EQ(view->SizingHint(), design ? QStringLiteral("cw=%1").arg(width) : QString());
        QTest::mouseRelease(port, Qt::LeftButton, {}, colEdge + QPoint(30, 0));
        EXPECT_EQ(view->SizingHint(), "");
        // The width has to reach the column's settings as well as the table that is drawn.
        EXPECT_EQ(grid->Columns.GetItem(1)->Settings().Width, width) << "the column keeps it";
        EXPECT_EQ(grid->Grid().Col(), currentCol) << "sizing chose no cell";

        const CellRect fixed = grid->Grid().CellRectOf(0, 2);
        const QPoint rowEdge(fixed.left + fixed.width / 2, fixed.top + fixed.height - 1);
        QTest::mousePress(port, Qt::LeftButton, {}, rowEdge);
        QTest::mouseMove(port, rowEdge + QPoint(0, 10));
        // The same sum as for the column: the press at height - 1 plus 10 gives height + 9.
        EXPECT_EQ(grid->Grid().RowHeight(2), fixed.height + 9);
        EXPECT_EQ(view->SizingHint(),
                  design ? QStringLiteral("rh=%1").arg(fixed.height + 9) : QString());
        QTest::mouseRelease(port, Qt::LeftButton, {}, rowEdge + QPoint(0, 10));
        delete view;  // before the grid it shows
    }
}

TEST_F(ShownGrid, TheOwnBarStandsForTheWholeList)
{
    startList(3);
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), bar->minimum()) << "a list that fits has no bar";

    // The grid takes up the new count when it is started again.
    model.ActiveCount = 300;
    model.StartGrid();
    Pump();
    // The bar runs in percent from 1 to 100, not in elements, so its range stays the same however
    // long the list is.
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 100);
    // A single step is one element, although one unit of the bar would stand for three elements
    // here.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(model.GetElement(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(model.GetElement(), 300);
    EXPECT_EQ(bar->value(), 100);

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    // With the slider marked as down, a new position counts as dragging and the rows wait for the
    // release.
    bar->setSliderDown(true);
    bar->setSliderPosition(60);
    EXPECT_EQ(model.RowPosition(1), 1) << "the drag moves no rows";
    bar->setSliderDown(false);
    // 60 % of 300 elements is 180; the tolerance covers the rounding of the percentage.
    EXPECT_NEAR(model.GetElement(), 180, 2);
    // Afterwards the bar shows the model's own position, so the two cannot drift apart.
    EXPECT_EQ(bar->value(), model.ScrollBar().position);

    bar->setValue(30);  // what the bar's "Scroll here" does
    EXPECT_NEAR(model.GetElement(), 90, 2);
    EXPECT_EQ(bar->value(), model.ScrollBar().position);
}

TEST_F(ShownGrid, EachNotchOfTheWheelIsOneRow)
{
    startList(300);
    // Sends a real wheel event to the viewport. Qt counts 120 units for one notch, and a negative
    // value turns towards the user.
    auto turn = [&](int delta) {
        QWheelEvent wheel(centreOf(0, 2), view->viewport()->mapToGlobal(centreOf(0, 2)), {},
                          {0, delta}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
    };
    // Two notches in one event move two rows, from element 1 to 3.
    turn(-240);
    EXPECT_EQ(model.GetElement(), 3);
    turn(60);
    turn(60);  // two half notches make one
    EXPECT_EQ(model.GetElement(), 2);
}

TEST_F(ShownGrid, APressGoesToTheFormInScreenCoordinatesAndAHeaderRunsItsLabel)
{
    startList(20);
    model.Columns.GetItem(1)->HeaderClickLoc = 77;
    const QPoint at = centreOf(1, 0);
    const QPoint screen = view->viewport()->mapToGlobal(at);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    // The label has already run at the press, before the button is released.
    EXPECT_EQ(host.ran, std::vector<int32_t>{77});
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    Pump();
    // Moves are left out, since how many of them arrive is not part of what is tested.
    Log clicks;
    for (const Posted& p : form.log)
        if (p.message != UM_CTLMOUSEMOVE) clicks.push_back(p);
    const Log expected{{UM_CTLLBUTTONDOWN, screen.x(), screen.y()},
                       {UM_CTLLBUTTONUP, screen.x(), screen.y()},
                       {UM_CTLRBUTTONDOWN, screen.x(), screen.y()},
                       {UM_CTLRBUTTONUP, screen.x(), screen.y()}};
    EXPECT_EQ(clicks, expected);
}

TEST_F(ShownGrid, AClickMakesTheRowCurrentAndReportsTheCell)
{
    startList(20);
    std::vector<std::pair<int, int>> clicked;
    // The callback gets the row first, while the helpers here take the column first.
    model.OnClickCell = [&](int row, int col) { clicked.emplace_back(row, col); };
    click(0, 4);
    EXPECT_EQ(model.Grid().Row(), 4);
    EXPECT_EQ(model.GetElement(), 4) << "the row's element became the program's";
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{4, 0}}));
    // The row is stored negated, so right clicks stand apart from left ones in the same list: cell
    // (1, 6) arrives as -6 and 1.
    model.OnRightClickCell = [&](int row, int col) { clicked.emplace_back(-row, col); };
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centreOf(1, 6));
    EXPECT_EQ(model.Grid().Row(), 4) << "the right button chooses no cell";
    EXPECT_EQ(clicked.back(), (std::pair<int, int>{-6, 1}));
}

TEST_F(ShownGrid, AClickTogglesACheckCellOnlyWhereSpaceWould)
{
    model.Columns.GetItem(1)->SetEditor(TEditorType::edCheckBox);
    startList(20);
    model.Grid().SetOptions((model.Options() & ~goRowSelect) | goEditing);
    // The box may change only while the grid is editing and the column is not read-only.
    const struct {
        bool editing, readOnly, toggles;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        model.Grid().SetOptions(c.editing ? model.Options() | goEditing
                                          : model.Options() & ~goEditing);
        model.Columns.GetItem(1)->SetReadOnly(c.readOnly);
        // The cell is made current and its box cleared before each click, so the outcome does not
        // depend on the case before.
        model.Grid().MoveTo(1, 2);
        model.CheckBoxSet(1, 2, false);
        std::vector<bool> reported;
        model.OnCheckBoxClick = [&](int, int, bool on) { reported.push_back(on); };
        click(1, 2);
        EXPECT_EQ(model.CheckBoxGet(1, 2), c.toggles) << c.editing << c.readOnly;
        // A refused click must not be reported either.
        EXPECT_EQ(reported.size(), c.toggles ? 1u : 0u);
    }
}

// A label that closes the form frees the view and then its grid while the press that ran
// it is still inside them; under the sanitizers any later step of the press is a fault.
struct ClosingHost : SearchHost {
    std::function<void()> onRun;
    // Recorded by the base first, then the hook runs, which may free the grid that made this call.
    void RunPrgLoc(int32_t location) override
    {
        SearchHost::RunPrgLoc(location);
        if (onRun) onRun();
    }
};

// Owns the grid and view by plain pointers, so that a callback can destroy them in the middle of a
// press. The host is a member and survives that.
struct ClosingGrid : EntryHost {
    ClosingHost host;
    TQELDataGrid* model = new TQELDataGrid;
    // QPointer turns to null when the view is deleted, whoever deletes it.
    QPointer<DataGridView> view = new DataGridView(*model, &form);

    ClosingGrid()
    {
        model->SetHost(&host);
        model->SetColCount(2);
        view->setGeometry(0, 0, 200, 11 * 19 + 2 * view->frameWidth());
        host.addArray("NAME", std::vector<QString>(20, "n"));
        host.addArray("FLAG", std::vector<QString>(20, "N"));
        model->Columns.GetItem(0)->SetFieldName("NAME");
        model->Columns.GetItem(1)->SetFieldName("FLAG");
        model->Columns.GetItem(1)->SetEditor(TEditorType::edCheckBox);
        model->ListSetUp = true;
        model->CounterType = 'R';
        model->CounterField = {'F', kCounterRef};
        model->ActiveCount = 20;
        Show(*view);
        model->StartGrid();
        Pump();
    }
    // May be the second close of the same object. By then both pointers are null, and deleting
    // null does nothing.
    ~ClosingGrid() { close(); }
    // The view goes first because it refers to the grid. Setting the model to null also tells the
    // test that the label really ran.
    void close()
    {
        delete view.data();
        delete model;
        model = nullptr;
    }
    void press(int col, int row)
    {
        // The cell's place is read before the press, because the model may be gone when mousePress
        // returns.
        const CellRect r = model->Grid().CellRectOf(col, row);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                          {r.left + r.width / 2, r.top + r.height / 2});
    }
};

// Each label gets a fresh form, grid and view, because the press destroys the grid and view. A
// header closes through the host's label call, the check box through the column's change or click
// event.
TEST(GridClosedByALabel, APressStopsWhenAHeaderOrCheckBoxLabelClosesTheForm)
{
    enum class Label { header, checkChange, checkClick };
    for (const Label label : {Label::header, Label::checkChange, Label::checkClick}) {
        SCOPED_TRACE(static_cast<int>(label));
        ClosingGrid g;
        bool clicked = false;
        g.model->OnClickCell = [&](int, int) { clicked = true; };
        TQELDGItem& flag = *g.model->Columns.GetItem(1);
        if (label == Label::header) {
            g.model->EnhRowColMove = true;  // the press on a header takes the update lock
            flag.HeaderClickLoc = 77;
            g.host.onRun = [&g] { g.close(); };
            g.press(1, 0);
        } else {
            g.model->Grid().SetOptions((g.model->Options() & ~goRowSelect) | goEditing);
            // Makes the check cell current and editable, so that the press toggles it and reaches
            // both of its events.
            ASSERT_TRUE(g.model->Grid().MoveTo(1, 2));
            auto closing = [&g](CellEvent&) { g.close(); };
            (label == Label::checkChange ? flag.OnCellChange : flag.OnCellClick) = closing;
            g.press(1, 2);
        }
        // Fails if the label was never reached, in which case the check below would pass without
        // meaning.
        EXPECT_EQ(g.model, nullptr);
        EXPECT_FALSE(clicked) << "the press went on after its grid was freed";
    }
}

TEST_F(ShownGrid, HoveringMakesTheCellUnderTheMouseCurrent)
{
    startList(20);
    model.Hovering = true;
    // No button is pressed; resting over the cell is all that happens.
    QTest::mouseMove(view->viewport(), centreOf(1, 5));
    // The timer's next tick comes within one period; a loaded machine may be late.
    for (int waited = 0; waited < 6 * DataGridView::kHoverPeriodMs && model.Grid().Row() != 5;
         waited += 50)
        QTest::qWait(50);
    // The wait gives up after about six periods, so a timer that does nothing fails here and does
    // not hang the test.
    EXPECT_EQ(model.Grid().Row(), 5);
    EXPECT_EQ(model.Grid().Col(), 1);
}

TEST_F(ShownGrid, SelectCursorsAndAWholeColumnSelect)
{
    startList(20);
    // The fixed column gives the rows a header to be selected by.
    model.SetFixedCols(1);
    model.Grid().SetOptions((model.Options() & ~goRowSelect) | goRangeSelect);
    model.MouseActions.ColSelect = true;
    model.MouseActions.RowSelect = true;
    QTest::mouseMove(view->viewport(), centreOf(1, 0));
    EXPECT_EQ(view->SelectCursor(), kColSelectCursor);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(1, 0));
    // Column 1 from the first data row to the last; the title is not part of the selection.
    EXPECT_EQ(model.Selection(), (GridRect{1, 1, 1, model.RowCount() - 1}));
    QTest::mouseMove(view->viewport(), centreOf(0, 3));
    EXPECT_EQ(view->SelectCursor(), kRowSelectCursor);
    QTest::mouseMove(view->viewport(), centreOf(1, 3));
    // Over an ordinary cell the special cursor is taken back.
    EXPECT_EQ(view->SelectCursor(), 0);
}

}  // namespace
}  // namespace qel::ui
