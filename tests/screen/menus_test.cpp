// The menu statements run as small source programs on the character screen with scripted
// keys: what the menus show while they wait (read at their first pump), what they leave in
// CNTR, and the screen put back after them; WHELP through a recording help viewer; SETLINE.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/help_viewer.h"
#include "platform/message_queue.h"
#include "platform/window_messages.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/menu_commands.h"
#include "screen/menus.h"
#include "screen/screen_reader.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

class RecordingHelp final : public HelpViewer {
public:
    void Show(const HelpRequest& request) override { shown.push_back(request); }
    std::vector<HelpRequest> shown;
};

class MenuTest : public ScreenProgramTest {
protected:
    void SetUp() override
    {
        Start(k80x30);
        InitCommandTable();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
        InstallMenuCommands(CommandTable());
        UseScreenHooks();
        auto help = std::make_unique<RecordingHelp>();
        help_ = help.get();
        previousHelp_ = ReplaceHelp(std::move(help));
        for (int i = 0; i < 20; ++i) dialogs_->answer(IDOK);
    }
    void TearDown() override
    {
        ReplaceHelp(std::move(previousHelp_));
        Stop();
    }
    // Runs `action` at the first pump that shows a menu: a window on the screen that the
    // program's window stack does not hold. It goes with `context`.
    void WhenMenuShows(QObject* context, std::function<void()> action)
    {
        QTimer::singleShot(0, context, [this, context, action] {
            int shown = 0;
            for (QWidget* w : form().findChildren<QWidget*>())
                if (dynamic_cast<WindowPanel*>(w) != nullptr && w->isVisibleTo(&form())) ++shown;
            if (shown > windows().Count() - 1)
                action();
            else
                WhenMenuShows(context, action);
        });
    }
    // Runs the lines; the screen as the first menu of the run shows it is kept in `seen_`.
    void Run(std::vector<std::string> lines)
    {
        const int32_t start = Compile(std::move(lines));
        seen_ = {};
        // Goes with the run: a run without a menu leaves no snapshot for a later test.
        QObject run;
        WhenMenuShows(&run, [this] { seen_ = ReadScreen(form()); });
        ASSERT_TRUE(script().Run(
            [&] {
                p().run.stopFlag = false;
                p().run.programCounter = start;
                RunProgramLoop();
            },
            std::chrono::seconds(10)));
    }
    std::string Seen(int column, int row, int length) { return seen_.Text(column, row, length); }
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    RecordingHelp* help_ = nullptr;
    std::unique_ptr<HelpViewer> previousHelp_;
    ScreenImage seen_;
};

TEST_F(MenuTest, ChoicesSkipSeparatorRowsAndTheScreenComesBack)
{
    int underlined = -2;
    QObject context;
    WhenMenuShows(&context, [&] {
        for (QWidget* child : form().findChildren<QWidget*>())
            if (auto* label = dynamic_cast<CellLabel*>(child);
                label != nullptr && label->Caption().startsWith("Quit"))
                underlined = label->Underlined();
    });
    script().Key(Qt::Key_Down).Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run({"DEFINE C TYPE I", "NMENU 'Add','--','Quit' AT 10,5 LEN 5 WDT 8 BOX 'S' CNTR C"});
    // The box's inside starts one cell in: rows 6..8, columns 11..16.
    EXPECT_EQ(Seen(11, 6, 3), "Add");
    EXPECT_EQ(Seen(11, 7, 6), "------");
    EXPECT_EQ(Seen(11, 8, 4), "Quit");
    EXPECT_EQ(seen_.At(11, 6).back, clHighlight);
    // Down twice from Add stops on Quit, the second choice.
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(Cells(11, 6, 3), "   ");
    EXPECT_EQ(windows().Count(), 2);
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(underlined, 0);  // Q, its accelerator

    // USE_COLORS takes the settings' menu colours.
    SysData().display.menuSelectionBkgColor = 0x123456;
    script().Key(Qt::Key_Return);
    Run({"C = 0", "NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C USE_COLORS"});
    EXPECT_EQ(seen_.At(11, 6).back, 0x123456);
    EXPECT_EQ(seen_.At(11, 7).back, SystemColor(4));  // not in the settings: the menu colour
}

