// ENTER over source programs compiled with a screen format: scripted keys type into the
// mounted controls, and the tests check what the fields hold, the boxes shown and where the
// program went.
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "functions/function_library.h"
#include "platform/dialogs.h"
#include "screen/click_to_field.h"
#include "screen/entry_controls.h"
#include "screen/field_entry.h"
#include "screen/field_output_commands.h"
#include "screen/screen_formats.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

std::string FieldLine(const std::string& name, int column, int row, int length, int element = 0)
{
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "%03d%03d%03d", column, row, length);
    std::string line = name + std::string(18 - name.size(), ' ') + numbers;
    line.resize(37, ' ');
    std::snprintf(numbers, sizeof numbers, "%5d", element);
    return line + numbers;
}

class FieldEntryTest : public ScreenTest {
protected:
    void SetUp() override
    {
        Start(k80x30);
        ShowActive();
        InitCommandTable();
        InitFunctionTable();
        InstallFunctionLibrary();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        InstallFieldEntryCommands(CommandTable());
        UseScreenHooks();
        messages_.Set(40, "Invalid entry");
    }
    void TearDown() override
    {
        Stop();
    }

    // Compiles the statements, then a screen format MAIN with one row per field (its
    // control on column 10), and runs the statements with the scripted keys.
    void Run(std::vector<std::string> lines, const std::vector<std::pair<std::string, int>>& fields,
             const std::function<void()>& compiled = {})
    {
        lines.push_back("\\S MAIN");
        lines.push_back("-");
        for (std::size_t i = 0; i < fields.size(); ++i) lines.push_back(" " + fields[i].first);
        lines.push_back("\\FIELDS");
        for (std::size_t i = 0; i < fields.size(); ++i)
            lines.push_back(
                FieldLine(fields[i].first, 10, static_cast<int>(i) + 1, fields[i].second));
        lines.push_back("\\\\");
        RunLines(std::move(lines), compiled);
    }
    // Compiles the lines, a format among them, and runs them with the scripted keys;
    // `compiled` sees the program's fields before it runs.
    void RunLines(std::vector<std::string> lines, const std::function<void()>& compiled = {})
    {
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        ASSERT_TRUE(compiler.Compile("TEST"));
        ASSERT_EQ(compiler.ErrorCount(), 0) << Boxes();
        if (compiled) compiled();
        p().run.stopFlag = false;
        p().run.programCounter = 0;
        EXPECT_TRUE(script().Run([] { RunProgramLoop(); }, 5s)) << "the entry never ended";
        EXPECT_EQ(script().KeysLeft(), 0u);
    }
    TFieldEntry Entry(const std::string& name)
    {
        TFieldEntry e;
        EXPECT_TRUE(FindFieldEntry(p(), name, e));
        return e;
    }
    std::string Text(const std::string& name)
    {
        const TFieldEntry e = Entry(name);
        const int32_t size = e.type == 'A'                    ? e.dispLen
                             : e.type == 'N'                  ? 8
                             : e.type == 'I'                  ? 2
                             : e.type == 'L' || e.type == 'B' ? 1
                                                              : 4;
        return ValueToText(MakeFldDesc(e.type, e.data, e.dispLen, size, e.decimals));
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> out;
        for (const BoxRequest& b : dialogs_->boxes()) out.push_back(b.caption + ": " + b.text);
        return out;
    }
    std::string Boxes() const
    {
        std::string all;
        for (const std::string& s : Captions()) all += s + "\n";
        return all;
    }
    int Beeps() const
    {
        int n = 0;
        for (const DialogRecord& r : dialogs_->records()) n += r.kind == DialogRecord::Kind::Beep;
        return n;
    }
    void Answer(int boxes)
    {
        for (int i = 0; i < boxes; ++i) dialogs_->answer(IDOK);
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
};

// A program entering ROWS[N] with N = 1 over a format that shows the elements of ROWS.
std::vector<std::string> RowsProgram()
{
    return {"DEFINE ROWS TYPE A SIZE 4 ARRAY 3", "DEFINE N TYPE I", "N = 1",
            "MOUNT MAIN TYPE S", "ENTER ROWS[N]", "\\S MAIN", "-", " ROWS", " ROWS", " ROWS",
            "\\FIELDS", FieldLine("ROWS", 10, 1, 4, 1), FieldLine("ROWS", 10, 2, 4, 2),
            FieldLine("ROWS", 10, 3, 4, 3), "\\\\"};
}

// What a click on the control of element n of an array leaves for the next ENTER.
void ClickOnElement(TPrgData& p, QWidget& form, int32_t n)
{
    for (QWidget* w : form.findChildren<QWidget*>())
        if (ui::Control* c = ui::Control::Of(w))
            if (const std::optional<EntryKey> key = EntryKeyOf(*c); key && key->element == n)
                FindEntryForControl(p, *w);
}

TEST_F(FieldEntryTest, TypedValuesAreStoredByTheFieldsType)
{
    script().Text("abc").Key(Qt::Key_Return);
    script().Text("123").Key(Qt::Key_Return);
    script().Text("12.5").Key(Qt::Key_Return);
    script().Text("77").Key(Qt::Key_Down);
    script().Text("123456").Key(Qt::Key_Return);
    Run({"DEFINE NAME TYPE A SIZE 6", "DEFINE QTY TYPE I SIZE 5",
         "DEFINE PRICE TYPE N SIZE 8 DEC 2", "DEFINE BIG TYPE R SIZE 8",
         "DEFINE WIDE TYPE U SIZE 10", "MOUNT MAIN TYPE S", "ENTER NAME UP", "ENTER QTY",
         "ENTER PRICE", "ENTER BIG", "ENTER WIDE"},
        {{"NAME", 6}, {"QTY", 5}, {"PRICE", 8}, {"BIG", 8}, {"WIDE", 10}});
    EXPECT_EQ(Text("NAME"), "ABC   ");
    EXPECT_EQ(std::stoi(Text("QTY")), 123);
    EXPECT_DOUBLE_EQ(std::stod(Text("PRICE")), 12.5);
    EXPECT_EQ(std::stoi(Text("BIG")), 77);
    EXPECT_EQ(std::stoi(Text("WIDE")), 123456);  // U is stored as R is
    EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
}

TEST_F(FieldEntryTest, EscKeepsTheStoredValueAndTheControlShowsIt)
{
    script().Text("xyz").Key(Qt::Key_Escape);
    Run({"DEFINE NAME TYPE A SIZE 6", "NAME = 'old'", "MOUNT MAIN TYPE S", "ENTER NAME POST 0"},
        {{"NAME", 6}});
    EXPECT_EQ(Text("NAME"), "old   ");
    EXPECT_TRUE(p().entry.postResult);  // POST did not run
}

TEST_F(FieldEntryTest, RefusedValueShowsItsMessageAndTheEntryGoesOn)
{
    struct Case {
        const char* statement;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"ENTER QTY VLD QTY > 10 VLDM 'Too small'", {"Invalid Entry Message: Too small"}},
        {"ENTER QTY VLD QTY > 10", {"Invalid Entry Message: Invalid entry"}},
        {"NOVLDMSG\nENTER QTY VLD QTY > 10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TearDown();
        SetUp();
        const std::size_t before = dialogs_->boxes().size();
        Answer(static_cast<int>(c.boxes.size()));
        script().Text("5").Key(Qt::Key_Return).Text("42").Key(Qt::Key_Return);
        std::vector<std::string> lines = {"DEFINE QTY TYPE I SIZE 5", "MOUNT MAIN TYPE S"};
        const std::string s = c.statement;
        const std::size_t nl = s.find('\n');
        if (nl != std::string::npos) lines.push_back(s.substr(0, nl));
        lines.push_back(nl != std::string::npos ? s.substr(nl + 1) : s);
        lines.push_back("DONE = 1");
        lines.insert(lines.begin(), "DEFINE DONE TYPE I");
        Run(lines, {{"QTY", 5}});
        EXPECT_EQ(std::stoi(Text("QTY")), 42);
        EXPECT_EQ(std::stoi(Text("DONE")), 1);
        const std::vector<std::string> all = Captions();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            c.boxes);
    }
}

