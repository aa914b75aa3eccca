// SYSOPS and STRINGS through the built runtime, as a person runs a program that uses them
// (tests/support/runtime_process.h): a shortcut on the desktop of the user's home, the
// screen's size, a string list given as a file (QELPRO_FORM_LISTS, in the place of a form's
// lists) sorted and searched, a restart that starts the runtime again, and the box
// of an unknown operation over the program's screen; the settings store is the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

const char* const kProgram =
    "DEFINE OK,SORTED TYPE L\n"
    "DEFINE W,H TYPE I\n"
    "DEFINE N TYPE R\n"
    "DEFINE LINE TYPE A SIZE 80\n"
    "IF FILE_EXISTS('FIRST.TXT')\n"
    "  TRACE START 'SECOND.TXT'\n"
    "  TRACE WRITE 'started again'\n"
    "  TRACE STOP\n"
    "  QUIT\n"
    "ENDIF\n"
    "TRACE START 'FIRST.TXT'\n"
    "OK = SYSOPS(12, 's', 'Tools', 'Order Entry', 'C:\\QEL\\QELRUN', '-x \"two words\"', '', '')\n"
    "W = SYSOPS(16)\n"
    "H = SYSOPS(17)\n"
    "LINE = 'link ' + IIF(OK, 'Y', 'N') + ' screen' + STR(W, 5, 0) + STR(H, 5, 0)\n"
    "TRACE WRITE LINE\n"
    "SORTED = STRINGS('FRUIT', 'STRINGS', 112)\n"
    "N = STRINGS('FRUIT', 'STRINGS', 113, 'fig')\n"
    "LINE = 'sorted ' + IIF(SORTED, 'Y', 'N') + STR(N, 2, 0) + ' ' + "
    "STRINGS('FRUIT', 'STRINGS', 102, '', 1) + STR(STRINGS('MEMO', 'LINES', 101), 2, 0)\n"
    "TRACE WRITE LINE\n"
    "TRACE STOP\n"
    "OK = SYSOPS(15)\n"
    "QUIT\n";

class SystemOperationsProcess : public RuntimeFolderTest { };

TEST_F(SystemOperationsProcess, AProgramMakesAShortcutSortsAListAndRestarts)
{
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    fs::create_directories(data_ / "lists");
    WriteText(data_ / "lists" / "FRUIT.STRINGS.plain", "pear\r\napple\r\nfig\r\n");
    WriteText(data_ / "lists" / "MEMO.LINES", "A\r\nB\r\n\r\n\r\n");
    // A second runtime may serve the folder while the first one ends.
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n[User Options]\nMultiRT=1\n");
    WriteText(data_ / "P.QEL", kProgram);
    Compile("P.QEL", "P.RUN");

    Runtime runtime(data_, {"."},
                    {system_, keys_, "HOME=" + home.string(),
                     "XDG_CONFIG_HOME=" + (home / ".config").string(),
                     "QELPRO_FORM_LISTS=" + (data_ / "lists").string()});
    ASSERT_EQ(runtime.Wait(15s), 0) << runtime.Stderr();
    const std::string first = Written("FIRST.TXT");
    // The offscreen platform's screen is 800 by 800 pixels.
    EXPECT_NE(first.find("link Y screen  800  800"), std::string::npos) << first;
    EXPECT_NE(first.find("sorted Y 2 apple 2"), std::string::npos) << first;
    EXPECT_EQ(ReadAll(data_ / "lists" / "FRUIT.STRINGS.plain"), "apple\r\nfig\r\npear\r\n");

    const fs::path link = home / "Desktop" / "Tools" / "Order Entry.desktop";
    ASSERT_TRUE(fs::exists(link));
    EXPECT_EQ(ReadAll(link), "[Desktop Entry]\nType=Application\nName=Order Entry\n"
                             "Exec=/QEL/QELRUN -x \"two words\"\n");

    // The restart started the runtime's own executable again, which ran the program anew.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end && !fs::exists(data_ / "SECOND.TXT"))
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(Written("SECOND.TXT").find("started again"), std::string::npos);
}

// The box of an unknown operation, as a person sees it over the program's screen: the
// program goes on with true once it is answered.
TEST_F(SystemOperationsProcess, AnUnknownOperationShowsItsBox)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n");
    WriteText(data_ / "P.QEL", "DEFINE OK TYPE L\n"
                               "? 'Setting up' AT 2,2\n"
                               "OK = SYSOPS(13)\n"
                               "TRACE START 'ANSWER.TXT'\n"
                               "TRACE WRITE 'answer ' + IIF(OK, 'Y', 'N')\n"
                               "TRACE STOP\n"
                               "QUIT\n");
    Compile("P.QEL", "P.RUN");
    WriteText(data_ / "keys.txt", "snap invalid\nkey ENTER\n");
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_HEADLESS=0",
                     "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
    ASSERT_EQ(runtime.Wait(15s), 0) << runtime.Stderr();
    EXPECT_EQ(ReadAll(data_ / "invalid-dialog.txt"),
              "dialog \"QEL Pro Runtime\"\ntext \"invalid Operation\"\nbutton \"OK\"\n");
    EXPECT_NE(Written("ANSWER.TXT").find("answer Y"), std::string::npos) << runtime.Stderr();

    const fs::path output = BuildFolder() / "tests" / "output";
    fs::create_directories(output);
    for (const char* picture : {"invalid", "invalid-dialog"}) {
        const std::string file = std::string(picture) + ".png";
        ASSERT_TRUE(fs::exists(data_ / file)) << file;
        fs::copy_file(data_ / file, output / ("SystemOperations-" + file),
                      fs::copy_options::overwrite_existing);
    }
}

// What a program writes to the settings store stays in the test's own store, never in the
// store of the user the tests run as.
TEST_F(SystemOperationsProcess, TheSettingsStoreIsTheTestsOwn)
{
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n");
    WriteText(data_ / "P.QEL", "DEFINE OK TYPE L\n"
                               "OK = REGEDIT(0, 'Software\\Tests', 0)\n"
                               "OK = REGEDIT(5, 'Probe', 'Kept', 'here')\n"
                               "QUIT\n");
    Compile("P.QEL", "P.RUN");
    Runtime runtime(data_, {"."}, {system_, keys_, "HOME=" + home.string(), "XDG_CONFIG_HOME="});
    ASSERT_EQ(runtime.Wait(15s), 0) << runtime.Stderr();
    EXPECT_NE(ReadAll(settingsFile()).find("Kept=here"), std::string::npos) << runtime.Stderr();
    EXPECT_FALSE(fs::exists(home / ".config"));
}

}  // namespace
}  // namespace qel
