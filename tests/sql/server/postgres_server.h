// A throw-away PostgreSQL server for one test process: a new cluster in a folder of its own
// under /tmp, reached only through a unix socket in that folder (no TCP port), gone with the
// object.
//
// Invariants:
//  - The server is a child of this process and gets SIGQUIT (an immediate stop) when this
//    process dies, however it dies, so a crashed or killed test leaves no server behind.
//  - Run as root, the cluster's tools run as the "postgres" user (or "nobody"), which
//    PostgreSQL requires; the folder is that user's and no one else's.
//  - Between fork and exec a child makes only async-signal-safe calls.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

class ThrowAwayPostgres {
public:
    ThrowAwayPostgres() = default;
    ~ThrowAwayPostgres();
    ThrowAwayPostgres(const ThrowAwayPostgres&) = delete;
    ThrowAwayPostgres& operator=(const ThrowAwayPostgres&) = delete;

    // The folder of the newest installed server's programs; nothing when none is installed.
    static std::optional<std::filesystem::path> ServerPrograms();

    // Makes the cluster and starts the server; false with `problem` set when it cannot.
    bool Start(std::string& problem);
    void Stop();

    // The folder of the server's socket: the host of a connection to it.
    std::string SocketFolder() const { return folder_.string(); }
    static constexpr const char* kUser = "qel";

private:
    // Runs `args` as the cluster's user, output to the folder's log; the child's pid.
    pid_t Spawn(const std::vector<std::string>& args, bool dieWithParent);
    std::string LogTail() const;

    std::filesystem::path folder_;
    std::filesystem::path bin_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool switchUser_ = false;
    pid_t server_ = 0;
};

}  // namespace qel::test
