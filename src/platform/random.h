// The pseudo-random generator that names packets and draws MSGID serials.
#pragma once

#include <cstdint>

// Seeds the generator from the clock (real or virtual).
void Randomize();
// Seeds it with a fixed value, for repeatable tests.
void RandSeed(std::uint32_t seed);
// A uniform integer in 0..range-1 (range > 0).
int Random(int range);
