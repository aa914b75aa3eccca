// The system functions that reach outside the program: the program's INI file and
// settings-store key (REGEDIT), skins and the about box through the main window, the
// runtime's version and the environment; and the version texts they are built from.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/qel_ini.h"
#include "core/shared/runtime_settings.h"
#include "functions/skin_file.h"
#include "functions/system_texts.h"
#include "platform/bytes.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

class SystemFunctionsTest : public test::SourceProgramTest {
protected:
    void SetUp() override
    {
        SourceProgramTest::SetUp();
        ASSERT_FALSE(temp_.path.empty());
        // The store file is a static setting of TQELIni, so it must point into the test's own
        // folder before a program opens a key.
        TQELIni::SetRegistryFile(temp_.path / "registry.ini");
    }
    void TearDown() override
    {
        // An empty path takes the redirection back; without this, later tests in the same process
        // would still be pointed at this test's file.
        TQELIni::SetRegistryFile({});
        SourceProgramTest::TearDown();
    }

    // Compiles and runs the lines after the fields' definitions; no box may be shown.
    void RunLines(std::vector<std::string> lines)
    {
        // The definitions go in front because the lines use these fields. Tests share the names,
        // so a new test has to fit its results into them: five logicals, two numbers and two texts
        // of 40 characters.
        lines.insert(lines.begin(), {"DEFINE PATH TYPE A SIZE 200", "DEFINE L1,L2,L3,L4,L5 TYPE L",
                                     "DEFINE R1,R2 TYPE R", "DEFINE S1,S2 TYPE A SIZE 40"});
        lines.push_back("QUIT");
        // A failed ASSERT leaves only RunLines, not the test that called it, so the caller's own
        // checks and clean-up still run.
        ASSERT_TRUE(Compile(lines));
        Run();
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    }
    std::string Folder() const { return temp_.path.string(); }
    // Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a check
    // that some text is absent proves nothing until another check has found text that must be
    // there.
    std::string FileText(const std::string& name) const
    {
        std::ifstream in(temp_.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempFolder temp_{"qel-system-functions"};
};

TEST_F(SystemFunctionsTest, RegeditKeepsAnIniFileOfTheProgram)
{
    // The first argument of REGEDIT picks the operation: 0 opens, 4, 5 and 6 write a number, a
    // text and a logical, 1, 2 and 3 read them back, 7 erases a section and 8 closes. L2 and L3
    // are joined with .AND. to their earlier values, so .T. at the end needs both the write and
    // the later erase or close to have succeeded.
    RunLines({
        "PATH = '" + Folder() + "/Settings.cfg'",
        "L1 = REGEDIT(0, PATH, 1)",
        "L2 = REGEDIT(4, 'Main', 'Count', 42)",
        "R1 = REGEDIT(1, 'Main', 'Count')",
        "L3 = REGEDIT(5, 'Main', 'Name', 'Smith')",
        "S1 = REGEDIT(2, 'Main', 'Name')",
        "L4 = REGEDIT(6, 'Other', 'On', 1 = 1)",
        "L5 = REGEDIT(3, 'Other', 'On')",
        "L2 = L2 .AND. REGEDIT(7, 'Main')",
        "R2 = REGEDIT(1, 'Main', 'Count')",
        "L3 = L3 .AND. REGEDIT(8)",
        "S2 = REGEDIT(2, 'Other', 'On')",
    });
    EXPECT_EQ(ValueOf("L1"), ".T.");
    EXPECT_EQ(ValueOf("R1"), "42");
    EXPECT_EQ(ValueOf("S1"), "Smith");
    EXPECT_EQ(ValueOf("L2"), ".T.");
    EXPECT_EQ(ValueOf("L3"), ".T.");
    EXPECT_EQ(ValueOf("L4"), ".T.");
    EXPECT_EQ(ValueOf("L5"), ".T.");
    EXPECT_EQ(ValueOf("R2"), "0");  // its section erased
    EXPECT_EQ(ValueOf("S2"), "");   // the store closed
    // The extension is always ".INI"; the erased section is gone from the file.
    const std::string text = FileText("Settings.INI");
    // Finding [Other] first shows that the file was really read; only then does the missing [Main]
    // mean that the section was erased.
    EXPECT_NE(text.find("[Other]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[Main]"), std::string::npos) << text;
}

TEST_F(SystemFunctionsTest, RegeditKeepsASettingsStoreKey)
{
    // Here the last argument of the opening call is 0, which selects the settings store, where the
    // INI test passes 1. The key is closed and opened again before S2 is read, so the value has to
    // come from the store and not from the first session.
    RunLines({
        "L1 = REGEDIT(0, 'Software\\Test\\Program', 0)",
        "L2 = REGEDIT(5, 'Window', 'Caption', 'Orders')",
        "S1 = REGEDIT(2, 'Window', 'Caption')",
        "L3 = REGEDIT(8)",
        "L4 = REGEDIT(0, 'Software\\Test\\Program', 0)",
        "S2 = REGEDIT(2, 'Window', 'Caption')",
    });
    EXPECT_EQ(ValueOf("L1"), ".T.");
    EXPECT_EQ(ValueOf("S1"), "Orders");
    EXPECT_EQ(ValueOf("L4"), ".T.");
    EXPECT_EQ(ValueOf("S2"), "Orders");  // kept when the key was closed
}

TEST_F(SystemFunctionsTest, ASkinIsAppliedOnlyWhenItIsAStyleSheet)
{
    test::FakeScreenServices screen;
    // The program asks for BLUE while the file is Blue.skn, so .T. in L1 needs both the extension
    // supplied and the case of the name ignored.
    std::ofstream(temp_.path / "Blue.skn") << "QWidget { color: blue; }";
    std::ofstream(temp_.path / "Plain.skn") << "not a style sheet";
    RunLines({
        "L1 = CHANGE_SKIN('" + Folder() + "/BLUE')",
        "L2 = CHANGE_SKIN('" + Folder() + "/Plain.dat')",
        "L3 = CHANGE_SKIN('" + Folder() + "/MISSING')",
        "L4 = CHANGE_SKIN('')",
        "L5 = ABOUT()",
    });
    EXPECT_EQ(ValueOf("L1"), ".T.");
    EXPECT_EQ(ValueOf("L2"), ".F.");
    EXPECT_EQ(ValueOf("L3"), ".F.");
    EXPECT_EQ(ValueOf("L4"), ".T.");
    EXPECT_EQ(ValueOf("L5"), ".T.");
    // The whole list is compared, so the two refused skins must not have reached the window. The
    // empty name does reach it, as an empty style sheet.
    const std::vector<std::string> expected = {"ApplySkin QWidget { color: blue; }", "ApplySkin ",
                                               "ShowAbout"};
    EXPECT_EQ(screen.calls, expected);
}

// A skin whose lengths no window can be drawn at is no skin: a label of a 49,999-pixel font
// made the offscreen window ask for 9 GB.
TEST(SkinFile, RefusesLengthsNoWindowCanBeDrawnAt)
{
    // The cases sit on both sides of the limits: 1000px passes and 1001PX fails, so the unit is
    // matched in either case. The twenty-digit size exceeds 64 bits and must still be refused,
    // while the digits in a colour or in the file name tile2000px.png are not lengths.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"QLabel { font-size: 12px; min-width: 1000px; }", true},
        {"QLabel { font: bold 14pt Arial; color: #123456; }", true},
        {"QLabel { color: rgb(300, -1, 50%); font-size: 49999px; }", false},
        {"QWidget { min-height: 1001PX; }", false},
        {"QWidget { font-size: 99999999999999999999pt; }", false},
        {"QWidget { padding: 51em; }", false},
        {"QWidget { border-image: url(tile2000px.png); }", true},
    };
    for (const auto& [sheet, taken] : cases) EXPECT_EQ(IsStyleSheet(sheet), taken) << sheet;
}

TEST_F(SystemFunctionsTest, TheRuntimeVersionTheEnvironmentAndTheQuitRequest)
{
    // The version is kept and put back straight after the run, ahead of the checks, because
    // Settings() is shared with other tests.
    const std::string version = Settings().fileVersion;
    Settings().fileVersion = "6.5.3.12";
    // WQUIT reports this flag, so it must be set before the run; the program still runs its lines
    // to the end.
    Settings().quitRequested = true;
    test::ScopedEnv variable("QEL_SYSTEM_TEST");
    variable.Set("from outside");
    RunLines({"S1 = VER('n')", "S2 = GETENV('QEL_SYSTEM_TEST')", "L1 = WQUIT()"});
    Settings().fileVersion = version;
    Settings().quitRequested = false;
    EXPECT_EQ(ValueOf("S1"), "6.5 Build 3.12");
    EXPECT_EQ(ValueOf("S2"), "from outside");
    EXPECT_EQ(ValueOf("L1"), ".T.");
}

TEST(SystemTextsTest, VersionTexts)
{
    // The first two parts stay together and the rest follows "Build"; a fourth part of 0 is
    // dropped, and a text of only two parts is returned as it is.
    EXPECT_EQ(VersionBuildText("6.5.3.12"), "6.5 Build 3.12");
    EXPECT_EQ(VersionBuildText("6.5.3.0"), "6.5 Build 3");
    EXPECT_EQ(VersionBuildText("6.5"), "6.5");
    EXPECT_EQ(VersionBuildText(""), "");
    // 6501 splits into 6, 5 and a two-digit 01.
    EXPECT_EQ(TableEngineVersionText(6501), "6.5.01");
    // The release is cut at the first hyphen, and missing parts count as 0, so 5.10 becomes
    // 5.10.0.
    EXPECT_EQ(OsVersionText("6.1.0-18-amd64", "#1 SMP", false), "6.1.0 #1 SMP");
    EXPECT_EQ(OsVersionText("5.10", "#2", false), "5.10.0 #2");
    // With the last argument true, only major and minor are shown, the minor padded to two digits:
    // 6.1 gives 6.01.
    EXPECT_EQ(OsVersionText("6.1.0", "", true), "DOS  6.01");
    EXPECT_EQ(OsVersionText("", "", false), "0.0.0 ");
}

TEST(SystemTextsTest, EngineVersionTexts)
{
    // Each entry takes five bytes: major and minor as little-endian 16-bit numbers, then the
    // platform letter. Entry 0 is the requester, 1 the local engine and 2 the server, so the
    // server's major starts at byte 10.
    EngineVersionRecord record{};
    const auto entry = [&record](std::size_t i, uint16_t major, uint16_t minor, char platform) {
        storeLE<uint16_t>(record.data() + 5 * i, major);
        storeLE<uint16_t>(record.data() + 5 * i + 2, minor);
        record[5 * i + 4] = static_cast<uint8_t>(platform);
    };
    entry(0, 6, 15, 'N');
    entry(2, 7, 0, 'U');
    EXPECT_EQ(EngineVersionText(record, 'R'), "6.15 Requestor");
    // Asked for alone, an engine with version 0 still gives a text, but without a platform name.
    EXPECT_EQ(EngineVersionText(record, 'L'), "0.0");
    EXPECT_EQ(EngineVersionText(record, 'S'), "7.0 Linux Server");
    // The local engine is left out while its version is 0.
    EXPECT_EQ(EngineVersionText(record, 'B'), "Requester:6.15 Requestor  Server:7.0 Linux Server");
    // With a version set, the local engine appears between the other two, following the order of
    // the entries.
    entry(1, 8, 1, '9');
    EXPECT_EQ(EngineVersionText(record, 'B'),
              "Requester:6.15 Requestor  Local:8.1 Workgroup  Server:7.0 Linux Server");
}

}  // namespace
}  // namespace qel
