// The program chooser GET_RUN_PRG: the open dialog it asks for (its folder, filter, title
// and default extension, by the kind of program), and the file manager's pick list in its
// place. Loading and calling library programs is tested through the built runtime
// (tests/app/library_programs_process_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/shared/runtime_settings.h"
#include "tests/functions/drive_c_fixture.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class GetRunPrgTest : public test::DriveCProgramTest {
protected:
    GetRunPrgTest() : DriveCProgramTest("qel-runprg") { }
    void SetUp() override
    {
        DriveCProgramTest::SetUp();
        fs::create_directories(folder_.path / "APPS");
    }
};

TEST_F(GetRunPrgTest, TheOpenDialogFollowsTheKindOfProgram)
{
    struct Case {
        std::string call, chosen, title, filter, defaultExt;
        int filterIndex;
        fs::path folder;
    };
    const Case cases[] = {
        {"GET_RUN_PRG()", "", "Find QEL Program",
         "QEL Pro Run Programs (RWN)|*.RWN|QEL 5.1 Run Programs (RUN)|*.RUN", "RWN", 1,
         folder_.path / "DATA"},
        // The kind is compared in upper case; the filter is made of the title and the kind.
        {"GET_RUN_PRG('run', 'c:\\apps', 'Pick one')", "/apps/PAY.RUN", "Pick one",
         "Pick one (*.run) |*.run", "RUN", 2, folder_.path / "APPS"},
        {"GET_RUN_PRG('RWN', '', 'Forms', .F.)", "/apps/MENU.RWN", "Forms", "Forms (*.RWN) |*.RWN",
         "RWN", 1, folder_.path / "DATA"},
    };
    for (const Case& c : cases) {
        dialogs_->pick(c.chosen.empty() ? std::nullopt : std::optional<std::string>(c.chosen));
        EXPECT_EQ(ValueOf("'[' + " + c.call + " + ']'"), "[" + c.chosen + "]") << c.call;
        ASSERT_FALSE(dialogs_->records().empty());
        const FileRequest& asked = dialogs_->records().back().file;
        EXPECT_EQ(dialogs_->records().back().kind, DialogRecord::Kind::OpenFile);
        EXPECT_EQ(asked.title, c.title) << c.call;
        EXPECT_EQ(asked.filter, c.filter) << c.call;
        EXPECT_EQ(asked.defaultExt, c.defaultExt) << c.call;
        EXPECT_EQ(asked.filterIndex, c.filterIndex) << c.call;
        EXPECT_EQ(fs::path(asked.folder), c.folder) << c.call;
    }
}

TEST_F(GetRunPrgTest, TheFileManagerChoosesInsteadOfTheDisk)
{
    // Without a file-manager table there is nothing to choose from, and no dialog opens.
    EXPECT_EQ(ValueOf("'[' + GET_RUN_PRG('', '', '', .T.) + ']'"), "[]");
    Settings().fileMgrInUse = true;
    EXPECT_EQ(ValueOf("'[' + GET_RUN_PRG() + ']'"), "[]");
    EXPECT_TRUE(dialogs_->records().empty());
}

}  // namespace
}  // namespace qel
