/*
 * Runs the clock in two modes. In virtual mode a test sets a start date, and delays and retrace
 * waits move the time on without real waiting and are kept in a record the test can read or clear.
 * Mode and record outlive a single test, so the fixture's destructor goes back to the real clock,
 * which the last test reads under several time zones.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/screen/presentation.h"
#include "support/time_zone.h"

// gtest finds this through DateTime's own namespace, so it stays outside the unnamed one; a failed
// comparison then prints a date instead of raw bytes.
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
  // 10250 ms and two retraces stay below 11 s, and the fraction is dropped, so 00:30:00 becomes
  // 00:30:10.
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

// The real clock's local time follows a zone set anew at once, even within
// the second it last answered for, and back again.
TEST(RealClockTest, AZoneSetAnewIsAnsweredInItWithinTheSameSecond) {
  UseRealClock();
  const auto minutes_of_day = [](const DateTime& t) { return t.hour * 60 + t.minute; };
  // POSIX zone strings count west as positive: "-5" is 300 minutes ahead of UTC, "3:30" is 210
  // behind.
  const struct {
    const char* zone;
    int minutes_ahead;
  } zones[] = {{"<+05>-5", 300}, {"<-0330>3:30", -210}, {"UTC0", 0}};
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ScopedTimeZone utc("UTC0");
    const DateTime start = GetDateTime();
    std::vector<DateTime> seen;
    for (const auto& z : zones) {
      const ScopedTimeZone zone(z.zone);
      seen.push_back(GetDateTime());
    }
    if (!(GetDateTime() == start)) continue;  // a second went by: try again
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].second, start.second) << zones[i].zone;
      // Adding 1440 before the remainder handles midnight: 23:00 to 04:00 gives 240 - 1380 + 1440
      // = 300, and -210 is compared as 1230.
      EXPECT_EQ((minutes_of_day(seen[i]) - minutes_of_day(start) + 1440) % 1440,
                (zones[i].minutes_ahead + 1440) % 1440)
          << zones[i].zone;
    }
    return;
  }
  FAIL() << "no second held still long enough";
}

}  // namespace
