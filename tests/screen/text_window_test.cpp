// Text windows on the screen form: where their text lies in screen cells, their box, title
// and shadow, clearing and scrolling, greying, and the screen read back.
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

// Takes ints because the border bytes expected below, such as 179 or 218, are above 127. Each is
// cast to char one by one, which gives the same byte whether char is signed or not.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

// Count must not be negative: the cast to size_t would turn it into a huge length.
std::string Times(int byte, int count)
{
    return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}

// The window covers screen columns 5 to 34 and rows 3 to 12, and the cell numbers in the tests
// follow from that. With a border its text starts at cell 6,4 and has 28 columns and 8 rows; with
// box 0 the text starts at column 5. Changing the place or size here shifts the expected values
// throughout.
WindowOpen Boxed(char box, const std::string& title = "", char place = 0)
{
    WindowOpen o;
    o.column = 5;
    o.row = 3;
    o.rows = 10;
    o.columns = 30;
    o.box = box;
    o.title = title;
    o.titlePlace = place;
    return o;
}

// The settings give 90 by 25 cells, and the form must be exactly that many cells of 8 by 12
// pixels. Tests that start without settings count 17 pixels to a row instead.
TEST_F(ScreenTest, ScreenFormHasTheCellsOfTheSettings)
{
    Start("[QL5WIN]\nVideo Rows=25\nVideo Cols=90\nNo3d=1\n");
    EXPECT_EQ(form().size(), QSize(90 * 8, 25 * 12));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("QEL Professional for Windows"));
    EXPECT_EQ(base().Rows(), 25);
    EXPECT_EQ(base().Columns(), 90);
    // The base window takes up two places in the stack, so a count of 2 means that no other window
    // is open and the first one opened gets index 2.
    EXPECT_EQ(windows().Count(), 2);
    // Centred on the work area; a screen wider or taller than it starts at -4 and 0.
    EXPECT_EQ(ScreenFormPosition({1000, 700}, 20, {640, 510}), QPoint(180, 105));
    // Centring would give (600 - 640) / 2 = -20 across and (400 + 20 - 510) / 2 = -45 down, so
    // both limits apply. The roomier area above gives 180 and (700 + 20 - 510) / 2 = 105.
    EXPECT_EQ(ScreenFormPosition({600, 400}, 20, {640, 510}), QPoint(-4, 0));
}

// Text positions count from 1 inside the border, so a window cell lies 5 columns right of and 3
// rows below its own numbers: 1,1 is screen cell 6,4 and 28,8 is 33,11.
TEST_F(ScreenTest, BoxedWindowHasItsTextInsideTheBorder)
{
    Start();
    TextWindow* w = OpenWindow(p(), Boxed('S'));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Rows(), 8);
    EXPECT_EQ(w->Columns(), 28);
    EXPECT_EQ(windows().CurrentWindow(), w);
    w->WriteText(1, 1, "A");
    w->WriteText(28, 8, "Z");
    w->WriteText(27, 1, "xyz");  // the row's end cuts it
    form().show();
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.At(6, 4).byte, 'A');
    EXPECT_EQ(screen.At(33, 11).byte, 'Z');
    // Window column 27 is screen column 32, so x and y fill the last two text cells. The z would
    // fall on column 34, where the border byte 179 must still stand.
    EXPECT_EQ(screen.Text(32, 4, 3), Bytes({'x', 'y', 179}));
    EXPECT_EQ(screen.Text(5, 3, 30), Bytes({218}) + Times(196, 28) + Bytes({191}));
    EXPECT_EQ(screen.Text(5, 12, 30), Bytes({192}) + Times(196, 28) + Bytes({217}));
    for (int row = 4; row <= 11; ++row) {
        EXPECT_EQ(screen.At(5, row).byte, 179) << row;
        EXPECT_EQ(screen.At(34, row).byte, 179) << row;
    }
    EXPECT_EQ(screen.At(4, 4).byte, ' ');
}

