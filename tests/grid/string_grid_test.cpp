// The string grid: its model without a widget, and the view drawing it offscreen.
#include "controls/grid/string_grid.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// A minimal cell object whose kind of 7 lets a test recognise the object it stored.
struct Marker : CellObject {
    int kind() const override { return 7; }
};

TEST(StringGridModel, CountsKeepCellsAndFixedPartsStayInside)
{
    StringGridModel grid;
    grid.SetCell(2, 3, "kept");
    grid.SetObject(2, 3, std::make_unique<Marker>());
    // Column 2 and row 3 still lie inside 4 columns by 8 rows, so the text and the object must
    // both survive these resizes.
    grid.SetColCount(4);
    grid.SetRowCount(8);
    EXPECT_EQ(grid.Cell(2, 3), "kept");
    ASSERT_NE(grid.Object(2, 3), nullptr);
    EXPECT_EQ(grid.Object(2, 3)->kind(), 7);

    // Row 6 falls outside when the count drops to 5, so growing back to 8 must show an empty cell:
    // what a shrink cuts off is dropped, not hidden.
    grid.SetCell(1, 6, "gone");
    grid.SetRowCount(5);
    grid.SetRowCount(8);
    EXPECT_EQ(grid.Cell(1, 6), "");

    // A grid never shrinks below one cell, and its fixed part never covers it all.
    grid.SetFixedRows(3);
    grid.SetRowCount(0);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.Cell(99, 99), "");
    grid.SetCell(99, 99, "nowhere");  // outside: nothing happens
}

TEST(StringGridModel, EveryMoveAsksTheVetoAndStaysInTheScrollableArea)
{
    StringGridModel grid;
    std::vector<std::pair<int, int>> asked;
    bool allow = false;
    grid.canSelectCell = [&](int c, int r) {
        asked.emplace_back(c, r);
        return allow;
    };
    EXPECT_FALSE(grid.MoveTo(2, 2));
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    allow = true;
    EXPECT_TRUE(grid.MoveTo(2, 3));
    // One refused and one allowed move make two questions. The three targets below are turned down
    // before the callback is reached, so the count stays at 2.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(grid.MoveTo(0, 3)) << "fixed column";
    EXPECT_FALSE(grid.MoveTo(2, 0)) << "fixed row";
    EXPECT_FALSE(grid.MoveTo(2, 9)) << "outside";
    EXPECT_EQ(asked.size(), 2u);
    // The current row 3 does not exist in a grid of two rows, so it falls back to row 1, the last
    // one left.
    grid.SetRowCount(2);  // shrinking moves the cell without asking
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(asked.size(), 2u);
}

// Rows inserted above carry the current cell, and a move's target, with their contents; the
// carrying asks nothing.
TEST(StringGridModel, RowsInsertedAboveCarryTheCellAndTheMovesTarget)
{
    StringGridModel grid;  // five rows, one fixed
    for (int r = 1; r < 5; ++r) grid.SetCell(1, r, QString::number(r));
    int asks = 0;
    bool insert = false;
    grid.canSelectCell = [&](int, int) {
        ++asks;
        // The exchange clears the flag as it reads it, so one armed move inserts one row. The
        // insertion happens inside the question, after the target was named and before the move is
        // finished.
        if (std::exchange(insert, false)) grid.InsertRowsCarryingCells(1, 1);
        return true;
    };
    ASSERT_TRUE(grid.MoveTo(1, 3));
    grid.InsertRowsCarryingCells(1, 1);
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Cell(1, grid.Row()), "3");
    insert = true;
    // After the first insertion row 2 holds "1". The callback pushes that text down to row 3, and
    // the move must land there rather than on the old number 2.
    EXPECT_TRUE(grid.MoveTo(1, 2));
    EXPECT_EQ(grid.Cell(1, grid.Row()), "1") << "the move goes to the row it asked about";
    EXPECT_EQ(asks, 2);
}

