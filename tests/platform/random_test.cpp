/*
 * Checks that Random repeats after the same seed, that Randomize repeats at the same clock time,
 * and that draws spread evenly over the range.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/clock.h"

namespace {

std::vector<int> Draw(int count, int range) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(Random(range));
  return values;
}

TEST(RandomTest, SeededSequencesRepeat) {
  RandSeed(12345);
  const auto first = Draw(20, 26);
  RandSeed(12345);
  EXPECT_EQ(Draw(20, 26), first);
  RandSeed(12346);
  EXPECT_NE(Draw(20, 26), first);

  UseVirtualClock({1996, 3, 1, 0, 30, 0});
  Randomize();
  const auto from_clock = Draw(20, 1000);
  // The clock is set again so that both seeds come from the same moment.
  UseVirtualClock({1996, 3, 1, 0, 30, 0});
  Randomize();
  EXPECT_EQ(Draw(20, 1000), from_clock);
  UseRealClock();
}

TEST(RandomTest, ValuesCoverTheRangeEvenly) {
  RandSeed(7);
  std::array<int, 26> counts{};
  for (int i = 0; i < 26000; ++i) {
    const int value = Random(26);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 26);
    ++counts[static_cast<std::size_t>(value)];
  }
  // 26000 draws over 26 values average 1000 each, with a standard deviation near 31; the fixed
  // seed makes the counts the same in each run.
  for (const int count : counts) {
    EXPECT_GT(count, 800);
    EXPECT_LT(count, 1200);
  }
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(Random(0), 0);
}

}  // namespace
