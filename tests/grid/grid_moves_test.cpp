// The data grid's moves, row operations, row events, messages and keys, over the recording
// host: labels that refuse, labels that change the grid under a move, deletes that must
// hit the row's own record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "controls/grid/data_grid.h"
#include "platform/message_queue.h"
#include "platform/window_messages.h"
#include "tests/grid/grid_harness.h"

namespace qel::ui {
namespace {

// The tests that start with the default options keep row selection, where moving down at the end
// adds no row and an unforced delete does nothing. Those that need such changes use these options.
constexpr GridOptions kEditing = (kDataGridOptions & ~goRowSelect) | goEditing;

// Every column of these grids is bound with no labels, as the binder leaves them.
void Unlabelled(TQELDGItem& column)
{
    column.PrePrgLoc = column.PostPrgLoc = column.ValidPrgLoc = column.ClickPrgLoc = -1;
    column.ChangePrgLoc = -1;
}

// Both questions are off by default. The flags let a test ask for one box without the other, and
// the messages are the texts looked for in the scripted dialogs.
struct ConfirmingNavigator : GridNavigatorLink {
    bool confirmSave = false, confirmDelete = false;
    void SetGridFile(int32_t, int32_t) override { }
    void SetGridLinkActive(bool) override { }
    bool ConfirmSave() const override { return confirmSave; }
    QString ConfirmSaveMsg() const override { return "Save it?"; }
    bool ConfirmDelete() const override { return confirmDelete; }
    QString ConfirmDeleteMsg() const override { return "Delete it?"; }
};

// 20 records, 10 to 200, four rows on screen.
struct FileMoves : GridHarness, ::testing::Test {
    FileMoves()
    {
        // A position is ten times the record's number and its cell shows "R" with that position,
        // so row 3 of the first page is record 30 and reads "R30".
        for (int i = 1; i <= 20; ++i) host.records.push_back(i * 10);
        host.addArray("NAME", {});
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        Unlabelled(*grid.Columns.GetItem(0));
        grid.SetGridFileHandle(3);
        grid.SetGridFileKeyNum(1);
        visibleRows(4);
    }
    // The options are set before the grid starts. Calling this again restarts a grid already in
    // use from the first page, which several tests rely on.
    void start(GridOptions options = kDataGridOptions)
    {
        grid.SetOptions(options);
        grid.StartGrid();
        ASSERT_TRUE(grid.Started());
    }
    bool logged(const std::string& entry) const
    {
        // The whole entry must match, so "save 10" does not match "save 100".
        return std::find(host.log.begin(), host.log.end(), entry) != host.log.end();
    }
};

TEST_F(FileMoves, DownScrollsTheNextRecordInAndAtTheLastOneAppendsABlankRecord)
{
    start();
    // Row 4 is the last on screen. The move therefore shifts the page by one record, 10 going out
    // and 50 coming in, while the cursor stays on row 4.
    grid.SelectVisibleRow(4);
    grid.NextRow(false);
    EXPECT_EQ(positions(), (std::vector<int32_t>{20, 30, 40, 50}));
    EXPECT_EQ(grid.Grid().Row(), 4);
    EXPECT_EQ(host.current, 50);
    EXPECT_EQ(grid.Grid().Cell(0, 4), "R50");
    EXPECT_FALSE(grid.AtTop());

    grid.GotoLast();
    EXPECT_EQ(positions(), (std::vector<int32_t>{170, 180, 190, 200}));
    grid.NextRow(false);
    EXPECT_EQ(positions(), (std::vector<int32_t>{170, 180, 190, 200}))
        << "row selection adds nothing";

    grid.SetOptions(kEditing);
    // A row is appended only with editing options and this setting. The page shifts from 170 to
    // 180 at its top to make room, and position 0 marks the row that has no record yet.
    grid.Navigation.AdvanceAtEnd = true;
    const int clears = host.clears;
    grid.NextRow(false);
    EXPECT_EQ(positions(), (std::vector<int32_t>{180, 190, 200, 0}));
    EXPECT_EQ(grid.Grid().Row(), 4);
    EXPECT_EQ(grid.Grid().Cell(0, 4), "");
    EXPECT_EQ(host.clears, clears + 1) << "the new row's buffer is blank";
    EXPECT_TRUE(grid.AtEnd());
}

TEST_F(FileMoves, LeavingAChangedRowAsksAndSavesOrDropsTheChanges)
{
    ConfirmingNavigator navigator;
    navigator.confirmSave = true;
    grid.Navigator = &navigator;
    start(kEditing);
    // This makes the host report unsaved changes in the record, which is what brings up the
    // question when the row is left.
    host.recordChanged = true;

    // Answers are queued before the move that asks for them. The log is cleared next, so the
    // locked find of record 10 must come from the refusal and not from the start.
    dialogs->answer(IDNO);
    host.log.clear();
    grid.NextRow(false);
    EXPECT_EQ(grid.Grid().Row(), 1) << "No keeps the row";
    EXPECT_EQ(boxes().back(), "Save it?");
    EXPECT_TRUE(logged("find D 10 lock")) << "and reads its record again";
    EXPECT_FALSE(logged("save 10"));

    dialogs->answer(IDYES);
    grid.NextRow(false);
    EXPECT_TRUE(logged("save 10"));
    EXPECT_EQ(grid.Grid().Row(), 2);

    host.recordChanged = true;
    // A failing save shows two boxes, the question and then the error, so two answers are queued.
    // The cursor stays on row 2 because the row was not saved.
    host.saveStatus = 5;
    dialogs->answer(IDYES);
    dialogs->answer(IDOK);
    grid.NextRow(false);
    EXPECT_EQ(boxes().back(), "An error occured while trying to save the new record. Err: 5");
    EXPECT_EQ(grid.Grid().Row(), 2);

    host.recordChanged = true;
    dialogs->answer(IDNO);
    grid.GotoLast();
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 30, 40}))
        << "End leaves the row as Down does";
}

