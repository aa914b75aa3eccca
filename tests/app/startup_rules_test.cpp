// Start-up's pure rules: the settings keys and their defaults, the settings file's search, the
// main window's show/hide matrix, and the main window's menu decisions and about texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/cipher.h"
#include "core/runtime/startup.h"
#include "core/runtime/startup_menus.h"
#include "core/runtime/startup_settings.h"
#include "platform/ini_file.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A folder on disk that lives as long as the object, named after the process id, the running test
// and the suffix. Two objects in one test need different suffixes, since the second constructor
// would otherwise wipe the first one's folder. The name comes from current_test_info(), which is
// null outside a running test, so construct it only inside one.
class TempFolder {
public:
    explicit TempFolder(const std::string& suffix = "")
        : path_(fs::temp_directory_path() /
                ("startup-rules-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix))
    {
        // Process ids are reused, so a run that ended before its destructor may have left files
        // under this same name.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Replaces a file of that name. The unnamed stream closes at the end of its statement, so the
    // text is on disk before the caller gets the path; binary mode keeps line ends as given.
    fs::path Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }

private:
    fs::path path_;
};

// The two folders differ on purpose: exeFolder ends in a separator and dataPath does not, so the
// tests can tell which one a derived path came from and whether a separator was added.
RuntimeSettings Fresh()
{
    RuntimeSettings s;
    s.exeFolder = "/OPT/QEL\\";
    s.dataPath = "/DATA";
    return s;
}

TEST(StartupSettings, DefaultsOfAnEmptyFile)
{
    TempFolder dir;
    RuntimeSettings s = Fresh();
    const StartupSettingsRead read = ReadStartupSettings(IniFile(dir.Write("QELPRO.INI", "")), s);
    EXPECT_FALSE(read.dataPathChanged);
    EXPECT_EQ(s.dataDictPath, "/OPT/QEL\\");  // absent: the runtime's folder
    EXPECT_EQ(CompanyCodeFromDefault(read.defaultCompanyCode), "  ");
    EXPECT_EQ(s.caption, "QEL Pro Runtime");
    EXPECT_EQ(s.autoAddFlds, 1000);
    EXPECT_EQ(s.csUserName, "Public");
    EXPECT_EQ(s.csServerName, "");
    EXPECT_EQ(s.mail.smtpServer, "NONE");
    EXPECT_EQ(s.mail.pop3Server, "NONE");
    EXPECT_EQ(s.mail.smtpPort, 25);
    EXPECT_EQ(s.mail.pop3Port, 110);
    EXPECT_TRUE(s.askYesNo);
    EXPECT_EQ(s.reportPreview.windowState, "wsMaximized");
    EXPECT_EQ(s.reportPreview.width, 900);
}

TEST(StartupSettings, KeysAsWritten)
{
    TempFolder dir;
    RuntimeSettings s = Fresh();
    s.csUserName = "handed";  // a child's value wins over the file
    const fs::path file = dir.Write(
        "QELPRO.INI", "[Setup]\nDefaultPath=/other/data\nDataDictPath=\nDfltCompanyCode=BXY\n"
                      "DfltRunPrg=menu.run\nMainMenu=1\nCaption=Payroll\n"
                      "[User Options]\nCS User Name=ignored\nMultiRT=1\n"
                      "[EMail Settings]\nSMTP Port=587\nRequire TLS=1\nTimeout=0\n"
                      "[Libraries]\nFolders=LIB;/opt/dll\n[Serial Ports]\nCOM2=/dev/ttyUSB0\n");
    const StartupSettingsRead read = ReadStartupSettings(IniFile(file), s);
    EXPECT_TRUE(read.dataPathChanged);
    // Paths and the default program are upper-cased on reading, while the caption, the library
    // folders and the serial devices below keep the case of the file.
    EXPECT_EQ(s.dataPath, "/OTHER/DATA");
    EXPECT_EQ(s.dataDictPath, "/OTHER/DATA\\");  // present but empty: the data folder
    // The stored BXY carries one character ahead of the two-character company code.
    EXPECT_EQ(CompanyCodeFromDefault(read.defaultCompanyCode), "XY");
    EXPECT_EQ(s.dfltRunPrg, "MENU.RUN");
    EXPECT_TRUE(s.mainMenu);
    EXPECT_EQ(s.caption, "Payroll");
    EXPECT_EQ(s.csUserName, "handed");
    EXPECT_TRUE(s.multiRT);
    EXPECT_EQ(s.mail.smtpPort, 587);
    EXPECT_TRUE(s.mail.requireTls);
    EXPECT_EQ(s.mail.timeoutSeconds, 1);  // a wait on a mail server is never unbounded
    EXPECT_EQ(s.libraryFolders, "LIB;/opt/dll");
    // The array counts from 0 and the ports from 1, so COM2 lands in element 1 and the unset COM1
    // leaves element 0 empty.
    EXPECT_EQ(s.serialDevices[0], "");
    EXPECT_EQ(s.serialDevices[1], "/dev/ttyUSB0");
}

TEST(StartupSettings, MainMenuCountsAsOffWithoutDefaultProgram)
{
    TempFolder dir;
    RuntimeSettings s = Fresh();
    ReadStartupSettings(IniFile(dir.Write("QELPRO.INI", "[Setup]\nMainMenu=1\n")), s);
    EXPECT_FALSE(s.mainMenu);
}

TEST(StartupSettings, SettingsFileSearchOrderAndOldName)
{
    TempFolder first("-first"), system("-system");
    EXPECT_FALSE(FindSettingsFolder(first.path().string() + "/", system.path().string()));

    system.Write("QELPRO.INI", "");
    // The second folder is used only because the first still holds no settings file.
    EXPECT_EQ(FindSettingsFolder(first.path().string() + "/", system.path().string()),
              system.path().string() + "\\");

    first.Write("qelpro6.ini", "[Setup]\n");
    EXPECT_TRUE(RenameOldSettingsFile(first.path()));
    EXPECT_TRUE(fs::exists(first.path() / "QELPRO.INI"));
    EXPECT_EQ(FindSettingsFolder(first.path().string() + "/", system.path().string()),
              first.path().string());
    first.Write("qelpro6.ini", "");
    EXPECT_FALSE(RenameOldSettingsFile(first.path()));  // the new name is there already
}

TEST(StartupRules, MainWindowShownMatrix)
{
    // The first four fields are input. The decision has two results: shown is what the function
    // returns, standAlone is what it leaves in the settings.
    struct Case {
        bool mainMenu;
        const char* dfltRunPrg;
        bool child;
        bool childStandAlone;
        bool shown;
        bool standAlone;
    };
    const Case cases[] = {
        {false, "", false, false, true, false},
        {false, "PAY.RUN", false, false, false, true},
        {true, "MENU.RWN", false, false, false, false},
        {false, "PAY.RUN", true, true, false, true},
        {true, "PAY.RUN", true, true, false, true},
        {false, "", true, false, false, false},
    };
    for (const Case& c : cases) {
        // Each row needs new settings, because the decision writes to them and would carry one
        // row's outcome into the next.
        RuntimeSettings s;
        s.mainMenu = c.mainMenu;
        s.dfltRunPrg = c.dfltRunPrg;
        EXPECT_EQ(DecideMainWindowShown(s, c.child, c.childStandAlone), c.shown)
            << c.dfltRunPrg << " menu " << c.mainMenu << " child " << c.child;
        EXPECT_EQ(s.standAloneStart, c.standAlone) << c.dfltRunPrg;
        // A stand-alone child loses the main menu even when its settings ask for it, as in the
        // fifth row.
        if (c.childStandAlone) {
            EXPECT_FALSE(s.mainMenu);
        }
    }
}

TEST(MainMenus, RunProgramExtensionFallback)
{
    struct Case {
        const char* chosen;
        const char* onDisk;
        const char* started;  // "" for none
    };
    const Case cases[] = {
        {"orders.run", "ORDERS.RWN", "ORDERS.RWN"},
        {"ORDERS.RUN", "ORDERS.RUN", "ORDERS.RUN"},
        {"ORDERS.RWN", "ORDERS.RUN", "ORDERS.RUN"},
        {"ORDERS", "ORDERS.RWN", "ORDERS.RWN"},
        {"ORDERS.RUN", "OTHER.RWN", ""},
    };
    for (const Case& c : cases) {
        // The lookup compares exactly, so orders.run finds ORDERS.RWN only if the name is
        // upper-cased before the disk is asked.
        const auto name =
            RunProgramFileName(c.chosen, [&](std::string_view n) { return n == c.onDisk; });
        EXPECT_EQ(name.value_or(""), c.started) << c.chosen;
    }
    EXPECT_EQ(MissingRunProgramText("X.RUN"), "The file: X.RUN does not exist.");
}

TEST(MainMenus, RecentFilesKeepTenNewestFirstAndSurviveTheFile)
{
    TempFolder dir;
    RecentFiles recent;
    for (int i = 1; i <= 12; ++i) recent.Add("P" + std::to_string(i) + ".RUN");
    // Twelve additions leave P12 down to P3. This one matches P5.RUN regardless of case, so it
    // moves to the front in its new spelling and the list stays at ten, with P3 still last.
    recent.Add("p5.run");
    ASSERT_EQ(recent.Names().size(), kMaxRecentFiles);
    EXPECT_EQ(recent.Names().front(), "p5.run");
    EXPECT_EQ(recent.Names()[1], "P12.RUN");
    EXPECT_EQ(std::count(recent.Names().begin(), recent.Names().end(), "P5.RUN"), 0);

    IniFile ini(dir.Write("QELPRO.INI", "[Setup]\nDfltRunPrg=X\n"));
    ASSERT_TRUE(recent.Save(ini));
    RecentFiles loaded;
    // Loading through a new IniFile shows that the names reached the disk, not just the object
    // that saved them.
    loaded.Load(IniFile(dir.path() / "QELPRO.INI"));
    EXPECT_EQ(loaded.Names(), recent.Names());
    EXPECT_EQ(IniFile(dir.path() / "QELPRO.INI").readString("Setup", "DfltRunPrg", ""), "X");

    // The callback answers whether a file still exists; names it denies are dropped and counted.
    EXPECT_EQ(loaded.RemoveObsolete([](std::string_view n) { return n != "p5.run"; }), 1u);
    EXPECT_EQ(loaded.Names().front(), "P12.RUN");
}

TEST(MainMenus, ViewSizeWritesTheKeysThatAreRead)
{
    TempFolder dir;
    {
        IniFile ini(dir.Write("QELPRO.INI", ""));
        ASSERT_TRUE(WriteViewSize(ini, kViewSizes[1], 1024, 30, 80));
        // The fallback of 0 differs from the expected sizes, so a key written under another name
        // fails here.
        EXPECT_EQ(ini.readInteger("QL5Win", "Font Size Text", 0), 16);
        EXPECT_EQ(ini.readInteger("QL5Win", "Row Pixels", 0), 18);
        EXPECT_EQ(ini.readInteger("QL5Win", "Col Pixels", 0), 10);
        EXPECT_FALSE(ini.valueExists("QL5Win", "Video Rows"));
        EXPECT_FALSE(ini.valueExists("QL5Win", "Reduce Scrn Wdth"));
    }
    // Write empties the file again, so no key of the first size can pass for one of the second.
    IniFile small(dir.Write("QELPRO.INI", ""));
    ASSERT_TRUE(WriteViewSize(small, kViewSizes[0], 640, 30, 80));
    // Rows and columns are stored two below the values passed: 30 gives 28 and 80 gives 78.
    EXPECT_EQ(small.readInteger("QL5Win", "Video Rows", 0), 28);
    EXPECT_EQ(small.readInteger("QL5Win", "Video Cols", 0), 78);
    EXPECT_TRUE(small.readBool("QL5Win", "Reduce Scrn Wdth", false));

    // The way back from font size to menu item: 16 is what kViewSizes[1] wrote above, and a size
    // that no item has checks none.
    EXPECT_EQ(CheckedViewItem(16), 1);
    EXPECT_EQ(CheckedViewItem(12), std::nullopt);
}

TEST(AboutBox, VersionAndFlagsTexts)
{
    // The first two parts form the version and the rest the build; a last part of 0 is left out,
    // so 200.0 reads as 200.
    EXPECT_EQ(AboutTitleText("7.1.5.2"),
              "QEL Professional\r\nPowered by DUV Runtime\r\nVersion 7.1 Build 5.2");
    EXPECT_TRUE(AboutTitleText("6.0.200.0").ends_with("Version 6.0 Build 200"));
    // The lines come in a fixed order, whatever order the flags are combined in.
    EXPECT_EQ(AboutFlagsText(kFileFlagDebug | kFileFlagPreRelease),
              "PreRelease Version\r\nDebug Version\r\n");
    // 0x2F has five bits set but gives four lines, so a flag without a text is passed over
    // silently.
    EXPECT_EQ(AboutFlagsText(0x2F),
              "PreRelease Version\r\nPrivate Build Version\r\nSpecial Build Version\r\n"
              "Debug Version\r\n");
    EXPECT_EQ(AboutFlagsText(0), "");
}

}  // namespace
}  // namespace qel
