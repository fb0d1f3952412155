#include "mail/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mail/bid_counter.h"
#include "mail/run_counters.h"
#include "platform/clock.h"
#include "platform/presentation.h"
#include "support/global_state.h"
#include "support/work_dir.h"

namespace {

constexpr std::string_view kHeader =
    "***** TARNBR LOGFILE *** FIDONET <-> PACKET RADIO   GATEWAY *****************";

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobalState();
    UseTestPresentation();
    ClearTestTranscript();
    UseVirtualClock({2001, 2, 3, 9, 5, 7});
  }
  void TearDown() override { ResetGlobalState(); }

  static std::vector<std::string> Transcript() { return TestTranscript(); }

  ScopedWorkDir dir_;
};

TEST_F(LogFileTest, FirstRunCreatesTheLog) {
  FtoPTypeCount[1] = 12;
  FtoPTypeCount[2] = 0;
  FtoPTypeCount[3] = 3;
  FtoPTypeCount[4] = 1;
  PtoFPacketCount = 7;
  PtoFEchoCount = 4;
  PtoFNetmailCount = 2;
  PtoFEmailCount = 1;
  PtoFServerCount = 5;
  BidCounter = 4712;
  UpdateLog();

  EXPECT_EQ(dir_.ReadFile("tarnbr.log"),
            std::string(kHeader) +
                "\r\n"
                "\r\n"
                "03 Feb 01  09:05:07 F>P MsgType 1/2/3/4: 12/0/3/1\r\n"
                "P>F Packet/Echom./Netm./Email/Server: 7/4/2/1/5\r\n"
                "Last BID: 4712,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 35\r\n");
  EXPECT_EQ(Transcript(), std::vector<std::string>{" Creating new LOG-file..."});

  UpdateLog();
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_EQ(Transcript().back(), " Updating LOG-file...");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
  EXPECT_TRUE(log.ends_with("Total MSG.: 35\r\n"));
}

TEST_F(LogFileTest, CountsAndTotalPassSixteenBits) {
  FtoPTypeCount[1] = 40000;
  FtoPTypeCount[4] = 2'000'000'000;
  PtoFEchoCount = 30000;
  PtoFServerCount = 2'000'000'000;
  UpdateLog();
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_NE(log.find("F>P MsgType 1/2/3/4: 40000/0/0/2000000000\r\n"), std::string::npos);
  EXPECT_NE(log.find("P>F Packet/Echom./Netm./Email/Server: 0/30000/0/0/2000000000\r\n"),
            std::string::npos);
  EXPECT_TRUE(log.ends_with("Total MSG.: 4000070000\r\n"));
}

TEST_F(LogFileTest, SizeCapIsAboveHalfAMillionBytes) {
  struct Case {
    std::size_t size;
    bool kept;
  };
  for (const Case c : {Case{500000, true}, Case{500001, false}}) {
    SCOPED_TRACE(c.size);
    ClearTestTranscript();
    const std::string old(c.size, 'o');
    dir_.WriteFile("TARNBR.LOG", old);
    UpdateLog();
    if (c.kept) {
      EXPECT_EQ(Transcript(), std::vector<std::string>{" Updating LOG-file..."});
      const std::string log = dir_.ReadFile("TARNBR.LOG");
      EXPECT_EQ(log.substr(0, old.size()), old);
      EXPECT_GT(log.size(), old.size());
    } else {
      EXPECT_EQ(Transcript(), (std::vector<std::string>{" Deleting LOG-file  (>500Kb)",
                                                        " Creating new LOG-file..."}));
      const std::string log = dir_.ReadFile("tarnbr.log");
      EXPECT_TRUE(log.starts_with(std::string(kHeader) + "\r\n\r\n03 Feb 01"));
      EXPECT_FALSE(dir_.Exists("TARNBR.LOG"));
    }
  }
}

TEST_F(LogFileTest, ViewOfAFreshLog) {
  BidCounter = 9;
  UpdateLog();
  const LogView view = LastLogLines();
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.places[5], "");
  EXPECT_EQ(view.places[4], kHeader);
  EXPECT_EQ(view.places[3], "");
  EXPECT_EQ(view.places[2], "03 Feb 01  09:05:07 F>P MsgType 1/2/3/4: 0/0/0/0");
  EXPECT_EQ(view.places[1], "P>F Packet/Echom./Netm./Email/Server: 0/0/0/0/0");
  EXPECT_EQ(view.places[0], "Last BID: 9,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 0");

  const LogView again = LastLogLines();
  EXPECT_EQ(again.places, view.places);
}

TEST_F(LogFileTest, ViewKeepsTheLastSixLinesCut) {
  std::string log;
  for (int i = 1; i <= 9; ++i) log += "line " + std::to_string(i) + "\r\n";
  log += std::string(300, 'x') + "\r\n";
  dir_.WriteFile("TARNBR.LOG", log);
  const LogView view = LastLogLines();
  ASSERT_TRUE(view.found);
  EXPECT_EQ(view.places[0], std::string(255, 'x'));
  EXPECT_EQ(view.places[1], "line 9");
  EXPECT_EQ(view.places[5], "line 5");
}

TEST_F(LogFileTest, ViewOfAnEmptyOrMissingLog) {
  EXPECT_FALSE(LastLogLines().found);

  dir_.WriteFile("TARNBR.LOG", "");
  const LogView view = LastLogLines();
  ASSERT_TRUE(view.found);
  for (const std::string& place : view.places) EXPECT_EQ(place, "");
}

}  // namespace
