#include "platform/random.h"

#include "platform/clock.h"

namespace {

// splitmix64: small, fast, and every seed (zero included) gives a full-period
// stream, so RandSeed needs no special cases.
std::uint64_t state = 0;

std::uint32_t Next32() {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

void RandSeed(std::uint32_t seed) {
  state = seed;
}

void Randomize() {
  const std::uint64_t now = ClockMilliseconds();
  RandSeed(static_cast<std::uint32_t>(now ^ (now >> 32)));
}

int Random(int range) {
  if (range <= 0) return 0;
  const auto span = static_cast<std::uint32_t>(range);
  // Reject the top sliver of the 32-bit range so that every value is equally likely.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % span + 1) % span;
  std::uint32_t value = Next32();
  while (value > limit) value = Next32();
  return static_cast<int>(value % span);
}