TEST_F(FileMoves, PostAndPreLabelsCanHoldTheCursor)
{
    start(kEditing);
    TQELDGItem& column = *grid.Columns.GetItem(0);
    column.OnCellPost = [](CellEvent& e) { e.accept = false; };
    grid.NextRow(false);
    EXPECT_EQ(grid.Grid().Row(), 1) << "a refusing Post keeps the cursor in the cell";

    // The Post handler is removed first, so that the next refusal can come from the Pre label
    // alone.
    column.OnCellPost = nullptr;
    column.PrePrgLoc = 7;
    dialogs->answer(IDOK);
    grid.NextRow(false);
    EXPECT_EQ(grid.Grid().Row(), 1);
    EXPECT_EQ(boxes().back(), "You are unable to move up or down from this column. This error is "
                              "assocated with a pre-event in the SRC code.");
    grid.NextRow(true);
    EXPECT_EQ(grid.Grid().Row(), 2) << "a forced move skips the Pre check";
}

TEST_F(FileMoves, DateAndNumberCellsAreComparedWithTheirTextWhenFirstChosen)
{
    // Column 1 is a date, column 2 a number, and column 3 is there to be moved to, so that the
    // edited cell is left without changing the row.
    grid.SetColCount(4);
    for (int c = 1; c < 4; ++c) {
        grid.Columns.GetItem(c)->SetFieldName("NAME");
        Unlabelled(*grid.Columns.GetItem(c));
    }
    grid.Columns.GetItem(1)->SetEditor(TEditorType::edDateEdit);
    grid.Columns.GetItem(2)->SetEditor(TEditorType::edNumeric);
    start(kEditing);
    grid.GridEntered();
    // The user changes the cell, opens its editor again, leaves the grid and comes back
    // before moving on: none of it may make the change look like the cell's first text.
    struct Case {
        int col;
        const char* typed;
        int edits;
    };
    // Each case uses the next row, whose cell first reads "R10", "R20" and so on. Typing the same
    // text counts as no edit, even with blanks around it as in " R30 ", while "01/02/03" and
    // "12.50" each count as one.
    const Case cases[] = {
        {1, "R10", 0}, {1, "01/02/03", 1}, {2, " R30 ", 0}, {2, "12.50", 1},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(grid.Grid().MoveTo(c.col, row));
        grid.Grid().SetCell(c.col, row, c.typed);
        grid.CanEditShow(c.col, row);
        grid.GridExited();
        grid.GridEntered();
        // Taken just before the move, so the difference counts the edits noted by that move and
        // none from reopening the cell or leaving the grid.
        const int before = host.edits;
        ASSERT_TRUE(grid.Grid().MoveTo(3, row));
        EXPECT_EQ(host.edits - before, c.edits);
        ++row;
    }

    // A date the Post check cannot read comes back as the cell's own.
    ASSERT_TRUE(grid.Grid().MoveTo(1, 2));
    // The text restored is the one the cell held when the cursor came back to it. Row 2 was
    // changed to "01/02/03" in the loop above, so that returns, not the record's "R20".
    grid.Columns.GetItem(1)->OnCellPost = [](CellEvent& e) {
        e.text = "ERR";
        e.accept = false;
    };
    grid.Grid().SetCell(1, 2, "99/99/99");
    EXPECT_FALSE(grid.Grid().MoveTo(3, 2));
    EXPECT_EQ(grid.Grid().Cell(1, 2), "01/02/03");
}