TEST_F(FieldEntryTest, EscAfterARefusedValuePutsTheOldValueBack)
{
    // Out of the type's range is refused as VLD false is; Esc then leaves the field as it was.
    const std::pair<const char*, const char*> cases[] = {{"ENTER QTY", "70000"},
                                                         {"ENTER QTY VLD QTY > 10", "5"}};
    for (const auto& [statement, typed] : cases) {
        SCOPED_TRACE(statement);
        TearDown();
        SetUp();
        const std::size_t before = dialogs_->boxes().size();
        Answer(1);
        script().Text(typed).Key(Qt::Key_Return).Key(Qt::Key_Escape);
        Run({"DEFINE QTY TYPE I SIZE 6", "QTY = 7", "MOUNT MAIN TYPE S", statement}, {{"QTY", 6}});
        const std::vector<std::string> all = Captions();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<std::string>{"Invalid Entry Message: Invalid entry"}));
        EXPECT_EQ(std::stoi(Text("QTY")), 7);
    }
}

// A box that has just closed leaves the screen form inactive: the entry must still take
// the number the person types, not keep the value it started with.
TEST_F(FieldEntryTest, ANumberTypedAfterABoxClosedIsStored)
{
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.hide();
    ASSERT_FALSE(form().isActiveWindow());
    script().Text("42").Key(Qt::Key_Return);
    Run({"DEFINE QTY TYPE I SIZE 6", "QTY = 7", "MOUNT MAIN TYPE S", "ENTER QTY"}, {{"QTY", 6}});
    EXPECT_EQ(std::stoi(Text("QTY")), 42);
}

