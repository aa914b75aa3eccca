// How an engine on SQLite files waits for another open's or runtime's write to a file.
//
// SQLite waits only a short slice inside a statement (SqliteBusySlice): the connection is in
// the middle of it and nothing else may run. The engine then tries again what it was doing,
// where nothing of it is half done, with the wait its owner installed between the tries (the
// data-file manager keeps the runtime's messages flowing there, so a wait never freezes the
// screen), for a bounded time; a file that stays busy is answered with the engine's own lock
// status, never as a fault of the file.
//
// Invariants: a wait never runs inside an SQLite call (the installed wait may pump messages);
// whileBusy ends within `busy` of the first try that met the lock, plus one pause and try.
#pragma once

#include <chrono>
#include <functional>

namespace qel {

struct BusyWaits {
    // How long a call goes on trying while the file stays busy.
    std::chrono::milliseconds busy{4000};
    // Waits the given time between tries. Empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> wait;

    void pause(std::chrono::milliseconds duration) const;

    // Runs `attempt` until it answers something else than `busyStatus`, pausing between
    // tries; `stillBusy` once the time is up.
    template <class Status, class Attempt>
    Status whileBusy(Attempt&& attempt, Status busyStatus, Status stillBusy) const
    {
        Status rc = attempt();
        if (rc != busyStatus) return rc;
        // The clock is read only once a try met the lock: most calls never do.
        const auto deadline = std::chrono::steady_clock::now() + busy;
        for (;;) {
            pause(kRetry);
            rc = attempt();
            if (rc != busyStatus) return rc;
            if (std::chrono::steady_clock::now() >= deadline) return stillBusy;
        }
    }

    // Between the tries: a write holds a file for moments.
    static constexpr std::chrono::milliseconds kRetry{2};
};

// SQLite's own wait for another connection's lock (sqlite3_busy_handler, with a
// std::chrono::steady_clock::time_point of the connection's as `since`): at most a short
// slice, the first tries soon after each other and later ones less often.
int SqliteBusySlice(void* since, int tries);
// Whether an SQLite result (extended or not) is another connection's lock.
bool SqliteBusy(int rc);

}  // namespace qel