TEST_F(FileMoves, ALabelThatChangesTheGridDuringAMoveEndsTheMove)
{
    start(kEditing);
    host.recordChanged = true;
    // The handler runs in the middle of the move, between the wish to save and the save itself.
    // Once it has cleared the grid, the move must stop instead of saving with the old row.
    grid.OnCanSaveRow = [&](TQELDataGrid& g, int, int32_t, bool&) { g.ClearGrid(); };
    grid.NextRow(false);
    EXPECT_FALSE(logged("save 10")) << "the grid the save was for is gone";

    start(kEditing);
    grid.SelectVisibleRow(2);
    // The same for a delete: the redisplay puts the rows in place anew, so the row number held
    // from before no longer vouches for record 20.
    grid.OnCanDeleteRow = [&](TQELDataGrid& g, int, int32_t, bool&) { g.RedisplayFromTop(); };
    grid.DeleteCurrentRow(true);
    EXPECT_FALSE(logged("delete 20"));
    EXPECT_EQ(host.records.size(), 20u);
}

TEST_F(FileMoves, ADeleteHitsTheRowsOwnRecordOrNothing)
{
    start(kEditing);
    grid.SelectVisibleRow(3);
    // The Delete label finds another record on the same file.
    grid.OnCanDeleteRow = [&](TQELDataGrid&, int, int32_t, bool&) { host.current = 150; };
    host.log.clear();
    grid.DeleteCurrentRow(true);
    EXPECT_TRUE(logged("delete 30"));
    EXPECT_FALSE(logged("delete 150"));
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 40, 50}));

    // A row whose record is gone by the time of the delete deletes nothing.
    grid.OnCanDeleteRow = [&](TQELDataGrid&, int, int32_t, bool&) {
        host.records.erase(std::find(host.records.begin(), host.records.end(), 40));
    };
    host.log.clear();
    grid.DeleteCurrentRow(true);
    EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                            [](const std::string& e) { return e.rfind("delete", 0) == 0; }),
              0);
}

TEST_F(FileMoves, OnlyAForcedDeleteWorksInRowSelectionWithoutTheDeleteOption)
{
    ConfirmingNavigator navigator;
    grid.Navigator = &navigator;
    start();
    // No confirmation is asked for here, so the refusal comes from the row selection and not from
    // a declined box. The forced delete that follows goes through, and record 20 moves up to row
    // 1.
    grid.DeleteRowConfirmed();
    EXPECT_FALSE(logged("delete 10")) << "the navigator's DELETE";
    grid.DeleteCurrentRow(true);
    EXPECT_TRUE(logged("delete 10")) << "DELETEGRIDREC";
    EXPECT_EQ(grid.RowPosition(1), 20);
}

