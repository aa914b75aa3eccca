// SYSOPS, shortcuts and STRINGS: the programs of tests/functions/programs/services/ hold the
// tables of calls, run over a fixture folder that stands for drive C and the current form's
// lists (tests/support/fake_form_lists.h); what they leave on disk and in the lists is
// checked here, and the Exec quoting of a shortcut case by case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "functions/shell_link.h"
#include "tests/functions/drive_c_fixture.h"
#include "tests/support/fake_form_lists.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The fixture tests prepare files and lists, run a stored program that carries its own expected
// results, and then compare what it left behind. SetUp points the home and configuration variables
// into the fixture folder, so desktop and startup shortcuts land where the test can inspect them,
// and swaps the form services for in-memory lists until TearDown. The shortcut tests at the end
// need none of this and call the quoting, splitting and subfolder code directly.
fs::path ServicesFolder()
{
    return fs::path(QEL_TESTS_DIR) / "functions" / "programs" / "services";
}

class SystemOperationsTest : public test::DriveCProgramTest {
protected:
    SystemOperationsTest() : DriveCProgramTest("qel-sysops") { }
    void SetUp() override
    {
        DriveCProgramTest::SetUp();
        fs::create_directories(folder_.path / "HOME");
        test::WriteText(folder_.path / "DATA" / "F.TXT", "0123456789");
        home_.Set((folder_.path / "HOME").string());
        configHome_.Set((folder_.path / "HOME" / ".config").string());
        // Removed rather than redirected: by the XDG convention an unset data folder falls back to
        // one below HOME, which already lies in the fixture folder.
        unsetenv("XDG_DATA_HOME");
        // Services() holds a plain pointer, and lists_ is a member of this fixture. The previous
        // pointer is kept so that TearDown can put it back before lists_ is destroyed; otherwise
        // the services would point at a dead object.
        forms_ = Services().forms;
        Services().forms = &lists_;
    }
    void TearDown() override
    {
        Services().forms = forms_;
        DriveCProgramTest::TearDown();
    }
    void RunProgram(const std::string& name)
    {
        const test::ProgramFile file = CompileRunAndCheck(ServicesFolder() / name, false);
        // Boxes must match the errors the program file lists in number, so an unexpected message
        // fails the test just as a missing one does.
        EXPECT_EQ(Boxes().size(), file.errors.size()) << ::testing::PrintToString(Boxes());
    }
    fs::path Home() const { return folder_.path / "HOME"; }

    test::ScopedEnv home_{"HOME"}, configHome_{"XDG_CONFIG_HOME"}, dataHome_{"XDG_DATA_HOME"};
    test::FakeFormLists lists_;
    FormServices* forms_ = nullptr;
};

TEST_F(SystemOperationsTest, SysopsGivesTheExpectedResults)
{
    // The desktop the user's folders file names, as xdg-user-dir reads it.
    fs::create_directories(Home() / ".config");
    // Must be written before the run. The folder name differs from the usual Desktop, so a
    // shortcut found under Schreibtisch shows that this file was read and its $HOME expanded.
    test::WriteText(Home() / ".config" / "user-dirs.dirs",
                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    RunProgram("sysops.qel");

    // The file began as 0123456789: the first four bytes were overwritten in place, and the other
    // six and the length are unchanged.
    EXPECT_EQ(test::ReadAll(folder_.path / "DATA" / "F.TXT"), "xyCD456789");
    EXPECT_TRUE(fs::is_directory(folder_.path / "NEW" / "DEEP"));

    const fs::path desktop = Home() / "Schreibtisch" / "Tools" / "Order Entry.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    const std::string target = (folder_.path / "QEL" / "QELRUN").string();
    // The whole file is compared, so the order of the keys and the last line end count. The C++
    // literal puts four backslashes into the file for one in the argument: Exec quoting doubles
    // it, and the escaping of string values in a desktop file doubles it again.
    EXPECT_EQ(test::ReadAll(desktop), "[Desktop Entry]\nType=Application\nName=Order Entry\n"
                                      "Exec=" +
                                          target +
                                          " \"C:\\\\\\\\DATA FILES\" -x \"a;rm\"\n"
                                          "Path=" +
                                          (folder_.path / "DATA").string() +
                                          "\n"
                                          "Icon=" +
                                          (folder_.path / "QEL" / "app.png").string() + "\n");
    EXPECT_NE(fs::status(desktop).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Upper-case S is the startup folder; "\" clears the subfolder; the icon carries over.
    const fs::path startup = Home() / ".config" / "autostart" / "Start.desktop";
    ASSERT_TRUE(fs::exists(startup));
    EXPECT_NE(test::ReadAll(startup).find("Icon=" + (folder_.path / "QEL" / "app.png").string()),
              std::string::npos);
    // A name or subfolder that would leave the chosen folder writes nothing anywhere.
    std::vector<fs::path> escaped;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path))
        if (entry.path().filename() == "Escape.desktop") escaped.push_back(entry.path());
    EXPECT_TRUE(escaped.empty()) << ::testing::PrintToString(escaped);
}

