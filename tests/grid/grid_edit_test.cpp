// Cell editing on a list-mode grid over the recording host: which cell a refused choice
// ends on, Pre events that change or refuse the cell, the grid's own cell and row keys, the
// end-edit check and editor controls that close once into the cell they opened on.
#include <gtest/gtest.h>

#include "controls/grid/data_grid.h"
#include "platform/message_queue.h"
#include "platform/window_messages.h"
#include "tests/grid/grid_harness.h"

namespace qel::ui {
namespace {

constexpr GridOptions kEditing = (kDataGridOptions & ~goRowSelect) | goEditing;

// Four columns A..D over arrays of eight elements, five of them active, four rows shown.
struct EditGrid : ListHarness, ::testing::Test {
    // Column D holds check boxes when asked.
    void make(int active = 5, bool boxes = false)
    {
        grid.SetColCount(4);
        for (int c = 0; c < 4; ++c) {
            const QString name = QString(QChar('A' + c));
            std::vector<QString> values;
            for (int i = 1; i <= 8; ++i) values.push_back(name + QString::number(i));
            host.addArray(name, values);
            TQELDGItem& column = *grid.Columns.GetItem(c);
            column.SetFieldName(name);
            column.PrePrgLoc = column.PostPrgLoc = column.ClickPrgLoc = -1;
        }
        if (boxes) grid.Columns.GetItem(3)->SetEditor(TEditorType::edCheckBox);
        grid.SetOptions(kEditing);
        startOn("A", active, 8, 4);
        ASSERT_TRUE(grid.Started());
        grid.GridEntered();
    }
    TQELDGItem& column(int c) { return *grid.Columns.GetItem(c); }
    // Runs what the grid posted to itself; a choice that kept posting would fail here.
    void pump()
    {
        int n = 0;
        while (auto m = PostedMessages().take()) {
            ASSERT_LT(++n, 40) << "the grid keeps moving by itself";
            grid.handleMessage(*m);
        }
    }
    std::pair<int, int> cell() const { return {grid.Grid().Col(), grid.Grid().Row()}; }
    // Column 1 edits with a spin, whose control `editors` stand in for; opened on row 2.
    void openSpin(GridEditorSet& editors)
    {
        column(1).SetEditor(TEditorType::edSpinEdit);
        grid.SetEditors(&editors);
        ASSERT_TRUE(grid.Grid().MoveTo(1, 2));
        ASSERT_TRUE(grid.ShowCellEditor());
    }
};

TEST_F(EditGrid, AReadOnlyCellIsSkippedOnlyWhenEnterAdvances)
{
    make();
    column(2).SetReadOnly(true);
    ASSERT_TRUE(grid.Grid().MoveTo(1, 1));
    EXPECT_FALSE(grid.Grid().MoveTo(2, 1));
    pump();
    EXPECT_EQ(cell(), std::make_pair(1, 1)) << "without AdvanceOnEnter back on column 1";

    grid.Navigation.AdvanceOnEnter = true;
    EXPECT_FALSE(grid.Grid().MoveTo(2, 1));
    pump();
    EXPECT_EQ(cell(), std::make_pair(3, 1)) << "with it on to the column after";

    EXPECT_FALSE(grid.Grid().MoveTo(2, 1)) << "moving left onto it";
    pump();
    EXPECT_EQ(cell(), std::make_pair(1, 1));
}

TEST_F(EditGrid, APreThatAlwaysRefusesEndsOnTheLastAcceptedCell)
{
    for (bool advance : {false, true}) {
        SCOPED_TRACE(advance);
        make();
        ASSERT_TRUE(grid.Grid().MoveTo(1, 1));
        int pres = 0;
        for (int c = 0; c < 4; ++c)
            column(c).OnCellPre = [&](CellEvent& e) {
                ++pres;
                e.accept = false;
            };
        grid.Navigation.AdvanceOnEnter = advance;
        EXPECT_FALSE(grid.Grid().MoveTo(2, 1));
        pump();
        EXPECT_FALSE(grid.Grid().MoveTo(3, 3)) << "another row";
        pump();
        EXPECT_EQ(cell(), std::make_pair(1, 1));
        EXPECT_EQ(host.stored[kCounterRef], 1) << "the counter names the cursor's row again";
        EXPECT_TRUE(PostedMessages().empty());
        EXPECT_LT(pres, 12);
        for (int c = 0; c < 4; ++c) column(c).OnCellPre = nullptr;
        grid.Navigation.AdvanceOnEnter = false;
    }
}

TEST_F(EditGrid, APreEventSeesAndChangesTheCellAndCheckBoxesReadItsAnswer)
{
    make(5, true);
    column(1).OnCellPre = [](CellEvent& e) {
        EXPECT_EQ(e.kind, ceCellPre);
        EXPECT_EQ(e.position, 2);
        EXPECT_EQ(e.text, "B2");
        e.text = "changed";
    };
    ASSERT_TRUE(grid.Grid().MoveTo(1, 2));
    EXPECT_EQ(grid.Grid().Cell(1, 2), "changed");
    column(1).OnCellPre = nullptr;

    const std::pair<const char*, bool> answers[] = {
        {".t.", true}, {"TRUE", true}, {"y", true}, {"false", false}, {"", false}};
    for (const auto& [answer, checked] : answers) {
        SCOPED_TRACE(answer);
        QString offered;
        column(3).OnCellPre = [&](CellEvent& e) {
            offered = e.text;
            e.text = answer;
        };
        grid.CheckBoxSet(3, 3, !checked);
        ASSERT_TRUE(grid.Grid().MoveTo(3, 3));
        EXPECT_EQ(offered, checked ? "N" : "Y") << "the Pre event sees the box as Y or N";
        EXPECT_EQ(grid.CheckBoxGet(3, 3), checked);
        EXPECT_EQ(grid.Grid().Cell(3, 3), checked ? "Y" : "N");
        ASSERT_TRUE(grid.Grid().MoveTo(1, 3));
    }
}

TEST_F(EditGrid, SpaceTogglesOnlyAnEditableCheckBoxAndEveryOtherKeyIsAChange)
{
    make(5, true);
    ASSERT_TRUE(grid.Grid().MoveTo(3, 1));
    std::vector<int> kinds;
    column(3).OnCellClick = [&](CellEvent& e) { kinds.push_back(e.kind); };
    column(3).SetReadOnly(true);
    const bool before = grid.CheckBoxGet(3, 1);
    grid.GridKeyAfter(VK_SPACE, 0);
    EXPECT_EQ(grid.CheckBoxGet(3, 1), before);
    EXPECT_TRUE(kinds.empty());

    column(3).SetReadOnly(false);
    grid.GridKeyAfter(VK_SPACE, 0);
    EXPECT_NE(grid.CheckBoxGet(3, 1), before);
    EXPECT_EQ(kinds, (std::vector<int>{ceCheckBoxClick}));

    std::vector<QString> changes;
    column(3).OnCellChange = [&](CellEvent& e) {
        EXPECT_EQ(e.kind, ceCellChange);
        changes.push_back(e.text);
    };
    grid.GridKeyAfter(VK_RIGHT, 0);
    EXPECT_EQ(changes.size(), 1u) << "arrows too";
}

TEST_F(EditGrid, InsertAfterMakesTheNewRowCurrentAndDeleteAsksTheNavigator)
{
    make(4);
    grid.Navigation.AllowInsertRow = true;
    grid.Navigation.InsertPosition = TNavigation::pInsertAfter;
    ASSERT_TRUE(grid.Grid().MoveTo(1, 3));
    int autoInserted = 0;
    grid.OnAutoInsertRow = [&](int row) { autoInserted = row; };
    grid.GridKeyAfter(VK_INSERT, 0);
    EXPECT_EQ(grid.Grid().Row(), 4);
    EXPECT_EQ(autoInserted, 4);
    EXPECT_EQ(grid.ActiveCount, 5);

    struct Navigator : GridNavigatorLink {
        void SetGridFile(int32_t, int32_t) override { }
        void SetGridLinkActive(bool) override { }
        bool ConfirmDelete() const override { return true; }
        QString ConfirmDeleteMsg() const override { return "Delete it?"; }
    } navigator;
    grid.Navigator = &navigator;
    grid.Navigation.AllowDeleteRow = true;
    dialogs->answer(IDNO);
    grid.GridKeyAfter(VK_DELETE, 0);
    EXPECT_EQ(boxes().back(), "Delete it?");
    EXPECT_EQ(grid.ActiveCount, 5) << "No deletes nothing";
    dialogs->answer(IDYES);
    grid.GridKeyAfter(VK_DELETE, 0);
    EXPECT_EQ(grid.ActiveCount, 4);
}

TEST_F(EditGrid, EnteringTheGridStartsOnTheFirstEditableCellAndLeavingRemembersIt)
{
    make();
    column(0).SetReadOnly(true);
    column(1).SetReadOnly(true);
    ASSERT_TRUE(grid.Grid().MoveTo(3, 2));
    host.arrays[2][1] = "C2 changed";  // the program changed the row's element
    grid.EnterFirstEditableCell();
    EXPECT_EQ(cell(), std::make_pair(2, 2));
    EXPECT_EQ(grid.Grid().Cell(2, 2), "C2 changed") << "the row is read again";

    int posts = 0;
    column(2).OnCellPost = [&](CellEvent&) { ++posts; };
    grid.LeaveGrid();
    EXPECT_EQ(posts, 1);
    grid.GridExited();
    grid.GridEntered();
    EXPECT_EQ(cell(), std::make_pair(2, 2));
    EXPECT_TRUE(grid.Entered());
}

// An editor control that remembers how often it was closed.
struct CountingEditors : GridEditorSet {
    int opened = 0, closed = 0;
    QString value = "typed";
    bool Open(TEditorType, int, int) override { return ++opened > 0; }
    bool Close(QString& text) override
    {
        ++closed;
        text = value;
        return true;
    }
    void PrepareTime(int, const QString&) override { }
};

TEST_F(EditGrid, AnEditorControlClosesOnceIntoTheCellItOpenedOn)
{
    make();
    CountingEditors editors;
    openSpin(editors);
    EXPECT_TRUE(grid.CellEditorOpen());
    EXPECT_FALSE(grid.Grid().EditorShowing()) << "the spin stands in for the text editor";
    grid.StoreEditorToCell();
    grid.StoreEditorToCell();
    grid.HideCellEditor();
    EXPECT_EQ(editors.closed, 1);
    EXPECT_EQ(grid.Grid().Cell(1, 2), "typed");

    // The rows change under an open editor (a label inserts a row there): its value
    // belongs to the row that moved down, not to the new one.
    editors.value = "late";
    EXPECT_TRUE(grid.ShowCellEditor());
    grid.Navigation.AllowInsertRow = true;
    grid.InsertKey(0);
    grid.HideCellEditor();
    EXPECT_EQ(editors.closed, 2);
    EXPECT_EQ(grid.Grid().Cell(1, 2), "");
    EXPECT_EQ(grid.Grid().Cell(1, 3), "typed");

    // Moving to another cell closes the editor first, into its own cell.
    editors.value = "moved";
    EXPECT_TRUE(grid.ShowCellEditor());
    ASSERT_TRUE(grid.Grid().MoveTo(2, 2));
    EXPECT_EQ(grid.Grid().Cell(1, 2), "moved");
    EXPECT_FALSE(grid.CellEditorOpen());
}

TEST_F(EditGrid, ADeletedColumnChangesTheGridUnderAnEditorAndALabel)
{
    make();
    CountingEditors editors;
    openSpin(editors);
    const QString next = grid.Grid().Cell(2, 2);
    // A label deletes the edited column: the column after it moves into its place.
    grid.DeleteColumn(1 - grid.FixedCols() + 1);
    grid.HideCellEditor();
    EXPECT_EQ(editors.closed, 1);
    EXPECT_EQ(grid.Grid().Cell(1, 2), next) << "the value went into another column's cell";

    // A Post event that deletes a column: the choice it was asked for is given up.
    column(1).OnCellPost = [&](CellEvent&) { grid.DeleteColumn(grid.ScrollableColumns()); };
    EXPECT_FALSE(grid.Grid().MoveTo(0, 2));
    EXPECT_EQ(cell(), std::make_pair(1, 2));
}

TEST_F(EditGrid, AnEditorControlOverARowThatScrolledAwayWritesNothing)
{
    make(8);
    column(1).SetEditor(TEditorType::edSpinEdit);
    CountingEditors editors;
    grid.SetEditors(&editors);
    ASSERT_TRUE(grid.Grid().MoveTo(1, 4));
    ASSERT_TRUE(grid.ShowCellEditor());
    // The last row shown moves on: the rows scroll, and row 4 now shows element 5.
    grid.NextRow(false);
    ASSERT_EQ(grid.RowPosition(4), 5);
    grid.HideCellEditor();
    EXPECT_EQ(editors.closed, 1);
    EXPECT_EQ(grid.Grid().Cell(1, 4), "B5") << "element 5 never had the editor";
    EXPECT_EQ(grid.Grid().Cell(1, 3), "B4");
}

TEST_F(EditGrid, TheEndEditCheckLeavesACellItDidNotRememberAlone)
{
    make();
    ASSERT_EQ(cell(), std::make_pair(0, 1));  // entered here, so remembered here
    int events = 0;
    grid.OnEndEdit = [&](int, bool&, QString&, int) { ++events; };
    // The cursor moves by keys, which remember nothing; the text is that of the new cell.
    ASSERT_TRUE(grid.Grid().MoveTo(1, 2));
    grid.Grid().SetCell(1, 2, "typed");
    EXPECT_TRUE(grid.EndCellEdit("typed"));
    EXPECT_EQ(grid.Grid().Cell(0, 1), "A1");
    EXPECT_EQ(events, 0);
    ASSERT_TRUE(grid.Grid().MoveTo(2, 3));
    grid.GridExited();
    EXPECT_EQ(grid.Grid().Cell(1, 2), "typed") << "leaving the grid copies no cell over another";
    EXPECT_EQ(grid.Grid().Cell(2, 3), "C3");

    // Once remembered, a change of that cell runs the check.
    grid.GridEntered();
    grid.Grid().SetCell(2, 3, "C3 new");
    EXPECT_TRUE(grid.EndCellEdit("C3 new"));
    EXPECT_EQ(events, 1);
}

TEST_F(EditGrid, ARefusedEndEditPutsTheOldTextBackAndReturnsToTheCell)
{
    make();
    ASSERT_TRUE(grid.Grid().MoveTo(1, 1));
    grid.RememberCell(1, 1);
    QString seen;
    grid.OnEndEdit = [&](int col, bool& ok, QString& text, int row) {
        EXPECT_EQ(col, 1);
        EXPECT_EQ(row, 1);
        seen = text;
        ok = text != "bad";
    };
    EXPECT_TRUE(grid.EndCellEdit("B1")) << "no change, no event";
    EXPECT_TRUE(seen.isEmpty());
    grid.Grid().SetCell(1, 1, "bad");
    EXPECT_FALSE(grid.EndCellEdit("bad"));
    EXPECT_EQ(seen, "bad");
    EXPECT_EQ(grid.Grid().Cell(1, 1), "B1");
    EXPECT_TRUE(grid.Grid().EditorShowing()) << "the editor opens again";
    grid.HideCellEditor();
    EXPECT_TRUE(grid.EndCellEdit("good"));
    EXPECT_EQ(grid.Grid().Cell(1, 1), "good");
}

}  // namespace
}  // namespace qel::ui