TEST_F(FileMoves, CtrlInsertStartsTheNewRowOnABlankRecord)
{
    // Six rows for three records leave room, so the blank row is added below them without
    // scrolling. The records are replaced before the start because the grid reads them then.
    visibleRows(6);
    host.records = {10, 20, 30};
    start(kEditing);
    const int clears = host.clears;
    grid.InsertKey(ssCtrl);
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 30, 0}));
    EXPECT_EQ(grid.Grid().Row(), 4);
    EXPECT_EQ(host.clears, clears + 1);

    grid.OnCanAddRow = [](TQELDataGrid&, int, int32_t, bool& ok) { ok = false; };
    grid.InsertKey(ssCtrl);
    // Five is the title row, three records and the one blank row from the first insert.
    EXPECT_EQ(grid.RowCount(), 5) << "a refused add adds nothing";
}

TEST_F(FileMoves, AnAddedRowWaitsOnABlankRecordWithoutAPosition)
{
    visibleRows(6);
    host.records = {10, 20, 30};
    start(kEditing);
    grid.SelectVisibleRow(3);
    const int clears = host.clears;
    grid.AddRow(true);
    // The queue is run first, so that anything AddRow leaves to a posted message is done before
    // the rows are checked.
    PostedMessages().dispatch();
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 30, 0}));
    EXPECT_EQ(grid.Grid().Row(), 4);
    EXPECT_GE(host.clears, clears + 1);
    EXPECT_EQ(grid.RowPosition(4), 0) << "never the position of the record read before it";
}

// A blank row added to a full grid and left by a click on a row above goes again; the record
// above the rows comes back in, and the row clicked is the one the grid takes as chosen.
TEST_F(FileMoves, AClickOffAnUntypedAddedRowChoosesTheRowClicked)
{
    start(kEditing);
    grid.Navigation.AdvanceAtEnd = true;
    grid.GotoLast();
    grid.NextRow(false);
    ASSERT_EQ(positions(), (std::vector<int32_t>{180, 190, 200, 0}));
    // Row 2 shows record 190 at the time of the move. Dropping the blank row brings 170 in at the
    // top and pushes 190 down to row 3, so the chosen row, its saved text and the cursor must
    // follow the record and not the number 2.
    ASSERT_TRUE(grid.Grid().MoveTo(0, 2));
    EXPECT_EQ(positions(), (std::vector<int32_t>{170, 180, 190, 200}));
    EXPECT_EQ(grid.Grid().Row(), 3);
    EXPECT_EQ(grid.LastAcceptedRow(), 3);
    EXPECT_EQ(grid.SavedCellText(), "R190");
}

