// LISTM over source programs: scripted keys move through lists of memory arrays, pick,
// cancel, search, and change, add, insert and delete lines through the program's ENTER
// routine; the tests check the counter, the arrays and the rows the window shows.
#include <QScrollBar>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/dialogs.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/field_entry.h"
#include "screen/list_window.h"
#include "screen/screen_formats.h"
#include "screen/screen_reader.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

// Twelve names; the window shows five rows of them.
const std::vector<std::string> kTwelve = {
    "DEFINE NAMES TYPE A SIZE 6 ARRAY 12",
    "DEFINE C,N,P TYPE I",
    "NAMES[1] = 'N1'",
    "NAMES[2] = 'N2'",
    "NAMES[3] = 'N3'",
    "NAMES[4] = 'N4'",
    "NAMES[5] = 'N5'",
    "NAMES[6] = 'N6'",
    "NAMES[7] = 'N7'",
    "NAMES[8] = 'N8'",
    "NAMES[9] = 'N9'",
    "NAMES[10] = 'N10'",
    "NAMES[11] = 'N11'",
    "NAMES[12] = 'N12'",
    "N = 12",
    "C = 0",
    "WINDOW AT 1,1 LEN 5 WDT 20 BOX N",
};

class ListWindowTest : public ScreenProgramTest {
protected:
    void SetUp() override
    {
        Start("[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n");
        ShowActive();
        InitCommandTable();
        InitFunctionTable();
        InstallFunctionLibrary();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
        InstallListCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        InstallFieldEntryCommands(CommandTable());
        UseScreenHooks();
    }
    void TearDown() override
    {
        Stop();
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }

    void Run(std::vector<std::string> lines)
    {
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        ASSERT_TRUE(compiler.Compile("TEST"));
        ASSERT_EQ(compiler.ErrorCount(), 0) << Boxes();
        p().run.stopFlag = false;
        p().run.programCounter = 0;
        EXPECT_TRUE(script().Run([] { RunProgramLoop(); }, 5s)) << "the list never ended";
        EXPECT_EQ(script().KeysLeft(), 0u);
    }
    // The twelve names, then `statements`.
    void RunOverTwelve(std::vector<std::string> statements)
    {
        std::vector<std::string> lines = kTwelve;
        lines.insert(lines.end(), statements.begin(), statements.end());
        Run(std::move(lines));
    }
    // NAMES[1..n] joined by "|".
    std::string Names(int n)
    {
        TFieldEntry names;
        EXPECT_TRUE(FindFieldEntry(p(), "NAMES", names));
        std::string all;
        for (int i = 1; i <= n; ++i) {
            if (i > 1) all += "|";
            std::string text(6, ' ');
            ProgramMemory().readBytes(names.data + static_cast<uint32_t>(i - 1) * 6,
                                      std::span(reinterpret_cast<uint8_t*>(text.data()), 6));
            while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
            all += text;
        }
        return all;
    }
    std::string Cells(int column, int row, int length)
    {
        return ReadScreen(form()).Text(column, row, length);
    }
    TextWindow& Current() { return static_cast<TextWindow&>(*windows().CurrentWindow()); }
    std::string Boxes() const
    {
        std::string all;
        for (const BoxRequest& b : dialogs_->boxes()) all += b.caption + ": " + b.text + "\n";
        return all;
    }
    int Beeps() const
    {
        int n = 0;
        for (const DialogRecord& r : dialogs_->records()) n += r.kind == DialogRecord::Kind::Beep;
        return n;
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
};

TEST_F(ListWindowTest, KeysMoveTheHighlightAndEnterPicksItsElement)
{
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        int counter;
    };
    const Case cases[] = {
        {"down twice", {Qt::Key_Down, Qt::Key_Down}, 3},
        {"down past the window scrolls",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down},
         7},
        {"up at the top stays", {Qt::Key_Up}, 1},
        {"page down ends on the last line", {Qt::Key_PageDown}, 9},
        {"end, page up", {Qt::Key_End, Qt::Key_PageUp}, 3},
        {"end", {Qt::Key_End}, 12},
        {"down at the last element stays", {Qt::Key_End, Qt::Key_Down}, 12},
        {"end, home", {Qt::Key_End, Qt::Key_Home}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        for (const Qt::Key key : c.keys) script().Key(key);
        script().Key(Qt::Key_Return);
        RunOverTwelve({"LISTM NAMES CNTR C ACTV N"});
        EXPECT_EQ(IntOf("C"), c.counter);
        EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
    }
}

