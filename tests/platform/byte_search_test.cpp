#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// Bytes next to the stop bytes: a wrong mask or comparison takes them.
constexpr std::uint8_t kNearMisses[] = {0x0B, 0x0C, 0x0E, 0x19, 0x1B, 0x09, 'a'};

std::size_t FirstOfByHand(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == 0x1A) return i;
  }
  return size;
}

// Every length up to a few vector widths, with no stop byte or one at each
// place, behind near misses, and a second stop after the first: the vector
// steps, the tail and the short cases must all find the first one.
TEST(ByteSearchTest, FindsTheFirstStopAtEveryPlaceAndLength) {
  for (std::size_t size = 0; size <= 50; ++size) {
    for (std::size_t stop = 0; stop <= size; ++stop) {
      for (const std::uint8_t stop_byte :
           {std::uint8_t{'\r'}, std::uint8_t{'\n'}, std::uint8_t{0x1A}}) {
        std::vector<std::uint8_t> bytes(size + 16, '\r');  // stops beyond the end must not count
        for (std::size_t i = 0; i < size; ++i) bytes[i] = kNearMisses[i % std::size(kNearMisses)];
        if (stop < size) bytes[stop] = stop_byte;
        if (stop + 3 < size) bytes[stop + 3] = '\n';
        ASSERT_EQ(byte_search::FindFirstOf(bytes.data(), size, '\r', '\n', 0x1A),
                  FirstOfByHand(bytes, size))
            << "size " << size << ", stop " << stop << ", byte " << int{stop_byte};
      }
    }
  }
}

}  // namespace
