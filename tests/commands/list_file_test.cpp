// LISTF over the five-record file of each engine on a character screen: scripted keys move
// through the records, search, pick, cancel, and change and delete records through the
// program's ENTER routine; the tests check which record is current and what the file holds.
#include <QApplication>
#include <filesystem>
#include <fstream>

#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "platform/ini_file.h"
#include "screen/list_window.h"
#include "screen/window_commands.h"
#include "tests/commands/commands_fixture.h"
#include "tests/screen/screen_harness.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

// The screen's widgets need the application object, made once for the process.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "list_file_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

class ListFile : public CommandsFixture, public ::testing::WithParamInterface<FileNames> {
protected:
    void SetUp() override
    {
        EnsureApplication();
        CommandsFixture::SetUp();
        if (HasFatalFailure()) return;
        ini_ = std::filesystem::temp_directory_path() /
               ("list_file_test_" + std::to_string(::getpid()) + ".ini");
        std::ofstream(ini_) << "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";
        if (!SysDataExists()) {
            IniFile file(ini_);
            CreateSysData(file, SysDataContext{});
            ownSysData_ = true;
        }
        screen_ = std::make_unique<screen::ScriptedScreen>();
        Services().screen = screen_.get();
        screen_->CreateScreenForm();
        // Keys are typed on the screen's window, which a list's statements do not bring up.
        screen_->ShowScreen();
        screen::InstallWindowCommands(CommandTable());
        screen::InstallListCommands(CommandTable());
    }
    void TearDown() override
    {
        ReleaseProgramControl(program());
        SetCurrentProgram(nullptr);
        CommandsFixture::TearDown();
        screen_.reset();
        if (ownSysData_) FreeSysData();
        std::filesystem::remove(ini_);
    }

    // Opens the engine's file and gives the program its base window.
    int32_t OpenOnScreen(const FileNames& f)
    {
        const int32_t h = Open(f.engine);
        Windows(program())->SetBaseWindow(screen_->CreateBaseWindow(program()));
        return h;
    }
    // Runs the lines with the scripted keys; false when they did not compile.
    bool RunListed(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        EXPECT_TRUE(screen_->Run([this] { Run(); }, 5s)) << "the list never ended";
        EXPECT_EQ(screen_->KeysLeft(), 0u);
        return true;
    }
    screen::ScriptedScreen& script() { return *screen_; }
    // The list over the names, three rows, in the key's order.
    static std::string List(const FileNames& f, const std::string& options)
    {
        return std::string("LISTF ") + f.name + " FILE " + f.slot + " " + options;
    }

    std::unique_ptr<screen::ScriptedScreen> screen_;
    std::filesystem::path ini_;
    bool ownSysData_ = false;
};

const std::string kWindow = "WINDOW AT 1,1 LEN 3 WDT 30 BOX N";

TEST_P(ListFile, KeysMoveThroughTheRecordsAndEnterPicks)
{
    const FileNames& f = GetParam();
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        const char* options;
        const char* id;
    };
    const Case cases[] = {
        {"down twice", {Qt::Key_Down, Qt::Key_Down}, "", "P00003"},
        {"down past the window scrolls", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "", "P00004"},
        {"page down", {Qt::Key_PageDown}, "", "P00005"},
        {"end, up", {Qt::Key_End, Qt::Key_Up}, "", "P00004"},
        {"END opens on the last line", {}, "END", "P00005"},
        {"END, then home", {Qt::Key_Home}, "END", "P00001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = OpenOnScreen(f);
        for (const Qt::Key key : c.keys) script().Key(key);
        script().Key(Qt::Key_Return);
        ASSERT_TRUE(RunListed({kWindow, List(f, std::string("KEY @1 ") + c.options)}));
        EXPECT_TRUE(manager().FileState(2, h));
        EXPECT_EQ(TrimRight(Id(f.engine)), c.id);
    }
}

TEST_P(ListFile, EscLeavesNoCurrentRecordAndATrapKeyEndsOnTheHighlightedOne)
{
    const FileNames& f = GetParam();
    int32_t h = OpenOnScreen(f);
    script().Key(Qt::Key_Down).Key(Qt::Key_Escape);
    ASSERT_TRUE(RunListed({kWindow, List(f, "KEY @1")}));
    EXPECT_FALSE(manager().FileState(2, h));

    h = OpenOnScreen(f);
    script().Key(Qt::Key_Down).Key(Qt::Key_F10);
    ASSERT_TRUE(RunListed({"DEFINE AT TYPE I", "TRAP F10 GOTO OUT", kWindow, List(f, "KEY @1"),
                           "QUIT", "OUT:", "AT = 1"}));
    EXPECT_EQ(Int("AT"), 1);
    EXPECT_EQ(TrimRight(Id(f.engine)), "P00002");
}

TEST_P(ListFile, TypedCharactersFindTheRecordByTheKey)
{
    const FileNames& f = GetParam();
    const std::string idField = f.fd == std::string("PART") ? "PARTNO" : "SKU";
    OpenOnScreen(f);
    script().Text("P00004").Key(Qt::Key_Return);
    ASSERT_TRUE(RunListed({kWindow, "LISTF " + idField + " FILE " + f.slot + " KEY @1"}));
    EXPECT_EQ(TrimRight(Id(f.engine)), "P00004");
}

