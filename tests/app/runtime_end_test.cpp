// How qelrun starts and ends, run as a person runs it (tests/support/runtime_process.h), headless
// and on the offscreen screen without headless: with its program (QUIT, the end of its code, a
// fatal error), and on SIGTERM and SIGINT while the program waits for a key, computes, shows
// a box or waits for a process it started, each within seconds and with its exit status; on
// another runtime's close request when nothing holds it. A signal stops the program as QUIT
// does: the table it wrote keeps what was committed, its open transaction is rolled back and
// no journal is left for a later start to recover. And what start-up finds or says on the way:
// the settings and the log in a runtime folder of any case, no splash to wait for headless, a
// folder that cannot be searched named as such.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/shared_memory.h"
#include "platform/window_messages.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

constexpr const char* kOffscreen = "QELPRO_HEADLESS=0";
constexpr const char* kHeadless = "QELPRO_HEADLESS=1";

// The records of a dBASE table as "id name" items, a deleted one marked "*".
std::vector<std::string> TableRecords(const fs::path& file)
{
    const std::string bytes = ReadAll(file);
    if (bytes.size() < 12) return {"no table"};
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<uint8_t>(bytes[at]) |
                                        static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    const std::size_t count = u16(4) | u16(6) << 16, header = u16(8), length = u16(10);
    std::vector<std::string> records;
    for (std::size_t i = 0; i < count && header + (i + 1) * length <= bytes.size(); ++i) {
        const std::string record = bytes.substr(header + i * length, length);
        std::string item = record.substr(1, 6) + " " + record.substr(7);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        records.push_back(record[0] == '*' ? "*" + item : item);
    }
    return records;
}

// Journals (and their references) that a runtime left in a folder.
std::vector<std::string> Journals(const fs::path& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".JNL") left.push_back(entry.path().filename());
    return left;
}

class RuntimeEndTest : public RuntimeFolderTest {
protected:
    void DefaultProgram(const std::string& source, const std::string& extra = {})
    {
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n" + extra);
        WriteText(data_ / "P.QEL", source);
        Compile("P.QEL", "P.RUN");
    }

    // A program that writes a table, leaves a transaction open over a second record, says
    // so in READY.TXT and then does what WORK.SRC ends with (Work). Its fields come from the
    // dictionary, which the run-time compiler sees.
    void TableProgram()
    {
        const fs::path dict = folder_ / "dict";
        const std::string location = "  LOCATION " + data_.string() + "/\n";
        WriteText(data_ / "DICT.TXT", "FILE CUST\n  NAME CUST\n  EXTENSION C\n  KIND C\n" +
                                          location +
                                          "  FIELD CUSTNO A 6\n  FIELD CNAME A 12\n"
                                          "  KEY CUSTKEY 1 CUSTNO\nEND\n");
        BuildDictionary("DICT.TXT", dict);
        DefaultProgram("DEFINE OK TYPE L\nDEFINE R TYPE R\nDEFINE E TYPE F\n"
                       "? 'Saving' AT 2,2\nOK = COMPILE_SRC(1, 'WORK.SRC')\n"
                       "E = COMPILE_EXPR('WORK(1)')\nR = &E\nQUIT\n",
                       "DataDictPath=" + dict.string() + "\n");
    }
    // A new table and the work that ends with `wait`.
    void Work(const std::string& wait)
    {
        for (const char* made : {"CUST.DBF", "CUST.MDX", "READY.TXT"}) fs::remove(data_ / made);
        WriteText(data_ / "WORK.SRC",
                  "DEFINE H,W TYPE R\nDEFINE MADE TYPE L\nFUNC WORK W\n"
                  "MADE = CREATE_DBF('CUST', 'C')\nOPENV \"CUST.C\" FNUM H ADDALLFLDS\n"
                  "CLR @H\nCUSTNO = \"C00001\"\nCNAME = \"kept\"\nSAVE @H NOCNF\n"
                  "TRANSX B\nCLR @H\nCUSTNO = \"C00002\"\nCNAME = \"undone\"\nSAVE @H NOCNF\n"
                  "TRACE START 'READY.TXT'\nTRACE WRITE 'ready'\nTRACE STOP\n" +
                      wait + "\nRET 1\n");
    }

    // Whether the process has ended (and waits to be reaped), without reaping it.
    static bool Ended(const Runtime& runtime)
    {
        const std::string stat = ReadAll("/proc/" + std::to_string(runtime.pid()) + "/stat");
        const std::size_t name = stat.rfind(')');
        return name == std::string::npos || stat.compare(name, 3, ") Z") == 0;
    }

    bool Ready(Runtime& runtime)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            if (Written("READY.TXT").find("ready") != std::string::npos) return true;
            if (runtime.Wait(20ms) != -1) return false;
        }
        return false;
    }
};

