// The data grid's start, loading and windowing in list and file mode, over a recording
// host and without a screen.
#include "controls/grid/data_grid.h"

#include <gtest/gtest.h>

#include "controls/grid/string_grid.h"
#include "platform/message_queue.h"
#include "tests/controls/test_app.h"
#include "tests/grid/fake_grid_host.h"
#include "tests/grid/grid_harness.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::ui {
namespace {

// Joins the harness's members (`grid`, `host`, `dialogs`) to a gtest fixture, so every test starts
// with its own grid. The harness is a base of its own because RefusedSetUpsSayWhy builds further
// ones inside a test.
struct ListGrid : ListHarness, ::testing::Test { };

TEST_F(ListGrid, NoActiveElementsGiveOneEmptyRowAndAnActiveCountOfOne)
{
    startList(0, 10);
    EXPECT_TRUE(grid.Started());
    // The title row and one blank data row. An active count of 0 is raised to 1, and the new count
    // is also stored in the program's variable.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ActiveCount, 1);
    EXPECT_EQ(host.stored[kActiveRef], 1);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListGrid, AShortListShowsItsElementsAtTopAndAtEnd)
{
    startList(3, 10);
    ASSERT_TRUE(grid.Started());
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3}));
    // Cells are addressed by column, then row. Row 0 holds the titles, so element 3 stands in row
    // 3.
    EXPECT_EQ(grid.Grid().Cell(0, 3), "n3");
    EXPECT_TRUE(grid.AtTop());
    EXPECT_TRUE(grid.AtEnd());
    EXPECT_EQ(grid.GetElement(), 1);
    EXPECT_EQ(host.stored[kCounterRef], 1) << "the program's counter is set back to 1";
    EXPECT_EQ(grid.CurrentRow(), 1);
}

TEST_F(ListGrid, AMaximumAboveAnArrayIsLoweredWithTheMessage)
{
    // The answer has to be queued before the start, since the message comes up while startList is
    // running.
    dialogs->answer(IDOK);
    startList(3, 50);
    EXPECT_TRUE(grid.Started());
    EXPECT_EQ(grid.MaxElements, 10);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "The field: NAME has less array elements than the maximum specified."
                          "  The maximum amount will be reset to match this field value.");
}

TEST_F(ListGrid, NoElementNumberReachesPastTheArrays)
{
    // More active elements than the arrays hold, and no maximum at all.
    startList(25, 0, 10, 12);
    // The missing maximum becomes the array size, 10, and the 25 active elements are cut to it. Of
    // the 12 visible rows only 10 get an element.
    EXPECT_EQ(grid.MaxElements, 10);
    EXPECT_EQ(grid.ActiveCount, 10);
    EXPECT_EQ(positions().size(), 10u);
    const struct {
        char mode;
        int32_t number;
        int32_t element;
    } cases[] = {
        {'%', 1, 1}, {'%', 100, 10}, {'%', 55, 6}, {'D', 0, 10}, {'D', 99, 10}, {'D', -3, 1},
        {'L', 0, 10}, {'F', 0, 1},
    };
    // A percentage is taken of the 10 elements: 55 percent is 5.5 and gives element 6, while 1
    // percent still gives element 1. For D, 0 and 99 go to the last element and a negative number
    // to the first.
    for (const auto& c : cases) {
        grid.FetchRow(c.mode, c.number);
        EXPECT_EQ(grid.GetElement(), c.element) << c.mode << c.number;
        // Filling a row after each fetch makes the grid use the element it chose, so the
        // readOutside check below covers every case.
        grid.FillRow(1);
    }
    EXPECT_FALSE(readOutside());
    // The last case fetched the first element, so there is no prior one to go to.
    EXPECT_EQ(grid.FetchRow('P'), kStatusEnd);
}