TEST_F(FieldEntryTest, ImpossibleDateWarnsAndABlankDateIsAccepted)
{
    messages_.Set(105, "Invalid date");
    Answer(1);
    script().Text("02312024").Key(Qt::Key_Return);  // refused: the entry goes on
    script().Key(Qt::Key_Escape);
    script().Key(Qt::Key_Return);  // the second, blank date is taken
    Run({"DEFINE DT TYPE D SIZE 10", "DEFINE DT2 TYPE D SIZE 10", "MOUNT MAIN TYPE S", "ENTER DT",
         "ENTER DT2"},
        {{"DT", 10}, {"DT2", 10}});
    ASSERT_EQ(dialogs_->boxes().size(), 1u) << Boxes();
    EXPECT_NE(dialogs_->boxes()[0].text.find("Invalid date"), std::string::npos) << Boxes();
    EXPECT_EQ(ValueToInt(MakeFldDesc('R', Entry("DT2").data, 10, 4, 0)), 0);
}

TEST_F(FieldEntryTest, DefaultFillsOnlyAnEmptyField)
{
    script().Key(Qt::Key_Return).Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 4", "A2 = 'has'", "MOUNT MAIN TYPE S",
         "ENTER A1 DFLT 'dfl'", "ENTER A2 DFLT 'dfl'"},
        {{"A1", 4}, {"A2", 4}});
    EXPECT_EQ(Text("A1"), "dfl ");
    EXPECT_EQ(Text("A2"), "has ");
}

TEST_F(FieldEntryTest, PreFalseSkipsAndAFieldWithoutControlWarns)
{
    messages_.Set(41, "No entry field");
    Answer(1);
    script().Text("b").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 4", "DEFINE LOOSE TYPE A SIZE 4",
         "A1 = 'none'", "MOUNT MAIN TYPE S", "ENTER A1 PRE 0", "ENTER LOOSE", "ENTER A2"},
        {{"A1", 4}, {"A2", 4}});
    EXPECT_EQ(Text("A1"), "none");
    EXPECT_EQ(Text("A2"), "b   ");
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_NE(dialogs_->boxes()[0].text.find("No entry field"), std::string::npos) << Boxes();
}