TEST(StringGridModel, EditorStartsFromTheCellAndCommitsOnlyAChange)
{
    StringGridModel grid;
    grid.SetCell(1, 1, "abc");
    EXPECT_FALSE(grid.ShowEditor()) << "the grid does not edit";
    grid.SetOptions(kDefaultGridOptions | goEditing);
    int commits = 0;
    // The callback stores the text itself, in upper case, so "XYZ" in the cell proves that the
    // commit went through it.
    grid.setEditText = [&](int c, int r, const QString& text) {
        ++commits;
        grid.SetCell(c, r, text.toUpper());
    };
    ASSERT_TRUE(grid.ShowEditor());
    EXPECT_EQ(grid.EditorText(), "abc");
    grid.HideEditor();
    EXPECT_EQ(commits, 0);
    grid.ShowEditor();
    grid.SetEditorText("xyz");
    grid.MoveTo(2, 1);  // a move hides the editor, which commits
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(grid.Cell(1, 1), "XYZ");
    // The move left the current cell in column 2, which this callback refuses although editing is
    // switched on.
    grid.canEditShow = [](int c, int) { return c != 2; };
    EXPECT_FALSE(grid.ShowEditor());
}

TEST(StringGridModel, GeometryFollowsTheOriginalGrid)
{
    StringGridModel grid;  // 64 x 24 cells, one-pixel lines
    grid.SetRowCount(10);
    // The height is 110: 25 for the fixed row with its line, 75 for three scrolling rows, and 10
    // left over. The partly shown fourth row must not be counted.
    grid.SetViewport(300, 24 + 1 + 3 * 25 + 10);
    EXPECT_EQ(grid.VisibleRowCount(), 3);
    EXPECT_EQ(grid.FittingRowCount(), 3);
    const CellRect rect = grid.CellRectOf(2, 2);
    EXPECT_EQ(rect.left, 2 * 65);
    EXPECT_EQ(rect.top, 2 * 25);
    int col = 0, row = 0;
    ASSERT_TRUE(grid.CellAt(rect.left + 3, rect.top + 3, col, row));
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 2);
    grid.SetTopRow(4);  // rows 1..3 scroll away
    EXPECT_TRUE(grid.CellRectOf(2, 2).empty());
    EXPECT_EQ(grid.CellRectOf(2, 4).top, 25);
    EXPECT_TRUE(grid.MoveTo(1, 9));
    // Three rows fit below the fixed one, so showing row 9 at the bottom puts row 7 on top.
    EXPECT_EQ(grid.TopRow(), 7) << "the current row is kept in view";
}

TEST(StringGridModel, MovingAColumnTakesItsCellsAndWidth)
{
    StringGridModel grid;
    for (int c = 0; c < 5; ++c) grid.SetCell(c, 1, QString::number(c));
    grid.SetColWidth(1, 10);
    grid.MoveColumn(1, 3);
    // Column 1 lands at position 3 and the two columns it passes shift left, so "123" becomes
    // "231".
    EXPECT_EQ(grid.Cell(1, 1) + grid.Cell(2, 1) + grid.Cell(3, 1), "231");
    EXPECT_EQ(grid.ColWidth(3), 10);
    grid.MoveColumn(3, 1);
    EXPECT_EQ(grid.Cell(1, 1) + grid.Cell(2, 1) + grid.Cell(3, 1), "123");
}

struct StringGridView : WithTestApp, ::testing::Test { };

TEST_F(StringGridView, ClicksAndKeysMoveThroughTheVeto)
{
    StringGridModel model;
    StringGrid view(model);
    view.resize(400, 200);
    view.show();
    model.SetCell(2, 2, "cell");
    int refused = 0;
    model.canSelectCell = [&](int c, int) {
        if (c == 3) ++refused;
        return c != 3;
    };
    const CellRect rect = model.CellRectOf(2, 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(rect.left + 5, rect.top + 5));
    EXPECT_EQ(model.Col(), 2);
    EXPECT_EQ(model.Row(), 2);
    // Right from column 2 asks for column 3, which the callback refuses and counts.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(model.Col(), 2);
    EXPECT_EQ(refused, 1);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(model.Row(), 3);
    EXPECT_FALSE(view.grab().isNull());
}

}  // namespace
}  // namespace qel::ui