TEST_F(ListGrid, RefusedSetUpsSayWhy)
{
    const struct {
        const char* what;
        std::function<void(ListHarness&)> prepare;
        const char* message;
    } cases[] = {
        {"counter type", [](ListHarness& g) { g.grid.CounterType = 'A'; },
         "Field used as counter in ListM must be type I or R"},
        {"no visible row", [](ListHarness& g) { g.visibleRows(0); },
         "You must have at least 1 row visible to start up the grid."},
        {"unknown field", [](ListHarness& g) { g.grid.Columns.GetItem(0)->SetFieldName("NOPE"); },
         "The field: NOPE is not part of this program, and the grid will not be displayed "
         "properly."},
        {"unbound grid", [](ListHarness& g) { g.grid.SetHost(nullptr); },
         "Data Grid Internal Error #101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new harness, because `prepare` leaves the grid unusable. It is first
        // started with good settings, so that the refusal can only come from the one thing
        // `prepare` changed.
        ListHarness g;
        g.startList(3, 10);
        c.prepare(g);
        g.dialogs->answer(IDOK);
        g.grid.StartGrid();
        EXPECT_FALSE(g.grid.Started());
        ASSERT_FALSE(g.boxes().empty());
        EXPECT_EQ(g.boxes().back(), c.message);
    }
}

TEST_F(ListGrid, RowsBeyondTheMaximumAreRefused)
{
    startList(3, 4);
    dialogs->answer(IDOK);
    // Three active elements plus 2 would make 5, above the maximum of 4. The refusal must leave
    // the title row and the three data rows as they were; adding 1 then reaches the maximum
    // exactly and is allowed.
    EXPECT_FALSE(grid.AppendRows(2, true, true));
    EXPECT_EQ(boxes().back(), "If you add 2 you will exceed the maximum number of rows for "
                              "this grid.  This add will not be allowed.");
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_TRUE(grid.AppendRows(1, true, true));
    EXPECT_EQ(grid.ActiveCount, 4);
    EXPECT_EQ(grid.Grid().Cell(0, 4), "n4");
}

TEST_F(ListGrid, CheckBoxesToggleUnlessReadOnlyAndTheChangeHandlerDecides)
{
    host.addArray("FLAG", {"Y", "n", "TRUE"});
    grid.SetColCount(2);
    TQELDGItem& box = *grid.Columns.GetItem(1);
    box.SetFieldName("FLAG");
    box.SetEditor(TEditorType::edCheckBox);
    // The maximum is 3 because FLAG has only three elements; a larger one would bring up the
    // message that lowers it.
    startList(3, 3, 3);
    ASSERT_TRUE(grid.CellGraphicsActive());
    for (int row = 1; row <= 3; ++row) EXPECT_TRUE(grid.IsCheckBoxCell(1, row)) << row;
    EXPECT_TRUE(grid.CheckBoxGet(1, 1));
    EXPECT_FALSE(grid.CheckBoxGet(1, 2));
    EXPECT_TRUE(grid.CheckBoxGet(1, 3)) << "TRUE reads as checked";
    EXPECT_FALSE(grid.IsCheckBoxCell(0, 1));

    QString offered;
    // The handler is offered the new text before it is stored, and whatever it leaves in
    // `event.text` is what counts. Here "N" is offered and "Y" put back, so the box stays checked
    // although the toggle reports success.
    box.OnCellChange = [&](CellEvent& event) {
        offered = event.text;
        EXPECT_EQ(event.kind, ceCellChange);
        EXPECT_EQ(event.position, 1);
        event.text = "Y";  // the handler keeps it checked
    };
    EXPECT_TRUE(grid.CheckBoxToggle(1, 1, true));
    EXPECT_EQ(offered, "N");
    EXPECT_TRUE(grid.CheckBoxGet(1, 1));
    box.OnCellChange = nullptr;
    EXPECT_TRUE(grid.CheckBoxToggle(1, 1, true));
    EXPECT_FALSE(grid.CheckBoxGet(1, 1));
    // The last argument says whether read-only is respected: with true the toggle is refused, with
    // false it goes through and checks the box again.
    box.SetReadOnly(true);
    EXPECT_FALSE(grid.CheckBoxToggle(1, 1, true));
    EXPECT_TRUE(grid.CheckBoxToggle(1, 1, false));
    EXPECT_TRUE(grid.CheckBoxGet(1, 1));
}

TEST_F(ListGrid, TheMoveLabelRunsOncePerRecord)
{
    startList(3, 10);
    // The label is set after the start, so only the two captures can run it. The second capture
    // finds the same record and must not run it again.
    grid.SetMovePrgLoc(33);
    grid.CaptureRow();
    grid.CaptureRow();
    EXPECT_EQ(host.ran, (std::vector<int32_t>{33}));
    EXPECT_EQ(grid.Columns.GetItem(0)->CurrentText, "n1");
}

TEST_F(ListGrid, AResizeReloadsTheWindowAndRefusesNoRows)
{
    startList(10, 10, 10, 3);
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3}));
    // The handlers are attached after the start, so the counts show what RedisplayAll alone
    // causes: one exit and one enter, however many rows are reloaded.
    int entered = 0, left = 0;
    grid.OnEnter = [&] { ++entered; };
    grid.OnExit = [&] { ++left; };
    visibleRows(5);
    grid.RedisplayAll();
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    // Losing the last visible row stops a running grid, with a message that needs its answer
    // queued first.
    visibleRows(0);
    dialogs->answer(IDOK);
    grid.ResetNumberOfRows();
    EXPECT_FALSE(grid.Started());
    EXPECT_EQ(boxes().back(), "You cannot have less than 1 row visible.");
}