TEST_F(FieldEntryTest, StepBackReentersThePreviousEntryOrTheUparLabel)
{
    // Shift+Tab on the second field goes back to the first; Up with UPAR jumps to its label.
    script().Text("a").Key(Qt::Key_Return).Key(Qt::Key_Return, Qt::ShiftModifier);
    script().Text("c").Key(Qt::Key_Return).Text("d").Key(Qt::Key_Return);
    script().Key(Qt::Key_Up);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 4", "DEFINE HIT TYPE I",
         "MOUNT MAIN TYPE S", "ENTER A1", "ENTER A2", "ENTER A1 UPAR BACK", "QUIT",
         "BACK:", "HIT = 1"},
        {{"A1", 4}, {"A2", 4}});
    EXPECT_EQ(Text("A1"), "c   ");
    EXPECT_EQ(Text("A2"), "d   ");
    EXPECT_EQ(std::stoi(Text("HIT")), 1);
}

TEST_F(FieldEntryTest, StepBackInALoopReentersThePreviousElement)
{
    script().Text("x").Key(Qt::Key_Return).Key(Qt::Key_Return, Qt::ShiftModifier);
    script().Text("y").Key(Qt::Key_Return).Text("z").Key(Qt::Key_Return);
    script().Text("w").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE I TYPE I", "MOUNT MAIN TYPE S", "FOR(I;1;3;1)",
         "ENTER A1", "NEXT", "QUIT"},
        {{"A1", 4}});
    EXPECT_EQ(Text("A1"), "w   ");
    EXPECT_EQ(std::stoi(Text("I")), 4);
}

TEST_F(FieldEntryTest, StepBackWrapsACounterTheProgramSetAtTheEdge)
{
    // The counter steps back past the smallest whole number as the loop's own step would.
    script().Key(Qt::Key_Return, Qt::ShiftModifier).Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE I TYPE R SIZE 11", "MOUNT MAIN TYPE S",
         "FOR(I;1;1;2)", "I = -2147483647", "ENTER A1", "QUIT", "NEXT"},
        {{"A1", 4}});
    EXPECT_EQ(std::stoll(Text("I")), 2147483647);
}

TEST_F(FieldEntryTest, MaskDropsOtherCharactersAndRefusesAnEmptyEntry)
{
    // An empty entry repeats; then "1a2" keeps its digits, the letter beeps.
    script().Key(Qt::Key_Return).Text("1a2").Key(Qt::Key_Return);
    Run({"DEFINE CODE TYPE A SIZE 4", "MOUNT MAIN TYPE S", "ENTER CODE MASK '0123456789'"},
        {{"CODE", 4}});
    EXPECT_EQ(Text("CODE"), "12  ");
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(FieldEntryTest, RestoreAutoLeaveAndPassword)
{
    script().Text("zz").Key(Qt::Key_R, Qt::ControlModifier).Key(Qt::Key_Return);
    script().Text("abc");  // ACR: the field is full, so it is left without Enter
    script().Text("pw").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 3", "DEFINE A3 TYPE A SIZE 4",
         "A1 = 'orig'", "MOUNT MAIN TYPE S", "ENTER A1", "ENTER A2 ACR", "ENTER A3 PSWD"},
        {{"A1", 4}, {"A2", 3}, {"A3", 4}});
    EXPECT_EQ(Text("A1"), "orig");
    EXPECT_EQ(Text("A2"), "abc");
    EXPECT_EQ(Text("A3"), "pw  ");
    // The password stays hidden once it was entered.
    int hidden = 0;
    for (const QLineEdit* edit : form().findChildren<QLineEdit*>())
        hidden += edit->echoMode() == QLineEdit::Password;
    EXPECT_EQ(hidden, 1);
}

