/*
 * Checks how a main runtime starts a child runtime: the list of settings handed over enciphered,
 * the reading of the child's command line, and one real launch. For the launch the test binary
 * starts itself, and a static initializer turns the second process into the child before any test
 * runs. The two then meet in the instance table, whose key is made from the data folder and the
 * main instance's id, and in a report file that the child writes and the test polls. The fixture
 * sets up a key file first, since settings can be neither enciphered nor deciphered without one.
 */
#include "core/runtime/child_instance.h"

#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "platform/child_process.h"
#include "platform/message_queue_links.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
// Qt's keyword would swallow the instance table's member of that name.
#undef slots

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

// When this variable is set the binary plays the child, and its value is the report file's path.
constexpr char kReportVariable[] = "QEL_TEST_CHILD_REPORT";
constexpr uint32_t kMainWindow = 1;

// The child's part runs before main, so the parameters come from the process's own command line in
// /proc, where a NUL ends each one. Empty parameters are kept; the program name is dropped.
std::vector<std::string> ownParameters()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

// This test binary, started by the launch test as a child runtime, plays the child: it reads
// its command line and secret as start-up will, registers in the main instance's table,
// answers the other runtimes and ends on SIGTERM through the posted-message queue. It reports
// to a file, one "name=value" a line, "ready" last.
int PlayChild(const char* reportPath)
{
    std::ofstream report(reportPath);
    const auto parsed = ParseChildCommandLine(ownParameters());
    if (parsed.form != ChildCommandLineResult::Form::Child) {
        // The reason goes into the report, since the launching test shows it when "ready" never
        // comes.
        report << "refused=" << parsed.problem << "\n";
        return 1;
    }
    ChildStart start = parsed.start;
    // Runs before the password is reported: the command line carries only a mark in its place, and
    // this call puts the real one into start.list, which l refers to.
    report << "secret=" << ReceiveChildSecrets(start) << "\n";
    const ChildInstanceList& l = start.list;
    report << "password=" << l.csPassword << "\nprogram=" << l.program
           << "\ndataPath=" << l.dataPath << "\niniFolder=" << l.iniFolder
           << "\ncompany=" << l.companyCode << "\noptions=" << l.noDelete << l.noSave
           << l.fileMgrInUse << start.standAlone << "\nlogon=" << l.csServerName << "/"
           << l.csUserName << "\nparams=" << start.cmdLineParams
           << "\nmain=" << start.mainInstance.value_or(0) << "\n";

    InstanceEndpoint self;
    InstanceTable table(self.id());
    report << "opened=" << table.openAsChild(start.TableKey()) << "\n";
    table.registerWindow(self.id(), InstanceKind::CharacterScreen);

    // The application object keeps referring to argc and argv, so they are locals that live as
    // long as it does.
    int argc = 1;
    char name[] = "child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TerminationRequests termination(kMainWindow);
    // The first callback is the answer to the minimised question; the launching test expects this
    // true back.
    InstanceRequests requests(self, kMainWindow, {[] { return true; }, [] {}});
    // A posted message only queues a call here, so that dispatch runs from the event loop and not
    // in the middle of whatever posted it.
    PostedMessages().setWakeup([] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { PostedMessages().dispatch(); },
            Qt::QueuedConnection);
    });
    PostedMessages().setHandler(kMainWindow, [&](const PostedMessage& m) {
        if (m.message != UM_EXITALL) return;
        report << "exitall\n" << std::flush;
        // The slot is given back before the loop is told to quit, so the main instance finds it
        // empty once this process has ended.
        table.releaseInstanceSlot();
        QCoreApplication::quit();
    });
    // Written only after the handlers are in place and flushed at once, because the test sends its
    // question and SIGTERM as soon as it reads this line.
    report << "ready\n" << std::flush;
    QCoreApplication::exec();
    return 0;
}

// The initializer runs before main, so a child never gets to the tests. PlayChild has closed its
// report by the time _exit ends the process without running exit handlers or static destructors.
[[maybe_unused]] const bool kPlayedChild = [] {
    if (const char* report = std::getenv(kReportVariable)) _exit(PlayChild(report));
    return false;
}();

