// The disk-file, folder and path functions over a fixture folder that stands for drive C:
// the program tests/functions/programs/disk/files.qel holds the table of calls; the pickers
// and the text width, which a program cannot script, are tested here directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/program/program_services.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Creates or empties the file and writes `count` bytes to it. The temporary stream closes at the
// end of the statement, so the file is complete before SetUp sets its time.
void WriteBytes(const fs::path& path, std::size_t count)
{
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// Every text is as wide as its characters, at 7 pixels each.
class MeasuringForms final : public FormServices {
public:
    std::string FormName(FormId) override { return "FORM1"; }
    bool FormVisible(FormId) override { return true; }
    void ShowForm(FormId) override { }
    void BringFormToFront(FormId) override { }
    void ReleaseForm(FormId) override { }
    // Keeps the text it was asked about, so a test can see what the function built as well as the
    // width it got. The width counts bytes: ten characters give 70.
    int32_t TextWidth(FormId, std::string_view text) override
    {
        measured = std::string(text);
        return static_cast<int32_t>(text.size()) * 7;
    }
    std::string measured;
};

class DiskFunctionsTest : public test::SourceProgramTest {
protected:
    void SetUp() override
    {
        SourceProgramTest::SetUp();
        ASSERT_FALSE(folder_.path.empty());
        // Copied before the settings below are changed, because TearDown puts this whole copy
        // back.
        saved_ = Settings();
        const fs::path data = folder_.path / "DATA";
        fs::create_directories(data / "SUB");
        // The four sizes differ, so a size in a result tells which file it came from. The names
        // mix upper case, lower case and a leading dot on purpose.
        WriteBytes(data / "A.DBF", 10);
        WriteBytes(data / "b.dbf", 20);
        WriteBytes(data / ".HIDDEN.DBF", 5);
        WriteBytes(data / "NOTES.TXT", 3);
        // b.dbf was last written at 14:30:15 on 5 March 2024, local time.
        std::tm local{};
        // tm_year counts from 1900 and tm_mon from 0, so 124 is 2024 and 2 is March.
        local.tm_year = 124;
        local.tm_mon = 2;
        local.tm_mday = 5;
        local.tm_hour = 14;
        local.tm_min = 30;
        local.tm_sec = 15;
        // A negative value lets mktime work out whether daylight saving applies, so the local time
        // holds in whatever time zone the test runs.
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (data / "b.dbf").c_str(), times, 0), 0);
        // From here C: means the temporary folder, so C:\DATA in the settings below is the DATA
        // folder made above.
        SetDriveRoot('C', folder_.path);
        RuntimeSettings& s = Settings();
        s.workingFolder = "C:\\DATA";
        s.dataDictPath = "C:\\DICT";
        s.exeFolder = "C:\\QEL";
        s.dataPath = "C:\\DATA\\";
    }
    void TearDown() override
    {
        Settings() = saved_;
        ClearDriveRoots();
        SourceProgramTest::TearDown();
    }
    std::string Text(std::string_view expression) { return ValueOf(std::string(expression)); }

    // A member outlives TearDown, so the drive root is dropped while the folder object still
    // exists.
    test::TempFolder folder_{"qel-disk"};
    RuntimeSettings saved_;
};

TEST_F(DiskFunctionsTest, TheProgramGivesTheExpectedResults)
{
    const fs::path program = fs::path(QEL_TESTS_DIR) / "functions/programs/disk/files.qel";
    const test::ProgramFile file = CompileRunAndCheck(program, false);
    // Ties the boxes shown to the errors the program file lists: an extra box fails the test just
    // as a missing one does.
    EXPECT_EQ(Boxes().size(), file.errors.size()) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(fs::exists(folder_.path / "DATA/X/Y/Z"));
    EXPECT_TRUE(fs::is_directory(folder_.path / "DATA/SUB/New/deep"));
    EXPECT_TRUE(fs::exists(folder_.path / "DATA/MEMO.TXT"));
}

// The picker's answer is set before each call, and the dialog records are read afterwards to see
// what the picker was asked. The whole path is upper-cased, the temporary folder's part included,
// and a backslash is added.
TEST_F(DiskFunctionsTest, GetPathShowsTheFolderPickerAndUpperCasesTheChoice)
{
    dialogs_->pick((folder_.path / "DATA/sub").string());
    EXPECT_EQ(Text("GET_PATH('c:\\data', 'Where?')"),
              UpperCase1252((folder_.path / "DATA/SUB").string()) + "\\");
    // With no choice the function gives an empty text; the brackets make that visible as "[]".
    dialogs_->pick(std::nullopt);
    EXPECT_EQ(Text("'[' + GET_PATH() + ']'"), "[]");
    const auto& records = dialogs_->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].file.title, "Where?");
    // The program wrote c:\data in lower case, yet the picker starts in the host's DATA folder.
    EXPECT_EQ(records[0].file.folder, (folder_.path / "DATA").string());
    // Without arguments: the data folder and the runtime's own title.
    EXPECT_EQ(records[1].file.title, "Choose a path");
    EXPECT_EQ(records[1].file.folder, (folder_.path / "DATA").string());
}