TEST_F(FieldEntryTest, AutoLeaveWaitsForARefusedValueToChange)
{
    Answer(1);
    script().Text("abd").Text("abc");
    Run({"DEFINE A2 TYPE A SIZE 3", "MOUNT MAIN TYPE S", "ENTER A2 ACR VLD A2 = 'abc'"},
        {{"A2", 3}});
    EXPECT_EQ(Text("A2"), "abc");
    EXPECT_EQ(dialogs_->boxes().size(), 1u) << Boxes();
}

TEST_F(FieldEntryTest, LogicalFieldTogglesWithSpace)
{
    script().Text(" ").Key(Qt::Key_Return);
    Run({"DEFINE OK TYPE L", "MOUNT MAIN TYPE S", "ENTER OK"}, {{"OK", 1}});
    EXPECT_TRUE(ValueToBool(MakeFldDesc('L', Entry("OK").data, 1, 1, 0)));
}

TEST_F(FieldEntryTest, TrapKeysStoreAndGosubSkipsValidation)
{
    struct Case {
        Qt::Key key;
        int hits;
        std::size_t boxes;
    };
    // F2's gosub sees the typed 5 although VLD refuses it, and the entry resumes after its
    // RET; F3's goto waits for a valid value.
    const Case cases[] = {{Qt::Key_F2, 5, 0}, {Qt::Key_F3, 1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        const std::size_t before = dialogs_->boxes().size();
        Answer(static_cast<int>(c.boxes));
        script().Text("5").Key(c.key).Text("42");
        script().Key(c.key == Qt::Key_F2 ? Qt::Key_Return : c.key);
        Run({"DEFINE QTY TYPE I SIZE 5", "DEFINE HITS TYPE I", "TRAP F2 GOSUB COUNT",
             "TRAP F3 GOTO OUT", "MOUNT MAIN TYPE S", "ENTER QTY VLD QTY > 10", "QUIT",
             "COUNT:", "HITS = HITS + QTY", "RET", "OUT:", "HITS = HITS + 1000"},
            {{"QTY", 5}});
        EXPECT_EQ(std::stoi(Text("QTY")), 42);
        EXPECT_EQ(std::stoi(Text("HITS")), c.hits);
        EXPECT_EQ(dialogs_->boxes().size() - before, c.boxes);
    }
}

TEST_F(FieldEntryTest, KeysTypedAheadArriveInTheNextEntry)
{
    QueuedKeyMessages() = {{WM_KEYDOWN, 'Q', 0}, {WM_KEYUP, 'Q', 0}, {WM_KEYDOWN, '7', 0}};
    script().Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "MOUNT MAIN TYPE S", "ENTER A1"}, {{"A1", 4}});
    EXPECT_EQ(Text("A1"), "q7  ");
    EXPECT_TRUE(QueuedKeyMessages().empty());
}

TEST_F(FieldEntryTest, EntryAtACellLeavesTheValueWrittenThere)
{
    script().Text("hi").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "ENTER A1 AT 20,5"}, {});
    EXPECT_EQ(Text("A1"), "hi  ");
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.Text(20, 5, 4), "hi  ");
    for (const ScreenObject& o : screen.objects) EXPECT_NE(o.kind, ScreenObject::Kind::Entry);
}

TEST_F(FieldEntryTest, AnEntryInAHelpRoutineHandsTheKeysBackToTheOuterOne)
{
    // Whether the inner entry is left or cancelled, the outer one still takes its keys.
    const std::pair<Qt::Key, const char*> cases[] = {{Qt::Key_Return, "x   "},
                                                     {Qt::Key_Escape, "a2  "}};
    for (const auto& [innerKey, inner] : cases) {
        SCOPED_TRACE(inner);
        TearDown();
        SetUp();
        script().Key(Qt::Key_F1).Text("x").Key(innerKey);
        script().Text("y").Key(Qt::Key_Return);
        Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 4", "A2 = 'a2'",
             "MOUNT MAIN TYPE S", "ENTER A1 HELP INFO", "QUIT", "INFO:", "ENTER A2", "RET"},
            {{"A1", 4}, {"A2", 4}});
        EXPECT_EQ(Text("A2"), inner);
        EXPECT_EQ(Text("A1"), "y   ");
    }
}