std::map<std::string, std::string> readReport(const fs::path& path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        // Splits at the first "=", so a value may contain more of them. A line without one, such
        // as "ready", becomes a name with an empty value.
        values[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return values;
}

// Own key file, runtime folder and settings; all restored afterwards.
struct ChildInstanceTest : ::testing::Test {
    test::TempFolder folder{"qel-child"};
    test::ScopedEnv keys{"QELPRO_KEYS"};
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR"};
    // Taken from folder, which must therefore stay declared before it.
    fs::path root = folder.path;
    RuntimeSettings saved;

    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        // Saved before a test changes anything; the settings are global and TearDown puts this
        // copy back.
        saved = Settings();
        ASSERT_TRUE(EnsureCipherKeyFile(root / "keys"));
        // The environment, not the settings, so that a started child finds the same keys.
        keys.Set((root / "keys").string());
        xdg.Set(root.string());
        fs::create_directory(root / "data");
    }
    void TearDown() override
    {
        Settings() = saved;
        // Left set, the variable would make the next started copy of this binary play the child.
        unsetenv(kReportVariable);
    }
};

ChildInstanceList sampleList()
{
    ChildInstanceList list;
    list.noDelete = true;
    list.companyCode = "01";
    list.dataPath = "/srv/DATA";
    list.program = "C:\\APP\\ORDERS.RWN";
    list.instance = "4711";
    list.csServerName = "db";
    list.csUserName = "clerk";
    list.csPassword = "secret";
    list.fileMgrInUse = true;
    list.iniFolder = "/etc/qel";
    return list;
}

TEST_F(ChildInstanceTest, TheListKeepsItsFieldsAndNoPassword)
{
    ChildInstanceList list = sampleList();
    // YN is no-delete on and no-save off, with the company code 01 right behind. FD:3 stands where
    // the password would be; "secret" itself must not appear.
    EXPECT_EQ(ChildInstanceListText(list),
              "\",, YN01,/srv/DATA,'C:\\APP\\ORDERS.RWN',4711,db,clerk,FD:3,,Y,/etc/qel\"");
    // With no password there is nothing to hand over, so that field is empty and carries no mark.
    list.csPassword.clear();
    EXPECT_EQ(ChildInstanceListText(list),
              "\",, YN01,/srv/DATA,'C:\\APP\\ORDERS.RWN',4711,db,clerk,,,Y,/etc/qel\"");

    // Commas and the escape character itself survive in every field.
    list.dataPath = "/srv/a,b%2C";
    list.program = "X,Y.RWN";
    list.csUserName = "%,%";
    list.iniFolder = ",";
    list.companyCode = ",1";
    list.noSave = true;
    EXPECT_EQ(ParseChildInstanceListText(ChildInstanceListText(list)), list);

    // An empty text, a lone quote, fields without the surrounding quotes, and quoted lists with
    // too few or too many fields; a list has twelve.
    const std::string refused[] = {"", "\"", ",,,,,,,,,,,", "\",,,,,,,,,,\"", "\",,,,,,,,,,,,\""};
    for (const auto& text : refused) EXPECT_FALSE(ParseChildInstanceListText(text)) << text;
}

TEST_F(ChildInstanceTest, TheInstanceFieldNamesTheMainWhenTablesCarryIds)
{
    struct Case {
        bool pidSuffix;
        int32_t childPid;
        std::string expected;
    };
    // Without the suffix the field is a plain Y whatever the stored id. With it, a stored id of 0
    // means this process is the main one and gives its own id, while 99 is passed on, so a child's
    // child still names the same main instance.
    const Case cases[] = {
        {false, 0, "Y"},
        {false, 99, "Y"},
        {true, 0, std::to_string(getpid())},
        {true, 99, "99"},
    };
    for (const auto& c : cases) {
        Settings().pidSuffixInUse = c.pidSuffix;
        Settings().childInstancePid = c.childPid;
        EXPECT_EQ(ChildInstanceListFromSettings("P.RWN").instance, c.expected);
    }
}

