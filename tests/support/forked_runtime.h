// A second runtime for tests that need two processes: a forked child that runs `body` and
// exits with its result. The two sides step each other through pipes: the child says it got
// somewhere (ready) and may wait for the parent's word (go). A child still running when the
// object goes is killed, so a failed test never leaves one behind.
//
// Fork while the parent holds no tables or connections open, so that the two never share a
// descriptor or an SQLite connection.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace qel::test {

class ForkedRuntime {
public:
    explicit ForkedRuntime(const std::function<int(ForkedRuntime&)>& body)
    {
        if (::pipe(up_) != 0 || ::pipe(down_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up_[0]);
            ::close(down_[1]);
            _exit(body(*this));
        }
        ::close(up_[1]);
        ::close(down_[0]);
    }
    ForkedRuntime(const ForkedRuntime&) = delete;
    ForkedRuntime& operator=(const ForkedRuntime&) = delete;
    ~ForkedRuntime()
    {
        if (pid_ > 0 && !reaped_) kill();
        ::close(up_[0]);
        ::close(down_[1]);
    }

    // Child side.
    void ready() { [[maybe_unused]] auto n = ::write(up_[1], "r", 1); }
    void waitGo()
    {
        char c;
        [[maybe_unused]] auto n = ::read(down_[0], &c, 1);
    }

    // Parent side.
    bool waitReady()
    {
        char c;
        return ::read(up_[0], &c, 1) == 1;
    }
    void go() { [[maybe_unused]] auto n = ::write(down_[1], "g", 1); }
    // The child's exit code, or minus the signal that ended it.
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void kill()
    {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_ = -1;
    int up_[2]{-1, -1}, down_[2]{-1, -1};
    bool reaped_ = false;
};

}  // namespace qel::test