TEST_F(RuntimeEndTest, EndsWithItsProgramWithItsStatus)
{
    struct Case {
        const char* what;
        const char* source;
        const char* screen;
        int status;
    };
    const Case cases[] = {
        {"QUIT, headless", "? 'x' AT 2,2\nQUIT\n", kHeadless, 0},
        {"QUIT, offscreen", "? 'x' AT 2,2\nQUIT\n", kOffscreen, 0},
        {"off the end of its code, headless", "? 'x' AT 2,2\n", kHeadless, 0},
        {"off the end of its code, offscreen", "? 'x' AT 2,2\n", kOffscreen, 0},
        // Offscreen the fatal error's box waits for a person; headless it is answered.
        {"a fatal error, headless", "DEFINE H TYPE R\n? 'x' AT 2,2\nCLR @H\nQUIT\n", kHeadless, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DefaultProgram(c.source);
        // The splash stands for 0 ms, as a person's start with QELPRO_SPLASH_MS=0 has it.
        Runtime runtime(data_, {"."}, {system_, keys_, c.screen, "QELPRO_SPLASH_MS=0"});
        EXPECT_EQ(runtime.Wait(10s), c.status) << runtime.Stderr();
        // The screen comes to the front without a word from a platform that cannot stack it.
        EXPECT_EQ(runtime.Stderr().find("does not support"), std::string::npos)
            << runtime.Stderr();
    }
}

TEST_F(RuntimeEndTest, SignalEndsTheProgramAsQuitDoesAndRollsItsTransactionBack)
{
    struct Case {
        const char* what;
        const char* wait;
        const char* screen;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM, waiting for a key, headless", "ENTER CNAME AT 3,2", kHeadless, SIGTERM},
        {"SIGINT, waiting for a key, offscreen", "ENTER CNAME AT 3,2", kOffscreen, SIGINT},
        {"SIGTERM, computing, offscreen", "WHILE 1 = 1\nW = W + 1\nENDW", kOffscreen, SIGTERM},
        {"SIGINT, computing, headless", "WHILE 1 = 1\nW = W + 1\nENDW", kHeadless, SIGINT},
        {"SIGTERM, in a box", "ASK 'Leave the record as it is?'", kOffscreen, SIGTERM},
        // The process goes on after the runtime; only the wait for it ends.
        {"SIGTERM, waiting for a process it started", "EXEC 'sleep' WITH '8' WAIT", kHeadless,
         SIGTERM},
    };
    TableProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Work(c.wait);
        Runtime runtime(data_, {"."}, {system_, keys_, c.screen});
        ASSERT_TRUE(Ready(runtime)) << runtime.Stderr();
        EXPECT_EQ(runtime.Wait(300ms), -1) << "the program waits for its signal";

        kill(runtime.pid(), c.signal);
        EXPECT_EQ(runtime.Wait(5s), 0) << runtime.Stderr();
        EXPECT_EQ(TableRecords(data_ / "CUST.DBF"),
                  std::vector<std::string>{"C00001 kept"});
        EXPECT_EQ(Journals(data_), std::vector<std::string>{});
        const std::string own = "-" + std::to_string(runtime.pid()) + ".JNL";
        for (const std::string& left : Journals(BuildFolder() / "app"))
            EXPECT_FALSE(left.ends_with(own)) << left;
    }
}

// A person who presses Ctrl+C again and again while the runtime closes, or a supervisor that
// repeats its SIGTERM: the close that the first one began is not cut short, so the open
// transaction is still rolled back, the journal is gone and the status is the clean end's.
TEST_F(RuntimeEndTest, SignalsRepeatedWhileItClosesDoNotCutTheCloseShort)
{
    TableProgram();
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Work("ENTER CNAME AT 3,2");
        Runtime runtime(data_, {"."}, {system_, keys_, kOffscreen});
        ASSERT_TRUE(Ready(runtime)) << runtime.Stderr();
        for (const auto end = std::chrono::steady_clock::now() + 5s;
             !Ended(runtime) && std::chrono::steady_clock::now() < end;) {
            kill(runtime.pid(), signal);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(runtime.Wait(5s), 0) << runtime.Stderr();
        EXPECT_EQ(TableRecords(data_ / "CUST.DBF"),
                  std::vector<std::string>{"C00001 kept"});
        EXPECT_EQ(Journals(data_), std::vector<std::string>{});
    }
}