TEST_F(ChildInstanceTest, CommandLinesAreReadAsStartUpNeedsThem)
{
    const std::string list = EncipherSetting(ChildInstanceListText(sampleList()));
    ASSERT_FALSE(list.empty());
    using Form = ChildCommandLineResult::Form;
    struct Case {
        std::vector<std::string> params;
        Form form;
        std::string cmdLineParams;
    };
    // Only a non-empty first parameter together with a last one of "extra_param" makes a child
    // command line; then a list that cannot be read is refused instead of being taken for an
    // ordinary start. The parameters lose their double quotes when the line is built and one pair
    // of single quotes when it is read: "''a','b''" travels as ''a','b'' and arrives as 'a','b'.
    const Case cases[] = {
        {{}, Form::NotAChild, ""},
        {{"/some/folder"}, Form::NotAChild, ""},
        {{"", "extra_param"}, Form::NotAChild, ""},
        {{list, "run ORDERS"}, Form::NotAChild, ""},
        {ChildCommandLine(list, ""), Form::Child, ""},
        {ChildCommandLine(list, "\"''a','b''\""), Form::Child, "'a','b'"},
        {ChildCommandLine(list, "\"''\""), Form::Child, ""},
        {{"not base64 at all", "extra_param"}, Form::Refused, ""},
        {{EncipherSetting("no quotes, no fields"), "extra_param"}, Form::Refused, ""},
    };
    for (const auto& c : cases) {
        const auto r = ParseChildCommandLine(c.params);
        EXPECT_EQ(r.form, c.form) << (c.params.empty() ? "" : c.params.back());
        EXPECT_EQ(r.start.cmdLineParams, c.cmdLineParams);
        // A problem text is there exactly when the form is Refused.
        EXPECT_EQ(r.problem.empty(), c.form != Form::Refused);
    }
    EXPECT_EQ(ChildCommandLine(list, "\"''a''\""),
              (std::vector<std::string>{list, "''a''", "extra_param"}));

    const auto child = ParseChildCommandLine(ChildCommandLine(list, ""));
    EXPECT_TRUE(child.start.secretHanded);
    // Reading the command line only notes that a secret was handed over; the password stays empty
    // until it is received.
    EXPECT_EQ(child.start.list.csPassword, "");
    EXPECT_EQ(child.start.mainInstance, 4711);
    EXPECT_TRUE(child.start.standAlone);
    // The child works out the table's key from the data folder and the main's id in the list, so
    // both sides come to the same table.
    EXPECT_EQ(child.start.TableKey(), CentralStorageKey("/srv/DATA", 4711));

    // A list made in the plain form, with the password in it, is still read.
    ChildInstanceList plain = sampleList();
    plain.instance = "Y";
    std::string text = ChildInstanceListText(plain);
    // Puts a password where the mark was, which makes the list one that hands over no secret
    // separately.
    text.replace(text.find("FD:3"), 4, "pw");
    const auto old = ParseChildCommandLine({EncipherSetting(text), "extra_param"});
    EXPECT_FALSE(old.start.secretHanded);
    EXPECT_EQ(old.start.list.csPassword, "pw");
    // Y names no process, so there is no main instance id to take from it.
    EXPECT_EQ(old.start.mainInstance, std::nullopt);
}

TEST_F(ChildInstanceTest, WithoutKeysNoChildStartsAndNoCommandLineIsRead)
{
    // Enciphered while the keys are still there, so that the refusal below comes from the missing
    // key file and not from a bad list.
    const std::string list = EncipherSetting(ChildInstanceListText(sampleList()));
    setenv("QELPRO_KEYS", (root / "missing").c_str(), 1);
    InstanceTable table(getpid());
    const ChildLaunch launch = LaunchChildInstance(table, "P.RWN", "");
    // A pid of 0 means that nothing was started; the problem then names the key file that was
    // looked for.
    EXPECT_EQ(launch.pid, 0);
    EXPECT_NE(launch.problem.find((root / "missing").string()), std::string::npos);
    const auto r = ParseChildCommandLine({list, "extra_param"});
    EXPECT_EQ(r.form, ChildCommandLineResult::Form::Refused);
    EXPECT_NE(r.problem.find((root / "missing").string()), std::string::npos);
}

