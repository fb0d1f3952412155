#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// Bytes next to the stop bytes, and high bytes that a signed comparison
// would take for low ones: a wrong mask or comparison takes them.
constexpr std::uint8_t kNearMisses[] = {0x0B, 0x0C, 0x0E, 0x19, 0x1B, 0x09, 0x02, 'a', 0x80, 0xE4};

std::size_t FirstOfByHand(const std::vector<std::uint8_t>& bytes, std::size_t size,
                          const std::vector<std::uint8_t>& stops) {
  for (std::size_t i = 0; i < size; ++i) {
    for (const std::uint8_t stop : stops) {
      if (bytes[i] == stop) return i;
    }
  }
  return size;
}

// Every length up to a few vector widths, with no stop byte or one at each
// place, behind near misses, and a second stop after the first: the vector
// steps, the tail and the short cases must all find the first one, for the
// readers' three stop bytes and the body conversion's five alike.
TEST(ByteSearchTest, FindsTheFirstStopAtEveryPlaceAndLength) {
  using Stops = std::vector<std::uint8_t>;
  using Search = std::size_t (*)(const std::uint8_t*, std::size_t);
  const struct {
    Stops stops;
    Search search;
  } searches[] = {
      {{'\r', '\n', 0x1A},
       [](const std::uint8_t* data, std::size_t size) {
         return byte_search::FindFirstOf(data, size, '\r', '\n', 0x1A);
       }},
      {{0x00, 0x01, '\r', '\n', 0x1A},
       [](const std::uint8_t* data, std::size_t size) {
         return byte_search::FindFirstOf(data, size, 0x00, 0x01, '\r', '\n', 0x1A);
       }},
  };
  for (const auto& search : searches) {
    for (std::size_t size = 0; size <= 50; ++size) {
      for (std::size_t stop = 0; stop <= size; ++stop) {
        for (const std::uint8_t stop_byte : search.stops) {
          std::vector<std::uint8_t> bytes(size + 16, '\r');  // stops beyond the end must not count
          for (std::size_t i = 0; i < size; ++i) bytes[i] = kNearMisses[i % std::size(kNearMisses)];
          if (stop < size) bytes[stop] = stop_byte;
          if (stop + 3 < size) bytes[stop + 3] = '\n';
          ASSERT_EQ(search.search(bytes.data(), size), FirstOfByHand(bytes, size, search.stops))
              << "size " << size << ", stop " << stop << ", byte " << int{stop_byte};
        }
      }
    }
  }
}

// Every stop in order, up to the one the caller ends at, at every length
// and spacing: the vector steps and the tail must neither miss a stop nor
// report one past the end.
TEST(ByteSearchTest, VisitsEachStopInOrderUntilTold) {
  for (std::size_t size = 0; size <= 50; ++size) {
    for (std::size_t gap = 1; gap <= 17; ++gap) {
      std::vector<std::uint8_t> bytes(size + 16, '\r');  // stops beyond the end must not count
      std::vector<std::size_t> stops;
      for (std::size_t i = 0; i < size; ++i) {
        bytes[i] =
            i % gap == gap - 1 ? (i % 2 == 0 ? '\r' : 0) : kNearMisses[i % std::size(kNearMisses)];
        if (i % gap == gap - 1) stops.push_back(i);
      }
      std::vector<std::size_t> seen;
      EXPECT_TRUE(byte_search::ForEachOf(
          bytes.data(), size,
          [&](std::size_t at) {
            seen.push_back(at);
            return true;
          },
          0, '\r'));
      ASSERT_EQ(seen, stops) << "size " << size << ", gap " << gap;
      if (stops.size() < 2) continue;
      seen.clear();
      EXPECT_FALSE(byte_search::ForEachOf(
          bytes.data(), size,
          [&](std::size_t at) {
            seen.push_back(at);
            return seen.size() < 2;
          },
          0, '\r'));
      ASSERT_EQ(seen, std::vector<std::size_t>(stops.begin(), stops.begin() + 2));
    }
  }
}

// The first high byte at every place of every length, the bytes before it
// ASCII up to 7Fh and a high byte behind it: the chunk steps, the
// overlapping last chunk and the short copy must agree with a plain loop.
TEST(ByteSearchTest, FindsTheFirstHighByteAtEveryPlaceAndLength) {
  constexpr std::uint8_t kHighs[] = {0x80, 0xC3, 0xFF};
  for (std::size_t size = 0; size <= 50; ++size) {
    for (std::size_t high = 0; high <= size; ++high) {
      for (const std::uint8_t high_byte : kHighs) {
        std::vector<std::uint8_t> bytes(size + 16, 0xE4);  // beyond the end: must not count
        for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 2 == 0 ? 0x7F : 'a';
        if (high < size) bytes[high] = high_byte;
        if (high + 2 < size) bytes[high + 2] = 0x80;
        ASSERT_EQ(byte_search::FindFirstHigh(bytes.data(), size), high)
            << "size " << size << ", byte " << int{high_byte};
      }
    }
  }
}

}  // namespace