// The close another runtime asks (a main instance closing its children) is the close box's:
// the close query refuses it while a program runs on the character screen, and otherwise the
// runtime ends.
TEST_F(RuntimeEndTest, AnotherRuntimesCloseIsTheCloseQuerys)
{
    const auto alive = [](Runtime& runtime) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!InstanceAlive(runtime.pid()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return InstanceAlive(runtime.pid());
    };
    {
        SCOPED_TRACE("no program runs: the main window closes");
        WriteText(data_ / "QELPRO.INI", "[Setup]\nMainMenu=0\n");
        Runtime runtime(data_, {"."}, {system_, keys_, kOffscreen});
        ASSERT_TRUE(alive(runtime)) << runtime.Stderr();
        ASSERT_TRUE(PostToInstance(runtime.pid(), WM_CLOSE));
        EXPECT_EQ(runtime.Wait(5s), 0) << runtime.Stderr();
    }
    {
        SCOPED_TRACE("a program waits on the screen: refused");
        DefaultProgram("DEFINE NAME TYPE A SIZE 10\n? 'Name' AT 2,2\n"
                       "TRACE START 'READY.TXT'\nTRACE WRITE 'ready'\nTRACE STOP\n"
                       "ENTER NAME AT 3,2\nQUIT\n");
        Runtime runtime(data_, {"."}, {system_, keys_, kHeadless});
        ASSERT_TRUE(Ready(runtime)) << runtime.Stderr();
        ASSERT_TRUE(alive(runtime)) << runtime.Stderr();
        ASSERT_TRUE(PostToInstance(runtime.pid(), WM_CLOSE));
        EXPECT_EQ(runtime.Wait(1s), -1) << runtime.Stderr();
        EXPECT_NE(runtime.Stderr().find("Please Finish the process on the Screen"),
                  std::string::npos)
            << runtime.Stderr();
        kill(runtime.pid(), SIGTERM);
        EXPECT_EQ(runtime.Wait(5s), 0) << runtime.Stderr();
    }
}

// The runtime's folder is known upper-cased, as names are compared; on disk it is the folder
// as it is. A plain start finds its settings file there, and the table engine's log is made
// there.
TEST_F(RuntimeEndTest, ARuntimeFolderOfAnyCaseHoldsItsSettingsAndItsLog)
{
    const fs::path folder = folder_ / "Runtime folder";
    fs::create_directories(folder);
    const fs::path exe = folder / "qelrun";
    std::error_code linked;
    fs::create_hard_link(BuildFolder() / "app" / "qelrun", exe, linked);
    if (linked) fs::copy_file(BuildFolder() / "app" / "qelrun", exe);
    WriteText(data_ / "P.QEL", "TRACE START 'RAN.TXT'\nTRACE WRITE 'ran'\nTRACE STOP\nQUIT\n");
    Compile("P.QEL", "P.RUN");
    WriteText(folder / "QELPRO.INI",
              "[Setup]\nDfltRunPrg=P.RUN\nDataDictPath=" + (BuildFolder() / "app").string() +
                  "\n[FileManager]\nCBTransProcActive=1\n");

    Runtime runtime(data_, {}, {system_, keys_}, exe.string());
    EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_EQ(runtime.Stderr().find("Error while creating the log file"), std::string::npos)
        << runtime.Stderr();
    EXPECT_TRUE(fs::exists(folder / "QELPRO.LOG"));
    EXPECT_NE(Written("RAN.TXT").find("ran"), std::string::npos);
}

TEST_F(RuntimeEndTest, AHeadlessRunWaitsForNoSplash)
{
    DefaultProgram("TRACE START 'RAN.TXT'\nTRACE WRITE 'ran'\nTRACE STOP\nQUIT\n");
    // A splash of a minute would outlast the wait below.
    Runtime runtime(data_, {"."}, {system_, keys_, "QELPRO_SPLASH_MS=60000"});
    EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_NE(Written("RAN.TXT").find("ran"), std::string::npos);
}

// As root every folder can be searched, so the runtime runs as nobody there.
TEST_F(RuntimeEndTest, AFolderThatCannotBeSearchedIsNamedNotTakenForAMissingFile)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\n");
    fs::permissions(data_, fs::perms::owner_write);
    std::vector<std::string> args{data_.string()};
    std::string tool = "qelrun";
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   (BuildFolder() / "app" / "qelrun").string()});
        tool = "/usr/bin/setpriv";
    }
    Runtime runtime(folder_, args, {system_, keys_, "XDG_RUNTIME_DIR="}, tool);
    EXPECT_EQ(runtime.Wait(10s), 1) << runtime.Stderr();
    fs::permissions(data_, fs::perms::owner_all);
    EXPECT_NE(runtime.Stderr().find("The folder " + data_.string() +
                                    " cannot be searched for QELPRO.INI: there is no "
                                    "permission to read it."),
              std::string::npos)
        << runtime.Stderr();
}

}  // namespace
}  // namespace qel
