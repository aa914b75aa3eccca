// The wait of a service function for outside software (a payment answer, a fax confirmed):
// look, and between looks paint the screen and sleep, until the answer is there or the time
// is up. Internal to functions/.
//
// Invariants:
//  - The wait is bounded: it ends when `limit` has passed, whatever the outside software does.
//  - Between looks only the screen is painted, as between statements: user input stays
//    queued and no posted label runs, so nothing re-enters the waiting program.
//  - It ends early, as not ready, once the runtime is closing.
#pragma once

#include <chrono>
#include <functional>

namespace qel {

// Looks at once, then every `interval`; true as soon as `ready` answers true.
bool WaitForOutside(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                    const std::function<bool()>& ready);

}  // namespace qel
