// ASK, MSG, ERR and SCROLL run as small source programs on the character screen: the boxes
// they ask of the dialog service, the answers they keep, and the screen read back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "screen/field_output_commands.h"
#include "screen/question_commands.h"
#include "screen/screen_formats.h"
#include "screen/screen_reader.h"
#include "screen/window_commands.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

// Checks the commands from three sides: the boxes and beeps recorded by the scripted dialogs, the
// runtime state reached through p(), and the cells and overlays read back from the form. A base
// fixture fills the command and function tables and declares a logical field, and the scroll
// fixture builds on it by painting a lettered window. An answer is queued before the program runs,
// because the box is asked for during the run. Runtime settings outlive a single program, so the
// teardown puts back the ones that the cases change.
constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

class QuestionCommandTest : public ScreenProgramTest {
protected:
    // The order matters: the installers are handed CommandTable(), so it is initialised first, and
    // the DEFINE at the end is itself a program that needs the finished set-up. Defining ANS here
    // lets AskAnswerAfter run several times in one test without declaring the field again.
    void SetUp() override
    {
        Start(k80x30);
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        InstallFieldOutputCommands(CommandTable());
        InstallWindowCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        InstallQuestionCommands(CommandTable());
        Run({"DEFINE ANS TYPE L"});
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test in the middle of its cases, so the settings are put back
        // here and not at the end of each test. Tests that queue IDYES or IDNO without choosing
        // the buttons count on askYesNo being true.
        Settings().askYesNo = true;
        Settings().companionPresent = false;
        Stop();
    }
    // Runs the lines, then reads the ASK function into a logical field.
    bool AskAnswerAfter(std::vector<std::string> lines)
    {
        // The assignment joins the same program, so ASK() is evaluated after the last ASK in the
        // lines and the answer is checked through the language, not through p().
        lines.push_back("ANS = ASK()");
        Run(std::move(lines));
        return ValueBool(p(), FieldNamed("ANS"));
    }
    // The pointers refer into image.objects, so they hold only while that image lives and is not
    // assigned again.
    std::vector<const ScreenObject*> Overlays(const ScreenImage& image)
    {
        std::vector<const ScreenObject*> found;
        for (const ScreenObject& o : image.objects)
            if (o.kind == ScreenObject::Kind::Overlay) found.push_back(&o);
        return found;
    }

    // As members, both outlive SetUp and TearDown. A test that calls those two itself keeps its
    // recorded boxes and queued answers.
    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
};

TEST_F(QuestionCommandTest, AskPicksItsButtonsAndKeepsTheAnswer)
{
    struct Case {
        bool askYesNo;
        std::string use;
        uint32_t buttons;
        int answer;
        bool yes;
    };
    // USE decides the buttons only while askYesNo is off; with it on, even USE 'OK' gives
    // MB_YESNO. IDOK and IDYES both count as yes.
    const Case cases[] = {
        {false, "", MB_OKCANCEL, IDOK, true},
        {false, "", MB_OKCANCEL, IDCANCEL, false},
        {false, " USE 'OK'", MB_OKCANCEL, IDOK, true},
        {false, " USE 'YN'", MB_YESNO, IDYES, true},
        {true, "", MB_YESNO, IDYES, true},
        {true, " USE 'OK'", MB_YESNO, IDNO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.askYesNo) + c.use + " " + std::to_string(c.answer));
        Settings().askYesNo = c.askYesNo;
        // Boxes pile up over the cases, so each case checks for one more than it started with.
        const std::size_t before = dialogs_->boxes().size();
        dialogs_->answer(c.answer);
        EXPECT_EQ(AskAnswerAfter({"ASK 'Go on?'" + c.use}), c.yes);
        ASSERT_EQ(dialogs_->boxes().size(), before + 1);
        const BoxRequest box = dialogs_->boxes().back();
        EXPECT_EQ(box.flags & MB_TYPEMASK, c.buttons);
        EXPECT_EQ(box.text, "Go on?");
        EXPECT_EQ(box.caption, "Confirmation");
        EXPECT_TRUE(box.buttonCaptions.empty());
    }
}