TEST_F(FieldEntryTest, AnEmptyMaskedEntryIsRepeatedAfterAnEntryInItsHelp)
{
    // The help routine's ENTER ran last, but the entry that must not be left empty is the
    // outer one: it is entered again, not the help routine's.
    script().Key(Qt::Key_F1).Text("x").Key(Qt::Key_Return);
    script().Key(Qt::Key_Return).Text("5").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE A2 TYPE A SIZE 4", "DEFINE N TYPE I",
         "MOUNT MAIN TYPE S", "ENTER A1 MASK '0123456789' HELP INFO", "QUIT", "INFO:",
         "N = N + 1", "ENTER A2", "RET"},
        {{"A1", 4}, {"A2", 4}});
    EXPECT_EQ(Text("A1"), "5   ");
    EXPECT_EQ(Text("A2"), "x   ");
    EXPECT_EQ(ValueToInt(MakeFldDesc('I', Entry("N").data, 5, 2, 0)), 1);
}

TEST_F(FieldEntryTest, TheOuterEntrysElementIsTheOneEnteredAfterItsHelp)
{
    // The element GET_ELEM_NUM reads is the outer entry's again once its help has entered
    // another element.
    script().Key(Qt::Key_F1).Key(Qt::Key_Return).Key(Qt::Key_Return);
    std::vector<std::string> lines = RowsProgram();
    lines[4] = "ENTER ROWS[2] HELP INFO";
    lines.insert(lines.begin() + 5, {"N = GET_ELEM_NUM()", "QUIT", "INFO:", "ENTER ROWS[1]", "RET"});
    RunLines(lines);
    EXPECT_EQ(ValueToInt(MakeFldDesc('I', Entry("N").data, 5, 2, 0)), 2);
}

TEST_F(FieldEntryTest, AnInnerEntryWithoutControlLeavesTheOuterGroup)
{
    // The help routine's ENTER finds no control; the waiting entry keeps its GROUP, which
    // decides which clicked fields may take it away.
    messages_.Set(41, "No entry field");
    Answer(1);
    int32_t group = -1;
    script().Key(Qt::Key_F1).Do([&] { group = TheClickState().entryGroup; }).Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE ZZ TYPE A SIZE 4", "MOUNT MAIN TYPE S",
         "ENTER A1 GROUP 2 HELP INFO", "QUIT", "INFO:", "ENTER ZZ", "RET"},
        {{"A1", 4}});
    EXPECT_EQ(dialogs_->boxes().size(), 1u) << Boxes();
    EXPECT_EQ(group, 2);
}

TEST_F(FieldEntryTest, AnAtCellOffTheScreenMakesNoControl)
{
    messages_.Set(41, "No entry field");
    Answer(3);
    Run({"DEFINE A1 TYPE A SIZE 4", "DEFINE C,R TYPE R SIZE 11", "C = 0 - 2147483647",
         "R = C - 1", "ENTER A1 AT 0,5", "ENTER A1 AT 81,5", "ENTER A1 AT C,R"},
        {});
    EXPECT_EQ(dialogs_->boxes().size(), 3u) << Boxes();
    EXPECT_TRUE(ReadScreen(form()).objects.empty());
}

TEST_F(FieldEntryTest, AFormattedNumberIsEditedPlainAndKeepsItsSign)
{
    // Bracketed, "-1,234.50" would be read back as a positive number.
    script().Key(Qt::Key_Return);
    Run({"DEFINE AMT TYPE N SIZE 10 DEC 2", "AMT = -1234.5", "FORMAT AMT NEG P",
         "MOUNT MAIN TYPE S", "ENTER AMT"},
        {{"AMT", 10}});
    EXPECT_DOUBLE_EQ(ValueToFloat(MakeFldDesc('N', Entry("AMT").data, 10, 8, 2)), -1234.5);
}