TEST_F(ListWindowTest, RowsShowTheElementsAndTheWindowFollowsTheHighlight)
{
    script().Key(Qt::Key_End).Key(Qt::Key_Return);
    RunOverTwelve({"LISTM NAMES CNTR C ACTV N CBF '|'"});
    EXPECT_EQ(Cells(1, 1, 8), "N8    | ");
    EXPECT_EQ(Cells(1, 5, 8), "N12   | ");
    // The list gave the rows back with their own colours.
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.At(1, 5).back, screen.At(1, 1).back);

    // END opens on the last page, its last line highlighted; Home shows the first again.
    Restart();
    script().Do([this] { EXPECT_EQ(Cells(1, 5, 3), "N12"); }).Key(Qt::Key_Home);
    script().Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE AT TYPE I", "LISTM NAMES CNTR C ACTV N END ON_MOVE SEEN()", "QUIT",
                   "FUNC SEEN: P", "IF AT = 0 THEN AT = C", "RET 1"});
    EXPECT_EQ(IntOf("AT"), 12);
    EXPECT_EQ(IntOf("C"), 1);
    EXPECT_EQ(Cells(1, 1, 3), "N1 ");

    // Blank and fixed lines come first; the list and LROW start below them.
    Restart();
    script().Key(Qt::Key_Down).Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE ROW TYPE I",
                   "LISTM NAMES CNTR C ACTV N BLNES 1 FLINE 'Name' ON_MOVE AT()", "QUIT",
                   "FUNC AT: P", "ROW = LROW()", "RET 1"});
    EXPECT_EQ(Cells(1, 2, 4), "Name");
    EXPECT_EQ(Cells(1, 3, 2), "N1");
    EXPECT_EQ(Cells(1, 5, 2), "N3");
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(IntOf("ROW"), 2);
}

TEST_F(ListWindowTest, EscAndTheStartingElement)
{
    // Esc leaves CNTR 0; CNTR within the elements is where the list starts; NOWAIT and
    // LIST_EXIT return at once with that element.
    script().Key(Qt::Key_Down).Key(Qt::Key_Escape);
    RunOverTwelve({"C = 4", "LISTM NAMES CNTR C ACTV N"});
    EXPECT_EQ(IntOf("C"), 0);

    Restart();
    RunOverTwelve({"C = 4", "LISTM NAMES CNTR C ACTV N NOWAIT"});
    EXPECT_EQ(IntOf("C"), 4);
    EXPECT_EQ(Cells(1, 1, 2), "N4");

    Restart();
    script().Key(Qt::Key_Down).Key(Qt::Key_F1);
    RunOverTwelve({"C = 40", "LISTM NAMES CNTR C ACTV N HELP GOOUT()", "QUIT", "FUNC GOOUT: P",
                   "LIST_EXIT", "RET 1"});
    EXPECT_EQ(IntOf("C"), 2);  // 40 lies past the arrays: the list started on 1
}

TEST_F(ListWindowTest, CounterOfAWrongTypeAndAnEmptyListWithoutAddingWarn)
{
    messages_.Set(24, "Wrong counter");
    dialogs_->answer(IDOK);
    RunOverTwelve({"DEFINE T TYPE A SIZE 3", "LISTM NAMES CNTR T ACTV N"});
    ASSERT_EQ(dialogs_->boxes().size(), 1u) << Boxes();
    EXPECT_NE(dialogs_->boxes()[0].text.find("Wrong counter"), std::string::npos);

    Restart();
    messages_.Set(69, "Nothing to list");
    dialogs_->answer(IDOK);
    const std::size_t before = dialogs_->boxes().size();
    RunOverTwelve({"N = 0", "LISTM NAMES CNTR C ACTV N NOADD", "C = 99"});
    ASSERT_EQ(dialogs_->boxes().size(), before + 1) << Boxes();
    EXPECT_NE(dialogs_->boxes().back().text.find("Nothing to list"), std::string::npos);
    EXPECT_EQ(IntOf("C"), 99);  // the program went on
}