// Enter takes the default button: the headless service answers with it.
TEST_F(QuestionCommandTest, AskWithDfltFalseAnswersNoOnEnter)
{
    // This takes the place of the scripted service, so no answers are queued in this test. DFLT 0
    // is asked again at the end, after two yes answers, to show that an earlier answer does not
    // carry over.
    SetDialogs(std::make_unique<StderrDialogs>());
    EXPECT_FALSE(AskAnswerAfter({"ASK 'Delete it?' DFLT 0"}));
    EXPECT_TRUE(AskAnswerAfter({"ASK 'Delete it?' DFLT 1"}));
    EXPECT_TRUE(AskAnswerAfter({"ASK 'Delete it?'"}));
    EXPECT_FALSE(AskAnswerAfter({"ASK 'Delete it?' DFLT 0"}));
}

TEST_F(QuestionCommandTest, AskTakesItsCaptionAndButtonCaptions)
{
    // Answers are used in the order queued: the first question gets no and the second yes, so
    // askAnswer ends true.
    dialogs_->answer(IDNO);
    dialogs_->answer(IDYES);
    Run({"ASK '  Print the list?  ' CAPTION 'Report' LEFTBUTTON 'Print' RIGHTBUTTON 'Skip' "
         "DFLT 0",
         "ASK 'Again?' RIGHTBUTTON 'Stop'"});
    ASSERT_EQ(dialogs_->boxes().size(), 2u);
    const BoxRequest first = dialogs_->boxes()[0];
    EXPECT_EQ(first.text, "Print the list?");
    EXPECT_EQ(first.caption, "Report");
    EXPECT_EQ(first.buttonCaptions, (std::vector<std::string>{"Print", "Skip"}));
    EXPECT_EQ(first.flags & MB_DEFMASK, MB_DEFBUTTON2);
    // With only RIGHTBUTTON given, an empty string holds the left place, so "Stop" still lands on
    // the second button.
    EXPECT_EQ(dialogs_->boxes()[1].buttonCaptions, (std::vector<std::string>{"", "Stop"}));
    EXPECT_EQ(dialogs_->boxes()[1].flags & MB_DEFMASK, MB_DEFBUTTON1);
    EXPECT_TRUE(p().screen.askAnswer);
}

// Programs of the older format lose the question's last character unless the companion
// screen program is there.
TEST_F(QuestionCommandTest, Qel32QuestionsLoseTheirLastCharacterWithoutTheCompanion)
{
    struct Case {
        bool qel32, companion;
        std::string question, shown;
    };
    // The last case is the lower limit: a question of one character is kept whole, not cut to
    // nothing.
    const Case cases[] = {
        {true, false, "Go on?", "Go on"},
        {true, true, "Go on?", "Go on?"},
        {false, false, "Go on?", "Go on?"},
        {true, false, "X", "X"},
    };
    for (const Case& c : cases) {
        Settings().companionPresent = c.companion;
        const int32_t start = Compile({"ASK '" + c.question + "'"});
        // Set between compiling and running, so the cut shown is an effect of the run. It is
        // cleared afterwards so that the next case compiles with the flag off.
        p().qel32 = c.qel32;
        dialogs_->answer(IDYES);
        RunFrom(start);
        p().qel32 = false;
        EXPECT_EQ(dialogs_->boxes().back().text, c.shown) << c.qel32 << c.companion;
    }
}