// The same, the row chosen by the program or by the grid's own moves rather than by a click:
// whichever way it comes, the file stands on the record of the row the grid shows chosen.
TEST_F(FileMoves, ARowChosenOffAnUntypedAddedRowIsTheFilesRecord)
{
    // Five of the ways name row 2 and one names the record itself, 190. All must end on row 3,
    // where that record stands after the page has shifted.
    const struct {
        const char* how;
        std::function<void(TQELDataGrid&)> choose;
    } ways[] = {
        {"model move", [](TQELDataGrid& g) { g.Grid().MoveTo(0, 2); }},
        {"visible row", [](TQELDataGrid& g) { g.SelectVisibleRow(2); }},
        {"row of record", [](TQELDataGrid& g) { g.SelectRowOfRecord(190); }},
        {"current row", [](TQELDataGrid& g) { g.SetCurrentRow(2); }},
        {"goto row message",
         [](TQELDataGrid& g) {
             PostMessageTo(&g, UM_GRIDGOTOROW, 2);
             PostedMessages().dispatch();
         }},
        {"goto cell message",
         [](TQELDataGrid& g) {
             PostMessageTo(&g, UM_GRIDGOTOCELL, 0, 2);
             PostedMessages().dispatch();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Each way begins with a new start, so none depends on the rows or the cursor left by the
        // one before.
        start(kEditing);
        grid.Navigation.AdvanceAtEnd = true;
        grid.GotoLast();
        grid.NextRow(false);
        ASSERT_EQ(positions(), (std::vector<int32_t>{180, 190, 200, 0}));
        way.choose(grid);
        EXPECT_EQ(positions(), (std::vector<int32_t>{170, 180, 190, 200}));
        EXPECT_EQ(grid.Grid().Row(), 3);
        EXPECT_EQ(host.current, 190);
    }
}

TEST_F(FileMoves, ClickEventsSeeTheCellAndMayChangeIt)
{
    start(kEditing);
    TQELDGItem& column = *grid.Columns.GetItem(0);
    std::vector<std::pair<int, QString>> seen;
    column.OnCellClick = [&](CellEvent& e) {
        seen.emplace_back(e.kind, e.text);
        e.text = "picked";
        // Only the plain click is accepted, so its "picked" is written. The check box click, which
        // offers "Y", is refused and must leave the cell as the first click made it.
        e.accept = e.kind == ceCellClick;
    };
    grid.CellClicked();
    grid.CheckBoxClicked(true);
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, QString>>{{ceCellClick, "R10"}, {ceCheckBoxClick, "Y"}}));
    EXPECT_EQ(grid.Grid().Cell(0, 1), "picked");
}

TEST_F(FileMoves, NavigationKeysGoThroughTheGridsOwnMessage)
{
    start();
    // The result tells whether the grid takes the key. Down is taken and posted as a message; with
    // Shift held it is not taken.
    EXPECT_TRUE(grid.GridKeyDown(VK_DOWN, 0));
    EXPECT_FALSE(grid.GridKeyDown(VK_DOWN, ssShift));
    EXPECT_EQ(grid.Grid().Row(), 1) << "nothing moves before the message runs";
    // With the log cleared, its first and last entries belong to the dispatch, so the busy state
    // must enclose all the work of the move.
    host.log.clear();
    PostedMessages().dispatch();
    EXPECT_EQ(grid.Grid().Row(), 2);
    EXPECT_EQ(host.log.front(), "busy 1");
    EXPECT_EQ(host.log.back(), "busy 0");

    // From row 2 the first two steps reach row 4 and the third scrolls by one record, which gives
    // 20 to 50 with the cursor still on row 4.
    PostMessageTo(&grid, UM_GRIDNAVKEY, VK_NEXT);
    PostedMessages().dispatch();
    EXPECT_EQ(positions(), (std::vector<int32_t>{20, 30, 40, 50})) << "three steps of four rows";
    EXPECT_EQ(grid.Grid().Row(), 4);

    PostMessageTo(&grid, UM_GRIDRUNTRAP, -1);
    PostedMessages().dispatch();
    EXPECT_TRUE(host.ran.empty()) << "4026 with -1 runs nothing";
    grid.EscLabel = 44;
    EXPECT_TRUE(grid.GridKeyDown(VK_ESCAPE, 0));
    PostedMessages().dispatch();
    EXPECT_EQ(host.ran, (std::vector<int32_t>{44}));
}

// Ten one-letter elements a .. j in program storage, so rows show what deletes do to it.
struct ListMoves : ListHarness, ::testing::Test {
    void start(int active, int rows)
    {
        // Each element is one byte, so the string read back from the host shows the array
        // directly, letter n being element n. The array has room for ten whatever the active count
        // is.
        host.addBytes("NAME", 'A', 1, "abcdefghij");
        startOn("NAME", active, 10, rows);
        Unlabelled(*grid.Columns.GetItem(0));
    }
};

TEST_F(ListMoves, PageUpStopsAtTopAndRunsTheMoveLabelOnce)
{
    start(10, 4);
    grid.SelectVisibleRow(4);
    grid.NextRow(false);
    grid.SelectVisibleRow(2);
    ASSERT_EQ(positions(), (std::vector<int32_t>{2, 3, 4, 5}));
    // The label is set after the moves that build the scene, so only the page up can run it. From
    // row 2 it reaches row 1, scrolls element 1 in and stops at the top, yet the label runs once
    // and not for each step.
    grid.SetMovePrgLoc(33);
    host.ran.clear();
    grid.PageUp();
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(grid.Grid().Row(), 1);
    EXPECT_TRUE(grid.AtTop());
    EXPECT_EQ(host.ran, (std::vector<int32_t>{33}));
}