struct Navigator : GridNavigatorLink {
    // The initial values differ from the 0, 0 and false that ClearGrid must send, so a call that
    // is never made fails the test.
    int32_t file = -1, key = -1;
    bool active = true;
    void SetGridFile(int32_t f, int32_t k) override { file = f, key = k; }
    void SetGridLinkActive(bool a) override { active = a; }
};

TEST_F(ListGrid, ClearGridResetsAndDetaches)
{
    startList(3, 10);
    grid.SetGridFileHandle(4);
    grid.SetGridFileKeyNum(2);
    grid.ForCondition = {'L', 1};
    grid.SetUpCase(true);
    Navigator navigator;
    grid.Navigator = &navigator;
    grid.ClearGrid();
    EXPECT_FALSE(grid.Started());
    // One blank data row is left below the fixed rows, and a grid without records counts as both
    // at the top and at the end.
    EXPECT_EQ(grid.RowCount(), grid.FixedRows() + 1);
    EXPECT_EQ(grid.RowPositionCount(), grid.RowCount());
    EXPECT_EQ(grid.Grid().Cell(0, 1), "");
    EXPECT_EQ(grid.ActiveCount, 0);
    EXPECT_EQ(grid.MaxElements, 0);
    EXPECT_EQ(grid.ForCondition, Operand{});
    EXPECT_FALSE(grid.UpCase());
    EXPECT_EQ(grid.GridFileHandle(), 0);
    EXPECT_EQ(grid.GridFileKeyNum(), 0);
    EXPECT_TRUE(grid.AtTop() && grid.AtEnd());
    EXPECT_FALSE(grid.Busy());
    EXPECT_EQ(navigator.file, 0);
    EXPECT_EQ(navigator.key, 0);
    EXPECT_FALSE(navigator.active);
}

struct FileGrid : GridHarness, ::testing::Test {
    FileGrid()
    {
        for (int i = 1; i <= 20; ++i) host.records.push_back(i * 10);
        // The array can stay empty: the name only has to be found by LookupField, and while there
        // are records the host makes each text from the current position.
        host.addArray("NAME", {});
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        // No Pre label, as the binder leaves a column without one; location 0 is a label.
        grid.Columns.GetItem(0)->PrePrgLoc = -1;
        grid.SetGridFileHandle(3);
        grid.SetGridFileKeyNum(1);
    }
};

TEST_F(FileGrid, AStartNearTheEndIsBackFilledWithEarlierRecords)
{
    visibleRows(5);
    // The fake host takes the key's reference as the position to start from. The records 180, 190
    // and 200 fill three of the five rows, so 160 and 170 are fetched from before them and the
    // starting record ends up in row 3.
    grid.StartKey = {'A', 180};
    grid.StartGrid();
    ASSERT_TRUE(grid.Started());
    EXPECT_EQ(positions(), (std::vector<int32_t>{160, 170, 180, 190, 200}));
    EXPECT_EQ(grid.Grid().Row(), 3) << "the starting record's row";
    EXPECT_EQ(host.current, 180);
    EXPECT_EQ(grid.Grid().Cell(0, 1), "R160");
    EXPECT_TRUE(grid.AtEnd());
    EXPECT_FALSE(grid.AtTop());
}

TEST_F(FileGrid, AFullWindowFromTheFirstRecord)
{
    visibleRows(4);
    grid.StartGrid();
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(grid.FirstRecord(), 10);
    EXPECT_FALSE(grid.AtEnd());
    EXPECT_EQ(grid.Grid().Row(), 1);
}

TEST_F(FileGrid, AnEmptyScanStartsEmptyButARecordFailingForDoesNot)
{
    host.records.clear();
    visibleRows(5);
    grid.StartGrid();
    EXPECT_TRUE(grid.Started());
    EXPECT_EQ(host.clears, 1);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0}));

    for (int i = 1; i <= 5; ++i) host.records.push_back(i * 10);
    // With a current record and no start key the host's StartScan succeeds without testing the
    // condition. Record 30 then fails `p < 30`, and the grid must not start, although 10 and 20
    // would pass.
    host.current = 30;
    host.conditions[kForRef] = [](int32_t p) { return p < 30; };
    grid.ForCondition = {'L', kForRef};
    grid.StartGrid();
    EXPECT_FALSE(grid.Started());
    EXPECT_EQ(host.clears, 2);
}

