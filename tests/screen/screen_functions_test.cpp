// The screen, keyboard and mouse functions, run as small source programs on the character
// screen: keys typed at INKEY's wait, characters and colours read back from windows, colour
// names, the colour dialog and the state the screen leaves for programs.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "controls/base/control.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/handles.h"
#include "screen/click_to_field.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

class ScreenFunctionTest : public ScreenProgramTest {
protected:
    void SetUp() override { Begin(k80x30); }
    void TearDown() override { Stop(); }
    void Begin(const std::string& ini)
    {
        Start(ini);
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
    }
    // Runs the lines with the scripted keys; false when the deadline ended the run.
    bool Run(std::vector<std::string> lines)
    {
        const int32_t start = Compile(std::move(lines));
        return script().Run([this, start] { RunFrom(start); }, 5s);
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
};

TEST_F(ScreenFunctionTest, ColAndRowFollowTheWindowCursorOnTheScreenElseThePrintPosition)
{
    ASSERT_TRUE(Run({"DEFINE C,R TYPE I", "WINDOW AT 10,5 LEN 6 WDT 30", "? 'ABC' AT 5,3 NOCR",
                     "C = COL()", "R = ROW()"}));
    EXPECT_EQ(IntOf("C"), 8);
    EXPECT_EQ(IntOf("R"), 3);

    p().print.destination = 'P';
    p().print.columnCounter = 12;
    p().print.lineCounter = 40;
    ASSERT_TRUE(Run({"C = COL()", "R = ROW()"}));
    EXPECT_EQ(IntOf("C"), 12);
    EXPECT_EQ(IntOf("R"), 40);
}

TEST_F(ScreenFunctionTest, InkeyGivesTheWaitingKeysCodeOnceAndClearsTheKeyFlags)
{
    // Nothing waits: 0 at once. "W" waits for F1 and gives its key-name code, which it takes.
    script().Key(Qt::Key_F1);
    ASSERT_TRUE(Run({"DEFINE K0,K1,K2,L TYPE I", "K0 = INKEY('')", "K1 = INKEY('w')",
                     "K2 = INKEY('')", "L = LSTCHR()"}));
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(IntOf("K0"), 0);
    EXPECT_EQ(IntOf("K1"), 315);
    EXPECT_EQ(IntOf("K2"), 0);
    EXPECT_EQ(IntOf("L"), 315);  // the last key stays for LSTCHR

    // A key with no name gives the code the screen made of it; Esc's flag goes with it.
    p().entry = {};
    p().entry.keyReady = true;
    p().entry.keyCode = 'q';
    p().entry.escPressed = true;
    p().run.trapPending = true;
    ASSERT_TRUE(Run({"DEFINE E1,E2 TYPE L", "E1 = ESC()", "K1 = INKEY('')", "E2 = ESC()"}));
    EXPECT_EQ(IntOf("K1"), 'q');
    EXPECT_EQ(TextOf("E1"), ".T.");
    EXPECT_EQ(TextOf("E2"), ".F.");
    EXPECT_FALSE(p().entry.keyReady);
    EXPECT_FALSE(p().run.trapPending);
}

TEST_F(ScreenFunctionTest, InkeyWaitEndsWhenTheProgramStops)
{
    ASSERT_TRUE(Run({"DEFINE K TYPE I", "K = 7"}));
    QTimer::singleShot(50ms, [this] { p().run.stopFlag = true; });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(Run({"K = INKEY('W')"})) << "the wait outlived the program's stop";
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    // The stopped statement stores nothing.
    p().run.stopFlag = false;
    EXPECT_EQ(IntOf("K"), 7);
}

TEST_F(ScreenFunctionTest, InkeyInAFormProgramIsAlwaysZero)
{
    ASSERT_TRUE(Run({"DEFINE K TYPE I"}));
    p().formProgram = true;
    p().entry.keyReady = true;
    p().entry.lastKey = 0x70;
    ASSERT_TRUE(Run({"K = INKEY('W')"}));
    EXPECT_EQ(IntOf("K"), 0);
    EXPECT_TRUE(p().entry.keyReady);  // nothing is taken
    p().formProgram = false;
}

TEST_F(ScreenFunctionTest, GschrReadsTheCurrentWindowsCellsAndColours)
{
    // Silver is 0xC0C0C0, whose low 16 bits read as a signed number are -16192.
    ASSERT_TRUE(Run({"DEFINE BK,TX,E,AT,PAST,WIDE,ZERO TYPE I", "DEFINE CH TYPE A SIZE 1",
                     "WINDOW AT 1,1 LEN 5 WDT 20 WCOLOR 12632256 WTXT_COLOR 128",
                     "? 'HELLO' AT 1,2", "BK = GSCHR('A',0,0)", "TX = GSCHR('t',0,0)",
                     "CH = GSCHR('',2,2)", "AT = ASC(GSCHR('',1,2))", "PAST = ASC(GSCHR('',21,2))",
                     "WIDE = ASC(GSCHR('',81,2))", "ZERO = ASC(GSCHR('',0,2))"}));
    EXPECT_EQ(IntOf("BK"), -16192);
    EXPECT_EQ(IntOf("TX"), 128);
    EXPECT_EQ(TextOf("CH"), "E");
    EXPECT_EQ(IntOf("AT"), 'H');
    // Past the window's row, beyond the screen's columns, before the first: the empty result.
    EXPECT_EQ(IntOf("PAST"), 0);
    EXPECT_EQ(IntOf("WIDE"), 0);
    EXPECT_EQ(IntOf("ZERO"), 0);
}

TEST_F(ScreenFunctionTest, ColourNamesGiveSystemScreenAndPlainColours)
{
    const struct {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"btnface", 0xFF00000F},
        {"ScrollBar", 0xFF000000},
        {"BTNHIGHLIGHT", 0xFF000014},
        {"silver", 0xC0C0C0},
        {"RED", 0x0000FF},
        {"navy", 0x800000},
        {"windowbkg", 255},
        {"windowtextset", 65280},
        {"nosuch", 0},
        {"", 0},
        {"BTNFACEBTNFACEBTNFACEBTNFACEBTNFACE", 0},
    };
    ASSERT_TRUE(
        Run({"DEFINE G TYPE R", "WCOLOR WINDOWBKG VAL 255", "WCOLOR WINDOWTEXT VAL 65280"}));
    for (const auto& c : cases) {
        ASSERT_TRUE(Run({std::string("G = GET_WCOLOR('") + c.name + "')"}));
        EXPECT_EQ(IntOf("G"), static_cast<int32_t>(c.value)) << c.name;
    }
}

