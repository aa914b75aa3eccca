// The runtime's one random generator, a linear congruential one, which RNDM draws from and
// RANDOMIZE seeds: one state for every program, so a seeded sequence is the same whichever
// program draws it.
#pragma once

#include <cstdint>

namespace qel {

uint32_t& RandomSeed();
// The seed taken from the clock, for a program that gives none.
uint32_t ClockSeed();

}  // namespace qel