TEST_F(FileGrid, StartAtEndMovesToTheLastRecordOnceMessagesRun)
{
    visibleRows(5);
    grid.SetStartAtEnd(true);
    grid.StartGrid();
    // The start itself still loads from the first record; the move to the end is a posted message
    // and happens only in dispatch.
    EXPECT_EQ(positions(), (std::vector<int32_t>{10, 20, 30, 40, 50}));
    PostedMessages().dispatch();
    EXPECT_EQ(positions(), (std::vector<int32_t>{160, 170, 180, 190, 200}));
    EXPECT_EQ(grid.Grid().Row(), 5);
    EXPECT_EQ(host.current, 200);
    EXPECT_TRUE(grid.AtEnd());
}

TEST_F(FileGrid, ALockedRecordLeavesEditingForRowSelection)
{
    visibleRows(3);
    grid.SetOptions((kDataGridOptions & ~goRowSelect) | goEditing);
    grid.StartGrid();
    host.lockedPosition = 20;
    host.log.clear();
    grid.LoadRowRecord(2);
    EXPECT_FALSE(grid.Options() & goEditing);
    EXPECT_TRUE(grid.Options() & goRowSelect);
    // The read with a lock is answered as locked, so the grid gives up editing and reads the same
    // record again without one.
    EXPECT_EQ(host.log, (std::vector<std::string>{"find D 20 lock", "find D 20 nolock"}));
}

TEST_F(FileGrid, UpdatesFromTheProgramRespectEveryGuard)
{
    visibleRows(3);
    grid.StartGrid();
    // Counts the field texts read during `act`. The grid has one column, so refreshing one row
    // gives 1 and a blocked update gives 0.
    auto reads = [&](auto act) {
        host.fieldReads.clear();
        host.log.clear();
        act();
        return host.fieldReads.size();
    };
    grid.SetNoAutoUpdate(true);
    EXPECT_EQ(reads([&] { grid.UpdateRowFromProgram(0); }), 0u);
    grid.SetNoAutoUpdate(false);
    grid.BeginBusy();
    EXPECT_EQ(reads([&] { grid.UpdateRowFromProgram(0); }), 0u);
    grid.EndBusy();
    grid.SuspendUpdates();
    grid.SuspendUpdates();
    EXPECT_EQ(reads([&] { grid.UpdateRowFromProgram(0); }), 0u);
    // A single resume ends both suspensions: the lock is back at 0 and the row is refreshed once.
    EXPECT_EQ(reads([&] { grid.ResumeUpdates(); }), 1u) << "resuming refreshes the row";
    EXPECT_EQ(grid.UpdateLock(), 0);

    host.current = 30;  // the program moved on: a call with 0 reads the row's record again
    EXPECT_EQ(reads([&] { grid.UpdateRowFromProgram(0); }), 1u);
    // Row 1 holds record 10, so that record is fetched again, without a lock, before the row is
    // filled.
    EXPECT_EQ(host.log, (std::vector<std::string>{"find D 10 nolock"}));
    EXPECT_EQ(reads([&] { grid.UpdateRowFromProgram(grid.Grid().Row()); }), 1u);
    EXPECT_TRUE(host.log.empty()) << "the current row's own number fills from the program";
}

TEST_F(FileGrid, RedisplayCurrentStepsToTheRecordInAShortList)
{
    host.records = {10, 20, 30};
    visibleRows(5);
    grid.StartGrid();
    ASSERT_EQ(positions(), (std::vector<int32_t>{10, 20, 30}));
    grid.Grid().SetRow(3);
    grid.RedisplayCurrent();
    EXPECT_EQ(grid.Grid().Row(), 3);
    EXPECT_EQ(host.current, 30);
    // RedisplayCurrent brought the host to the selected row's record; RedisplayActive goes the
    // other way and moves the selection to the program's record.
    host.current = 20;
    grid.RedisplayActive();
    EXPECT_EQ(grid.Grid().Row(), 2);
}

// The order of the bases matters: WithTestApp is constructed before the grid and destroyed after
// it, so what it sets up is there for the widget's whole life.
struct ListGridView : WithTestApp, ListGrid { };

TEST_F(ListGridView, TheViewsViewportSetsTheWindowSize)
{
    StringGrid view(grid.Grid());
    // The 5 spare pixels are less than a row of 19, so they must not count as a sixth data row.
    view.resize(300, 6 * 19 + 2 * view.frameWidth() + 5);  // a title row and five data rows
    view.show();
    // The harness gives no visible rows here (the last 0), so the window of five can only come
    // from the view, which has to be shown before the start.
    startList(10, 10, 10, 0);
    ASSERT_TRUE(grid.Started()) << "the view gave the grid its viewport";
    EXPECT_EQ(grid.MaxRows(), 5);
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(grid.VisibleRows(), 5);
    EXPECT_FALSE(view.grab().isNull());
}

}  // namespace
}  // namespace qel::ui
