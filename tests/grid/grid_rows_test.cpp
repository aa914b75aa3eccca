// Rows over program arrays: the element operations on one array, and the grid's row
// insertion, deletion and moving keeping every bound array, the row table and the active
// count in step.
#include <gtest/gtest.h>

#include <string>

#include "controls/grid/array_elements.h"
#include "controls/grid/data_grid.h"
#include "tests/controls/test_app.h"
#include "tests/grid/fake_grid_host.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::ui {
namespace {

using namespace std::string_literals;

// Runs one element operation over a copy of the bytes and returns that copy, changed or not. The
// size is the width of one element, so "aaabbbccc" with size 3 is an array of three. When done is
// given it receives what the operation reported.
std::string apply(char type, int32_t size, std::string bytes, char op, int32_t a, int32_t b,
                  bool* done = nullptr)
{
    // The span looks straight into the local string, so whatever the operation writes is what gets
    // returned.
    ArrayElements array{type, size,
                        std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())};
    const bool ok = ApplyElementOperation(array, op, a, b);
    if (done) *done = ok;
    return bytes;
}

TEST(ElementOperations, ShiftBlankAndMoveWithinTheArray)
{
    struct Case {
        char op;
        int32_t a, b;
        std::string want;
    };
    // The first number is an element counted from 1 and the second a count, except in a move,
    // where it is the target element. Deleting element 2 closes the gap and blanks the end;
    // inserting there pushes e out of the array.
    const Case cases[] = {
        {kElementsDelete, 2, 1, "acde "}, {kElementsInsert, 2, 1, "a bcd"},
        {kElementsMove, 2, 4, "adbce"},   {kElementsMove, 4, 2, "acdbe"},
        {kElementsMove, 3, 3, "abcde"},   {kElementsClear, 2, 2, "a  de"},
        {kElementsDelete, 4, 2, "abc  "}, {kElementsInsert, 1, 5, "     "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply('A', 1, "abcde", c.op, c.a, c.b), c.want) << c.op << c.a << "," << c.b;
    // Elements wider than a byte move whole; blanks are spaces for A and zeros otherwise.
    EXPECT_EQ(apply('A', 3, "aaabbbccc", kElementsDelete, 1, 1), "bbbccc   ");
    // A zeroed element of 8 bytes opens in front, the x element becomes the second and the y
    // element is lost.
    EXPECT_EQ(apply('R', 8, "xxxxxxxxyyyyyyyy", kElementsInsert, 1, 1), std::string(8, '\0') + "xxxxxxxx");
}

TEST(ElementOperations, NumbersOutsideTheArrayChangeNothing)
{
    struct Case {
        char op;
        int32_t a, b;
    };
    // A range that fits only in part is refused whole, not clipped: deleting 2 from element 5
    // would need an element 6. X names no operation.
    const Case cases[] = {
        {kElementsDelete, 5, 2}, {kElementsInsert, 6, 1}, {kElementsClear, 0, 1},
        {kElementsClear, 1, 0},  {kElementsClear, 1, -3}, {kElementsMove, 0, 2},
        {kElementsMove, 2, 6},   {'X', 1, 1},
    };
    for (const Case& c : cases) {
        // Starts as true, so a false can only have come from the operation.
        bool done = true;
        EXPECT_EQ(apply('A', 1, "abcde", c.op, c.a, c.b, &done), "abcde") << c.op << c.a << "," << c.b;
        EXPECT_FALSE(done);
    }
    bool done = true;
    EXPECT_EQ(apply('A', 0, "abc", kElementsClear, 1, 1, &done), "abc");
    EXPECT_FALSE(done);
}

constexpr uint32_t kActiveRef = 101;

// A list of two columns bound to the same array NAME and an extra field QTY.
struct RowsGrid : ::testing::Test {
    ScopedDialogs dialogs;
    // Declared before the grid, so the host is still alive while the grid is destroyed.
    FakeGridHost host;
    TQELDataGrid grid;

    // The viewport is one title row plus the visible data rows, 19 pixels each. With 5 active
    // elements, 10 visible rows leave room below the list, 5 just fill the page and 3 make the
    // list longer than the page.
    void start(int active, int maxElements, int visible = 10, const QString& second = "NAME")
    {
        host.addBytes("NAME", 'A', 1, "abcde");
        host.addAlias("ALIAS", "NAME");
        host.addBytes("QTY", 'B', 1, "12345");
        grid.SetHost(&host);
        grid.SetColCount(2);
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        grid.Columns.GetItem(1)->SetFieldName(second);
        grid.ExtraFields.emplace_back();
        grid.ExtraFields.back().SetFieldName("QTY");
        grid.ListSetUp = true;
        grid.CounterType = 'R';
        grid.ActiveCountField = {'F', kActiveRef};
        grid.ActiveCount = active;
        grid.MaxElements = maxElements;
        grid.Grid().SetViewport(300, 19 + visible * 19);
        grid.StartGrid();
    }
    // The element number behind each data row from the top down; starting at FixedRows leaves the
    // title out.
    std::vector<int32_t> positions() const
    {
        std::vector<int32_t> out;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) out.push_back(grid.RowPosition(r));
        return out;
    }
    // Joins the cell texts of a column. An empty cell adds nothing, so five rows can yield four
    // letters.
    QString column(int col) const
    {
        QString out;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) out += grid.Grid().Cell(col, r);
        return out;
    }
};