// Whatever the box, the title takes the window's first row and the text starts one row lower. A
// box also costs the bottom row, which is why 10 rows leave 8 with a box and 9 without.
TEST_F(ScreenTest, TitleGoesWhereItsPlaceSays)
{
    Start();
    const struct {
        char box;
        char place;
        // For the boxed title on the right, 24 puts TITLE in characters 24 to 28, with a blank in
        // 29 before the corner in 30.
        int startCharacter;  // in the window's first row, from 1
        int textRows;
    } cases[] = {
        {'S', 'C', 13, 8}, {'S', 'R', 24, 8}, {'S', 'L', 2, 8}, {'D', 'C', 13, 8},
        {0, 'L', 2, 9},    {0, 'C', 14, 9},
    };
    for (const auto& c : cases) {
        TextWindow* w = OpenWindow(p(), Boxed(c.box, "TITLE", c.place));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Rows(), c.textRows) << c.place;
        EXPECT_EQ(w->RowOffset(), 1) << c.place;
        w->WriteText(1, 1, "first");
        form().show();
        const ScreenImage screen = ReadScreen(form());
        // Start character 13 is screen column 5 + 13 - 1 = 17. The sixth cell read checks that a
        // blank follows the title before the border goes on.
        EXPECT_EQ(screen.Text(5 + c.startCharacter - 1, 3, 6), "TITLE ") << c.box << c.place;
        EXPECT_EQ(screen.Text(5 + (c.box != 0 ? 1 : 0), 4, 5), "first") << c.box << c.place;
        windows().RestoreScreen(2, false);
    }
}

// The window is as high as the screen, 30 rows of 17 pixels, so there is no room left for a shadow
// outside it.
TEST_F(ScreenTest, ShadowOfAFullHeightWindowShrinksIt)
{
    Start();
    WindowOpen o;
    o.column = 1;
    o.row = 1;
    o.rows = 30;
    o.columns = 40;
    o.shadow = 'R';
    TextWindow* w = OpenWindow(p(), o);
    ASSERT_NE(w, nullptr);
    // 510 pixels less twice the shadow offset of 4 leaves 502, and 502 / 17 rounds down to 29
    // whole rows.
    EXPECT_EQ(w->Rows(), (30 * 17 - 2 * 4) / 17);
    EXPECT_EQ(w->ShadowOffset(), 4);
    // The panel gets the 8 pixels back for the shadow, so it is again 510 high and just fills the
    // form.
    EXPECT_EQ(w->Panel()->height(), (30 * 17 - 8) + 8);
    // A window at the screen's corner is pushed in by the shadow width before it grows.
    EXPECT_EQ(w->Panel()->pos(), QPoint(0, 0));
}

// Each text row holds its own digit, so the digit that starts a row tells which row it came from
// after scrolling. The corner bytes 201 and 200 show that the border rows took no part.
TEST_F(ScreenTest, ClearAndScrollTouchOnlyTextRows)
{
    Start();
    TextWindow* w = OpenWindow(p(), Boxed('D'));
    ASSERT_NE(w, nullptr);
    for (int row = 1; row <= 8; ++row) w->WriteText(1, row, std::string(1, char('0' + row)).c_str());
    w->SetCursor(4, 8);
    w->ScrollUp();
    // The cursor moves up with its text, from row 8 to 7, while row 8 is refilled with 28 blanks.
    EXPECT_EQ(w->CursorRow(), 7);
    EXPECT_EQ(w->RowText(1).left(1), "2");
    EXPECT_EQ(w->RowText(7).left(1), "8");
    EXPECT_EQ(w->RowText(8), QByteArray(28, ' '));
    form().show();
    EXPECT_EQ(ReadScreen(form()).At(5, 3).byte, 201);
    w->ClearText();
    EXPECT_EQ(w->CursorColumn(), 1);
    EXPECT_EQ(w->CursorRow(), 1);
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.Text(6, 4, 28), std::string(28, ' '));
    EXPECT_EQ(screen.At(5, 3).byte, 201);
    EXPECT_EQ(screen.At(5, 12).byte, 200);
}

