// The bounded wait for outside software. See outside_wait.h.
#include "functions/outside_wait.h"

#include <algorithm>
#include <thread>

#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/loop_seams.h"

namespace qel {

bool WaitForOutside(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                    const std::function<bool()>& ready)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        // Looking comes before both checks, so a zero limit still gets one look and an answer
        // arriving during the last sleep counts.
        if (ready()) return true;
        const Clock::time_point now = Clock::now();
        if (now >= end || Settings().closingRuntime) return false;
        Services().loopPlatform->PumpScreen();
        // Painting takes time, so the clock is read again; the clamp turns an overrun into 0. With
        // 250 ms left and an interval of 100, the sleeps are about 100, 100 and 50.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(0), interval));
    }
}

}  // namespace qel