TEST_F(ListMoves, DeletesRepositionAsTheListNeeds)
{
    start(1, 4);
    // The list never drops below one row here: element 1 is blanked and the active count stays 1.
    // The letters b to j lie beyond the active count and are not moved up.
    grid.DeleteCurrentRow(true);
    EXPECT_EQ(positions(), (std::vector<int32_t>{1})) << "the only row leaves one blank row";
    EXPECT_EQ(grid.ActiveCount, 1);
    EXPECT_EQ(grid.Grid().Cell(0, 1), " ");
    EXPECT_EQ(host.bytes("NAME"), " bcdefghij");
}

TEST_F(ListMoves, DeletingTheTopRowOfAScrolledListShowsTheElementBeforeIt)
{
    start(10, 4);
    grid.SelectVisibleRow(4);
    grid.NextRow(false);
    grid.NextRow(false);
    grid.SelectVisibleRow(1);
    ASSERT_EQ(positions(), (std::vector<int32_t>{3, 4, 5, 6}));
    // The cursor is on element 3, "c". The array closes up over it and ends in a blank, and the
    // page starts one element earlier, so row 1 shows element 2 and row 2 the new element 3, "d".
    grid.DeleteCurrentRow(true);
    EXPECT_EQ(grid.ActiveCount, 9);
    EXPECT_EQ(positions(), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(grid.Grid().Cell(0, 2), "d") << "element 3 went from the array";
    EXPECT_EQ(host.bytes("NAME"), "abdefghij ");
    EXPECT_EQ(grid.Grid().Row(), 1);
}

TEST_F(ListMoves, TheScrollThumbJumpsToItsShareOfTheList)
{
    start(10, 4);
    // With ten active elements 70 leads to element 7, which is off the first page and becomes its
    // top row. 90 leads to element 9, which is already on screen, so the cursor goes to its row 3
    // and nothing scrolls.
    grid.ScrollToPosition(70, false);
    EXPECT_EQ(positions(), (std::vector<int32_t>{7, 8, 9, 10}));
    EXPECT_EQ(grid.Grid().Row(), 1);
    EXPECT_FALSE(grid.AtTop());
    grid.ScrollToPosition(90, false);
    EXPECT_EQ(positions(), (std::vector<int32_t>{7, 8, 9, 10})) << "a record on screen is selected";
    EXPECT_EQ(grid.Grid().Row(), 3);
}

TEST_F(ListMoves, KeysAndSelectionHandlers)
{
    start(3, 4);
    grid.Columns.GetItem(0)->Edit().AllowedChrs = "0123456789";
    QChar digit = u'7', letter = u'x';
    EXPECT_TRUE(grid.GridKeyPress(digit));
    EXPECT_FALSE(grid.GridKeyPress(letter)) << "a character outside AllowedChrs is dropped";

    grid.SetOnSelectRow([](TQELDataGrid&, int, int32_t, bool&) {});
    EXPECT_FALSE(grid.OnSelectRow) << "no .Select label";
    EXPECT_FALSE(grid.OnDblClick);
    // The label number must be set before the handler. The first handler was given while there was
    // none, and it was not kept, nor was a double click handler made from it.
    grid.SelectLabel = 8;
    int selected = 0;
    grid.SetOnSelectRow([&](TQELDataGrid&, int row, int32_t label, bool&) {
        EXPECT_EQ(label, 8);
        selected = row;
    });
    grid.SelectVisibleRow(2);
    // The double click runs the select handler with the cursor's row, 2, and the label set above.
    grid.OnDblClick();
    EXPECT_EQ(selected, 2);
}

}  // namespace
}  // namespace qel::ui