TEST_F(QuestionCommandTest, MsgKindsGiveTheirIconsCaptionsAndSounds)
{
    struct Case {
        std::string options;
        uint32_t icon;
        std::string caption;
        std::optional<uint32_t> beep;
    };
    // A longer word in lower case still selects its kind, and an unknown letter falls back to
    // information. CAPTION replaces the caption but leaves the icon. With MSGSOUND the beep
    // follows the icon when a kind is named, and is MB_OK when none is.
    const Case cases[] = {
        {" WINDOWS 'W'", MB_ICONWARNING, "Warning", {}},
        {" WINDOWS 'error'", MB_ICONERROR, "Error", {}},
        {" WINDOWS 'C'", MB_ICONQUESTION, "Confirmation", {}},
        {" WINDOWS 'X'", MB_ICONINFORMATION, "Information", {}},
        {"", MB_ICONINFORMATION, "Information", {}},
        {" WINDOWS 'E' CAPTION 'Stock'", MB_ICONERROR, "Stock", {}},
        {" WINDOWS 'W' MSGSOUND", MB_ICONWARNING, "Warning", MB_ICONWARNING},
        {" MSGSOUND", MB_ICONINFORMATION, "Information", MB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::size_t before = dialogs_->records().size();
        dialogs_->answer(IDOK);
        Run({"MSG 'Stock is low'" + c.options});
        const std::vector<DialogRecord>& records = dialogs_->records();
        // A beep is recorded ahead of its box. With before at 6, a case with sound ends at 8
        // records, the beep at index 6 and the box at 7.
        ASSERT_EQ(records.size(), before + (c.beep ? 2 : 1));
        if (c.beep) {
            EXPECT_EQ(records[before].kind, DialogRecord::Kind::Beep);
            EXPECT_EQ(records[before].beepKind, *c.beep);
        }
        const BoxRequest& box = records.back().box;
        EXPECT_EQ(box.text, "Stock is low");
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.flags & MB_ICONMASK, c.icon);
        EXPECT_EQ(box.flags & MB_TYPEMASK, MB_OK);
    }
}

TEST_F(QuestionCommandTest, ErrShowsTheErrmsgTextAndSetsThePrintError)
{
    messages_.Set(77, "Customer not on file   ");
    // Number 76 has no text set, so no box appears and its NUM 5 is not kept: PERR() still reads
    // 0. No answer is queued for this run.
    Run({"DEFINE PE TYPE R", "ERR 76 NUM 5", "PE = PERR()"});
    EXPECT_TRUE(dialogs_->boxes().empty());
    EXPECT_EQ(IntOf("PE"), 0);

    dialogs_->answer(IDOK);
    Run({"ERR 77 NUM 1234", "PE = PERR()"});
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].caption, "Error");
    EXPECT_EQ(TrimTrailingBlanks(dialogs_->boxes()[0].text), "Customer not on file");
    EXPECT_EQ(IntOf("PE"), 1234);
    // Without NUM the print error stands.
    dialogs_->answer(IDOK);
    // 9 differs from the 1234 left by the run above, so both a reset and a stale value would show.
    p().print.error = 9;
    Run({"ERR 77"});
    EXPECT_EQ(p().print.error, 9);
}

// A window of 10 columns and 6 rows whose row n holds ten copies of the letter for n.
class ScrollTest : public QuestionCommandTest {
protected:
    // AT takes the column first, then the row: for row 2 the line reads ? 'BBBBBBBBBB' AT 1,2.
    void SetUp() override
    {
        QuestionCommandTest::SetUp();
        std::vector<std::string> lines = {"WINDOW AT 1,1 LEN 6 WDT 10 BOX N"};
        for (int row = 1; row <= 6; ++row)
            lines.push_back("? '" + std::string(10, char('A' + row - 1)) + "' AT 1," +
                            std::to_string(row));
        Run(lines);
    }
    // Reads the window's own text, not the form. The cast relies on the window opened in SetUp
    // still being the current one.
    std::vector<std::string> Rows()
    {
        auto& w = static_cast<TextWindow&>(*windows().CurrentWindow());
        std::vector<std::string> rows;
        for (int row = 1; row <= 6; ++row) rows.push_back(w.RowText(row).toStdString());
        return rows;
    }
};

