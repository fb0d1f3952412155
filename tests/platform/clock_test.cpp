#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/screen/presentation.h"

static void PrintTo(const DateTime& t, std::ostream* out) {
  *out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
       << t.second;
}

namespace {

class VirtualClockTest : public ::testing::Test {
 protected:
  VirtualClockTest() { UseTestPresentation(); }
  ~VirtualClockTest() override { UseRealClock(); }
};

TEST_F(VirtualClockTest, DelaysAdvanceTimeAndAreRecorded) {
  UseVirtualClock({1996, 3, 1, 0, 30, 0});
  const std::uint64_t start = ClockMilliseconds();
  Delay(10000);
  Delay(250);
  WaitRetrace();
  WaitRetrace();
  EXPECT_EQ(RecordedDelays(), (std::vector<unsigned>{10000, 250}));
  EXPECT_EQ(RetraceWaitCount(), 2);
  EXPECT_EQ(ClockMilliseconds() - start, 10000u + 250u + 2 * kRetraceMilliseconds);
  EXPECT_EQ(GetDateTime(), (DateTime{1996, 3, 1, 0, 30, 10}));
  ClearClockRecord();
  EXPECT_TRUE(RecordedDelays().empty());
  EXPECT_EQ(RetraceWaitCount(), 0);
}

TEST_F(VirtualClockTest, TimeRollsOverDaysMonthsAndYears) {
  const struct {
    DateTime start;
    unsigned delay;
    DateTime end;
  } cases[] = {
      {{1996, 12, 31, 23, 59, 59}, 1000, {1997, 1, 1, 0, 0, 0}},
      {{1996, 2, 28, 23, 59, 30}, 30000, {1996, 2, 29, 0, 0, 0}},
      {{1997, 2, 28, 23, 0, 0}, 3600000, {1997, 3, 1, 0, 0, 0}},
      {{2000, 2, 29, 12, 0, 0}, 999, {2000, 2, 29, 12, 0, 0}},
      {{1980, 1, 1, 0, 0, 0}, 86400000, {1980, 1, 2, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    UseVirtualClock(c.start);
    EXPECT_EQ(GetDateTime(), c.start);
    Delay(c.delay);
    EXPECT_EQ(GetDateTime(), c.end);
  }
}

TEST_F(VirtualClockTest, SetDateTimeJumpsAndRealClockReturns) {
  UseVirtualClock({2001, 2, 3, 9, 5, 7});
  Delay(5);
  SetVirtualDateTime({2026, 12, 22, 4, 0, 0});
  EXPECT_EQ(GetDateTime(), (DateTime{2026, 12, 22, 4, 0, 0}));
  EXPECT_EQ(RecordedDelays(), std::vector<unsigned>{5});
  UseRealClock();
  EXPECT_GE(GetDateTime().year, 2024);
  EXPECT_TRUE(RecordedDelays().empty());
}

}  // namespace
