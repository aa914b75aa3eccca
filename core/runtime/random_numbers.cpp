// The runtime's random generator state. See random_numbers.h.
#include "core/runtime/random_numbers.h"

#include <chrono>

namespace qel {

uint32_t& RandomSeed()
{
    static uint32_t seed = 0;
    return seed;
}

uint32_t ClockSeed()
{
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace qel