// The whole way: a MultiRT main instance starts this test binary as its child, which reads
// what it was handed, registers in the main's table, answers the minimised question and
// ends on SIGTERM through UM_EXITALL.
TEST_F(ChildInstanceTest, AChildStartsRegistersAnswersAndEndsOnTermination)
{
    RuntimeSettings& s = Settings();
    s.dataPath = (root / "data").string();
    // The comma here, and the comma and %2C in the password, must reach the child unchanged.
    s.iniFolder = "/etc/qel,1";
    s.companyCode = "07";
    s.chainNoSave = true;
    s.csServerName = "db";
    s.csUserName = "clerk";
    s.csPassword = "pa,ss%2C";
    s.pidSuffixInUse = true;
    s.childInstancePid = 0;

    InstanceEndpoint self;
    InstanceTable main(self.id());
    // The table has to be claimed before the launch, because the child opens it as soon as it
    // starts.
    ASSERT_EQ(main.claimAsMain(CentralStorageKey(s.dataPath, self.id()), true), 0);
    const fs::path reportPath = root / "report";
    // Set only around the launch: the child inherits it, and later starts from this process do
    // not.
    setenv(kReportVariable, reportPath.c_str(), 1);
    const ChildLaunch launch = LaunchChildInstance(main, "ORDERS.RWN", "\"''a','b''\"");
    unsetenv(kReportVariable);
    ASSERT_NE(launch.pid, 0) << launch.problem;

    std::map<std::string, std::string> report;
    int status = 0;
    bool ended = false;
    // Waits up to 2000 times 10 ms, about 20 seconds, and stops early if the child has ended.
    // WNOHANG keeps waitpid from blocking while the child still runs.
    for (int i = 0; i < 2000 && !report.count("ready") && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(launch.pid, &status, WNOHANG) == launch.pid;
        report = readReport(reportPath);
    }
    ASSERT_TRUE(report.count("ready")) << "refused: " << report["refused"];

    std::ifstream cmdline("/proc/" + std::to_string(launch.pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::string arg; std::getline(cmdline, arg, '\0');) args.push_back(arg);
    // Program, enciphered list, parameters and the closing "extra_param"; the parameters have
    // already lost their double quotes.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], RuntimeExecutable());
    EXPECT_EQ(args[2], "''a','b''");
    EXPECT_EQ(args[3], "extra_param");
    EXPECT_EQ(DecipherSetting(args[1]).find("pa,ss"), std::string::npos);

    EXPECT_EQ(report["secret"], "1");
    EXPECT_EQ(report["password"], "pa,ss%2C");
    EXPECT_EQ(report["program"], "ORDERS.RWN");
    EXPECT_EQ(report["dataPath"], s.dataPath);
    EXPECT_EQ(report["iniFolder"], "/etc/qel,1");
    EXPECT_EQ(report["company"], "07");
    EXPECT_EQ(report["options"], "0101");  // no-delete, no-save, file manager, stand-alone
    EXPECT_EQ(report["logon"], "db/clerk");
    EXPECT_EQ(report["params"], "'a','b'");
    EXPECT_EQ(report["main"], std::to_string(self.id()));
    EXPECT_EQ(report["opened"], "1");

    const CentralStorage table = main.snapshot();
    EXPECT_EQ(table.slots[0], (InstanceSlot{launch.pid, InstanceKind::CharacterScreen}));
    EXPECT_EQ(table.lastChild, launch.pid);
    // Answered by the running child through its request callback, so this also shows that its
    // event loop is working.
    EXPECT_EQ(IsInstanceMinimised(launch.pid, 10000), true);
    // The main instance may not close while a child is registered; the same check passes at the
    // end, once the slot is free.
    EXPECT_FALSE(main.closeCheck().allowed);

    kill(launch.pid, SIGTERM);
    ASSERT_EQ(waitpid(launch.pid, &status, 0), launch.pid);
    // A normal exit with 0 shows that the signal was turned into UM_EXITALL and the loop was left
    // by quit; a process killed by SIGTERM would not count as exited.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(readReport(reportPath).count("exitall"));
    EXPECT_EQ(main.snapshot().slots[0], InstanceSlot{});
    EXPECT_TRUE(main.closeCheck().allowed);
}

}  // namespace
}  // namespace qel
