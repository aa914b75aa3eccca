// The window commands, run as small source programs on the character screen and read back
// through the screen reader and the window stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/base/colors.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/handles.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/screen_reader.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

// Settings that tests append without a section header fall under [QL5WIN]; those for another
// section must bring their own header, as [Misc] does below.
constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

// Every test starts with a running 80 by 30 screen and the window commands installed. A test that
// needs other settings calls Stop and then Begin again. Successive Run calls compile into the same
// program, so fields, windows and screen state from one call are still there in the next.
class WindowCommandTest : public ScreenProgramTest {
protected:
    void SetUp() override { Begin(k80x30); }
    void TearDown() override
    {
        // The services hold only a plain pointer to the hooks owned by this fixture, so the
        // default ones go back in before the fixture and its hooks are destroyed.
        Services().assignmentHooks = &DefaultAssignmentHooks();
        // A caption locked by one test would otherwise still be locked in the next.
        Settings().captionLocked = false;
        Stop();
    }
    // The command table is set up first, since the commands are then installed into it.
    void Begin(const std::string& ini)
    {
        Start(ini);
        InitCommandTable();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
        // On a second Begin this frees the previous hooks while the services still point at them,
        // so the next line has to follow at once, with no assignment run in between.
        hooks_ = std::make_unique<ScreenAssignmentHooks>(DefaultAssignmentHooks());
        Services().assignmentHooks = hooks_.get();
        // The answers are queued in advance so that a message box raised by a program does not
        // wait for a user.
        for (int i = 0; i < 20; ++i) dialogs_->answer(IDOK);
    }
    // Reads the form afresh on each call, so it shows the state after the latest Run. Column and
    // row are screen cells from 1, whichever window is current.
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }
    // Neither the pointer nor the cast is checked, so a current window must exist and be a
    // TextWindow.
    TextWindow& Current() { return static_cast<TextWindow&>(*windows().CurrentWindow()); }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    std::unique_ptr<ScreenAssignmentHooks> hooks_;
};

// With the stack emptied and the base window marked as pending, the first WINDOW statement has to
// create two windows. The base takes the statement's place with one row and one column more, 11 by
// 31, and the window itself then goes to index 2.
TEST_F(WindowCommandTest, FirstWindowMakesThePendingBaseWindowOneCellLarger)
{
    windows().Destroy();
    p().screen.baseWindowPending = true;
    Run({"WINDOW AT 5,3 LEN 10 WDT 30 BOX S"});
    ASSERT_EQ(windows().Count(), 3);
    const TWindow* base = windows().BaseWindow();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(windows().Window(1), base);
    EXPECT_EQ(base->Left(), 5);
    EXPECT_EQ(base->Top(), 3);
    EXPECT_EQ(base->Rows(), 11);
    EXPECT_EQ(base->Columns(), 31);
    EXPECT_FALSE(p().screen.baseWindowPending);
    EXPECT_EQ(&Current(), windows().Window(2));
    EXPECT_EQ(Current().Rows(), 8);
    // The cast keeps the comparison right where char is signed and the byte would read as
    // negative.
    EXPECT_EQ(static_cast<uint8_t>(Cells(5, 3, 1)[0]), 218);
}

// The title uses one of the 6 rows, which leaves 5 for text, and window row 1 is therefore screen
// row 4. The title is drawn with a blank on each side, so it fills columns 5 to 11.
TEST_F(WindowCommandTest, NoBoxWithATitleGivesTheTitleTheFirstRow)
{
    Run({"WINDOW AT 5,3 LEN 6 WDT 20 BOX N TTL 'SALES' TTLW L", "? 'A' AT 1,1"});
    EXPECT_FALSE(Current().BorderDrawn());
    EXPECT_EQ(Current().Rows(), 5);
    EXPECT_EQ(Cells(5, 3, 7), " SALES ");
    EXPECT_EQ(Cells(5, 4, 1), "A");
}