TEST_F(MenuTest, CounterEndsWithTheValueOrNumberOfTheChoice)
{
    struct Case {
        std::string options;
        std::string before;
        std::vector<Qt::Key> keys;
        std::string typed;
        int32_t counter;
    };
    const std::vector<Case> cases = {
        {"RETURN_VAL 10,20", "", {Qt::Key_Down, Qt::Key_Return}, "", 20},
        {"RETURN_VAL 10,20", "", {Qt::Key_Return}, "", 10},
        {"", "", {Qt::Key_Down, Qt::Key_Return}, "", 2},
        {"", "C = 7", {Qt::Key_Return}, "", 1},  // beyond the choices: the first
        {"", "C = 2", {Qt::Key_Return}, "", 2},
        {"", "C = 2", {Qt::Key_End, Qt::Key_Home, Qt::Key_Return}, "", 1},
        {"", "C = 2", {Qt::Key_Escape}, "", 0},
        {"NO_ESC TRUE", "", {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Return}, "", 2},
        {"AUTO", "", {}, "q", 2},  // the accelerator chooses at once
        {"", "", {}, "q", -1},     // without AUTO it only highlights: Return follows
    };
    for (const Case& c : cases) {
        for (Qt::Key k : c.keys) script().Key(k);
        script().Text(c.typed);
        if (c.counter == -1) script().Key(Qt::Key_Return);
        std::vector<std::string> lines;
        if (&c == &cases.front()) lines.push_back("DEFINE C TYPE I");
        lines.push_back(c.before.empty() ? "C = 0" : c.before);
        lines.push_back("NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C " + c.options);
        Run(lines);
        EXPECT_EQ(IntOf("C"), c.counter == -1 ? 2 : c.counter) << c.options << " " << c.before;
        EXPECT_EQ(script().KeysLeft(), 0u) << c.options;
    }
}

TEST_F(MenuTest, TrapsEndTheMenuUnlessTheyStandForItsKeys)
{
    // F2 is no key of a menu; Down is, unless USE_TRAPS; a one-column MENU raises Left's trap.
    script().Key(Qt::Key_F2).Key(Qt::Key_Down).Key(Qt::Key_Return).Key(Qt::Key_Down);
    script().Key(Qt::Key_Left);
    Run({"DEFINE C,R1,R2,R3,R4 TYPE I", "DEFINE M TYPE A SIZE 5 ARRAY 2", "M[1] = 'A'",
         "M[2] = 'B'", "TRAP F2 GOTO HIT1", "NMENU 'Add','Quit' CNTR C", "R1 = 1", "HIT1:",
         "TRAP DNAR GOTO HIT2", "NMENU 'Add','Quit' CNTR C", "R2 = C", "HIT2:",
         "TRAP DNAR GOTO HIT3", "NMENU 'Add','Quit' CNTR C USE_TRAPS", "R3 = 1", "HIT3:",
         "TRAP LT_A GOTO HIT4", "MENU AT 1,1 LEN 5 WDT 10 FLD M NCH 2 MCW 1 CNTR C", "R4 = 1",
         "HIT4:"});
    EXPECT_EQ(IntOf("R1"), 0);
    EXPECT_EQ(IntOf("R2"), 2);
    EXPECT_EQ(IntOf("R3"), 0);
    EXPECT_EQ(IntOf("R4"), 0);
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(windows().Count(), 2);
}

TEST_F(MenuTest, RightArrowJumpsToItsLabelAndLeftWithoutOneStays)
{
    script().Key(Qt::Key_Left).Key(Qt::Key_Down).Key(Qt::Key_Right);
    Run({"DEFINE C,R TYPE I", "NMENU 'Add','Quit' CNTR C RTA TORIGHT", "R = 1", "GOTO FINISH",
         "TORIGHT:", "R = 2", "FINISH:"});
    EXPECT_EQ(IntOf("R"), 2);
    EXPECT_EQ(IntOf("C"), 2);
}

TEST_F(MenuTest, AMenuOfTheHelpRoutineLeavesTheKeypadMapped)
{
    // F1's routine runs a menu of its own; after it the keypad's 2 is still the digit that
    // chooses "2 Two" here.
    script().Key(Qt::Key_F1).Key(Qt::Key_Return);
    script().Key(Qt::Key_2, Qt::KeypadModifier).Key(Qt::Key_Return);
    Run({"DEFINE C,D,P TYPE I", "NMENU '1 One','2 Two' CNTR C HELP SHOW()", "QUIT",
         "FUNC SHOW: P", "NMENU 'Inner' CNTR D", "RET 1"});
    EXPECT_EQ(IntOf("D"), 1);
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(script().KeysLeft(), 0u);
}

