// The colours text and typed input reach the screen in, read back as cells and controls and
// looked at as the painted picture: with the settings' defaults (every colour 0, which is
// black on black) each place shows the screen's own colours of its role, a readable pair a
// program or the settings chose is kept exactly, and unset text fields show blanks. Each
// screen is saved as a picture in the test's output folder.
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/colors.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "screen/field_entry.h"
#include "screen/field_output_commands.h"
#include "screen/list_window.h"
#include "screen/menu_commands.h"
#include "screen/screen_colors.h"
#include "screen/screen_formats.h"
#include "screen/screen_objects.h"
#include "screen/screen_reader.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

constexpr const char* k80x25 = "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";

uint32_t Rgb(TColor color)
{
    return ui::ColorToRGB(color);
}

class ScreenColoursTest : public ScreenProgramTest {
protected:
    void Begin(const std::string& settings)
    {
        Start(std::string(k80x25) + settings);
        ShowActive();
        InitCommandTable();
        InitFunctionTable();
        InstallFunctionLibrary();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        InstallFieldEntryCommands(CommandTable());
        InstallListCommands(CommandTable());
        InstallMenuCommands(CommandTable());
        InstallScreenObjectCommands(CommandTable());
        UseScreenHooks();
    }
    void TearDown() override { Stop(); }

    // Runs the lines with the scripted keys; at the first wait the screen is read, kept in
    // `seen_` and saved as the picture `name`, before the keys that end the run.
    void RunSeen(std::vector<std::string> lines, const std::string& name)
    {
        script().Do([this, name] { Look(name); });
        RunTimed(std::move(lines));
    }
    void RunTimed(std::vector<std::string> lines)
    {
        const int32_t start = Compile(std::move(lines));
        EXPECT_TRUE(script().Run([&] { RunFrom(start); }, std::chrono::seconds(5)));
        EXPECT_EQ(script().KeysLeft(), 0u);
    }
    void Look(const std::string& name)
    {
        seen_ = ReadScreen(form());
        picture_ = form().grab().toImage();
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "output";
        std::filesystem::create_directories(folder);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path file = folder / (std::string(test->test_suite_name()) + "." +
                                                     test->name() + "-" + name + ".png");
        EXPECT_TRUE(picture_.save(QString::fromStdString(file.string()), "PNG")) << file;
    }

