// Finding the first of a few byte values that are rare in text (line ends,
// control codes) eight bytes at a time: the readers and the body conversion
// look at every byte of their inputs, and a byte-at-a-time loop would cost
// more than the copying itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_search {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when one of the eight bytes of `word` equals `value`.
constexpr std::uint64_t HasByte(std::uint64_t word, std::uint8_t value) {
  const std::uint64_t x = word ^ (kOnes * value);
  return (x - kOnes) & ~x & kHighs;
}

// Nonzero when one of the eight bytes of `word` is below `limit` (at most 128).
constexpr std::uint64_t HasByteBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighs;
}

// The offset of the first byte in [data, data + size) for which `is_stop`
// holds, or size. `may_stop` answers for eight bytes at once and is never
// false when one of them is a stop byte.
template <typename WordTest, typename ByteTest>
std::size_t FindStop(const std::uint8_t* data, std::size_t size, WordTest may_stop,
                     ByteTest is_stop) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (may_stop(word)) break;
  }
  for (; i < size; ++i) {
    if (is_stop(data[i])) return i;
  }
  return size;
}

}  // namespace byte_search