TEST_F(MenuTest, NegativeValueOpensTheSubMenuWhoseEscRunsTheMenuAgain)
{
    // File opens sub-menu 2; Save is chosen there.
    script().Key(Qt::Key_Return).Key(Qt::Key_Down).Key(Qt::Key_Return);
    const std::vector<std::string> program = {
        "DEFINE C,S,TWO TYPE I", "TWO = -2",
        "NMENU 'Open','Save' AT 20,5 BOX 'S' SUB_MENU 2 CNTR S",
        "NMENU 'File','Quit' AT 10,3 BOX 'S' RETURN_VAL TWO,9 CNTR C"};
    Run(program);
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(Seen(11, 4, 4), "File");
    // Esc in the sub-menu: the main menu again, where Quit is chosen.
    script().Key(Qt::Key_Return).Key(Qt::Key_Escape).Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run({"C = 0", "NMENU 'File','Quit' AT 10,3 BOX 'S' RETURN_VAL TWO,9 CNTR C"});
    EXPECT_EQ(IntOf("C"), 9);
    EXPECT_EQ(script().KeysLeft(), 0u);
    // Numbers past the table build nothing; the program keeps the ones it built.
    Run({"NMENU 'X' SUB_MENU 101 CNTR S", "NMENU 'X' SUB_MENU TWO CNTR S"});
    EXPECT_EQ(ControlState(p()).subMenus.size(), 1u);
}

TEST_F(MenuTest, ShortRecordHasNoReturnValuesSubMenuOrNoEsc)
{
    // An older program's record ends before RETURN_VAL: what a longer statement left in the
    // operand buffer past it must not make this menu a sub-menu or give it values.
    Run({"DEFINE C TYPE I", "C = 0"});
    const int32_t at = Compile({"NMENU 'A','B' SUB_MENU 3 RETURN_VAL 7,8 NO_ESC .T. CNTR C"});
    const std::optional<Instruction> nmenu = p().FetchInstruction(at);
    ASSERT_TRUE(nmenu.has_value());
    ASSERT_GT(nmenu->operandLength, 134u);
    script().Key(Qt::Key_Down).Key(Qt::Key_Escape).Key(Qt::Key_Down).Key(Qt::Key_Return);
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(script().Run(
            [&] {
                ASSERT_TRUE(p().LoadOperands(nmenu->specOffset, nmenu->operandLength));
                ASSERT_TRUE(p().LoadOperands(nmenu->specOffset, 125));
                p().run.stopFlag = false;
                CmdNMENU(p());
            },
            std::chrono::seconds(10)));
    EXPECT_TRUE(ControlState(p()).subMenus.empty());
    // Esc left the first menu; the second ended on its second choice's number.
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(script().KeysLeft(), 0u);
}

TEST_F(MenuTest, LowestValueOpensNoSubMenu)
{
    // It has no positive counterpart; Enter on it runs the menu again, Esc leaves.
    script().Key(Qt::Key_Return).Key(Qt::Key_Escape);
    Run({"DEFINE C TYPE I", "DEFINE M TYPE R", "M = -2147483648",
         "NMENU 'Low' RETURN_VAL M CNTR C"});
    EXPECT_EQ(IntOf("C"), 0);
    EXPECT_EQ(script().KeysLeft(), 0u);
}