TEST_F(ScreenTest, ExtraLabelLiesOverItsTextCells)
{
    Start();
    WindowOpen o = Boxed('S');
    o.shadow = 'R';
    TextWindow* w = OpenWindow(p(), o);
    ASSERT_NE(w, nullptr);
    // The row comes before the column here, unlike in WriteText: row 2, column 3, five cells.
    // Inside the border that is screen cell 6 + 2 = 8 across and 4 + 1 = 5 down.
    CellLabel* label = w->AddLabel(2, 3, 5);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), QByteArray(5, ' '));
    label->SetCaption("menu1");
    form().show();
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.Text(8, 5, 5), "menu1");
    EXPECT_EQ(screen.At(5, 3).byte, 218) << "the shadow leaves the box in its cells";
}

TEST_F(ScreenTest, WindowsInFrontCoverWindowsBehindAndHiddenOnesShowNothing)
{
    Start();
    TextWindow* back = OpenWindow(p(), Boxed('S'));
    back->WriteText(1, 1, "behind");
    WindowOpen front = Boxed(0);
    front.column = 6;
    front.row = 4;
    front.rows = 1;
    front.columns = 3;
    front.windowColor = 0x00FF0000;
    TextWindow* w = OpenWindow(p(), front);
    w->WriteText(1, 1, "ABC");
    // A copy of the front window that differs only in its column and the hidden flag, so its text
    // would show at 20,4 if hiding failed.
    WindowOpen hidden = front;
    hidden.hidden = true;
    hidden.column = 20;
    TextWindow* h = OpenWindow(p(), hidden);
    h->WriteText(1, 1, "XYZ");
    form().show();
    const ScreenImage screen = ReadScreen(form());
    // The front window covers columns 6 to 8, so ABC replaces "beh" and the rest of "behind" stays
    // visible from column 9.
    EXPECT_EQ(screen.Text(6, 4, 7), "ABCind ");
    EXPECT_EQ(screen.At(6, 4).back, 0x00FF0000u);
    EXPECT_EQ(screen.Text(20, 4, 3), "   ");
    EXPECT_EQ(windows().CurrentWindow(), w);  // the hidden one is skipped
}

// A window without a colour of its own is painted in the colour under it, not left clear:
// the text behind it must not show through its blanks (a called program's base window,
// which takes the screen's colour, over its caller's screen).
TEST_F(ScreenTest, AWindowInItsParentsColourHidesWhatLiesBehindIt)
{
    Start("[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n");
    base().WriteText(3, 2, "behind");
    // The window is held by this pointer and not by the stack, so it must live until the last
    // check; destroying it earlier would uncover the text behind.
    const std::unique_ptr<TWindow> called = script().CreateBaseWindow(p());
    ASSERT_NE(called, nullptr);
    static_cast<TextWindow&>(*called).WriteText(1, 1, "A");
    form().show();
    // The pixels are examined as well as the cells, since text shining through a clear background
    // is a matter of painting.
    const QImage shown = form().grab().toImage();
    const int cp = SysData().display.colPixels, rp = SysData().display.rowPixels;
    const QColor under = form().palette().color(QPalette::Window);
    int inked = 0;
    // The area is screen row 2, columns 3 to 8, exactly where the six letters of "behind" were
    // written. A single pixel that differs from the form's window colour counts as showing
    // through.
    for (int y = rp; y < 2 * rp; ++y)
        for (int x = 2 * cp; x < 8 * cp; ++x) inked += shown.pixelColor(x, y) != under;
    EXPECT_EQ(inked, 0) << "the text behind shows through";
    EXPECT_EQ(ReadScreen(form()).Text(1, 2, 8), "        ");
}

