// A runtime executable (qelrun, qelcomp, qeldict) run as its own process, as a person starts it:
// headless and offscreen, in a folder of its own, its standard error kept in a file, killed when
// it outlives its test. RuntimeFolderTest gives each test a data folder, a system folder, a
// key file place and a settings store of its own, and compiles and reads back what the
// programs leave there. No run writes the user's own settings store.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_environment.h"

namespace qel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build folder of the running test executable (tests/ lies one below it).
inline fs::path BuildFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline fs::path SourceFolder()
{
    std::ifstream cache(BuildFolder() / "CMakeCache.txt");
    std::string line;
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (std::getline(cache, line))
        if (line.starts_with(key)) return line.substr(key.size());
    return {};
}

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The grid's line of a run's snapshot: its cells, "|" between cells and "/" between rows,
// then " @row,col" of the current cell; empty where the snapshot shows no grid.
inline std::string GridLine(const std::string& snapshot)
{
    const std::size_t at = snapshot.find(" grid \"");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 7;
    return snapshot.substr(from, snapshot.find('"', from) - from);
}

// One runtime process (or another of the tools): started in `folder`, headless, its standard
// error kept in a file.
class Runtime {
public:
    Runtime(const fs::path& folder, std::vector<std::string> args,
            std::vector<std::string> env = {}, const std::string& tool = "qelrun")
        : stderrPath_(folder / ("stderr-" + std::to_string(++count_) + ".txt"))
    {
        const std::string exe = (BuildFolder() / "app" / tool).string();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            const int fd = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("QELPRO_HEADLESS", "1", 1);
            setenv("QELPRO_SPLASH_MS", "20", 1);
            // The settings store is the test's own, never the user's: the folder's test
            // fixture names one for all it starts, else the run keeps it in its folder.
            setenv("QELPRO_SETTINGS", (folder / "qelpro-settings.ini").c_str(), 0);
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
            struct rusage usage { };
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                reaped_ = true;
                maxRssKb_ = usage.ru_maxrss;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }
    std::string Stderr() const { return ReadAll(stderrPath_); }
    // The most memory the process held, once it has ended.
    long MaxRssKb() const { return maxRssKb_; }

private:
    static inline int count_ = 0;
    fs::path stderrPath_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    long maxRssKb_ = 0;
};

class RuntimeFolderTest : public ::testing::Test {
protected:
    // Where the test's folder goes; a test that syncs many writes puts it in memory.
    virtual fs::path TempBase() const { return fs::temp_directory_path(); }

    void SetUp() override
    {
        folder_ = TempBase() /
                  ("qelrun-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
        fs::create_directories(folder_ / "system");
        data_ = folder_ / "data";
        keys_ = "QELPRO_KEYS=" + (folder_ / "keys").string();
        system_ = "QELPRO_SYSTEM_DIR=" + (folder_ / "system").string();
        // Whatever the test starts (the runtime, its tools) keeps its settings store here.
        settingsEnv_.Set(settingsFile().string());
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path settingsFile() const { return folder_ / "settings.ini"; }

    // Writes a dictionary with qeldict from a description in the data folder.
    void BuildDictionary(const std::string& description, const fs::path& folder)
    {
        const std::string command = "'" + (BuildFolder() / "app" / "qeldict").string() + "' '" +
                                    folder.string() + "' '" + (data_ / description).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Compiles a source file of the data folder with qelcomp, with the designed form it
    // opens first when `mainForm` names one.
    void Compile(const std::string& source, const std::string& output,
                 const std::string& mainForm = "")
    {
        std::string command = "QELPRO_KEYS=" + (folder_ / "keys").string() + " '" +
                              (BuildFolder() / "app" / "qelcomp").string() + "' '" +
                              (data_ / source).string() + "' '" + (data_ / output).string() + "'";
        if (!mainForm.empty()) command += " --main-form '" + mainForm + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Writes the dictionary of `description` into data/DICT and the settings that start
    // `program` on it; the compiler finds the dictionary through the same settings.
    void UseDictionary(const std::string& description, const std::string& program)
    {
        WriteText(data_ / "DICTIONARY.TXT", description);
        BuildDictionary("DICTIONARY.TXT", data_ / "DICT");
        WriteText(data_ / "QELPRO.INI",
                  "[Setup]\nDfltRunPrg=" + program + "\nMainMenu=0\nDataDictPath=DICT\n");
    }

    // What a key script's "snap NAME" left as text: the character screen's rows, or the
    // controls of a window or box, a line each (a modal dialog's snapshot is "NAME-dialog").
    std::string Snapshot(const std::string& name) const
    {
        return ReadAll(data_ / (name + ".txt"));
    }
    // Whether snapshot `name` holds `text`; a failure shows the whole snapshot.
    ::testing::AssertionResult Shows(const std::string& name, const std::string& text) const
    {
        const std::string shown = Snapshot(name);
        if (shown.find(text) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << " does not show " << text << ":\n" << shown;
    }

    // Keeps a picture the run left in the data folder in the tests' output folder, for a
    // person to look at.
    void KeepPicture(const std::string& name)
    {
        ASSERT_TRUE(fs::exists(data_ / (name + ".png"))) << name;
        const fs::path folder = BuildFolder() / "tests" / "output";
        fs::create_directories(folder);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::copy_file(data_ / (name + ".png"),
                      folder / (std::string(test->test_suite_name()) + "." + test->name() + "-" +
                                name + ".png"),
                      fs::copy_options::overwrite_existing);
    }

    // Runs a Python 3 script with the data folder as its argument; what it printed.
    std::string Python(const std::string& script)
    {
        WriteText(folder_ / "read.py", script);
        const std::string command = "/usr/bin/python3 '" + (folder_ / "read.py").string() +
                                    "' '" + data_.string() + "' 2>&1";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            pclose(pipe);
        }
        return out;
    }

    // Compiles `source` into MAIN.RUN, runs it as the default program and waits for it to end
    // normally within seconds; its standard error.
    std::string RunMain(const std::string& source)
    {
        WriteText(data_ / "MAIN.QEL", source);
        Compile("MAIN.QEL", "MAIN.RUN");
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
        Runtime runtime(data_, {"."}, {system_, keys_});
        EXPECT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
        return runtime.Stderr();
    }

    // Runs the data folder's program on a desktop, as a person would, the keys of `keys`
    // arriving one per wait; it must end by itself, normally and within seconds. Its standard
    // error is kept in runStderr_. `env` adds to (or overrides) the folder's settings.
    void RunWithKeys(const std::string& keys, const std::vector<std::string>& env = {})
    {
        WriteText(data_ / "KEYS.TXT", keys);
        std::vector<std::string> all{system_, keys_, "QELPRO_HEADLESS=0",
                                     "QELPRO_KEY_SCRIPT=" + (data_ / "KEYS.TXT").string()};
        all.insert(all.end(), env.begin(), env.end());
        const auto start = std::chrono::steady_clock::now();
        Runtime runtime(data_, {"."}, all);
        const int status = runtime.Wait(60s);
        runStderr_ = runtime.Stderr();
        ASSERT_EQ(status, 0) << runStderr_;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    }

    // The lines of Written(traceFile) that `keep` keeps, without their trailing blanks.
    template <class Keep>
    std::string WrittenLines(const std::string& traceFile, Keep keep)
    {
        std::istringstream in(Written(traceFile));
        std::string line, out;
        while (std::getline(in, line))
            if (keep(line)) out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        return out;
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
    std::string runStderr_;
    ScopedEnv settingsEnv_{"QELPRO_SETTINGS"};
};

}  // namespace qel::test