// The data layer's side of an entry: every field belongs to file 3, whose key 2 it is
// unless `keyOf` says which key a field is a segment of.
class FakeEntryFiles : public NoFileKeyActions {
public:
    EntryFile EntryFileOf(TPrgData&, const TFldDesc& field) override
    {
        return {3, keyOf ? keyOf(field) : 2};
    }
    bool FindFromEntry(TPrgData&, int32_t handle, int32_t key) override
    {
        finds.emplace_back(handle, key);
        onFind();
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> finds;
    std::function<void()> onFind = [] {};
    std::function<int32_t(const TFldDesc&)> keyOf;
};

TEST_F(FieldEntryTest, AutoSearchFindsByTheFieldsKeyAndRedisplays)
{
    FakeEntryFiles files;
    const ServicesScope services;
    Services().fileKeys = &files;
    files.onFind = [&] {
        const std::string read = "read";
        ProgramMemory().writeBytes(Entry("NAME").data,
                                   std::span(reinterpret_cast<const uint8_t*>(read.data()), 4));
    };
    script().Text("k1").Key(Qt::Key_Return).Text("k2").Key(Qt::Key_Return);
    // NAME's control shows what the find read into it, without an assignment.
    Run({"DEFINE CODE TYPE A SIZE 4", "DEFINE NAME TYPE A SIZE 4", "MOUNT MAIN TYPE S",
         "ENTER CODE", "ENTER CODE AUTO_SRCH"},
        {{"CODE", 4}, {"NAME", 4}});
    EXPECT_EQ(files.finds, (std::vector<std::pair<int32_t, int32_t>>{{3, 2}}));
    EXPECT_EQ(p().entry.entryFile, 3);
    EXPECT_EQ(p().entry.entryKey, 2);
    bool shown = false;
    for (const ScreenObject& o : ReadScreen(form()).objects)
        shown |= o.kind == ScreenObject::Kind::Entry && o.row == 2 && o.text == "read";
    EXPECT_TRUE(shown);
}

// The search after an entry goes by the field that was entered: the clicked element, not
// the one the statement names, and not a field a help routine's entry took meanwhile.
TEST_F(FieldEntryTest, AutoSearchGoesByTheFieldThatWasEntered)
{
    FakeEntryFiles files;
    const ServicesScope services;
    Services().fileKeys = &files;
    // Each element of ROWS is a segment of the key of its own number; CODE of key 5.
    files.keyOf = [](const TFldDesc& field) { return field.elemIndex > 0 ? field.elemIndex : 5; };
    script().Text("a").Do([this] { ClickOnElement(p(), form(), 2); }).Text("b").Key(Qt::Key_Return);
    std::vector<std::string> lines = RowsProgram();
    lines[4] += " AUTO_SRCH";
    RunLines(lines);
    EXPECT_EQ(files.finds, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 2}}));
    EXPECT_EQ(p().entry.entryKey, 2);

    // F1's routine enters another field; the waiting entry still searches by its own.
    TearDown();
    SetUp();
    Services().fileKeys = &files;
    files.finds.clear();
    files.keyOf = [this](const TFldDesc& field) { return field.data == Entry("CODE").data ? 5 : 9; };
    script().Key(Qt::Key_F1).Text("x").Key(Qt::Key_Return).Text("k").Key(Qt::Key_Return);
    Run({"DEFINE CODE TYPE A SIZE 4", "DEFINE NOTE TYPE A SIZE 4", "MOUNT MAIN TYPE S",
         "ENTER CODE AUTO_SRCH HELP INFO", "QUIT", "INFO:", "ENTER NOTE", "RET"},
        {{"CODE", 4}, {"NOTE", 4}});
    EXPECT_EQ(Text("NOTE"), "x   ");
    EXPECT_EQ(files.finds, (std::vector<std::pair<int32_t, int32_t>>{{3, 5}}));
    EXPECT_EQ(p().entry.entryKey, 5);
}

