// A throw-away PostgreSQL server. See postgres_server.h.
#include "tests/sql/server/postgres_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qel::test {

namespace fs = std::filesystem;

namespace {

// Waits for `pid` up to `limit`; its exit status, or nothing when it is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit)
{
    // The steady clock keeps the limit true when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137 and cannot
        // pass for success.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        // Tested after waitpid, so a limit of 0 still looks once.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::optional<fs::path> ThrowAwayPostgres::ServerPrograms()
{
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception.
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", error))
        if (fs::exists(version.path() / "bin" / "initdb")) found.push_back(version.path() / "bin");
    if (found.empty()) return std::nullopt;
    std::sort(found.begin(), found.end());
    return found.back();
}

ThrowAwayPostgres::~ThrowAwayPostgres()
{
    // Also clears up after a Start that failed halfway, since Start returns without removing its
    // folder.
    Stop();
}

pid_t ThrowAwayPostgres::Spawn(const std::vector<std::string>& args, bool dieWithParent)
{
    // Built before the fork because allocating is not async-signal-safe. The pointers lead into
    // `args`, which outlives the exec.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string log = (folder_ / "server.log").string();
    // O_APPEND lets several children share the log without overwriting each other. O_CLOEXEC
    // closes this descriptor at the exec, while its dup2 copies stay open.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) return -1;
    if (switchUser_ && ::fchown(logFd, uid_, gid_) != 0) {
        ::close(logFd);
        return -1;
    }
    const std::string folder = folder_.string();
    // Taken before the fork: if the parent dies before prctl takes effect, no signal would come,
    // but getppid then differs and the child exits.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The user goes last, because once root is given up the group calls would fail.
        if (switchUser_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 ||
                            ::setuid(uid_) != 0))
            ::_exit(126);
        // Set after the user switch, which would clear it.
        if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
            ::_exit(126);
        // The server's user may not enter the folder the test runs in.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull < 0 || ::dup2(devnull, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(logFd);
    // -1 when the fork failed. Later failures show only in the exit status: 126 before the exec,
    // 127 when the exec itself fails.
    return pid;
}

std::string ThrowAwayPostgres::LogTail() const
{
    std::ifstream in(folder_ / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // A log of 5000 bytes gives its last 2000; a missing one gives an empty text.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

bool ThrowAwayPostgres::Start(std::string& problem)
{
    const std::optional<fs::path> bin = ServerPrograms();
    if (!bin) {
        problem = "no PostgreSQL server is installed";
        return false;
    }
    bin_ = *bin;
    // A writable array, since mkdtemp puts the real name over the X's.
    char name[] = "/tmp/qelpg.XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        problem = "cannot make a folder for the server";
        return false;
    }
    // Kept at once, so that Stop can remove the folder whichever later step fails.
    folder_ = name;
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (user == nullptr) user = ::getpwnam("nobody");
        if (user == nullptr) {
            problem = "no user to run the server as";
            return false;
        }
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        switchUser_ = true;
        // mkdtemp makes the folder for its owner alone, so the server's user could not enter it
        // otherwise.
        if (::chown(name, uid_, gid_) != 0) {
            problem = "cannot give the server its folder";
            return false;
        }
    }

    const std::string data = (folder_ / "data").string();
    // "trust" accepts connections without checking a password, and --no-sync skips flushing a
    // cluster that is soon deleted.
    const pid_t init = Spawn({(bin_ / "initdb").string(), "-D", data, "-U", kUser, "-A", "trust",
                              "-E", "UTF8", "--no-locale", "--no-sync"},
                             true);
    // The test on `init` matters: waitpid given -1 would wait for any child.
    const std::optional<int> initStatus =
        init > 0 ? WaitFor(init, std::chrono::seconds(60)) : std::optional<int>(-1);
    // True for a timeout as well, since an empty optional is unequal to 0.
    if (initStatus != 0) {
        if (!initStatus && init > 0) {
            ::kill(init, SIGKILL);
            // Collects the killed child, so that it does not stay a zombie.
            WaitFor(init, std::chrono::seconds(5));
        }
        problem = "initdb failed:\n" + LogTail();
        return false;
    }
    server_ = Spawn({(bin_ / "postgres").string(), "-D", data, "-k", folder_.string(), "-c",
                     "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=20"},
                    true);
    if (server_ <= 0) {
        server_ = 0;
        problem = "cannot start the server";
        return false;
    }
    // Ready once it answers that it takes connections.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const pid_t ask = Spawn({(bin_ / "pg_isready").string(), "-q", "-h", folder_.string(),
                                 "-U", kUser, "-d", "postgres"},
                                true);
        if (ask > 0 && WaitFor(ask, std::chrono::seconds(10)) == 0) break;
        // Asks whether there is a status, not what it is: a server that ended with 0 has ended
        // too.
        if (WaitFor(server_, std::chrono::milliseconds(0))) {
            // The pid is already collected and may be given to another process, so Stop must not
            // signal it.
            server_ = 0;
            problem = "the server ended at its start:\n" + LogTail();
            return false;
        }
        // Here `server_` stays set, so Stop still ends the slow server.
        if (std::chrono::steady_clock::now() >= end) {
            problem = "the server did not start:\n" + LogTail();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ThrowAwayPostgres::Stop()
{
    if (server_ > 0) {
        // SIGINT: a fast shutdown that ends every session.
        ::kill(server_, SIGINT);
        if (!WaitFor(server_, std::chrono::seconds(10))) {
            ::kill(server_, SIGKILL);
            WaitFor(server_, std::chrono::seconds(5));
        }
        server_ = 0;
    }
    // Removed only after the server is dealt with, as it writes here. Clearing the path makes a
    // second Stop do nothing.
    if (!folder_.empty()) {
        std::error_code error;
        // The error code form does not throw on a failed removal, which matters because the
        // destructor runs this.
        fs::remove_all(folder_, error);
        folder_.clear();
    }
}

}  // namespace qel::test
