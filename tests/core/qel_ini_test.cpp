// A program's settings store: the INI file named with its extension forced to ".INI", the
// settings-store key, and what reads and writes do while nothing is open.
#include "core/runtime/qel_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings_store.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Every test works in a folder of its own, and the settings store is pointed at a file inside it,
// so registry calls leave nothing outside that folder.
class QelIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep parallel runs apart; the removal that follows
        // clears what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() /
               ("qel_ini_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        TQELIni::SetRegistryFile(dir_ / "settings.ini");
    }
    void TearDown() override
    {
        // The path is set on the class, not on an object, so without this reset it would outlast
        // the test and name a deleted folder.
        TQELIni::SetRegistryFile({});
        fs::remove_all(dir_);
    }
    std::string Name(const std::string& file) const { return (dir_ / file).string(); }

    fs::path dir_;
};

TEST_F(QelIniTest, NothingOpenReadsEmptyWhateverTheDefaultAndWritesNothing)
{
    TQELIni ini;
    EXPECT_EQ(ini.ReadInteger("S", "K", 42), 0);
    EXPECT_FALSE(ini.ReadBool("S", "K", true));
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "");
    ini.WriteString("S", "K", "v");
    ini.EraseSection("S");
    EXPECT_FALSE(ini.IsOpen());
    // Counting the folder's entries shows that neither an INI file nor the store's own file was
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

TEST_F(QelIniTest, IniFileGetsTheIniExtensionAndKeepsWhatIsWritten)
{
    TQELIni ini;
    ASSERT_TRUE(ini.OpenIniFile(Name("SETTINGS.CFG")));
    EXPECT_EQ(ini.IniPath().filename(), "SETTINGS.INI");
    ini.WriteInteger("Window", "Left", -12);
    ini.WriteBool("Window", "Max", true);
    ini.WriteString("User", "Name", "O'Neil, Pat");
    ini.CloseStore();

    TQELIni again;
    ASSERT_TRUE(again.OpenIniFile(Name("settings")));  // the existing file, in another case
    EXPECT_EQ(again.IniPath().filename(), "SETTINGS.INI");
    EXPECT_EQ(again.ReadInteger("window", "left", 0), -12);
    EXPECT_TRUE(again.ReadBool("Window", "Max", false));
    EXPECT_EQ(again.ReadString("User", "Name", ""), "O'Neil, Pat");
    // With a file open, a missing key does give the caller's default, unlike the reads with
    // nothing open.
    EXPECT_EQ(again.ReadString("User", "Missing", "dflt"), "dflt");
    again.EraseSection("Window");
    EXPECT_EQ(again.ReadInteger("Window", "Left", 7), 7);
}

TEST_F(QelIniTest, IniFileInAFolderThatDoesNotExistIsNotOpened)
{
    TQELIni ini;
    ASSERT_TRUE(ini.OpenIniFile(Name("A.INI")));
    EXPECT_FALSE(ini.OpenIniFile(Name("NOFOLDER/B.INI")));
    EXPECT_FALSE(ini.IsOpen());  // the earlier file was closed first
}

TEST_F(QelIniTest, RegistryKeyRoundTripAndSubkeyErase)
{
    TQELIni ini;
    ASSERT_TRUE(ini.OpenRegistry("Software\\Shop\\Till"));
    EXPECT_TRUE(ini.IsRegistry());
    ini.WriteString("Printer", "Port", "  LPT1 ");
    ini.WriteInteger("Printer", "Copies", 3);
    ini.CloseStore();

    // A second store reads the file directly, which shows that a section becomes a subkey of the
    // opened key and that the blanks around the value survive.
    SettingsStore store(dir_ / "settings.ini");
    EXPECT_EQ(store.readString("Software\\Shop\\Till\\Printer", "Port", ""), "  LPT1 ");

    ASSERT_TRUE(ini.OpenRegistry("software\\shop\\till"));
    EXPECT_EQ(ini.ReadInteger("PRINTER", "copies", 0), 3);
    ini.EraseSection("Printer");
    EXPECT_EQ(ini.ReadInteger("Printer", "Copies", -1), -1);
    // A newly built store finds the subkey itself gone, not just its values, while ini is still
    // open.
    EXPECT_FALSE(SettingsStore(dir_ / "settings.ini").keyExists("Software\\Shop\\Till\\Printer"));
}

}  // namespace
}  // namespace qel
