#include "mail/bid_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"
#include "platform/run_error.h"
#include "support/global_state.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

class BidCounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobalState();
    UseTestPresentation();
    ClearTestTranscript();
  }
  void TearDown() override { ResetGlobalState(); }

  static bool Shown(std::string_view line) {
    const auto& lines = TestTranscript();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Runs the load, expecting it to halt; returns the halt code.
  static int LoadExpectingHalt() {
    try {
      LoadBidCounter();
    } catch (const HaltSignal& halt) {
      return halt.code;
    }
    ADD_FAILURE() << "LoadBidCounter returned";
    return -1;
  }

  static int RunErrorOfLoad() {
    try {
      LoadBidCounter();
    } catch (const RunError& error) {
      return error.code();
    }
    return 0;
  }

  ScopedWorkDir dir_;
};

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
    LoadBidCounter();
    EXPECT_EQ(BidCounter, c.loaded);
  }
}

TEST_F(BidCounterTest, NonNumericContentStopsWith106) {
  for (std::string stored : {"abc", "12x", "-", "1.5", "99999999999", "0x10"}) {
    SCOPED_TRACE(stored);
    dir_.WriteFile("GATE_BID.BIN", stored);
    EXPECT_EQ(RunErrorOfLoad(), kInvalidNumericFormat);
  }
}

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
    BidCounter = c.counter;
    NextBid();
    EXPECT_EQ(BidText, c.first);
    NextBid();
    EXPECT_EQ(BidText, c.second);
  }
}

TEST_F(BidCounterTest, SaveStoresOneMoreWithoutLineEnd) {
  dir_.WriteFile("GATE_BID.BIN", "10");
  LoadBidCounter();
  SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "12");
  EXPECT_TRUE(Shown(" Saving BID to GATE_BID.BIN"));

  BidCounter = -7;
  SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "-6");
}

TEST_F(BidCounterTest, FirstRunAnsweredYes) {
  ScriptKeys("Y");
  LoadBidCounter();
  EXPECT_EQ(BidCounter, 1);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "1");
  EXPECT_TRUE(
      Shown(">>> WARNING: Oh boy, I hope you are running this version for the first time!"));
  EXPECT_TRUE(Shown("    Could not find GATE_BID.BIN to determen the last BID (Bulletin-ID)"));
  EXPECT_TRUE(Shown("    Are you running this version for the first time?  (y/n)"));
  EXPECT_FALSE(Shown(" You can do 3 things:"));
  NextBid();
  EXPECT_EQ(BidText, "2");
}

// Only a missing file is a first run: one that is there but refused keeps
// its number and never brings the dialog, whose "y" would restart at 1.
TEST_F(BidCounterTest, PresentButRefusedFileStopsWithoutTheDialog) {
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
    fs::remove(dir_.path() / "gate_bid.bin");
    make[i]();
    ScriptKeys("Y");
    EXPECT_EQ(RunErrorOfLoad(), kFileAccessDenied);
    EXPECT_TRUE(LastErrorFile().ends_with("gate_bid.bin")) << LastErrorFile();
    EXPECT_FALSE(Shown("    Could not find GATE_BID.BIN to determen the last BID (Bulletin-ID)"));
    ResetKeyboard();
  }
  EXPECT_EQ(dir_.ReadFile("elsewhere.bin"), "100");
  EXPECT_FALSE(dir_.Exists("gone.bin"));
}

TEST_F(BidCounterTest, FirstRunWithTypedNumber) {
  ScriptKeys("ny500\r");
  EXPECT_EQ(LoadExpectingHalt(), 0);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "501");
  for (std::string_view line :
       {" You can do 3 things:", "   1 Start FBB and look for the last BID used by FBB",
        "     Look also in TARNBR.LOG for last BID in a previous session.",
        "   2 Use K@ FIDO to delete all FIDOmail so you can start from BID 1_<name BBS>",
        "   Do you want to type in a BID number now?  (y/n)", " Saving BID to GATE_BID.BIN",
        " Program halted"}) {
    EXPECT_TRUE(Shown(line)) << line;
  }
  EXPECT_TRUE(std::any_of(TestTranscript().begin(), TestTranscript().end(), [](const auto& line) {
    return line.starts_with(" Enter a BID-number now (max 99999) : 500");
  }));
}

TEST_F(BidCounterTest, FirstRunAnsweredNoTwice) {
  // An extended key is one answer, like any other key but "y".
  ScriptKeys({'n', 0, 0x3B});
  EXPECT_EQ(LoadExpectingHalt(), 0);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
  EXPECT_TRUE(Shown(" Program halted"));
  EXPECT_FALSE(Shown(" Saving BID to GATE_BID.BIN"));
}

TEST_F(BidCounterTest, FirstRunWithTypedTextStopsWith106) {
  ScriptKeys("nYfive\r");
  EXPECT_EQ(RunErrorOfLoad(), kInvalidNumericFormat);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
}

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
    LoadBidCounter();
    if (c.reserved != 0) ReserveBids(c.reserved);
    std::vector<LongInt> used;
    for (int i = 0; i < c.handed_out; ++i) {
      NextBid();
      used.push_back(BidCounter);
    }
    // The process ends here without saving; the next one starts afresh.
    ResetBidCounter();
    LoadBidCounter();
    NextBid();
    EXPECT_EQ(std::count(used.begin(), used.end(), BidCounter), 0) << BidCounter;
    EXPECT_LT(BidCounter, 99990);
  }
}

TEST_F(BidCounterTest, ReservationIsWrittenOnceAndUpFront) {
  dir_.WriteFile("gate_bid.bin", "10");
  LoadBidCounter();
  ReserveBids(50);  // within what NextBid keeps ahead anyway: nothing written
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "10");
  ReserveBids(2000);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2010");
  for (int i = 0; i < 2000; ++i) NextBid();  // 12 .. 2011: each covered by 2010
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2010");
  NextBid();  // 2012 needs more: as many ahead as the run has handed out
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "4012");
  for (int i = 0; i < 20000; ++i) {
    NextBid();
    const LongInt stored = std::stol(dir_.ReadFile("gate_bid.bin"));
    ASSERT_GE(stored, BidCounter - 1);
    ASSERT_LE(stored - (BidCounter - 1), 10000);
  }
  ReserveBids(50000);  // at most 10000 ahead
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), std::to_string(BidCounter + 9999));
}

TEST_F(BidCounterTest, RunWithoutCrashLeavesTheSavedValue) {
  dir_.WriteFile("gate_bid.bin", "10");
  LoadBidCounter();
  for (int i = 0; i < 3; ++i) NextBid();  // 12, 13, 14
  SaveBidCounter();
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "15");
  NextBid();  // the INFO bulletin after the save
  EXPECT_EQ(BidText, "16");
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "15");
}

}  // namespace