TEST_P(ListFile, EnterRoutineChangesAndDeletesRecords)
{
    const FileNames& f = GetParam();
    const std::string name = f.name;
    const int32_t h = OpenOnScreen(f);
    script().Key(Qt::Key_Down).Key(Qt::Key_Return).Key(Qt::Key_Down).Key(Qt::Key_Delete);
    script().Key(Qt::Key_Escape);
    ASSERT_TRUE(RunListed({"DEFINE P TYPE I", "DEFINE TYP TYPE A SIZE 1", kWindow,
                           List(f, "KEY @1 ENTER CHG()"), "QUIT", "FUNC CHG: P", "TYP = ETYP()",
                           "IF TYP = 'C' THEN " + name + " = 'changed'", "RET 1"}));
    EXPECT_EQ(TrimRight(Text("TYP")), "D");
    ASSERT_TRUE(Seek(f, "P00002"));
    EXPECT_EQ(TrimRight(Text(name)), "changed");
    // A table keeps a deleted record, marked, until it is packed.
    if (f.fd == std::string("PART")) {
        ASSERT_TRUE(Seek(f, "P00003"));
        EXPECT_FALSE(manager().IsNotDeleted(h));
    } else {
        EXPECT_FALSE(Seek(f, "P00003"));
    }
    EXPECT_TRUE(Seek(f, "P00004"));
}

// Without START a list starts on the file's current record, or on the next one that FOR
// lets through; Down then steps in the key's order.
TEST_P(ListFile, ListStartsOnTheCurrentRecord)
{
    const FileNames& f = GetParam();
    const std::string qty = f.fd == std::string("PART") ? "PQTY" : "SQTY";
    struct Case {
        const char* options;
        std::vector<Qt::Key> keys;
        const char* id;
    };
    const Case cases[] = {
        {"KEY @1", {}, "P00003"},
        {"KEY @1", {Qt::Key_Down}, "P00004"},
        {"KEY @1 FOR 1 = 1", {Qt::Key_Up}, "P00002"},
        {"KEY @1 FOR QTY > 20", {}, "P00004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        OpenOnScreen(f);
        ASSERT_TRUE(Seek(f, "P00003"));
        for (const Qt::Key key : c.keys) script().Key(key);
        script().Key(Qt::Key_Return);
        std::string options = c.options;
        if (const std::size_t at = options.find("QTY"); at != std::string::npos)
            options.replace(at, 3, qty);
        ASSERT_TRUE(RunListed({kWindow, List(f, options)}));
        EXPECT_EQ(TrimRight(Id(f.engine)), c.id);
    }
}

// Deleting the only line shown brings the record above into view.
TEST_P(ListFile, DeletingTheOnlyLineShownScrollsThePreviousRecordIn)
{
    const FileNames& f = GetParam();
    OpenOnScreen(f);
    script().Key(Qt::Key_Delete).Key(Qt::Key_F10);
    ASSERT_TRUE(RunListed({"DEFINE P TYPE I", "TRAP F10 GOTO OUT", kWindow,
                           List(f, "KEY @1 START \"P00005\" ENTER YES()"), "QUIT", "FUNC YES: P",
                           "RET 1", "OUT:"}));
    EXPECT_EQ(TrimRight(Id(f.engine)), "P00004");
}

// F2 runs SRCH on the highlighted record; the list then starts from the record it found.
TEST_P(ListFile, SearchRoutineRestartsTheListFromItsRecord)
{
    const FileNames& f = GetParam();
    OpenOnScreen(f);
    script().Key(Qt::Key_F2).Key(Qt::Key_Return);
    ASSERT_TRUE(RunListed({"DEFINE P TYPE I", kWindow, List(f, "KEY @1 SRCH SEEK4()"), "QUIT",
                           "FUNC SEEK4: P", "FINDV M FNUM H KEY @1 VAL \"P00004\"", "RET 1"}));
    EXPECT_EQ(TrimRight(Id(f.engine)), "P00004");
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ListFile, ::testing::Values(kTableNames, kRecmanNames),
                         [](const auto& info) { return std::string(info.param.engine.name); });

// On a table's key that ignores case, "wa" typed in upper case finds "Washer".
TEST_F(ListFile, SearchOnAKeyThatIgnoresCaseMatchesEitherCase)
{
    OpenOnScreen(kTableNames);
    script().Text("wa").Key(Qt::Key_Return);
    ASSERT_TRUE(RunListed({kWindow, List(kTableNames, "KEY @3 STYP A UP")}));
    EXPECT_EQ(TrimRight(Id(kTable)), "P00004");
}

// A number key takes the typed digits as a number of the column's width.
TEST_F(ListFile, SearchOnANumberKeyTakesTheDigitsAsANumber)
{
    OpenOnScreen(kRecmanNames);
    script().Text("40").Key(Qt::Key_Return);
    ASSERT_TRUE(RunListed({kWindow, "LISTF SQTY FILE STOCK KEY @2 STYP I"}));
    EXPECT_EQ(TrimRight(Id(kRecman)), "P00004");
}

}  // namespace
}  // namespace qel::test