// The ENTER routine of these tests: it notes the entry type (TYP) and the element (AT) it
// was given, writes a name there unless it is a delete, and answers OK.
const std::vector<std::string> kRoutine = {
    "QUIT",   "FUNC CHG: P", "TYP = ETYP()", "AT = C", "IF ETYP() <> 'D' THEN NAMES[C] = 'new'",
    "RET OK",
};

std::vector<std::string> Small(int active, std::vector<std::string> statements)
{
    std::vector<std::string> lines = {
        "DEFINE NAMES TYPE A SIZE 6 ARRAY 5",
        "DEFINE C,N,P TYPE I",
        "DEFINE OK TYPE L",
        "DEFINE TYP TYPE A SIZE 1",
        "DEFINE AT TYPE I",
        "NAMES[1] = 'a'",
        "NAMES[2] = 'b'",
        "NAMES[3] = 'c'",
        "OK = 1",
        "N = " + std::to_string(active),
        "WINDOW AT 1,1 LEN 5 WDT 20 BOX N",
    };
    lines.insert(lines.end(), statements.begin(), statements.end());
    lines.insert(lines.end(), kRoutine.begin(), kRoutine.end());
    return lines;
}

TEST_F(ListWindowTest, EnterRoutineChangesAddsInsertsAndDeletes)
{
    struct Case {
        const char* name;
        int active;
        std::vector<Qt::Key> keys;
        const char* ok;
        const char* names;
        int activeAfter;
        const char* seen;
    };
    const Case cases[] = {
        {"change", 3, {Qt::Key_Down, Qt::Key_Return}, "1", "a|new|c||", 3, "C2"},
        {"refused change keeps the element",
         3,
         {Qt::Key_Down, Qt::Key_Return},
         "0",
         "a|b|c||",
         3,
         "C2"},
        {"add below the last line",
         3,
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "1",
         "a|b|c|new|",
         4,
         "A4"},
        {"refused add leaves nothing",
         3,
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "0",
         "a|b|c||",
         3,
         "A4"},
        {"empty list adds the first", 0, {Qt::Key_Return}, "1", "new|b|c||", 1, "A1"},
        {"insert", 3, {Qt::Key_Down, Qt::Key_Insert}, "1", "a|new|b|c|", 4, "I5"},
        {"refused insert", 3, {Qt::Key_Down, Qt::Key_Insert}, "0", "a|b|c||", 3, "I5"},
        {"delete", 3, {Qt::Key_Down, Qt::Key_Delete}, "1", "a|c|||", 2, "D2"},
        {"refused delete", 3, {Qt::Key_Down, Qt::Key_Delete}, "0", "a|b|c||", 3, "D2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        for (const Qt::Key key : c.keys) script().Key(key);
        script().Key(Qt::Key_Escape);
        Run(Small(c.active,
                  {std::string("OK = ") + c.ok, "LISTM NAMES CNTR C ACTV N ENTER CHG()"}));
        EXPECT_EQ(Names(5), c.names);
        EXPECT_EQ(IntOf("N"), c.activeAfter);
        EXPECT_EQ(TextOf("TYP") + std::to_string(IntOf("AT")), c.seen);
        EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
    }
}

TEST_F(ListWindowTest, ATableArrayShowsAndMovesTheTablesFieldsByPosition)
{
    // T and V are bound to fields 4..8 and 20..24 of table 7. The rows show those fields, a
    // typed character searches them, and an insert and a delete move the values of both.
    test::FakeValueServices values;
    Run({"DEFINE T TYPE A SIZE 6 ARRAY 5", "DEFINE V TYPE I ARRAY 5", "DEFINE C,N,P TYPE I",
         "DEFINE OK TYPE L", "C = 0"});
    ASSERT_TRUE(values.BindField(p(), "T", 7, 4));
    ASSERT_TRUE(values.BindField(p(), "V", 7, 20));
    const auto t = [&](int n) -> std::string& { return values.fields[values.TableFieldAt(7, 3 + n)].text; };
    const auto v = [&](int n) -> int32_t& { return values.fields[values.TableFieldAt(7, 19 + n)].integer; };
    const char* texts[] = {"a", "b", "c"};
    for (int n = 1; n <= 3; ++n) {
        t(n) = texts[n - 1];
        v(n) = 49 + n;
    }
    v(5) = 99;
    script().Do([this] {
        EXPECT_EQ(Cells(1, 1, 6), "a     ");
        EXPECT_EQ(Cells(1, 3, 6), "c     ");
    });
    // "b" highlights element 2 at the top; the insert puts the routine's element there.
    script().Text("b").Key(Qt::Key_Insert).Do([this] {
        EXPECT_EQ(Cells(1, 1, 6), "new   ");
        EXPECT_EQ(Cells(1, 2, 6), "b     ");
    });
    script().Key(Qt::Key_Down).Key(Qt::Key_Delete).Key(Qt::Key_Escape);
    Run({"C = 0", "N = 3", "OK = 1", "WINDOW AT 1,1 LEN 5 WDT 20 BOX N",
         "LISTM T,V CNTR C ACTV N ENTER CHG()", "QUIT", "FUNC CHG: P",
         "IF ETYP() <> 'D' THEN T[C] = 'new'", "RET OK"});
    const std::string seen[] = {t(1), t(2), t(3), t(4), t(5)};
    EXPECT_EQ(std::vector<std::string>(std::begin(seen), std::end(seen)),
              (std::vector<std::string>{"a", "new", "c", "", ""}));
    EXPECT_EQ((std::vector<int32_t>{v(1), v(2), v(3), v(4), v(5)}),
              (std::vector<int32_t>{50, 99, 52, 0, 0}));
    EXPECT_EQ(IntOf("N"), 3);
    EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
}

TEST_F(ListWindowTest, ADeleteTheRoutineTookOutOfUseMovesNoOtherElement)
{
    // The routine lowers ACTV itself; the list shifts only the elements still in use and
    // takes one from ACTV only when it took an element out.
    struct Case {
        const char* name;
        int lowered;
        std::vector<Qt::Key> keys;
        const char* names;
        int activeAfter;
        const char* shown;
    };
    const Case cases[] = {
        {"below the deleted element", 2, {Qt::Key_Down, Qt::Key_Down}, "a|b|c|d|", 2, "b"},
        {"still holding it", 3, {Qt::Key_Down}, "a|c||d|", 2, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        for (const Qt::Key key : c.keys) script().Key(key);
        script().Key(Qt::Key_Delete).Do([this, &c] {
            EXPECT_EQ(Cells(1, 2, 1), c.shown);
            EXPECT_EQ(Cells(1, 3, 1), " ");
        });
        script().Key(Qt::Key_Escape);
        Run(Small(4, {"NAMES[4] = 'd'", "LISTM NAMES CNTR C ACTV N ENTER DROP()", "QUIT",
                      "FUNC DROP: P", std::string("N = ") + std::to_string(c.lowered), "RET 1"}));
        EXPECT_EQ(Names(5), c.names);
        EXPECT_EQ(IntOf("N"), c.activeAfter);
    }

    // Every line shown went out of use: the window shows the last element still in use.
    Restart();
    script().Key(Qt::Key_End).Key(Qt::Key_Delete).Do([this] {
        EXPECT_EQ(Cells(1, 1, 3), "N5 ");
    });
    script().Key(Qt::Key_Escape);
    RunOverTwelve({"LISTM NAMES CNTR C ACTV N ENTER DROP()", "QUIT", "FUNC DROP: P", "N = 5",
                   "RET 1"});
    EXPECT_EQ(IntOf("N"), 5);
}

TEST_F(ListWindowTest, FullArraysRefuseEditsThatNeedASpareElement)
{
    // MAXA larger than the arrays is cut to them: the spare elements never lie past NAMES.
    messages_.Set(267, "The list is full");
    dialogs_->answer(IDOK);
    script().Key(Qt::Key_Down).Key(Qt::Key_Insert).Key(Qt::Key_End).Key(Qt::Key_Return);
    script().Key(Qt::Key_Escape);
    Run(Small(4, {"NAMES[4] = 'd'", "LISTM NAMES CNTR C ACTV N MAXA 100 ENTER CHG()"}));
    EXPECT_EQ(Names(5), "a|new|c|d|");  // the change fits, the insert did not
    EXPECT_EQ(IntOf("N"), 4);
    EXPECT_EQ(dialogs_->boxes().size(), 1u) << Boxes();

    Restart();
    const std::size_t before = dialogs_->boxes().size();
    dialogs_->answer(IDOK);
    script().Key(Qt::Key_Return).Key(Qt::Key_Escape);
    Run(Small(5, {"NAMES[4] = 'd'", "NAMES[5] = 'e'", "LISTM NAMES CNTR C ACTV N ENTER CHG()"}));
    EXPECT_EQ(Names(5), "a|b|c|d|e");
    ASSERT_EQ(dialogs_->boxes().size(), before + 1) << Boxes();
    EXPECT_NE(dialogs_->boxes().back().text.find("The list is full"), std::string::npos);
}

TEST_F(ListWindowTest, TypedCharactersFindTheFirstMatchingElement)
{
    script().Text("N1").Text("1").Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE TYPED TYPE A SIZE 10", "LISTM NAMES CNTR C ACTV N STYP A ON_MOVE SEEN()",
                   "QUIT", "FUNC SEEN: P", "TYPED = LISTF_CHRS()", "RET 1"});
    EXPECT_EQ(IntOf("C"), 11);
    EXPECT_EQ(TextOf("TYPED").substr(0, 3), "N11");

    // A character that matches nothing is dropped with a beep; Backspace takes one back.
    Restart();
    script().Text("N1X").Key(Qt::Key_Backspace).Text("2").Key(Qt::Key_Return);
    RunOverTwelve({"LISTM NAMES CNTR C ACTV N"});
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(ListWindowTest, RereadShowsChangedElementsAndOnMoveFollowsTheHighlight)
{
    // HELP changes an element the window shows and asks for the lines again.
    script().Key(Qt::Key_Down).Key(Qt::Key_F1).Key(Qt::Key_Down).Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE MOVES TYPE I", "DEFINE ROW TYPE I",
                   "LISTM NAMES CNTR C ACTV N HELP RENAME1() ON_MOVE MOVED()", "QUIT",
                   "FUNC RENAME1: P", "NAMES[1] = 'first'", "RDLIST", "RET 1", "FUNC MOVED: P",
                   "MOVES = MOVES + 1", "ROW = LROW()", "RET 1"});
    EXPECT_EQ(Cells(1, 1, 5), "first");
    EXPECT_EQ(IntOf("C"), 3);
    EXPECT_EQ(IntOf("ROW"), 3);
    EXPECT_GE(IntOf("MOVES"), 3);
}

