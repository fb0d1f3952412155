/*
 * Pins down how BidCounter keeps a run from repeating the numbers of the run before, by way of a
 * small text file. Loading yields one more than the stored number, each NextBid goes one further,
 * and after 99989 the count starts again at 1. While numbers are handed out the file is kept ahead
 * of them, so that a run which stops without saving leaves a usable start; SaveBidCounter replaces
 * that reserve with the exact value.
 */
#include "mail/bid_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

class BidCounterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }

  // Turns a thrown RunError into its code. A load that does not throw gives 0, which fails the
  // comparison with an expected code instead of passing unseen.
  static int RunErrorOfLoad(BidCounter& bids) {
    try {
      static_cast<void>(bids.LoadBidCounter());
    } catch (const RunError& error) {
      return error.code();
    }
    return 0;
  }

  ScopedWorkDir dir_;
};

// Blanks and line ends before the number are skipped, and a blank or 1Ah behind it ends it: "12
// 34" is read as 12 and gives 13. A file with no number in it counts as 0 and gives 1.
TEST_F(BidCounterTest, LoadReadsTheStoredNumber) {
  struct Case {
    std::string stored;
    LongInt loaded;
  };
  const Case cases[] = {
      {"103", 104}, {"0", 1},      {"", 1},        {" \t\r\n", 1},     {"\r\n  77", 78}, {"+5", 6},
      {"-5", -4},   {"12 34", 13}, {"42\r\n", 43}, {"9\x1A junk", 10}, {"99988", 99989},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored \"" + c.stored + "\"");
    dir_.WriteFile("GATE_BID.BIN", c.stored);
    BidCounter bids;
    EXPECT_EQ(bids.LoadBidCounter(), BidFile::kLoaded);
    EXPECT_EQ(bids.Value(), c.loaded);
  }
}

TEST_F(BidCounterTest, MissingFileIsReportedAndNotMade) {
  BidCounter bids;
  EXPECT_EQ(bids.LoadBidCounter(), BidFile::kMissing);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
}

// A letter or point directly behind the digits spoils the whole content, which is not read up to
// that character: "12x" is an error, not 12.
TEST_F(BidCounterTest, NonNumericContentStopsWith106) {
  for (std::string stored : {"abc", "12x", "-", "1.5", "99999999999", "0x10"}) {
    SCOPED_TRACE(stored);
    dir_.WriteFile("GATE_BID.BIN", stored);
    BidCounter bids;
    EXPECT_EQ(RunErrorOfLoad(bids), kInvalidNumericFormat);
  }
}

// The limit applies to the number after adding one: 99988 gives 99989, while 99989 and even 150000
// give 1. Negative counters simply count up, -3 to -2.
TEST_F(BidCounterTest, NextBidWrapsAt99990) {
  struct Case {
    LongInt counter;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {99988, "99989", "1"}, {99989, "1", "2"}, {150000, "1", "2"}, {-3, "-2", "-1"}, {1, "2", "3"},
  };
  for (const Case& c : cases) {
    BidCounter bids;
    bids.Set(c.counter);
    EXPECT_EQ(bids.NextBid(), c.first);
    EXPECT_EQ(bids.BidText(), c.first);
    bids.NextBid();
    EXPECT_EQ(bids.BidText(), c.second);
  }
}

// Loading 10 gives 11; saving steps on to 12 and writes that, so the value in memory and the file
// agree afterwards.
TEST_F(BidCounterTest, SaveStoresOneMoreWithoutLineEnd) {
  dir_.WriteFile("GATE_BID.BIN", "10");
  BidCounter bids;
  ASSERT_EQ(bids.LoadBidCounter(), BidFile::kLoaded);
  bids.SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "12");
  EXPECT_EQ(bids.Value(), 12);

  bids.Set(-7);
  bids.SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "-6");
}

// A first run's numbers start at 1, stored at once.
TEST_F(BidCounterTest, FirstRunStoresOne) {
  BidCounter bids;
  ASSERT_EQ(bids.LoadBidCounter(), BidFile::kMissing);
  bids.StartFirstRun();
  EXPECT_EQ(bids.Value(), 1);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "1");
  EXPECT_EQ(bids.NextBid(), "2");
}

