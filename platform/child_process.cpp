// Starting runtime processes without a shell. The invariants are listed at the top of
// child_process.h.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

extern char** environ;

namespace qel {

namespace {

// A started child not yet reaped. `pidfd` names that very process (-1 where the kernel has
// no process descriptors; then the id is waited for, which is safe as long as nobody else
// reaps our children).
struct Started {
    pid_t pid = 0;
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

std::vector<Started>& started()
{
    static std::vector<Started> list;
    return list;
}

bool ended(const Started& child)
{
    if (child.pidfd >= 0) {
        siginfo_t info{};
        const int rc = waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOHANG);
        // ECHILD: somebody else reaped it; it has ended all the same.
        return (rc == 0 && info.si_pid != 0) || (rc != 0 && errno == ECHILD);
    }
    const pid_t rc = waitpid(child.pid, nullptr, WNOHANG);
    return rc == child.pid || (rc < 0 && errno == ECHILD);
}

void watch(pid_t pid)
{
    Started child;
    child.pid = pid;
    child.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (child.pidfd >= 0) {
        if (QCoreApplication::instance() != nullptr) {
            child.notifier = std::make_unique<QSocketNotifier>(child.pidfd, QSocketNotifier::Read);
            QObject::connect(child.notifier.get(), &QSocketNotifier::activated,
                             [] { ReapEndedChildren(); });
        }
    }
    started().push_back(std::move(child));
}

std::string errorText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// A descriptor at or above 10, so that it can never already be kSecretDescriptor.
int movedHigh(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

}  // namespace

std::string RuntimeExecutable()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string{} : path.string();
}

SpawnResult SpawnProcess(const std::string& executable, const std::vector<std::string>& args,
                         std::optional<std::string_view> secret)
{
    ReapEndedChildren();
    SpawnResult result;
    if (executable.empty() || executable.front() != '/') {
        result.problem = "The program to start is not named by an absolute path: " + executable;
        return result;
    }
    if (secret && secret->size() > kMaxSecretSize) {
        result.problem = "The logon values are too long to hand to a new runtime.";
        return result;
    }

    int secretFd = -1;
    if (secret) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            result.problem = errorText("Cannot make a pipe", errno);
            return result;
        }
        // The pipe holds the whole secret, and the child finds its end after it.
        const ssize_t written = ::write(fds[1], secret->data(), secret->size());
        ::close(fds[1]);
        secretFd = movedHigh(fds[0]);
        if (written != static_cast<ssize_t>(secret->size()) || secretFd < 0) {
            if (secretFd >= 0) ::close(secretFd);
            result.problem = "Cannot hand the logon values to a new runtime.";
            return result;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (secretFd >= 0) posix_spawn_file_actions_adddup2(&actions, secretFd, kSecretDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, secretFd >= 0 ? kSecretDescriptor + 1 : 3);
    // The new runtime starts with no signal blocked or ignored, whatever this one does.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (secretFd >= 0) ::close(secretFd);
    if (error != 0) {
        result.problem = errorText(("Cannot start " + executable).c_str(), error);
        return result;
    }
    watch(pid);
    result.pid = pid;
    return result;
}

int ReapEndedChildren()
{
    int reaped = 0;
    auto& list = started();
    for (auto it = list.begin(); it != list.end();) {
        if (!ended(*it)) {
            ++it;
            continue;
        }
        // This may run inside the notifier's own signal: it goes once control is back in the
        // event loop.
        if (it->notifier) {
            it->notifier->setEnabled(false);
            it->notifier.release()->deleteLater();
        }
        if (it->pidfd >= 0) ::close(it->pidfd);
        it = list.erase(it);
        ++reaped;
    }
    return reaped;
}

std::optional<std::string> ReceiveSecret(int fd)
{
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
    std::string secret;
    char buffer[512];
    secret.reserve(kMaxSecretSize + sizeof buffer);  // never moved, so one wipe reaches it all
    bool fits = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fits = fits && n == 0;
            break;
        }
        secret.append(buffer, static_cast<std::size_t>(n));
        if (secret.size() > kMaxSecretSize) fits = false;
        if (!fits) break;
    }
    ::close(fd);
    explicit_bzero(buffer, sizeof buffer);
    if (!fits) {
        explicit_bzero(secret.data(), secret.size());
        return std::nullopt;
    }
    return secret;
}

}  // namespace qel
