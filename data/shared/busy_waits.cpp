// Waiting for another open's or runtime's write. See busy_waits.h.
#include "data/shared/busy_waits.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace qel {

namespace {

// A write holds a file for well under a millisecond.
constexpr std::chrono::milliseconds kSlice{20};
constexpr std::chrono::microseconds kFirstSleep{50};
constexpr std::chrono::microseconds kLongestSleep{1000};

}  // namespace

void BusyWaits::pause(std::chrono::milliseconds duration) const
{
    if (wait)
        wait(duration);
    else
        std::this_thread::sleep_for(duration);
}

int SqliteBusySlice(void* since, int tries)
{
    auto& began = *static_cast<std::chrono::steady_clock::time_point*>(since);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        began = now;
    else if (now - began >= kSlice)
        return 0;
    std::this_thread::sleep_for(std::min(kFirstSleep * (tries + 1), kLongestSleep));
    return 1;
}

bool SqliteBusy(int rc)
{
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace qel