// USE_COLORS picks the settings' window colours; "QEL32" programs read the flag the other
// way round, and the companion program forces it in the others.
TEST_F(WindowCommandTest, UseColorsChoosesTheSettingsOrTheStatementsColours)
{
    struct Case {
        bool qel32, useColors, companion;
        TColor back, text;
    };
    // The expected pair tells which source won: 0xFF and 0xFF00 are the settings' 255 and 65280,
    // while 0xFF0000 and 0x80 are the statement's 16711680 and 128.
    const Case cases[] = {
        {false, false, false, 0xFF0000, 0x80}, {false, true, false, 0xFF, 0xFF00},
        {false, false, true, 0xFF, 0xFF00},    {true, false, false, 0xFF, 0xFF00},
        {true, true, false, 0xFF0000, 0x80},
    };
    for (const Case& c : cases) {
        Stop();
        Begin(std::string(k80x30) + "Window Bkg Color=255\nWindow Text Color=65280\n");
        Settings().companionPresent = c.companion;
        std::string line = "WINDOW AT 1,1 LEN 3 WDT 10 WCOLOR 16711680 WTXT_COLOR 128";
        if (c.useColors) line += " USE_COLORS";
        // Compiling and running are separate here so that the qel32 flag can be set in between and
        // holds for the run alone.
        const int32_t start = Compile({line});
        p().qel32 = c.qel32;
        RunFrom(start);
        p().qel32 = false;
        Settings().companionPresent = false;
        EXPECT_EQ(Current().BackColor(), c.back) << c.qel32 << c.useColors << c.companion;
        EXPECT_EQ(Current().TextColor(), c.text) << c.qel32 << c.useColors << c.companion;
    }
}

// A WINDOW statement without colours takes them from the screen colour table when it runs. WCOLOR
// changes that table, so a window opened afterwards has the new back colour of 255.
TEST_F(WindowCommandTest, ZeroColoursAreTheWindowDefaultsThatWcolorChanges)
{
    Run({"WINDOW AT 1,1 LEN 3 WDT 10"});
    EXPECT_EQ(Current().BackColor(), SysData().color(ScreenColor::WindowBkg));
    EXPECT_EQ(Current().BackColor(), clWindow);
    Run({"WCOLOR WINDOWBKG VAL 255", "WCOLOR WINDOWTEXT VAL 0", "WINDOW AT 1,5 LEN 3 WDT 10"});
    EXPECT_EQ(Current().BackColor(), 255);
    EXPECT_EQ(Current().TextColor(), SysData().color(ScreenColor::WindowText));
    EXPECT_TRUE(messages_.asked().empty());
    Run({"WCOLOR NOSUCHCOLOR VAL 5"});
    // An unknown colour name is reported as error 420, and it is the only message of the whole
    // test.
    EXPECT_EQ(messages_.asked(), std::vector<int>{420});
}

// WINDEF creates the window hidden and does not make it current, so the text printed next still
// lands on the base window.
TEST_F(WindowCommandTest, DefinedWindowIsShownByItsIdOnly)
{
    Run({"DEFINE WH TYPE A SIZE 8", "WINDEF AT 10,5 LEN 5 WDT 20 BOX S SAVEF WH",
         "? 'BASE' AT 1,1"});
    ASSERT_EQ(windows().Count(), 3);
    auto* defined = static_cast<TextWindow*>(windows().Window(2));
    EXPECT_TRUE(defined->hidden);
    EXPECT_FALSE(defined->Panel()->isVisible());
    EXPECT_EQ(Cells(1, 1, 4), "BASE");
    // The field holds the window's id, not its address.
    const TFldDesc wh = Resolve(p(), FieldNamed("WH"));
    EXPECT_EQ(ProgramMemory().readU32(wh.data), defined->Handle());

    // WINACT shows the window and makes it both active and current. Its text cell 1,1 inside the
    // border is screen cell 11,6.
    Run({"WINACT WH", "? 'IN' AT 1,1"});
    EXPECT_TRUE(defined->Panel()->isVisible());
    EXPECT_EQ(windows().activeWindow, defined);
    EXPECT_EQ(windows().CurrentWindow(), defined);
    EXPECT_EQ(Cells(11, 6, 2), "IN");
    // Still marked hidden: once another window is opened it is not current again.
    Run({"WINDOW AT 40,10 LEN 3 WDT 10"});
    EXPECT_NE(windows().CurrentWindow(), defined);
    EXPECT_EQ(windows().activeWindow, nullptr);
}

// Each case ends its program with one message, and the line added at the end proves that it
// stopped: AFTER must not reach cell 1,1. The cases are a field never filled, a number that is no
// id, the id of a window that RSCR has closed, and a field of the wrong type to save an id in.
TEST_F(WindowCommandTest, WindowReferencesThatNameNoWindowOfTheProgramAreFatal)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int error;
    };
    const std::vector<Case> cases = {
        {"zero", {"DEFINE WH TYPE A SIZE 8", "WINACT WH"}, 421},
        {"forged", {"DEFINE WR TYPE R", "WR = 123456", "WINACT WR"}, 421},
        {"freed",
         {"DEFINE WH TYPE A SIZE 8", "WINDEF AT 1,1 LEN 3 WDT 5 SAVEF WH", "RSCR", "WINACT WH"},
         421},
        {"short field", {"DEFINE WR TYPE R", "WINDEF AT 1,1 LEN 3 WDT 5 SAVEF WR"}, 22},
    };
    for (const Case& c : cases) {
        Stop();
        Begin(k80x30);
        // The message list belongs to the fixture and keeps growing across the cases, so each one
        // counts from here.
        const std::size_t before = messages_.asked().size();
        std::vector<std::string> lines = c.lines;
        lines.push_back("? 'AFTER' AT 1,1");
        Run(lines);
        ASSERT_EQ(messages_.asked().size(), before + 1) << c.name;
        EXPECT_EQ(messages_.asked().back(), c.error) << c.name;
        EXPECT_EQ(Cells(1, 1, 5), "     ") << c.name;
        EXPECT_EQ(windows().activeWindow, nullptr) << c.name;
    }
}

