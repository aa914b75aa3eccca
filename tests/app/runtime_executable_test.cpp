// The runtime executable driven from outside, headless: the example application's results,
// a start without a settings file, a second start on one data folder, SIGTERM, a child
// instance started by CHAIN ... NEWRUNTIME with its parameters, and the data dictionary: a
// start without one, and a default program kept in its file-manager table.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/instance_table.h"
#include "tests/support/dictionary_fixture.h"
#include "platform/codepage.h"
#include "platform/shared_memory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path BuildFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

fs::path SourceFolder()
{
    std::ifstream cache(BuildFolder() / "CMakeCache.txt");
    std::string line;
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (std::getline(cache, line))
        if (line.starts_with(key)) return line.substr(key.size());
    return {};
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// One runtime process: started in `folder`, headless, its standard error kept in a file.
class Runtime {
public:
    Runtime(const fs::path& folder, std::vector<std::string> args,
            std::vector<std::string> env = {})
        : stderrPath_(folder / ("stderr-" + std::to_string(++count_) + ".txt"))
    {
        const std::string exe = (BuildFolder() / "app" / "qelrun").string();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            const int fd = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("QELPRO_HEADLESS", "1", 1);
            setenv("QELPRO_SPLASH_MS", "20", 1);
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Runtime()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code, or -1 when it had not ended within the time (it is then killed).
    int Wait(std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }
    std::string Stderr() const { return ReadAll(stderrPath_); }

private:
    static inline int count_ = 0;
    fs::path stderrPath_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

class RuntimeExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("qelrun-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
        fs::create_directories(folder_ / "system");
        data_ = folder_ / "data";
        keys_ = "QELPRO_KEYS=" + (folder_ / "keys").string();
        system_ = "QELPRO_SYSTEM_DIR=" + (folder_ / "system").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes a dictionary with qeldict from a description in the data folder.
    void BuildDictionary(const std::string& description, const fs::path& folder)
    {
        const std::string command = "'" + (BuildFolder() / "app" / "qeldict").string() + "' '" +
                                    folder.string() + "' '" + (data_ / description).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Compiles a source file of the data folder with qelcomp.
    void Compile(const std::string& source, const std::string& output)
    {
        const std::string command = "QELPRO_KEYS=" + (folder_ / "keys").string() + " '" +
                                    (BuildFolder() / "app" / "qelcomp").string() + "' '" +
                                    (data_ / source).string() + "' '" + (data_ / output).string() +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // What the program wrote to a trace file: the lines that are no statement lines.
    std::string Written(const std::string& traceFile)
    {
        std::istringstream in(ReadAll(data_ / traceFile));
        std::string line, out;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.front() != ' ') out += line + "\n";
        }
        return out;
    }

    fs::path folder_, data_;
    std::string keys_, system_;
};

TEST_F(RuntimeExecutableTest, ExampleApplicationRunsAsDefaultProgramAndCloses)
{
    const fs::path example = SourceFolder() / "examples" / "savings";
    ASSERT_TRUE(fs::exists(example / "SAVINGS.QEL")) << example;
    fs::copy_file(example / "SAVINGS.QEL", data_ / "SAVINGS.QEL");
    fs::copy_file(example / "QELPRO.INI", data_ / "QELPRO.INI");
    Compile("SAVINGS.QEL", "SAVINGS.RUN");

    Runtime runtime(data_, {"."}, {system_, keys_});
    ASSERT_EQ(runtime.Wait(), 0) << runtime.Stderr();
    const std::string written = Written("SAVINGS.TXT");
    EXPECT_NE(written.find("Year         1: balance     1233.02"), std::string::npos) << written;
    EXPECT_NE(written.find("Year         5: balance     6829.00"), std::string::npos) << written;
    EXPECT_NE(written.find("Paid in     6000.00"), std::string::npos) << written;
    EXPECT_NE(written.find("Interest earned       829.0"), std::string::npos) << written;
}

TEST_F(RuntimeExecutableTest, MissingSettingsFileWarnsAndExitsWithFailure)
{
    Runtime runtime(data_, {}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find(
                  "The file QELPRO.INI doesn't exist in either your default or system directory."
                  "  This program will exit, please run QL7SETUP and create the file before "
                  "continuing."),
              std::string::npos)
        << runtime.Stderr();
}

TEST_F(RuntimeExecutableTest, SettingsFileInSystemFolderIsUsed)
{
    // No settings file in the folder given: the system folder's names the default program.
    WriteText(folder_ / "system" / "QELPRO.INI", "[Setup]\nDfltRunPrg=MISSING.RUN\n");
    Runtime runtime(data_, {data_.string()}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 0);
    EXPECT_NE(runtime.Stderr().find("MISSING.RUN does not exist"), std::string::npos)
        << runtime.Stderr();
}

TEST_F(RuntimeExecutableTest, SecondPlainStartOnOneDataFolderIsRefusedAndSigtermCloses)
{
    // No default program: the main window shows and the runtime waits.
    WriteText(data_ / "QELPRO.INI", "[Setup]\nCaption=Waiting\n");
    Runtime first(data_, {"."}, {system_, keys_});
    const std::string key = CentralStorageKey(UpperCase1252(fs::canonical(data_).string()));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!SharedSegmentExists(key) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(SharedSegmentExists(key)) << first.Stderr();

    Runtime second(data_, {"."}, {system_, keys_});
    EXPECT_EQ(second.Wait(), 2) << second.Stderr();
    EXPECT_EQ(first.Wait(200ms), -1) << "the first runtime must keep running";

    kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
    EXPECT_FALSE(SharedSegmentExists(key));
}

TEST_F(RuntimeExecutableTest, RunFormIsRefused)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\n");
    Runtime runtime(data_, {".", "RUN PAYROLL"}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("does not start a program named on its command line"),
              std::string::npos);
}

TEST_F(RuntimeExecutableTest, ChildInstanceRunsChainedProgramWithItsParameters)
{
    const std::string ensure =
        keys_ + " '" + (BuildFolder() / "app" / "qelrun").string() + "' --ensure-keys >/dev/null";
    ASSERT_EQ(std::system(ensure.c_str()), 0);
    WriteText(data_ / "PARENT.QEL",
              "DEFINE A TYPE A SIZE 10\nDEFINE B TYPE R\nA = 'HELLO'\nB = 42\n"
              "CHAIN 'CHILD.RUN' WITH A,B NEWRUNTIME\nQUIT\n");
    WriteText(data_ / "CHILD.QEL",
              "DEFINE X TYPE A SIZE 10\nDEFINE Y TYPE R\nDEFINE LINE TYPE A SIZE 40\n"
              "DEFINE NUM TYPE A SIZE 12\nPARAM X,Y\nTRACE START 'CHILD.TXT'\nNUM = Y\n"
              "LINE = 'Child got ' - X - ' and ' - NUM\nTRACE WRITE LINE\nTRACE STOP\nQUIT\n");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=PARENT.RUN\n");
    Compile("PARENT.QEL", "PARENT.RUN");
    Compile("CHILD.QEL", "CHILD.RUN");

    Runtime parent(data_, {"."}, {system_, keys_});
    EXPECT_EQ(parent.Wait(), 0) << parent.Stderr();
    // The child outlives its parent; it ends with its program.
    const auto end = std::chrono::steady_clock::now() + 20s;
    std::string written;
    while (std::chrono::steady_clock::now() < end) {
        written = Written("CHILD.TXT");
        if (written.find("Child got") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(written.find("Child gotHELLO and        42"), std::string::npos) << written;
}

TEST_F(RuntimeExecutableTest, StartWithoutDictionaryEndsWithItsFatalBox)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDataDictPath=" + (folder_ / "nodict").string() + "\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("Data dictionary file could not be opened: " +
                                    (folder_ / "nodict").string() + "\\FILELOC.DBF"),
              std::string::npos)
        << runtime.Stderr();
    EXPECT_NE(runtime.Stderr().find("Fatal Error"), std::string::npos);
}

TEST_F(RuntimeExecutableTest, OldStyleLocationTableIsNamedAsSuch)
{
    const fs::path dict = folder_ / "dict";
    WriteText(data_ / "EMPTY.TXT", "");
    BuildDictionary("EMPTY.TXT", dict);
    test::WriteLocationTable(dict, 216);
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nBtrieveDictionary=1\nDataDictPath=" + dict.string() + "\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("FileLoc is incorrect (Old Style) Please run WQelBTRVcnvt "
                                    "with Btrieve Dictionary Switch off"),
              std::string::npos)
        << runtime.Stderr();
}

TEST_F(RuntimeExecutableTest, DefaultProgramRunsFromTheFileManager)
{
    WriteText(data_ / "STORED.QEL", "TRACE START 'STORED.TXT'\nTRACE WRITE 'Read from the file "
                                    "manager'\nTRACE STOP\nQUIT\n");
    Compile("STORED.QEL", "STORED.RUN");
    WriteText(data_ / "DICT.TXT", "STORE STORED.RUN\n");
    const fs::path dict = folder_ / "dict";
    BuildDictionary("DICT.TXT", dict);
    fs::remove(data_ / "STORED.RUN");  // only the table has it now
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=STORED.RUN\nDataDictPath=" +
                                        dict.string() + "\n[FileManager]\nUseFileMgr=1\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 0) << runtime.Stderr();
    EXPECT_NE(Written("STORED.TXT").find("Read from the file manager\n"), std::string::npos)
        << runtime.Stderr();
}

}  // namespace
}  // namespace qel