    // Whether anything is painted in the cells other than their background: the glyphs of
    // text that can be seen.
    bool ShowsInk(int column, int row, int length) const
    {
        const ScreenMetrics& m = screen_->Form()->Metrics();
        const QRect cells((column - 1) * m.colPixels, (row - 1) * m.rowPixels, length * m.colPixels,
                          m.rowPixels);
        return ShowsInk(cells, seen_.At(column, row).back);
    }
    bool ShowsInk(const ScreenObject& o) const
    {
        const ScreenMetrics& m = screen_->Form()->Metrics();
        // Inside the frame and the focus line.
        const QRect inner((o.column - 1) * m.colPixels + 3, (o.row - 1) * m.rowPixels + 3,
                          o.columns * m.colPixels - 6, m.rowPixels - 6);
        return ShowsInk(inner, o.backColor);
    }
    bool ShowsInk(const QRect& r, TColor back) const
    {
        const QRgb background = ui::ToQColor(back).rgb();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (picture_.pixel(x, y) != background) return true;
        return false;
    }
    const ScreenObject* ObjectAt(int column, int row) const
    {
        for (const ScreenObject& o : seen_.objects)
            if (o.column == column && o.row == row) return &o;
        ADD_FAILURE() << "nothing at " << column << "," << row;
        return nullptr;
    }
    void ExpectCellPair(int column, int row, ColorPair pair) const
    {
        EXPECT_EQ(Rgb(seen_.At(column, row).back), Rgb(pair.back)) << column << "," << row;
        EXPECT_EQ(Rgb(seen_.At(column, row).text), Rgb(pair.text)) << column << "," << row;
    }
    static void ExpectPair(const ScreenObject& o, ColorPair pair)
    {
        EXPECT_EQ(Rgb(o.backColor), Rgb(pair.back)) << o.name;
        EXPECT_EQ(Rgb(o.textColor), Rgb(pair.text)) << o.name;
    }
    std::string Bytes(std::string_view name)
    {
        TFieldEntry e;
        EXPECT_TRUE(FindFieldEntry(p(), name, e));
        std::string bytes(static_cast<std::size_t>(e.dispLen), '?');
        ProgramMemory().readBytes(
            e.data, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        return bytes;
    }
    void SetBytes(std::string_view name, const std::string& bytes)
    {
        TFieldEntry e;
        ASSERT_TRUE(FindFieldEntry(p(), name, e));
        ProgramMemory().writeBytes(
            e.data, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    // Text written with "?", a shown field that is unset (CODE, laid by SAY and loaded by
    // the redisplay after INC) and a field being entered at a cell, read after "abc" is typed.
    const std::vector<std::string> kTextAndFields = {"DEFINE NAME,CODE TYPE A SIZE 8",
                                                     "DEFINE N TYPE I",
                                                     "? 'Hello there' AT 2,2",
                                                     "SAY CODE AT 10,7",
                                                     "INC N",
                                                     "ENTER NAME AT 10,5"};
    void TypeAbcAndLook(const std::string& name)
    {
        script().Text("abc").Do([this, name] { Look(name); }).Key(Qt::Key_Return);
        RunTimed(kTextAndFields);
    }

    ScopedDialogs dialogs_;
    ScreenImage seen_;
    QImage picture_;
};

TEST_F(ScreenColoursTest, TheDefaultSettingsShowTextAndTypingInTheScreensColours)
{
    Begin("");
    TypeAbcAndLook("defaults");
    // "Form Bkg Color" and "Form Font Color" are 0: the screen's normal colours instead.
    EXPECT_EQ(seen_.Text(2, 2, 11), "Hello there");
    ExpectCellPair(
        2, 2, {SysData().color(ScreenColor::NormalBkg), SysData().color(ScreenColor::NormalText)});
    EXPECT_TRUE(ShowsInk(2, 2, 11));

    // The field being entered in the entry colours, the shown one in the display colours.
    const ScreenObject* entered = ObjectAt(10, 5);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->text, "abc");
    ExpectPair(*entered,
               {SysData().color(ScreenColor::EnterBkg), SysData().color(ScreenColor::EnterText)});
    EXPECT_TRUE(ShowsInk(*entered));
    const ScreenObject* shown = ObjectAt(10, 7);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, std::string(8, ' '));  // the unset field's NULs
    ExpectPair(*shown, {SysData().color(ScreenColor::DisplayBkg),
                        SysData().color(ScreenColor::DisplayText)});

    EXPECT_EQ(Bytes("NAME"), "abc     ");
    EXPECT_EQ(Bytes("CODE"), std::string(8, '\0'));
}

TEST_F(ScreenColoursTest, AReadablePairTheSettingsChooseIsKeptExactly)
{
    // Navy on yellow for the form, maroon on silver for shown fields and white on black
    // (0 is black, not unset) for the field being entered.
    Begin("Form Bkg Color=65535\nForm Font Color=8388608\nDisp Bkg Color=12632256\n"
          "Disp Font Color=128\nEntry Bkg Color=0\nEntry Font Color=16777215\n");
    TypeAbcAndLook("chosen");
    ExpectCellPair(2, 2, {0x00FFFF, 0x800000});
    EXPECT_TRUE(ShowsInk(2, 2, 11));
    const ScreenObject* entered = ObjectAt(10, 5);
    ASSERT_NE(entered, nullptr);
    ExpectPair(*entered, {0x000000, 0xFFFFFF});
    EXPECT_TRUE(ShowsInk(*entered));
    const ScreenObject* shown = ObjectAt(10, 7);
    ASSERT_NE(shown, nullptr);
    ExpectPair(*shown, {0xC0C0C0, 0x000080});
}

TEST_F(ScreenColoursTest, EveryPlaceShowsAPairThatHidesItsTextInTheScreensColours)
{
    // Each place is given (or configured with) red on red; `role` is the screen's pair it
    // shows instead, read at `column`, `row` while the run waits.
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> lines;
        int column, row;
        ScreenColor role;
    };
    const std::vector<std::string> three = {"DEFINE NAMES TYPE A SIZE 6 ARRAY 3",
                                            "DEFINE C,N TYPE I",
                                            "NAMES[1] = 'One'",
                                            "NAMES[2] = 'Two'",
                                            "NAMES[3] = 'Three'",
                                            "N = 3"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> lines = three;
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const Case cases[] = {
        {"window",
         "",
         {"WINDOW AT 5,3 LEN 5 WDT 20 WCOLOR 255 WTXT_COLOR 255", "? 'Text' AT 1,1 WAIT"},
         5,
         3,
         ScreenColor::WindowBkg},
        {"window defaults",
         "",
         {"WCOLOR WINDOWBKG VAL 255", "WCOLOR WINDOWTEXT VAL 255", "WINDOW AT 5,3 LEN 5 WDT 20",
          "? 'Text' AT 1,1 WAIT"},
         5,
         3,
         ScreenColor::WindowBkg},
        {"row colour",
         "",
         {"WINDOW AT 5,3 LEN 5 WDT 20", "? 'Row' AT 1,2",
          "ROW_COLOR FROM 2 COLOR 255 TEXT_COLOR 255", "? '' AT 1,5 WAIT"},
         5,
         4,
         ScreenColor::WindowBkg},
        {"menu choice", "Menu Main Bkg Color=255\nMenu Main Text Color=255\n",
         with({"NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C USE_COLORS"}), 11, 7,
         ScreenColor::MenuBkg},
        {"menu highlight", "Menu Selection Bkg Color=255\nMenu Selection Text Color=255\n",
         with({"NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C USE_COLORS"}), 11, 6,
         ScreenColor::ChoiceBkg},
        {"old menu", "",
         with({"WCOLOR MENUBKG VAL 255", "WCOLOR MENUTEXT VAL 255",
               "MENU AT 10,5 LEN 5 WDT 20 FLD NAMES NCH 3 MCW 5 CNTR C"}),
         11, 7, ScreenColor::MenuBkg},
        {"list line", "Window Selection Bkg Color=255\nWindow Selection Text Color=255\n",
         with({"LISTM NAMES CNTR C ACTV N"}), 1, 1, ScreenColor::ChoiceBkg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Begin(c.settings);
        script().Do([this, &c] { Look(c.name); }).Key(Qt::Key_Return);
        RunTimed(c.lines);
        ExpectCellPair(c.column, c.row, ScreenPair(c.role));
        EXPECT_TRUE(ShowsInk(c.column, c.row, 3));
    }
}

TEST_F(ScreenColoursTest, TheMessageWindowAndKeyButtonsShowTheirText)
{
    Begin("");
    script()
        .Do([this] {
            script().ShowMessageWindow("Record locked by another user", false, 0);
            Look("message");
        })
        .Key(Qt::Key_Return);
    RunTimed({"WCOLOR WINDOWBKG VAL 255", "WCOLOR WINDOWTEXT VAL 255",
              "BUTTON AT 1,20 LEN 1 WDT 10 CAPTION 'Save' KEY 'F10'", "? '' AT 1,1 WAIT"});
    // 31 columns wide from column 24, three rows high above the bottom row; the text inside
    // the box.
    const int row = 25 - 3 + 1;
    ExpectCellPair(25, row, ScreenPair(ScreenColor::WindowBkg));
    EXPECT_EQ(seen_.Text(25, row, 6), "Record");
    EXPECT_TRUE(ShowsInk(25, row, 6));
    const ScreenObject* button = ObjectAt(1, 20);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, ScreenObject::Kind::Button);
    EXPECT_NE(Rgb(button->backColor), Rgb(button->textColor));
}

TEST_F(ScreenColoursTest, UnsetTextShowsBlanksAndNulsInsideATextLeftAsItWasStay)
{
    // The field's bytes before the entry, the keys typed, the bytes after it.
    struct Case {
        const char* name;
        std::string before;
        std::string keys;
        std::string after;
    };
    const std::string unset(8, '\0');
    const std::string inside = std::string("AB\0\0CD\0\0", 8);
    const Case cases[] = {
        {"unset, typed into", unset, "ab", "ab      "},
        {"unset, left as it was", unset, "", std::string(8, ' ')},
        {"NULs inside, left as they were", inside, "", std::string("AB\0\0CD  ", 8)},
        {"NULs inside, text changed", inside, "x", "x       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        Begin("");
        const int32_t start = Compile({"DEFINE NAME TYPE A SIZE 8", "ENTER NAME AT 10,5"});
        SetBytes("NAME", c.before);
        QString shown;
        script().Do([&] {
            if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                shown = edit->text();
        });
        script().Text(c.keys).Key(Qt::Key_Return);
        EXPECT_TRUE(script().Run([&] { RunFrom(start); }, std::chrono::seconds(5)));
        EXPECT_FALSE(shown.contains(QChar(0))) << shown.toStdString();
        EXPECT_EQ(Bytes("NAME"), c.after);
    }
}

}  // namespace
}  // namespace qel::screen