// Bound to a table, the array's elements are the table's fields by position: the controls
// show them, and a clicked element's entry stores into its own.
TEST_F(FieldEntryTest, AClickedElementOfATableArrayIsItsTablesField)
{
    test::FakeValueServices values;
    const char* texts[] = {"one", "two", "six"};
    for (int i = 0; i < 3; ++i) values.fields[values.TableFieldAt(7, 4 + i)].text = texts[i];
    std::string shown;
    script().Do([&] {
        for (const ScreenObject& o : ReadScreen(form()).objects)
            if (o.kind == ScreenObject::Kind::Entry && o.row == 2) shown = o.text;
        ClickOnElement(p(), form(), 2);
    });
    script().Text("new").Key(Qt::Key_Return);
    // The entry starts on element 3: the clicked element is counted from the first.
    std::vector<std::string> lines = RowsProgram();
    lines[2] = "N = 3";
    RunLines(lines, [&] { ASSERT_TRUE(values.BindField(p(), "ROWS", 7, 4)); });
    EXPECT_EQ(shown, "two");
    EXPECT_EQ(values.fields[values.TableFieldAt(7, 5)].text, "new");
    EXPECT_EQ(values.fields[values.TableFieldAt(7, 6)].text, "six");
    for (const std::string& call : values.calls)
        EXPECT_TRUE(call.starts_with("AssignTableText 7005 ") || call.starts_with("AssignTableText 7006 "))
            << call;
}

// A table's text field that holds a text is not empty, whatever number the text reads as.
TEST_F(FieldEntryTest, DefaultFillsOnlyAnEmptyTableField)
{
    test::FakeValueServices values;
    values.fields[values.TableFieldAt(7, 1)].text = "Smith";
    script().Key(Qt::Key_Return).Key(Qt::Key_Return);
    Run({"DEFINE NAME TYPE A SIZE 6", "DEFINE CODE TYPE A SIZE 6", "MOUNT MAIN TYPE S",
         "ENTER NAME DFLT 'dflt'", "ENTER CODE DFLT 'dflt'"},
        {{"NAME", 6}, {"CODE", 6}}, [&] {
            ASSERT_TRUE(values.BindField(p(), "NAME", 7, 1));
            ASSERT_TRUE(values.BindField(p(), "CODE", 7, 2));
        });
    EXPECT_EQ(values.fields[values.TableFieldAt(7, 1)].text, "Smith");
    EXPECT_EQ(values.fields[values.TableFieldAt(7, 2)].text, "dflt");
}

TEST_F(FieldEntryTest, MessageEntryTakesTheFieldWhereTheOutputStands)
{
    script().Text("bob").Key(Qt::Key_Return);
    Run({"DEFINE A1 TYPE A SIZE 4", "? 'Name:' AT 5,3 ENTER A1", "? 'next'"}, {});
    EXPECT_EQ(Text("A1"), "bob ");
    const ScreenImage screen = ReadScreen(form());
    EXPECT_EQ(screen.Text(5, 3, 9), "Name:bob ");
    EXPECT_EQ(screen.Text(1, 4, 4), "next");
    for (const ScreenObject& o : screen.objects) EXPECT_NE(o.kind, ScreenObject::Kind::Entry);
}

TEST_F(FieldEntryTest, AutoEnterReturnsAtOnceWithoutStoring)
{
    Run({"DEFINE A1 TYPE A SIZE 4", "A1 = 'keep'", "MOUNT MAIN TYPE S", "AUTOENTER",
         "ENTER A1 VLD 0"},
        {{"A1", 4}});
    EXPECT_EQ(Text("A1"), "keep");
    EXPECT_TRUE(dialogs_->boxes().empty()) << Boxes();
}

}  // namespace
}  // namespace qel::screen