TEST_F(SystemOperationsTest, StringsGivesTheExpectedResults)
{
    lists_.List("MEMO", "LINES") = {"A", "B", "", ""};
    // Called without an assignment, so that EMPTY has a list with no items in it.
    lists_.List("EMPTY", "LINES");
    lists_.List("FRUIT", "STRINGS") = {"pear", "apple", "APPLE", "fig"};
    lists_.SetKind("FRUIT", "STRINGS", ListKind::Plain);
    lists_.List("BOX", "ITEMS") = {"one"};
    lists_.SetKind("BOX", "ITEMS", ListKind::Items);
    lists_.List("BOX2", "ITEMS") = {"one", "two"};
    lists_.SetKind("BOX2", "ITEMS", ListKind::Items);
    lists_.List("WORK", "LINES") = {"x", "y"};
    RunProgram("strings.qel");

    // The two empty lines at the end must survive the program's calls.
    EXPECT_EQ(lists_.List("MEMO", "LINES"), (std::vector<std::string>{"A", "B", "", ""}));
    EXPECT_EQ(lists_.List("WORK", "LINES"), (std::vector<std::string>{"one", "two"}));
    // Sorted without regard to case: apple and APPLE count as equal and keep the order they had,
    // whereas a byte-wise sort would put APPLE first.
    EXPECT_EQ(lists_.List("FRUIT", "STRINGS"),
              (std::vector<std::string>{"apple", "APPLE", "fig", "pear"}));
    // Lines end in CR LF, the last one included.
    EXPECT_EQ(test::ReadAll(folder_.path / "OUT.TXT"), "first\r\nY2\r\nz\r\n");
}

TEST(ShellLinkTest, ExecArgumentsAreQuotedWhereTheLauncherWouldReadThem)
{
    struct Case {
        std::string argument, quoted;
    };
    // Blanks, shell characters and an empty argument call for quotes; inside them the dollar sign,
    // backquote, double quote and backslash each get a backslash. A percent sign is doubled
    // instead, even without quotes, because a single one starts a field code such as %f.
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"$(rm -rf ~)", "\"\\$(rm -rf ~)\""},
        {"`id`", "\"\\`id\\`\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\x", "\"C:\\\\x\""},
        {"100%", "100%%"},
        {"%f", "%%f"},
        {"a;b|c&d", "\"a;b|c&d\""},
    };
    // Only the Exec quoting is tested here, so one backslash becomes two, not the four found in a
    // finished desktop file.
    for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.argument), c.quoted) << c.argument;
    // Runs of blanks separate arguments, quotes hold one together, and a backslash before a quote
    // makes it an ordinary character. The empty pair of quotes still counts as an argument, but
    // the blank after it adds none.
    EXPECT_EQ(SplitCommandLine(" a  \"b c\" d\\\"e \"\" "),
              (std::vector<std::string>{"a", "b c", "d\"e", ""}));
}

TEST(ShellLinkTest, SubfolderTakesTheTrailingBackslash)
{
    // One object takes the three values in turn, so each call must replace the one before. A
    // backslash is added only where none ends the text, and a lone backslash means no subfolder.
    TCreateIn in;
    in.SetSubfolder("Tools");
    EXPECT_EQ(in.Subfolder(), "Tools\\");
    in.SetSubfolder("A\\B\\");
    EXPECT_EQ(in.Subfolder(), "A\\B\\");
    in.SetSubfolder("\\");
    EXPECT_EQ(in.Subfolder(), "");
}

}  // namespace
}  // namespace qel