// Another program's window, or another kind of object, is no window of this one.
TEST_F(WindowCommandTest, WinactRefusesIdsOfOtherWindowsAndObjects)
{
    // A second window stack stands in for another program's. Being local, it is destroyed before
    // TearDown stops the screen on whose form its window was built.
    TVisualControl otherWindows;
    auto stranger = std::make_unique<TextWindow>(form().Metrics(), &form(), &p().screen);
    // The id must be read before the move below, which leaves the pointer empty.
    const uint32_t foreign = stranger->Handle();
    otherWindows.AddWindow(std::move(stranger));
    // A live entry of the window kind that refers to the form and not to a text window, so being
    // registered is not enough to be accepted. It was added by hand and has to be released by hand
    // at the end.
    const uint32_t form2 = Handles().add(HandleKind::Window, static_cast<void*>(&form()));
    Run({"DEFINE WR TYPE R"});
    for (const uint32_t id : {foreign, form2}) {
        Run({"WR = " + std::to_string(id), "WINACT WR"});
        EXPECT_EQ(messages_.asked().back(), 421);
    }
    EXPECT_EQ(messages_.asked().size(), 2u);
    EXPECT_EQ(windows().activeWindow, nullptr);
    Handles().release(form2);
}

TEST_F(WindowCommandTest, ClearLineAndRowColoursKeepToTheWindow)
{
    base().WriteText(60, 2, QByteArray(21, 'X'));
    Run({"CLRLNE AT 70,2 NCHR 0", "CLRLNE AT 1,31", "CLRLNE AT 0,2 NCHR 3"});
    // A count of 0 clears to the end of the row, columns 70 to 80, which is 11 cells. Row 31 and
    // column 0 lie outside the window, so the other two statements change nothing.
    EXPECT_EQ(Cells(60, 2, 21), std::string(10, 'X') + std::string(11, ' '));

    Run({"WINDOW AT 5,3 LEN 10 WDT 30 BOX S", "ROW_COLOR FROM 3 THRU 99 COLOR 255 TEXT_COLOR 65280",
         "ROW_COLOR FROM 0 COLOR 16711680", "ROW_COLOR FROM 9 COLOR 16711680"});
    TextWindow& w = Current();
    ASSERT_EQ(w.Rows(), 8);
    // The range up to 99 is cut at the window's 8 rows. The statements starting at 0 and at 9 are
    // out of range and must leave rows 3 to 8 at 255.
    for (int label = 1; label <= w.LabelCount(); ++label) {
        const bool coloured = label >= 3 && label <= 8;
        EXPECT_EQ(w.RowLabel(label)->BackColor() == 255, coloured) << label;
        EXPECT_EQ(w.RowLabel(label)->TextColor() == 65280, coloured) << label;
    }
    // Without colours a row takes the window's own back.
    Run({"ROW_COLOR FROM 2"});
    EXPECT_EQ(w.RowLabel(2)->BackColor(), w.BackColor());
}

// SCRCHR counts rows by label, and the border rows have labels too: label 1 starts on the box at
// column 5, while label 2 starts one cell further in. Column 3 of label 2 is therefore screen cell
// 8,4.
TEST_F(WindowCommandTest, ScreenCharacterReadsAndWritesOnlyTheWindowsOwnCells)
{
    Stop();
    Begin(std::string(k80x30) + "Form Bkg Color=4210752\n");
    Run({"DEFINE CH,PUT TYPE A SIZE 1", "DEFINE BG,FG TYPE R", "PUT = 'Q'",
         "WINDOW AT 5,3 LEN 4 WDT 12 BOX S WCOLOR 255 WTXT_COLOR 65280",
         "SCRCHR AT 1,1 DISP CH ATRB BG TEXT_COLOR FG GET", "SCRCHR AT 3,2 DISP PUT SET"});
    EXPECT_EQ(static_cast<uint8_t>(TextOf("CH")[0]), 218);
    EXPECT_EQ(IntOf("BG"), 255);
    EXPECT_EQ(IntOf("FG"), 65280);
    // Label 2 lies inside the box, one cell in.
    EXPECT_EQ(Cells(8, 4, 1), "Q");
    // The base window's own colours are the screen form's, as plain RGB values.
    Run({"RSCR", "SCRCHR AT 1,1 ATRB BG GET"});
    EXPECT_EQ(IntOf("BG"), 4210752);

    // A row past the window's labels, or a cell 0, reads and writes nothing.
    Run({"CH = 'z'", "WINDOW AT 5,3 LEN 4 WDT 12 BOX S", "SCRCHR AT 1,5 DISP CH GET",
         "SCRCHR AT 13,1 DISP CH GET", "SCRCHR AT 0,1 DISP CH GET", "SCRCHR AT 1,0 DISP PUT SET"});
    // CH was set to z beforehand, so a read outside the 4 labels and 12 columns that stored
    // anything would show up here.
    EXPECT_EQ(TextOf("CH"), "z");
    EXPECT_TRUE(messages_.asked().empty());
}