TEST_F(ScreenFunctionTest, ChooseColorGivesTheDialogsColourOrBlackWhenCancelled)
{
    dialogs_->chooseColorAnswer(0x336699);
    dialogs_->chooseColorAnswer(std::nullopt);
    ASSERT_TRUE(Run({"DEFINE C1,C2 TYPE R", "C1 = CHOOSE_COLOR()", "C2 = CHOOSE_COLOR()"}));
    EXPECT_EQ(IntOf("C1"), 0x336699);
    EXPECT_EQ(IntOf("C2"), 0);
    EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
}

TEST_F(ScreenFunctionTest, WindowPtrIsAnIdThatWinactTakesBack)
{
    ASSERT_TRUE(Run({"DEFINE WP TYPE R", "WINDOW AT 1,1 LEN 5 WDT 20", "WP = WINDOW_PTR()",
                     "WINDOW AT 30,10 LEN 5 WDT 20"}));
    TextWindow* first = static_cast<TextWindow*>(windows().Window(2));
    EXPECT_EQ(static_cast<uint32_t>(IntOf("WP")), first->Handle());
    ASSERT_TRUE(Run({"WINACT WP"}));
    EXPECT_EQ(windows().CurrentWindow(), first);
    EXPECT_TRUE(messages_.asked().empty());
}

TEST_F(ScreenFunctionTest, ScreenSizeAndTheViewSize)
{
    ASSERT_TRUE(Run({"DEFINE R,C TYPE I", "R = MAX_ROWS()", "C = MAX_COLS()"}));
    EXPECT_EQ(IntOf("R"), 30);
    EXPECT_EQ(IntOf("C"), 80);
    // The client area as it is sized now, in whole cells.
    const ScreenMetrics& m = form().Metrics();
    form().setFixedSize(100 * m.colPixels + m.colPixels / 2, 40 * m.rowPixels);
    ASSERT_TRUE(Run({"R = MAX_ROWS()", "C = MAX_COLS()"}));
    EXPECT_EQ(IntOf("R"), 40);
    EXPECT_EQ(IntOf("C"), 100);

    for (const auto& [size, which] : {std::pair{9, 1}, {16, 2}, {18, 3}, {12, 0}}) {
        Stop();
        Begin(std::string(k80x30) + "Font Size Text=" + std::to_string(size) + "\n");
        ASSERT_TRUE(Run({"DEFINE W TYPE I", "W = WHICH_SIZE()"}));
        EXPECT_EQ(IntOf("W"), which) << size;
    }
}

// Forms answer for their memos; a handle is passed on only when the registry knows it as a form.
class MemoForms final : public NullFormServices {
public:
    int32_t MemoCaret(TPrgData&, FormId form, std::string_view name, bool line) override
    {
        asked.push_back(std::to_string(form) + ":" + std::string(name));
        return name == "MEMO1" ? (line ? 3 : 12) : 0;
    }
    std::vector<std::string> asked;
};

