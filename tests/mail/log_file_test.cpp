/*
 * Checks the log of the gateway's runs, from the counters that go in to the lines read back.
 * UpdateLog appends three lines per run, makes the file with a header when it is missing and
 * starts it anew when it has grown too large, telling a report which of these it does.
 * LastLogLines then fetches the end of the file, newest line first. The fixture fixes the clock,
 * as the entry's time stamp is compared byte for byte.
 */
#include "mail/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mail/run_counters.h"
#include "platform/clock.h"
#include "support/machine.h"
#include "support/recording_report.h"
#include "support/work_dir.h"

namespace {

constexpr std::string_view kHeader =
    "***** TARNBR LOGFILE *** FIDONET <-> PACKET RADIO   GATEWAY *****************";

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseVirtualClock({2001, 2, 3, 9, 5, 7});
  }
  void TearDown() override { ResetMachine(); }

  // The lines the update showed, recorded.
  void Update(LongInt last_bid = 0) { UpdateLog(counters_, last_bid, report_); }

  ScopedWorkDir dir_;
  RunCounters counters_;
  RecordingReport report_;
  // Declared after report_, whose list it is bound to; clearing shown_ empties that list.
  std::vector<std::string>& shown_ = report_.lines;
};

// The total adds the packets to the messages of both directions: 12+0+3+1 and 7+4+2+1+5 make 35.
TEST_F(LogFileTest, FirstRunCreatesTheLog) {
  counters_.FtoPTypeCount[1] = 12;
  counters_.FtoPTypeCount[2] = 0;
  counters_.FtoPTypeCount[3] = 3;
  counters_.FtoPTypeCount[4] = 1;
  counters_.PtoFPacketCount = 7;
  counters_.PtoFEchoCount = 4;
  counters_.PtoFNetmailCount = 2;
  counters_.PtoFEmailCount = 1;
  counters_.PtoFServerCount = 5;
  Update(4712);

  EXPECT_EQ(dir_.ReadFile("tarnbr.log"),
            std::string(kHeader) +
                "\r\n"
                "\r\n"
                "03 Feb 01  09:05:07 F>P MsgType 1/2/3/4: 12/0/3/1\r\n"
                "P>F Packet/Echom./Netm./Email/Server: 7/4/2/1/5\r\n"
                "Last BID: 4712,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 35\r\n");
  EXPECT_EQ(shown_, std::vector<std::string>{" Creating new LOG-file..."});

  Update(4712);
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_EQ(shown_.back(), " Updating LOG-file...");
  // The first run wrote five lines, header and blank line included; the second adds only its
  // three.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
  EXPECT_TRUE(log.ends_with("Total MSG.: 35\r\n"));
}

// The sum here is past 2147483647, the limit of a signed 32-bit number, though each count alone
// still fits.
TEST_F(LogFileTest, CountsAndTotalPassSixteenBits) {
  counters_.FtoPTypeCount[1] = 40000;
  counters_.FtoPTypeCount[4] = 2'000'000'000;
  counters_.PtoFEchoCount = 30000;
  counters_.PtoFServerCount = 2'000'000'000;
  Update();
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_NE(log.find("F>P MsgType 1/2/3/4: 40000/0/0/2000000000\r\n"), std::string::npos);
  EXPECT_NE(log.find("P>F Packet/Echom./Netm./Email/Server: 0/30000/0/0/2000000000\r\n"),
            std::string::npos);
  EXPECT_TRUE(log.ends_with("Total MSG.: 4000070000\r\n"));
}

// The size is looked at before the new entry is added: a log of exactly 500000 bytes is kept and
// then grows beyond the cap, while one of 500001 is deleted.
TEST_F(LogFileTest, SizeCapIsAboveHalfAMillionBytes) {
  struct Case {
    std::size_t size;
    bool kept;
  };
  for (const Case c : {Case{500000, true}, Case{500001, false}}) {
    SCOPED_TRACE(c.size);
    shown_.clear();
    const std::string old(c.size, 'o');
    dir_.WriteFile("TARNBR.LOG", old);
    Update();
    if (c.kept) {
      EXPECT_EQ(shown_, std::vector<std::string>{" Updating LOG-file..."});
      const std::string log = dir_.ReadFile("TARNBR.LOG");
      EXPECT_EQ(log.substr(0, old.size()), old);
      EXPECT_GT(log.size(), old.size());
    } else {
      EXPECT_EQ(shown_, (std::vector<std::string>{" Deleting LOG-file  (>500Kb)",
                                                  " Creating new LOG-file..."}));
      const std::string log = dir_.ReadFile("tarnbr.log");
      EXPECT_TRUE(log.starts_with(std::string(kHeader) + "\r\n\r\n03 Feb 01"));
      // The new log has its name in lower case; a log that is kept goes on under the name it had.
      EXPECT_FALSE(dir_.Exists("TARNBR.LOG"));
    }
  }
}

// Places count back from the end, 0 being the last line. A fresh log has five lines, so place 5
// stays empty.
TEST_F(LogFileTest, ViewOfAFreshLog) {
  Update(9);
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

// The found flag tells a missing log from an empty one, whose places are all empty.
TEST_F(LogFileTest, ViewOfAnEmptyOrMissingLog) {
  EXPECT_FALSE(LastLogLines().found);

  dir_.WriteFile("TARNBR.LOG", "");
  const LogView view = LastLogLines();
  ASSERT_TRUE(view.found);
  for (const std::string& place : view.places) EXPECT_EQ(place, "");
}

// Loops kept out stand behind their direction's counts, and only when there
// were any: a run without them keeps the lines scripts already read.
TEST_F(LogFileTest, LoopsKeptOutAreCountedBehindTheirDirection) {
  // Loops do not count in the total: 2 messages and 3 loops give 2. The counters are not cleared
  // by an update, so the second entry has the 2 again and reaches 3 with the one echo message.
  counters_.FtoPTypeCount[1] = 2;
  counters_.FtoPLoopCount = 3;
  Update(7);
  counters_.FtoPLoopCount = 0;
  counters_.PtoFEchoCount = 1;
  counters_.PtoFLoopCount = 4;
  Update(8);
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_NE(log.find(" F>P MsgType 1/2/3/4: 2/0/0/0  Loops: 3\r\n"
                     "P>F Packet/Echom./Netm./Email/Server: 0/0/0/0/0\r\n"
                     "Last BID: 7,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 2\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" F>P MsgType 1/2/3/4: 2/0/0/0\r\n"
                     "P>F Packet/Echom./Netm./Email/Server: 0/1/0/0/0  Loops: 4\r\n"
                     "Last BID: 8,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 3\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