TEST_F(ListWindowTest, LrowIsZeroUntilALineIsHighlighted)
{
    // A fixed line and a column worked out per line read LROW before the first line is
    // highlighted: two blank rows and the fixed line lie above the list lines (rows 4, 5).
    script().Key(Qt::Key_Down).Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE ROW TYPE I", "ROW = 99",
                   "LISTM NAMES,LROW() CNTR C ACTV N BLNES 2 FLINE ROWAT()", "QUIT",
                   "FUNC ROWAT: P", "ROW = LROW()", "RET 'fixed'"});
    EXPECT_EQ(IntOf("ROW"), 0);
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_EQ(Cells(1, 3, 5), "fixed");
    for (int row = 4; row <= 5; ++row) {
        const std::string line = Cells(1, row, 20);
        EXPECT_EQ(line.substr(line.find_last_not_of(' '), 1), "0") << line;
        EXPECT_EQ(line.find('-'), std::string::npos) << line;
    }
}

TEST_F(ListWindowTest, TrapKeyEndsTheListWithItsElementCurrent)
{
    script().Key(Qt::Key_Down).Key(Qt::Key_Down).Key(Qt::Key_F5);
    RunOverTwelve({"DEFINE AT TYPE I", "TRAP F5 GOTO TRAPPED", "LISTM NAMES CNTR C ACTV N", "QUIT",
                   "TRAPPED:", "AT = C"});
    EXPECT_EQ(IntOf("AT"), 3);
}