// The first argument 'DBF' becomes "File Type: DBF|*.DBF", an empty one or '*.*' becomes the
// filter for all files, and a fourth argument replaces the made filter. No file is picked in the
// loop, so each call gives an empty text.
TEST_F(DiskFunctionsTest, GetFileMakesItsFilterFromTheDefaultExtension)
{
    struct Case {
        const char* call;
        const char* filter;
        const char* title;
    } cases[] = {
        {"GET_FILE('DBF')", "File Type: DBF|*.DBF", "Find File"},
        {"GET_FILE('', 'C:\\DATA\\SUB', 'Pick one')", "All Files (*.*)|*.*", "Pick one"},
        {"GET_FILE('*.*')", "All Files (*.*)|*.*", "Find File"},
        {"GET_FILE('TXT', '', '', 'Notes|*.TXT')", "Notes|*.TXT", "Find File"},
    };
    for (const Case& c : cases) {
        dialogs_->pick(std::nullopt);
        EXPECT_EQ(Text(std::string("'[' + ") + c.call + " + ']'"), "[]") << c.call;
        const DialogRecord& shown = dialogs_->records().back();
        EXPECT_EQ(shown.kind, DialogRecord::Kind::OpenFile) << c.call;
        EXPECT_EQ(shown.file.filter, c.filter) << c.call;
        EXPECT_EQ(shown.file.title, c.title) << c.call;
    }
    // Each case adds one record, so index 1 is the second case, the one that names a folder.
    EXPECT_EQ(dialogs_->records()[1].file.folder, (folder_.path / "DATA/SUB").string());
    dialogs_->pick((folder_.path / "DATA/A.DBF").string());
    // The chosen path comes back in its own case, while GET_PATH upper-cases its choice.
    EXPECT_EQ(Text("GET_FILE('DBF')"), (folder_.path / "DATA/A.DBF").string());
}

TEST_F(DiskFunctionsTest, TextWidthMeasuresOnTheCurrentFormOnly)
{
    EXPECT_EQ(Text("TEXT_WIDTH('ABC')"), "0");  // no form
    MeasuringForms forms;
    FormServices* before = Services().forms;
    // `forms` is a local object, so the service pointer must be put back before the test ends or
    // it would dangle.
    Services().forms = &forms;
    program().screen.currentForm = 1;
    EXPECT_EQ(Text("TEXT_WIDTH('ABC', 1)"), "21");  // the count does not cut a text
    // An empty text is replaced by the letter F repeated as often as the count says: 10 times 7
    // pixels is 70.
    EXPECT_EQ(Text("TEXT_WIDTH('', 10)"), "70");
    EXPECT_EQ(forms.measured, "FFFFFFFFFF");
    // Only the first character of the third argument is repeated: 'MW' with 4 measures MMMM, 28
    // pixels wide.
    EXPECT_EQ(Text("TEXT_WIDTH('', 4, 'MW')"), "28");
    EXPECT_EQ(forms.measured, "MMMM");
    EXPECT_EQ(Text("TEXT_WIDTH('', 0)"), "0");
    program().screen.currentForm = 0;
    Services().forms = before;
}

TEST_F(DiskFunctionsTest, SetEnvSetsTheProcessEnvironment)
{
    test::ScopedEnv variable("QEL_TEST_SETENV");
    // A missing name gives a message text, while the other calls here give a logical.
    EXPECT_EQ(Text("SETENV('', 'x')"), "No Value Provided");
    EXPECT_EQ(Text("SETENV('QEL_TEST_SETENV', 'abc  ')"), ".T.");
    EXPECT_EQ(Text("GETENV('QEL_TEST_SETENV')"), "abc");
    // An environment name cannot hold an equals sign, so the call answers false.
    EXPECT_EQ(Text("SETENV('A=B', 'x')"), ".F.");
    // These values depend on the machine, so the test checks only that a name was found.
    EXPECT_NE(Text("GET_USER_NAME()"), "");
    EXPECT_NE(Text("GET_COMP_NAME()"), "No name returned");
    EXPECT_EQ(Text("USECODEBASE()"), ".F.");
}

}  // namespace
}  // namespace qel