TEST_F(RowsGrid, DeletingARowShiftsEveryArrayOnceAndRenumbers)
{
    start(5, 5);
    ASSERT_EQ(column(0), "abcde");
    // Both columns are bound to NAME, so a shift for each column would take c away as well and
    // leave "ade  ".
    grid.DeleteRows(2, 1);
    EXPECT_EQ(host.bytes("NAME"), "acde ");
    // The s suffix keeps the trailing zero byte, which a plain literal would lose on its way into
    // a std::string.
    EXPECT_EQ(host.bytes("QTY"), "1345\0"s);
    EXPECT_EQ(column(0), "acde");
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(grid.ActiveCount, 4);
    EXPECT_EQ(host.stored[kActiveRef], 4);
}

TEST_F(RowsGrid, AnArrayReachedUnderTwoNamesShiftsOnce)
{
    start(5, 5, 10, "ALIAS");
    // A second shift through ALIAS would leave "cde  ".
    grid.DeleteRows(1, 1);
    EXPECT_EQ(host.bytes("NAME"), "bcde ");
}

TEST_F(RowsGrid, DeletingTheOnlyRowKeepsOneBlankElement)
{
    start(1, 5);
    grid.DeleteRows(1, 1);
    EXPECT_EQ(grid.RowCount(), 2);
    // The element is blanked where it stands; a shift would have given "bcde ".
    EXPECT_EQ(host.bytes("NAME"), " bcde");
    // The literal is split because "\02345" would be read as the octal escape \023 followed by 45.
    EXPECT_EQ(host.bytes("QTY"), "\0"s "2345");
    EXPECT_EQ(positions(), (std::vector<int32_t>{1}));
    EXPECT_EQ(grid.ActiveCount, 1);
    EXPECT_EQ(host.stored[kActiveRef], 1);
}

TEST_F(RowsGrid, DeletingFromAListLongerThanTheScreenLeavesTheRowsToTheCaller)
{
    start(5, 5, 3);
    ASSERT_FALSE(grid.AtEnd());
    const int rows = grid.RowCount();
    // The arrays and the active count change here, while the table keeps its number of rows
    // although the list went on below the page.
    grid.DeleteRows(2, 1);
    EXPECT_EQ(grid.RowCount(), rows);
    EXPECT_EQ(host.bytes("NAME"), "acde ");
    EXPECT_EQ(grid.ActiveCount, 4);
}

TEST_F(RowsGrid, InsertingOpensABlankElementInEveryArray)
{
    start(4, 5);
    ASSERT_TRUE(grid.InsertRows(2, 1));
    // The e lay beyond the four active elements, and it is the one pushed out to make room.
    EXPECT_EQ(host.bytes("NAME"), "a bcd");
    EXPECT_EQ(host.bytes("QTY"), "1\0"s "234");
    EXPECT_EQ(column(0), "abcd");  // the new row stands empty
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(grid.ActiveCount, 5);
    EXPECT_EQ(host.stored[kActiveRef], 5);
}

// With the page full no row is appended, so the grid's own check is the only guard.
TEST_F(RowsGrid, InsertingIntoAFullListOnAFullPageIsRefusedAndLosesNothing)
{
    start(5, 5, 5);
    ASSERT_EQ(grid.MaxRows(), 5);
    // Queued beforehand, because the refusal opens its message box while InsertRows is still
    // running.
    dialogs->answer(IDOK);
    EXPECT_FALSE(grid.InsertRows(2, 1));
    ASSERT_FALSE(dialogs->records().empty());
    EXPECT_EQ(dialogs->records().back().box.text,
              "If you add 1 you will exceed the maximum number of rows for this grid.  "
              "This add will not be allowed.");
    EXPECT_EQ(host.bytes("NAME"), "abcde");
    EXPECT_EQ(grid.ActiveCount, 5);
    EXPECT_EQ(grid.RowCount(), 6);
}

TEST_F(RowsGrid, InsertingBelowTheLastRowOpensTheNextElement)
{
    start(3, 5);
    // With a title and three data rows RowCount is 4, the row just below the last. Element 4 opens
    // there, d moves on to 5 and e drops out.
    ASSERT_TRUE(grid.InsertRows(grid.RowCount(), 1));
    EXPECT_EQ(host.bytes("NAME"), "abc d");
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(grid.ActiveCount, 4);
}

TEST_F(RowsGrid, ARowDraggedByTheUserTakesItsCellsAndElementsAlong)
{
    start(5, 5);
    grid.MoveRow(4, 2);
    EXPECT_EQ(column(0), "abcde") << "rows move only when the options let them";

    grid.SetOptions(grid.Options() | goRowMoving);
    // In turn: the title as source, the title as target, a target below the last row, and a row
    // moved onto itself.
    for (auto [from, to] : {std::pair{0, 2}, {4, 0}, {4, 9}, {3, 3}}) {
        grid.MoveRow(from, to);
        EXPECT_EQ(column(0), "abcde") << from << " to " << to;
    }
    grid.MoveRow(4, 2);
    EXPECT_EQ(column(0), "adbce");
    EXPECT_EQ(host.bytes("NAME"), "adbce");
    EXPECT_EQ(host.bytes("QTY"), "14235");
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(RowsGrid, AMovedRowMovesItsElementsInListModeOnly)
{
    start(5, 5);
    // Calls the notification directly, without goRowMoving, so this checks the arrays apart from
    // the moving of cells.
    grid.RowMoved(4, 2);
    EXPECT_EQ(host.bytes("NAME"), "adbce");
    EXPECT_EQ(host.bytes("QTY"), "14235");
    EXPECT_EQ(positions(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace qel::ui