TEST_F(ListWindowTest, ARoutineThatFreesTheWindowEndsTheListAsEscDoes)
{
    // RSCR in the routine frees the list's own window while the list still runs on it.
    struct Case {
        const char* option;
        std::vector<Qt::Key> keys;
    };
    const Case cases[] = {
        {"HELP GONE()", {Qt::Key_Down, Qt::Key_F1}},
        {"ENTER GONE()", {Qt::Key_Down, Qt::Key_Delete}},
        {"ON_MOVE GONE()", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Restart();
        for (const Qt::Key key : c.keys) script().Key(key);
        RunOverTwelve({std::string("LISTM NAMES CNTR C ACTV N ") + c.option, "P = 7", "QUIT",
                       "FUNC GONE: P", "RSCR", "RET 1"});
        EXPECT_EQ(IntOf("C"), 0);
        EXPECT_EQ(IntOf("P"), 7);  // the program went on
        EXPECT_EQ(IntOf("N"), 12);
    }
}

// Clicks and scroll-bar actions, done at the list's waits as a user's would arrive.
CellLabel* RowOf(TextWindow& window, int row)
{
    return window.RowLabel(row + window.RowOffset());
}

QScrollBar* BarOf(TextWindow& window, Qt::Orientation orientation)
{
    for (QScrollBar* bar : window.Panel()->findChildren<QScrollBar*>())
        if (bar->orientation() == orientation) return bar;
    return nullptr;
}

TEST_F(ListWindowTest, ClicksHighlightAndPickAndAnEmptyRowAdds)
{
    const auto click = [this](int row) {
        return [this, row] { QTest::mouseClick(RowOf(Current(), row), Qt::LeftButton); };
    };
    // A click on another line highlights it; a click on the highlighted line picks it.
    script().Do(click(3)).Do(click(3));
    RunOverTwelve({"LISTM NAMES CNTR C ACTV N"});
    EXPECT_EQ(IntOf("C"), 3);

    // A click on an empty row brings the new line below the last; a click on it adds.
    Restart();
    script().Do(click(5)).Do(click(4)).Key(Qt::Key_Escape);
    Run(Small(3, {"LISTM NAMES CNTR C ACTV N ENTER CHG()"}));
    EXPECT_EQ(Names(5), "a|b|c|new|");
}

TEST_F(ListWindowTest, WhatARoutinesFieldEntryTakesIsNotTheLists)
{
    // The routine enters X on a format of its own window. A click on the list's line while
    // it waits only gives the entry its focus back, and neither that click nor the Enter that
    // ends the entry reaches the list once the routine returns.
    struct Case {
        const char* option;
        Qt::Key key;
    };
    const Case cases[] = {{"ENTER INPLACE()", Qt::Key_Return},
                          {"ENTER INPLACE()", Qt::Key_Delete},
                          {"HELP INPLACE()", Qt::Key_F1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.key == Qt::Key_Delete ? " delete" : ""));
        Restart();
        TextWindow* list = nullptr;
        script().Do([&] { list = &Current(); }).Key(c.key);
        script().Do([&] {
            QTest::mouseClick(RowOf(*list, 1), Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), form().EntryControl());
        });
        script().Key(Qt::Key_Return).Key(Qt::Key_Escape);
        RunOverTwelve({"DEFINE X TYPE A SIZE 4", "DEFINE RUNS TYPE I", "N = 11",
                       std::string("LISTM NAMES CNTR C ACTV N ") + c.option, "QUIT",
                       "FUNC INPLACE: P", "RUNS = RUNS + 1", "WINDOW AT 10,1 LEN 3 WDT 30 BOX N",
                       "MOUNT ED TYPE S", "ENTER X", "RET 0", "\\S ED", "-", " X", "\\FIELDS",
                       // X on column 10 of the format's first row, four wide
                       "X" + std::string(17, ' ') + "010001004" + std::string(10, ' ') + "    0",
                       "\\\\"});
        EXPECT_EQ(IntOf("RUNS"), 1);
        EXPECT_EQ(IntOf("C"), 0);  // ended by Esc, not by a pick
    }
}