TEST_F(ScreenFunctionTest, MemoCaretAsksTheCurrentFormOrALiveFormHandleOnly)
{
    MemoForms forms;
    Services().forms = &forms;
    int object = 0;
    const uint32_t form = Handles().add(HandleKind::Form, &object);
    const uint32_t window = Handles().add(HandleKind::Window, &object);
    const uint32_t released = Handles().add(HandleKind::Form, &object);
    Handles().release(released);
    p().screen.currentForm = 77;
    ASSERT_TRUE(Run({"DEFINE C0,R0,C1,R1,OTHER,GONE,FORGED TYPE I", "DEFINE H TYPE R",
                     "C0 = MEMO_COL('MEMO1')", "R0 = MEMO_ROW('MEMO1', 0)",
                     "H = " + std::to_string(form), "C1 = MEMO_COL('MEMO1', H)",
                     "R1 = MEMO_ROW('NOMEMO', H)", "H = " + std::to_string(window),
                     "OTHER = MEMO_COL('MEMO1', H)", "H = " + std::to_string(released),
                     "GONE = MEMO_COL('MEMO1', H)", "FORGED = MEMO_ROW('MEMO1', -5)"}));
    EXPECT_EQ(IntOf("C0"), 12);
    EXPECT_EQ(IntOf("R0"), 3);
    EXPECT_EQ(IntOf("C1"), 12);
    EXPECT_EQ(IntOf("R1"), 0);
    EXPECT_EQ(IntOf("OTHER"), 0);
    EXPECT_EQ(IntOf("GONE"), 0);
    EXPECT_EQ(IntOf("FORGED"), 0);
    const std::string f = std::to_string(form);
    EXPECT_EQ(forms.asked,
              (std::vector<std::string>{"77:MEMO1", "77:MEMO1", f + ":MEMO1", f + ":NOMEMO"}));
    Handles().release(form);
    Handles().release(window);
    p().screen.currentForm = 0;
}

// What the screen, ENTER and the forms left, and the fixed answers, as programs read them.
TEST_F(ScreenFunctionTest, StateLeftForProgramsAndFixedAnswers)
{
    p().entry.postResult = false;
    p().entry.entryElement = 4;
    p().screen.mouseX = 120;
    p().screen.mouseY = 45;
    p().screen.lastClickedName = "mnuSave";
    ASSERT_TRUE(
        Run({"DEFINE EN,CL,IS,MA,MO TYPE L", "DEFINE N TYPE R", "DEFINE MR,MC TYPE I",
             "DEFINE LO TYPE A SIZE 10", "EN = ENTER()", "N = GET_ELEM_NUM()", "CL = CLICKED_ON()",
             "MR = MOUSE_ROW()", "MC = MOUSE_COL()", "LO = LAST_OBJ_CLICK()", "IS = ISCLR()",
             "MA = MOUSE_ACT()", "MO = MOUSE_ON()"}));
    EXPECT_EQ(TextOf("EN"), ".F.");
    EXPECT_EQ(IntOf("N"), 4);
    EXPECT_EQ(TextOf("CL"), ".F.");
    EXPECT_EQ(IntOf("MR"), 45);
    EXPECT_EQ(IntOf("MC"), 120);
    EXPECT_EQ(TextOf("LO"), "mnuSave   ");
    EXPECT_EQ(TextOf("IS"), ".T.");
    EXPECT_EQ(TextOf("MA"), ".F.");
    EXPECT_EQ(TextOf("MO"), ".T.");
}

// A PRE of CLICKED_ON holds only while a click asks whether its ENTER takes it, and sees the
// clicked element.
TEST_F(ScreenFunctionTest, ClickedOnHoldsOnlyWhileAClickedFieldsConditionRuns)
{
    const int32_t start = Compile({"DEFINE RUNNING,PLAIN TYPE A SIZE 8", "ENTER RUNNING",
                                   "ENTER PLAIN PRE CLICKED_ON() .AND. GET_ELEM_NUM() = 0"});
    std::vector<QWidget*> controls;
    for (const char* name : {"RUNNING", "PLAIN"}) {
        const Operand field = FieldNamed(name);
        TFldDesc d{};
        ResolveOperand(p(), field, d);
        ui::Control* c = CreateEntryControl(
            p(), {field.type, field.ref, 1, static_cast<int>(controls.size()) + 1}, d, base());
        ASSERT_NE(c, nullptr);
        controls.push_back(&c->widget());
    }
    TheClickState() = {};
    TheClickState().clickSearchStart = start;
    p().run.programCounter = start + 10;
    p().entry.fieldEntry = true;
    p().entry.entryElement = 7;
    form().SetEntryControl(controls[0]);
    EXPECT_EQ(FindEntryForControl(p(), *controls[1]), nullptr);  // PLAIN's ENTER took it
    EXPECT_TRUE(TheClickState().clicked);
    // The running entry's element is back, and no condition runs any more.
    EXPECT_EQ(p().entry.entryElement, 7);
    EXPECT_FALSE(p().entry.clickEvaluating);
    TheClickState() = {};
    p().entry = {};
}

}  // namespace
}  // namespace qel::screen