TEST_F(MenuTest, HoverOnAChoiceOpensItsSubMenu)
{
    Run({"DEFINE C,S,THREE TYPE I", "THREE = -3",
         "NMENU 'Open','Save' AT 20,5 BOX 'S' SUB_MENU 3 CNTR S"});
    const int32_t start =
        Compile({"NMENU 'Edit','File' AT 10,3 BOX 'S' RETURN_VAL 4,THREE CNTR C"});
    // At the menu's first pump the mouse moves onto File; Save is chosen in the sub-menu.
    QObject context;
    WhenMenuShows(&context, [this] {
        for (QWidget* child : form().findChildren<QWidget*>()) {
            auto* label = dynamic_cast<CellLabel*>(child);
            if (label != nullptr && label->Caption().startsWith("File")) {
                QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                QCoreApplication::sendEvent(label, &enter);
            }
        }
    });
    // The first key is typed before the mouse moves; Down and Return are the sub-menu's.
    script().Key(Qt::Key_Home).Key(Qt::Key_Down).Key(Qt::Key_Return);
    ASSERT_TRUE(script().Run(
        [&] {
            p().run.stopFlag = false;
            p().run.programCounter = start;
            RunProgramLoop();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(IntOf("S"), 2);
}

TEST_F(MenuTest, ArrayChoicesAreCheckedAndValuesReadByTheirOwnWidth)
{
    const std::vector<std::string> define = {
        "DEFINE C TYPE I", "DEFINE T TYPE A SIZE 6 ARRAY 3", "DEFINE V TYPE I ARRAY 3",
        "T[1] = 'One'", "T[2] = 'Two'", "T[3] = 'Three'", "V[1] = 5", "V[2] = 6", "V[3] = 7"};
    std::vector<std::string> lines = define;
    lines.push_back("NMENU T ARRAY NCH 3 RETURN_VAL V CNTR C");
    script().Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run(lines);
    EXPECT_EQ(IntOf("C"), 6);
    EXPECT_TRUE(messages_.asked().empty());

    Run({"NMENU T ARRAY NCH 0 CNTR C", "NMENU T ARRAY NCH 4 CNTR C",
         "NMENU T ARRAY NCH 3 RETURN_VAL C CNTR C"});
    EXPECT_EQ(messages_.asked(), (std::vector<int>{261, 419, 419}));
}

// Bound to a table, an array's elements are the table's fields from its position on, as
// the element operands resolve them; stepped by storage they would be other fields.
TEST_F(MenuTest, TableArrayChoicesAreTheTablesFieldsByPosition)
{
    test::FakeValueServices values;
    Run({"DEFINE C TYPE I", "DEFINE T TYPE A SIZE 6 ARRAY 3", "DEFINE V TYPE I ARRAY 3"});
    ASSERT_TRUE(values.BindField(p(), "T", 7, 4));
    ASSERT_TRUE(values.BindField(p(), "V", 7, 10));
    const char* texts[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        values.fields[values.TableFieldAt(7, 4 + i)].text = texts[i];
        values.fields[values.TableFieldAt(7, 10 + i)].integer = 50 + i;
    }
    script().Key(Qt::Key_Down).Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run({"NMENU T ARRAY NCH 3 AT 10,5 BOX 'S' RETURN_VAL V CNTR C"});
    EXPECT_EQ(Seen(11, 6, 3), "One");
    EXPECT_EQ(Seen(11, 7, 3), "Two");
    EXPECT_EQ(Seen(11, 8, 5), "Three");
    EXPECT_EQ(IntOf("C"), 52);

    script().Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run({"MENU AT 10,5 LEN 5 WDT 20 FLD T NCH 3 MCW 5 CNTR C"});
    EXPECT_EQ(Seen(11, 6, 5), "One  ");
    EXPECT_EQ(Seen(11, 8, 5), "Three");
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_TRUE(messages_.asked().empty());
}

TEST_F(MenuTest, OldMenuPlacesItsChoicesByTheirTextAndWraps)
{
    // Caption (9) + column (2) + row (2) + accelerator; the short one stops after its caption.
    script().Key(Qt::Key_Up).Key(Qt::Key_Return);
    Run({"DEFINE C TYPE I", "DEFINE M TYPE A SIZE 14 ARRAY 3", "M[1] = 'Open     0503O'",
         "M[2] = 'Close    1503C'", "M[3] = 'Exit'",
         "MENU AT 10,5 LEN 8 WDT 30 FLD M NCH 3 MCW 9 CPC 2 CNTR C"});
    // Text column 5 of row 3 inside the box at 10,5: screen cell 15, row 8.
    EXPECT_EQ(Seen(15, 8, 9), "Open     ");
    EXPECT_EQ(Seen(25, 8, 5), "Close");
    EXPECT_EQ(seen_.At(15, 8).back, SysData().color(ScreenColor::ChoiceBkg));
    // Up from the first wraps to the last.
    EXPECT_EQ(IntOf("C"), 3);

    script().Text("c");
    Run({"MENU AT 10,5 LEN 8 WDT 30 FLD M NCH 3 MCW 9 CPC 2 CNTR C"});
    EXPECT_EQ(IntOf("C"), 2);
    script().Key(Qt::Key_Right).Key(Qt::Key_Left).Key(Qt::Key_Return);
    Run({"C = 0", "MENU AT 10,5 LEN 8 WDT 30 FLD M NCH 3 MCW 9 CPC 2 CNTR C"});
    EXPECT_EQ(IntOf("C"), 1);

    Run({"MENU FLD M NCH 201 MCW 9 CNTR C", "MENU FLD M NCH 0 MCW 9 CNTR C",
         "MENU FLD M NCH 4 MCW 9 CNTR C"});
    EXPECT_EQ(messages_.asked(), (std::vector<int>{426, 261, 419}));
}

TEST_F(MenuTest, OldMenuEscGoesToItsLabelOrIsIgnoredAndF1RunsItsHelp)
{
    script().Key(Qt::Key_Escape).Key(Qt::Key_Return).Key(Qt::Key_Down).Key(Qt::Key_Escape);
    script().Key(Qt::Key_F1).Key(Qt::Key_Down).Key(Qt::Key_Return);
    Run({"DEFINE C,R,H,E TYPE I", "DEFINE M TYPE A SIZE 5 ARRAY 2", "M[1] = 'A'", "M[2] = 'B'",
         "MENU AT 1,1 LEN 5 WDT 10 FLD M NCH 2 MCW 1 CNTR C", "R = C",
         "MENU AT 1,1 LEN 5 WDT 10 FLD M NCH 2 MCW 1 CNTR C ESC OUT", "R = 5", "OUT:",
         "E = C", "MENU AT 1,1 LEN 5 WDT 10 FLD M NCH 2 MCW 1 CNTR C HELP SHOWHELP",
         "GOTO FINISH", "SHOWHELP:", "H = H + 1", "RET", "FINISH:"});
    EXPECT_EQ(IntOf("R"), 1);
    EXPECT_EQ(IntOf("E"), 0);
    // The help routine ran once and the menu went on waiting.
    EXPECT_EQ(IntOf("H"), 1);
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(script().KeysLeft(), 0u);
}

TEST_F(MenuTest, HelpOpensPagesAndAddressesAndNamesAMissingFile)
{
    const auto folder = std::filesystem::temp_directory_path() / ("menus_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "guide.htm") << "<html></html>";
    std::ofstream(folder / "old.chm") << "x";
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    dialogs_->answer(IDOK);
    dialogs_->answer(IDOK);
    Run({"WHELP 'manual'", "WHELP 'guide.htm' TOPIC 'Totals  '", "WHELP 'old.chm'",
         "WHELP 'https://Example.org/Help/Index.html'", "WHELP 'ftp://example.org/x.htm'"});
    std::filesystem::current_path(kept);
    std::filesystem::remove_all(folder);

    const std::vector<BoxRequest> boxes = dialogs_->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Help File MANUAL.HLP Does not exist");
    EXPECT_EQ(boxes[1].text, "Help File FTP://EXAMPLE.ORG/X.HTM Does not exist");
    ASSERT_EQ(help_->shown.size(), 3u);
    EXPECT_EQ(help_->shown[0].kind, HelpRequest::Kind::Page);
    EXPECT_TRUE(help_->shown[0].path.ends_with("/guide.htm")) << help_->shown[0].path;
    EXPECT_TRUE(help_->shown[0].url.empty());
    EXPECT_EQ(help_->shown[0].topic, "Totals");
    EXPECT_EQ(help_->shown[1].kind, HelpRequest::Kind::Compiled);
    EXPECT_EQ(help_->shown[1].file, "OLD.CHM");
    EXPECT_EQ(help_->shown[2].url, "https://Example.org/Help/Index.html");
}

TEST_F(MenuTest, PopupMenuIsLeftPendingForTheCurrentForm)
{
    const int32_t start = Compile({"WMENU POPEDIT AT 40,25"});
    p().formProgram = true;
    p().screen.currentForm = 77;
    p().run.stopFlag = false;
    p().run.programCounter = start;
    RunProgramLoop();
    p().formProgram = false;
    EXPECT_TRUE(p().screen.popupPending);
    EXPECT_EQ(p().screen.pendingPopupMenu, "POPEDIT");
    EXPECT_EQ(p().screen.popupX, 40);
    EXPECT_EQ(p().screen.popupY, 25);
    const std::optional<PostedMessage> posted = PostedMessages().take(UM_POPUPMENU, UM_POPUPMENU, 77);
    ASSERT_TRUE(posted.has_value());
    EXPECT_FALSE(PostedMessages().take(UM_POPUPMENU, UM_POPUPMENU).has_value());
}

TEST_F(MenuTest, SetLineFillsByStorageSizeOnly)
{
    Run({"DEFINE F TYPE A SIZE 6", "DEFINE N TYPE R", "DEFINE L TYPE A SIZE 20",
         "F = 'ABCDEF'", "SETLINE F WITH 'xy'", "N = 5", "L = 'abcdefghijklmnopqrst'",
         "SETLINE N WITH L"});
    GridFieldRecord record;
    TFldDesc f = Resolve(p(), Operand{'F', static_cast<uint32_t>(LookupField(p(), "F", record))});
    std::string bytes(6, '?');
    ProgramMemory().readBytes(f.data, std::span(reinterpret_cast<uint8_t*>(bytes.data()), 6));
    EXPECT_EQ(bytes, std::string("xy\0\0\0\0", 6));
    // A value larger than the field's bytes is not copied: the field is only cleared.
    TFldDesc n = Resolve(p(), Operand{'F', static_cast<uint32_t>(LookupField(p(), "N", record))});
    EXPECT_EQ(ProgramMemory().readReal(n.data), 0.0);
}

TEST_F(MenuTest, SetLineLeavesAFieldWithoutStorageAlone)
{
    // A table-bound field's descriptor holds the table's field, not an address: as a target
    // or a source it must not reach the program bytes that number happens to name.
    Run({"DEFINE T,U TYPE A SIZE 4", "DEFINE G TYPE A SIZE 4", "G = 'KEEP'", "U = 'ab'"});
    GridFieldRecord record;
    const TFldDesc g = Resolve(p(), Operand{'F', static_cast<uint32_t>(LookupField(p(), "G", record))});
    for (const char* name : {"T", "U"}) {
        const int32_t index = p().FindFieldIndex(name);
        TFieldEntry e;
        ASSERT_TRUE(p().GetFieldEntryAt(index, e));
        e.tableBound = 1;
        e.tableField = g.data;
        ASSERT_TRUE(p().PutFieldEntryAt(index, e));
    }
    Run({"SETLINE T WITH 'xy'", "SETLINE G WITH U"});
    std::string bytes(4, '?');
    ProgramMemory().readBytes(g.data, std::span(reinterpret_cast<uint8_t*>(bytes.data()), 4));
    // G is cleared as its own statement asks, and takes nothing from U's table field.
    EXPECT_EQ(bytes, std::string(4, '\0'));
}

TEST_F(MenuTest, MenuDrivenProgramRunsToItsEnd)
{
    // Add twice (by key and by accelerator), then List, then Quit by its value.
    script().Key(Qt::Key_Return).Text("a").Key(Qt::Key_Return).Key(Qt::Key_Down).Key(Qt::Key_Return);
    script().Key(Qt::Key_End).Key(Qt::Key_Return);
    Run({
        "DEFINE CHOICE,COUNT,LISTED,DONE TYPE I",
        "WINDOW AT 1,1 LEN 20 WDT 60 BOX D TTL 'Orders' TTLW C",
        "WHILE DONE = 0",
        "   NMENU 'Add order','List orders','--','Quit' AT 5,3 BOX 'S' TTL 'Menu' TTLW 'L' "
        "CNTR CHOICE RETURN_VAL 1,2,99",
        "   SELECT CHOICE",
        "   CASE 1 DO",
        "      COUNT = COUNT + 1",
        "   CASE 2 DO",
        "      LISTED = COUNT",
        "      ? 'Orders:', COUNT AT 10,15",
        "   CASE 99 DO",
        "      DONE = 1",
        "   ENDC",
        "ENDW",
    });
    EXPECT_EQ(IntOf("COUNT"), 2);
    EXPECT_EQ(IntOf("LISTED"), 2);
    EXPECT_EQ(IntOf("CHOICE"), 99);
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(Seen(6, 4, 9), "Add order");
    EXPECT_EQ(windows().Count(), 3);  // the base window and the program's own
}

}  // namespace
}  // namespace qel::screen