TEST_F(ListWindowTest, TheEnterThatEndsAnOnMoveEntryPicksNothing)
{
    // ON_MOVE enters X as the first line is highlighted; the Enter that ends that entry is
    // the entry's, so the list still waits and Esc ends it.
    script().Key(Qt::Key_Return).Key(Qt::Key_Escape);
    RunOverTwelve({"DEFINE X TYPE A SIZE 4", "DEFINE RUNS TYPE I",
                   "LISTM NAMES CNTR C ACTV N ON_MOVE INPLACE()", "QUIT", "FUNC INPLACE: P",
                   "RUNS = RUNS + 1", "WINDOW AT 10,1 LEN 3 WDT 30 BOX N", "MOUNT ED TYPE S",
                   "ENTER X", "RET 0", "\\S ED", "-", " X", "\\FIELDS",
                   "X" + std::string(17, ' ') + "010001004" + std::string(10, ' ') + "    0",
                   "\\\\"});
    EXPECT_EQ(IntOf("RUNS"), 1);
    EXPECT_EQ(IntOf("C"), 0);  // ended by Esc, not by a pick
}

TEST_F(ListWindowTest, AListRunFromARoutineOnTheSameWindowGivesTheRowsBack)
{
    // The inner list scrolls to the end of the same names and picks there; afterwards the
    // outer list shows its own lines and highlight again, and its rows answer clicks.
    const auto click = [this](int row) {
        return [this, row] { QTest::mouseClick(RowOf(Current(), row), Qt::LeftButton); };
    };
    struct Case {
        const char* option;
        std::vector<Qt::Key> keys;
        int highlighted;
    };
    const Case cases[] = {
        {"HELP INNER()", {Qt::Key_F1}, 1},
        {"SRCH INNER()", {Qt::Key_Down, Qt::Key_F2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Restart();
        TColor normal = 0;
        script().Do([&] { normal = ReadScreen(form()).At(1, 5).back; });
        for (const Qt::Key key : c.keys) script().Key(key);
        // One vertical bar shows at a time, the running list's.
        const auto bars = [this] {
            int shown = 0;
            for (QScrollBar* bar : Current().Panel()->findChildren<QScrollBar*>())
                shown += bar->orientation() == Qt::Vertical && bar->isVisible();
            return shown;
        };
        script().Do([&] {  // the inner list, on its first line
            const ScreenImage screen = ReadScreen(form());
            EXPECT_NE(screen.At(1, 1).back, normal);
            EXPECT_EQ(screen.At(1, 2).back, normal);
            EXPECT_EQ(bars(), 1);
        });
        script().Key(Qt::Key_End).Key(Qt::Key_Return);
        script().Do([&] {
            EXPECT_EQ(IntOf("P"), 12);
            EXPECT_EQ(Cells(1, 1, 3), "N1 ");
            EXPECT_EQ(Cells(1, 5, 3), "N5 ");
            const ScreenImage screen = ReadScreen(form());
            for (int row = 1; row <= 5; ++row)
                EXPECT_EQ(screen.At(1, row).back == normal, row != c.highlighted) << row;
            EXPECT_EQ(bars(), 1);
        });
        script().Do(click(4)).Do(click(4));
        RunOverTwelve({std::string("LISTM NAMES CNTR C ACTV N ") + c.option, "QUIT",
                       "FUNC INNER: P", "LISTM NAMES CNTR P ACTV N", "RET 0"});
        EXPECT_EQ(IntOf("C"), 4);
    }
}

TEST_F(ListWindowTest, AListBackOnAnOuterListsWindowBorrowsThatListsRows)
{
    // A runs on W1; its routine runs B on W2, whose routine makes W1 current again and runs
    // C there. C borrows A's rows, not B's, and gives them back when it ends.
    TColor normal = 0;
    script().Do([&] { normal = ReadScreen(form()).At(1, 5).back; });
    script().Key(Qt::Key_Down).Key(Qt::Key_F2).Key(Qt::Key_F1);
    script().Do([&] {  // C on its first line; A's highlight went with the rows
        const ScreenImage screen = ReadScreen(form());
        EXPECT_NE(screen.At(1, 1).back, normal);
        EXPECT_EQ(screen.At(1, 2).back, normal);
    });
    script().Key(Qt::Key_End).Key(Qt::Key_Return);
    script().Do([&] {  // back in B: A's lines and highlight show on W1 again
        EXPECT_EQ(IntOf("R"), 12);
        EXPECT_EQ(Cells(1, 1, 3), "N1 ");
        EXPECT_EQ(Cells(1, 5, 3), "N5 ");
        const ScreenImage screen = ReadScreen(form());
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(screen.At(1, row).back == normal, row != 2) << row;
    });
    script().Key(Qt::Key_Escape).Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE W1 TYPE A SIZE 8", "DEFINE R TYPE I", "WINDEF AT 1,1 LEN 5 WDT 20 BOX N SAVEF W1",
                   "WINACT W1", "LISTM NAMES CNTR C ACTV N SRCH INNER()", "QUIT",
                   "FUNC INNER: P", "WINDOW AT 30,10 LEN 5 WDT 20 BOX N",
                   "LISTM NAMES CNTR P ACTV N HELP AGAIN()", "RET 0",
                   "FUNC AGAIN: P", "WINACT W1", "LISTM NAMES CNTR R ACTV N", "RET 0"});
    EXPECT_EQ(IntOf("C"), 2);
    EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
}