// Only a missing file is a first run: one that is there but refused keeps
// its number and is never reported missing, which would bring the dialog
// whose "y" restarts at 1.
TEST_F(BidCounterTest, PresentButRefusedFileStopsAndIsNotReportedMissing) {
  dir_.WriteFile("elsewhere.bin", "100");
  const std::function<void()> make[] = {
      [&] {
        dir_.WriteFile("gate_bid.bin", "100");
        fs::permissions(dir_.path() / "gate_bid.bin", fs::perms::owner_read);
      },
      [&] { fs::create_symlink("elsewhere.bin", dir_.path() / "gate_bid.bin"); },
      [&] { fs::create_symlink("gone.bin", dir_.path() / "gate_bid.bin"); },
      [&] { dir_.MakeDir("gate_bid.bin"); },
  };
  for (std::size_t i = 0; i < std::size(make); ++i) {
    SCOPED_TRACE(i);
    // Removes a link itself and not its target, so elsewhere.bin is still there for the check
    // after the loop.
    fs::remove(dir_.path() / "gate_bid.bin");
    make[i]();
    BidCounter bids;
    EXPECT_EQ(RunErrorOfLoad(bids), kFileAccessDenied);
    EXPECT_TRUE(LastErrorFile().ends_with("gate_bid.bin")) << LastErrorFile();
  }
  EXPECT_EQ(dir_.ReadFile("elsewhere.bin"), "100");
  EXPECT_FALSE(dir_.Exists("gone.bin"));
}

// A next run's first number is the stored one plus two, one from loading and one from NextBid.
// After "10" and the numbers 12 to 14 the file must therefore hold at least 13. Some cases go past
// the wrap: "99985" hands out 99987, 99988, 99989, 1 and 2.
TEST_F(BidCounterTest, CrashedRunNeverReissuesANumber) {
  struct Case {
    std::string stored;
    int handed_out;
    LongInt reserved = 0;  // ReserveBids at the start, when not 0
  };
  const Case cases[] = {
      {"10", 3},          {"10", 250},
      {"99985", 5},       {"99950", 60},
      {"150000", 2},      {"-5", 3},
      {"10", 30000},      {"95000", 8000},  // long runs reserve more
      {"10", 3000, 2000}, {"99000", 1500, 5000},
      {"10", 20, 50},     {"10", 500, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " then " + std::to_string(c.handed_out) + " reserved " +
                 std::to_string(c.reserved));
    dir_.WriteFile("gate_bid.bin", c.stored);
    BidCounter crashed;
    ASSERT_EQ(crashed.LoadBidCounter(), BidFile::kLoaded);
    if (c.reserved != 0) crashed.ReserveBids(c.reserved);
    std::vector<LongInt> used;
    for (int i = 0; i < c.handed_out; ++i) {
      crashed.NextBid();
      used.push_back(crashed.Value());
    }
    // The process ends here without saving; the next one starts afresh.
    BidCounter next;
    ASSERT_EQ(next.LoadBidCounter(), BidFile::kLoaded);
    next.NextBid();
    EXPECT_EQ(std::count(used.begin(), used.end(), next.Value()), 0) << next.Value();
    EXPECT_LT(next.Value(), 99990);
  }
}

TEST_F(BidCounterTest, ReservationIsWrittenOnceAndUpFront) {
  dir_.WriteFile("gate_bid.bin", "10");
  BidCounter bids;
  ASSERT_EQ(bids.LoadBidCounter(), BidFile::kLoaded);
  bids.ReserveBids(50);  // within what NextBid keeps ahead anyway: nothing written
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "10");
  // The value is 11, so 2000 numbers reach 2011, and 2010 is the least stored number from which a
  // next run starts above that.
  bids.ReserveBids(2000);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2010");
  for (int i = 0; i < 2000; ++i) bids.NextBid();  // 12 .. 2011: each covered by 2010
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2010");
  bids.NextBid();  // 2012 needs more: as many ahead as the run has handed out
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "4012");
  for (int i = 0; i < 20000; ++i) {
    bids.NextBid();
    const LongInt stored = std::stol(dir_.ReadFile("gate_bid.bin"));
    ASSERT_GE(stored, bids.Value() - 1);
    ASSERT_LE(stored - (bids.Value() - 1), 10000);
  }
  bids.ReserveBids(50000);  // at most 10000 ahead
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), std::to_string(bids.Value() + 9999));
}

TEST_F(BidCounterTest, RunWithoutCrashLeavesTheSavedValue) {
  dir_.WriteFile("gate_bid.bin", "10");
  BidCounter bids;
  ASSERT_EQ(bids.LoadBidCounter(), BidFile::kLoaded);
  for (int i = 0; i < 3; ++i) bids.NextBid();  // 12, 13, 14
  bids.SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "15");
  // The saved 15 lets the next run begin at 17, so it covers this one number more without another
  // write.
  bids.NextBid();  // the INFO bulletin after the save
  EXPECT_EQ(bids.BidText(), "16");
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "15");
}

}  // namespace