TEST_F(WindowCommandTest, ForceWritesAbsoluteCellsAndRscrLeavesTheBaseWindow)
{
    Run({"WINDOW AT 5,3 LEN 10 WDT 30 BOX S", "WINDOW AT 40,15 LEN 5 WDT 20", "? 'AB' AT 7,4 NOCR",
         "FORCE ON", "? 'CD' AT 70,25 NOCR", "FORCE OFF"});
    // Within the window at 40,15 the position 7,4 is screen cell 46,18. Under FORCE the position
    // counts from the screen's corner, so CD lands at 70,25, outside that window.
    EXPECT_EQ(Cells(46, 18, 2), "AB");
    EXPECT_EQ(Cells(70, 25, 2), "CD");
    EXPECT_FALSE(windows().fullScreen);
    Run({"RSCR"});
    // Only the two places of the base window are left in the stack.
    EXPECT_EQ(windows().Count(), 2);
    EXPECT_EQ(windows().CurrentWindow(), windows().BaseWindow());
}

// CLRSCR wipes the printed text of the current window but leaves the entry made by SAY, which goes
// only with CLRSF. The text on the base window survives both the opening and the clearing.
TEST_F(WindowCommandTest, ClearScreenAndClearFieldsActOnTheCurrentWindow)
{
    Run({"DEFINE AMOUNT TYPE R", "? 'KEEP' AT 1,1", "WINDOW AT 5,3 LEN 6 WDT 20", "? 'GONE' AT 1,1",
         "SAY AMOUNT AT 2,2", "CLRSCR"});
    EXPECT_EQ(Cells(1, 1, 4), "KEEP");
    EXPECT_EQ(Cells(5, 3, 4), "    ");
    const auto entries = [&] {
        int n = 0;
        for (const ScreenObject& o : ReadScreen(form()).objects)
            n += o.kind == ScreenObject::Kind::Entry;
        return n;
    };
    EXPECT_EQ(entries(), 1);
    Run({"CLRSF"});
    EXPECT_EQ(entries(), 0);
}

// D and E switch the window's panel off and on, while L and R change only the program's redisplay
// flag.
TEST_F(WindowCommandTest, ScrnDisablesAndEnablesTheWindowAndSwitchesRedisplay)
{
    Run({"WINDOW AT 5,3 LEN 6 WDT 20", "SCRN D"});
    EXPECT_FALSE(Current().Panel()->isEnabled());
    Run({"SCRN E", "SCRN L"});
    EXPECT_TRUE(Current().Panel()->isEnabled());
    EXPECT_FALSE(p().screen.autoRedisplay);
    Run({"SCRN R"});
    EXPECT_TRUE(p().screen.autoRedisplay);
}

TEST_F(WindowCommandTest, CaptionStaysOnceLockedAndGrayOffKeepsWindowsBright)
{
    // The second CAPTION is ignored without an error, both in the form's title and in the
    // program's own record of it.
    Run({"CAPTION 'Orders' DONTCHANGE", "CAPTION 'Other'"});
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Orders"));
    EXPECT_EQ(p().screen.caption, "Orders");

    Stop();
    // AllowGray has to be in the settings when the screen starts, or no window would be greyed and
    // the first check below would fail.
    Begin(std::string(k80x30) + "[Misc]\nAllowGray=1\n");
    Run({"WINDOW AT 1,1 LEN 3 WDT 10", "WINDOW AT 1,5 LEN 3 WDT 10"});
    EXPECT_FALSE(windows().Window(2)->ActiveLook());
    Run({"GRAY OFF", "WINDOW AT 1,10 LEN 3 WDT 10"});
    // Index 3 is the window opened second. It stays bright although another one opened after it,
    // because GRAY OFF ran first.
    EXPECT_TRUE(windows().Window(3)->ActiveLook());
}

}  // namespace
}  // namespace qel::screen
