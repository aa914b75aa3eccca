// EXEC's process start with posix_spawn and an argument vector, and its wait.
#include "core/runtime/shell_execute.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/shared/runtime_settings.h"
#include "platform/paths.h"

extern char** environ;

namespace qel {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);

// Processes started without waiting; reaped at the next start so none stays a zombie.
std::vector<pid_t>& Unwaited()
{
    static std::vector<pid_t> pids;
    return pids;
}

void ReapUnwaited()
{
    auto& pids = Unwaited();
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

bool IsExecutableFile(const std::filesystem::path& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool HasFolder(std::string_view name)
{
    return name.find_first_of("\\/:") != std::string_view::npos;
}

// The argument vector and whether the PATH is searched for argv[0].
struct Command {
    std::vector<std::string> argv;
    bool searchPath = false;
};

std::optional<Command> CommandFor(std::string_view file, std::string_view params,
                                  const std::filesystem::path& folder)
{
    Command c;
    if (std::optional<std::filesystem::path> path = ResolvePath(file, folder)) {
        if (std::filesystem::is_directory(*path) || !IsExecutableFile(*path)) {
            // A document (or folder): the desktop's opener knows what shows it.
            c.argv = {"xdg-open", path->string()};
            c.searchPath = true;
            return c;
        }
        c.argv.push_back(path->string());
    } else if (!HasFolder(file) && !file.empty()) {
        c.argv.emplace_back(file);
        c.searchPath = true;
    } else {
        return std::nullopt;
    }
    for (std::string& a : SplitWindowsArguments(params)) c.argv.push_back(std::move(a));
    return c;
}

pid_t Spawn(const Command& c, const std::filesystem::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The started program gets standard input, output and error and nothing else of ours: no
    // open table, lock or log, whatever way it was opened.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = c.searchPath
                       ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

int32_t WaitForExit(pid_t pid)
{
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Killed: the shells' convention, which is no small success code.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (r < 0) return -1;
        // The runtime is ending: the process goes on, only the wait for it ends, as its
        // statement must for the program to stop.
        if (Settings().closingRuntime) {
            Unwaited().push_back(pid);
            return -1;
        }
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents,
                                            static_cast<int>(kWaitStep.count()));
        std::this_thread::sleep_for(kWaitStep);
    }
}

}  // namespace

std::vector<std::string> SplitWindowsArguments(std::string_view text)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (i < n) {
        while (i < n && blank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(text[i]))) {
            if (text[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && text[i] == '\\') ++slashes, ++i;
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (text[i] == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(text[i++]);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

int32_t ShellExecuteWait(std::string_view, std::string_view file, std::string_view params,
                         std::string_view folder, bool wait)
{
    ReapUnwaited();
    std::filesystem::path dir;
    if (!folder.empty())
        if (std::optional<std::filesystem::path> d = ResolvePath(folder)) dir = *d;
    const std::optional<Command> command = CommandFor(file, params, dir);
    if (!command) return -1;
    const pid_t pid = Spawn(*command, dir);
    if (pid <= 0) return -1;
    if (!wait) {
        Unwaited().push_back(pid);
        return 0;
    }
    return WaitForExit(pid);
}

int& WaitingExecCount()
{
    static int count = 0;
    return count;
}

}  // namespace qel