// The inner window's panel is a child of the outer one, yet its column and row still count from
// the screen's corner. Its text must appear at 10,6 and not shifted by the outer window's place at
// 5,3.
TEST_F(ScreenTest, WindowOnAWindowIsPlacedInScreenCells)
{
    Start();
    TextWindow* outer = OpenWindow(p(), Boxed('S'));
    ASSERT_NE(outer, nullptr);
    WindowOpen inner;
    inner.column = 10;
    inner.row = 6;
    inner.rows = 1;
    inner.columns = 2;
    inner.onBaseWindow = false;  // on the current window
    TextWindow* w = OpenWindow(p(), inner);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Panel()->parentWidget(), outer->Panel());
    w->WriteText(1, 1, "hi");
    form().show();
    EXPECT_EQ(ReadScreen(form()).Text(10, 6, 2), "hi");
}

// An oversized request is cut and not refused: 80 rows become 50 and 200 columns become 132, and
// the window still opens.
TEST_F(ScreenTest, WindowRowsAreCutToFifty)
{
    Start("[QL5WIN]\nVideo Rows=50\nNo3d=1\n");
    WindowOpen o;
    o.rows = 80;
    o.columns = 200;
    TextWindow* w = OpenWindow(p(), o);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Rows(), 50);
    EXPECT_EQ(w->Columns(), 132);
}

TEST_F(ScreenTest, GreyingNeedsAllowGrayAndNoGrayOff)
{
    const struct {
        const char* ini;
        bool grayOff;
        bool greyed;
    } cases[] = {
        {"", false, false},
        {"[Misc]\nAllowGray=1\n", false, true},
        {"[Misc]\nAllowGray=1\n", true, false},
    };
    for (const auto& c : cases) {
        Stop();
        Start(c.ini);
        // Must be set before the second window opens, because it is that opening which greys the
        // first.
        p().screen.greyOff = c.grayOff;
        TextWindow* first = OpenWindow(p(), Boxed('S'));
        WindowOpen o = Boxed(0);
        o.column = 40;
        OpenWindow(p(), o);
        const auto labels = first->Panel()->findChildren<CellLabel*>();
        // Without any labels the loop below would check nothing and pass.
        ASSERT_FALSE(labels.empty());
        for (CellLabel* label : labels) EXPECT_EQ(label->isEnabled(), !c.greyed) << c.ini;
        EXPECT_EQ(first->ActiveLook(), !c.greyed) << c.ini;
    }
}

TEST_F(ScreenTest, ReaderListsButtonsAndEntries)
{
    Start();
    TextWindow* w = OpenWindow(p(), Boxed('S'));
    auto* edit = new QLineEdit(w->Panel());
    edit->setObjectName("AFIELD");
    edit->setText("value");
    // Measured from the panel, whose corner is screen cell 5,3. One cell of 8 by 17 pixels further
    // is cell 6,4, and 80 pixels make 10 columns.
    edit->setGeometry(8, 17, 10 * 8, 17);
    edit->show();
    auto* button = new QPushButton("OK", &form());
    // This button sits on the form itself, so 16 and 20 whole cells from its corner give column 17
    // and row 21, counted from 1.
    button->setGeometry(16 * 8, 20 * 17, 4 * 8, 17);
    button->show();
    form().show();
    const ScreenImage screen = ReadScreen(form());
    ASSERT_EQ(screen.objects.size(), 2u);
    EXPECT_EQ(screen.objects[0].kind, ScreenObject::Kind::Entry);
    EXPECT_EQ(screen.objects[0].name, "AFIELD");
    EXPECT_EQ(screen.objects[0].text, "value");
    EXPECT_EQ(screen.objects[0].column, 6);
    EXPECT_EQ(screen.objects[0].row, 4);
    EXPECT_EQ(screen.objects[0].columns, 10);
    EXPECT_EQ(screen.objects[1].kind, ScreenObject::Kind::Button);
    EXPECT_EQ(screen.objects[1].text, "OK");
    EXPECT_EQ(screen.objects[1].column, 17);
    EXPECT_EQ(screen.objects[1].row, 21);
}

}  // namespace
}  // namespace qel::screen