TEST_F(ScrollTest, MovesOrBlanksTheRectangleOnly)
{
    using R = std::vector<std::string>;
    struct Case {
        std::string statement;
        R rows;
    };
    // In the first case the rectangle is columns 3..6 of rows 2..5: rows 3..5 move up by one and
    // row 5 is blanked inside it. NUM 0, or a NUM equal to the rectangle's size in the direction
    // of travel, blanks it all. A start of 0,0 acts as 1,1.
    const Case cases[] = {
        {"SCROLL AT 3,2 LEN 4 WDT 4 NUM 1 UP",
         {"AAAAAAAAAA", "BBCCCCBBBB", "CCDDDDCCCC", "DDEEEEDDDD", "EE    EEEE", "FFFFFFFFFF"}},
        {"SCROLL AT 3,2 LEN 4 WDT 4 NUM 2 DN",
         {"AAAAAAAAAA", "BB    BBBB", "CC    CCCC", "DDBBBBDDDD", "EECCCCEEEE", "FFFFFFFFFF"}},
        {"SCROLL AT 0,0 LEN 2 WDT 10 NUM 0 DN",
         {"          ", "          ", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
        {"SCROLL AT 2,1 LEN 3 WDT 5 NUM 3 UP",
         {"A     AAAA", "B     BBBB", "C     CCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
        // Cut to the window: only columns 8..10 of rows 5 and 6 move.
        {"SCROLL AT 8,5 LEN 9 WDT 9 NUM 1 RIGHT",
         {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEE EE", "FFFFFFF FF"}},
        {"SCROLL AT 1,1 LEN 1 WDT 6 NUM 2 LEFT",
         {"AAAA  AAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
        {"SCROLL AT 1,1 LEN 1 WDT 6 NUM 6 LEFT",
         {"      AAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
        // A start outside the window does nothing.
        {"SCROLL AT 11,1 LEN 2 WDT 2 NUM 0",
         {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
        {"SCROLL AT 1,7 LEN 2 WDT 2 NUM 0",
         {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
    };
    for (const Case& c : cases) {
        // Each case needs fresh letters, since a scroll changes the window. Tearing down first
        // matches the SetUp the framework has already run, and the last SetUp is matched by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        Run({c.statement});
        EXPECT_EQ(Rows(), c.rows) << c.statement;
    }
}

TEST_F(QuestionCommandTest, MsgNoWaitLeavesAPanelUntilRedsp)
{
    Run({"? 'UNDER' AT 10,14", "MSG 'Please wait' NOWAIT", "MSG 'Still working' NOWAIT"});
    // A NOWAIT message never reaches the dialog service, so no answer is queued. The second
    // message takes the place of the first, leaving one panel.
    EXPECT_TRUE(dialogs_->records().empty());
    ScreenImage image = ReadScreen(form());
    const std::vector<const ScreenObject*> panels = Overlays(image);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->text, "Still working");
    EXPECT_EQ(panels[0]->column, 6);
    // On 30 rows this gives 14, so four rows cover 14..17, and 70 columns from column 6 reach 75.
    // The word at 10,14 therefore lies under the panel and reads as blanks.
    EXPECT_EQ(panels[0]->row, 30 / 2 - 2 + 1);
    EXPECT_EQ(panels[0]->columns, 70);
    EXPECT_EQ(panels[0]->rows, 4);
    EXPECT_EQ(image.Text(10, 14, 5), "     ");

    Run({"REDSP"});
    // Assigning the image again ends the use of panels, which points into the old objects.
    image = ReadScreen(form());
    EXPECT_TRUE(Overlays(image).empty());
    EXPECT_EQ(image.Text(10, 14, 5), "UNDER");
    EXPECT_EQ(p().screen.messagePanel, nullptr);
}

}  // namespace
}  // namespace qel::screen