TEST_F(ListWindowTest, ScrollBarsFollowTheListAndMoveIt)
{
    // Twelve names in five rows: the vertical bar shows; its line step moves the highlight,
    // its thumb shows the window from that element.
    script().Do([this] {
        EXPECT_EQ(BarOf(Current(), Qt::Horizontal), nullptr);  // the columns fit
        QScrollBar* bar = BarOf(Current(), Qt::Vertical);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    script().Do([this] {
        QScrollBar* bar = BarOf(Current(), Qt::Vertical);
        EXPECT_EQ(bar->value(), 2);
        bar->setSliderPosition(7);  // one drag: its last place counts
        bar->setSliderPosition(9);
    });
    script().Key(Qt::Key_Return);
    RunOverTwelve({"LISTM NAMES CNTR C ACTV N"});
    EXPECT_EQ(IntOf("C"), 9);
    EXPECT_EQ(Cells(1, 1, 3), "N9 ");

    // Columns wider than the window: the horizontal bar takes the last row, and its page
    // step moves to the next column; NOSHIFT keeps the row for the list.
    Restart();
    script().Do([this] {
        QScrollBar* across = BarOf(Current(), Qt::Horizontal);
        ASSERT_NE(across, nullptr);
        EXPECT_EQ(across->geometry(), RowOf(Current(), 5)->geometry());
        across->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    script().Key(Qt::Key_End).Key(Qt::Key_Return);
    RunOverTwelve({"DEFINE WIDE TYPE A SIZE 18 ARRAY 12", "WIDE[12] = 'wide'",
                   "LISTM NAMES,WIDE CNTR C ACTV N"});
    EXPECT_EQ(IntOf("C"), 12);
    EXPECT_EQ(Cells(1, 4, 4), "wide");  // from the second column on; four list rows

    Restart();
    script().Key(Qt::Key_End).Key(Qt::Key_Return);
    RunOverTwelve(
        {"DEFINE WIDE TYPE A SIZE 18 ARRAY 12", "LISTM NAMES,WIDE CNTR C ACTV N NOSHIFT"});
    EXPECT_EQ(Cells(1, 5, 3), "N12");
}

}  // namespace
}  // namespace qel::screen
