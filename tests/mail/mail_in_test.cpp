#include "mail/mail_in.h"

#include <gtest/gtest.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/commit_record.h"
#include "platform/clock.h"
#include "platform/run_error.h"
#include "platform/screen/presentation.h"
#include "support/child_test.h"
#include "support/machine.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

class MailInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseTestPresentation();
    UseVirtualClock({1996, 3, 5, 14, 7, 30});
    settings_.BbsCall = "DB0TRN";
    settings_.HRoute = "#NDS.DEU.EU";
    settings_.BbsLocation = "Tarnbridge";
  }
  void TearDown() override { ResetMachine(); }

  ScopedWorkDir dir_;
  MailInWriter mail_in_;
  MainSettings settings_;
  BidCounter bids_;
};

constexpr std::string_view kRouting =
    "R:960305/1307Z @:#NDS.DEU.EU #:42 [Tarnbridge] Tarnlink $:42_DB0TRN\r\n";

TEST_F(MailInTest, MessageWithBidAndBody) {
  bids_.Set(41);
  mail_in_.OpenMailIn();
  const std::string& bid = bids_.NextBid();
  mail_in_.StartMailInMessage(settings_, 'B', "FIDO @ EU", "HANSMU", "Hello world", bid);
  mail_in_.WriteRoutingLine(settings_, bid);
  mail_in_.WriteMailInLine("First line");
  mail_in_.WriteMailInLine("");
  mail_in_.WriteMailInLine("Third line");
  mail_in_.EndMailInMessage();
  mail_in_.CloseMailIn();

  EXPECT_EQ(dir_.ReadFile("mail.in"), std::string("SB FIDO @ EU < HANSMU $42_DB0TRN\r\n"
                                                  "Hello world\r\n") +
                                          std::string(kRouting) +
                                          "\r\n"
                                          "First line\r\n"
                                          "\r\n"
                                          "Third line\r\n"
                                          "\r\n"
                                          "/EX\r\n");
}

TEST_F(MailInTest, MessageWithoutBidOrBody) {
  mail_in_.OpenMailIn();
  mail_in_.StartMailInMessage(settings_, 'P', "DL1ABC @ DB0XYZ", "SERVER", "Manual", "");
  mail_in_.EndMailInMessage();
  mail_in_.CloseMailIn();

  EXPECT_EQ(dir_.ReadFile("mail.in"), "SP DL1ABC @ DB0XYZ < SERVER\r\nManual\r\n\r\n/EX\r\n");
}

TEST_F(MailInTest, AppendsAfterMessagesOfAnEarlierRun) {
  const std::string earlier = "SP A < B\r\nOld\r\n\r\n/EX\r\n";
  dir_.WriteFile("MAIL.IN", earlier);
  mail_in_.OpenMailIn();
  mail_in_.StartMailInMessage(settings_, 'P', "C", "D", "New", "");
  mail_in_.EndMailInMessage();
  mail_in_.CloseMailIn();

  EXPECT_EQ(dir_.ReadFile("MAIL.IN"), earlier + "SP C < D\r\nNew\r\n\r\n/EX\r\n");
  EXPECT_FALSE(dir_.Exists("mail.in"));
}

// What follows the committed length is a stopped run's and goes before
// anything more is written, as far as the writer rolls back: a run's batch
// that was not committed never reaches FBB, nor is it imported again
// beside its repetition.
TEST_F(MailInTest, OnlyCommittedMessagesStay) {
  const auto write = [this](MailInWriter& mail_in, const char* subject) {
    mail_in.OpenMailIn();
    mail_in.StartMailInMessage(settings_, 'P', "A", "B", subject, "");
    mail_in.EndMailInMessage();
  };
  const auto message = [](const char* subject) {
    return std::string("SP A < B\r\n") + subject + "\r\n\r\n/EX\r\n";
  };
  write(mail_in_, "committed");
  mail_in_.CommitMailIn();
  write(mail_in_, "stopped");
  mail_in_.CloseMailInUnsynced();
  EXPECT_EQ(dir_.ReadFile("mail.in"), message("committed") + message("stopped"));

  MailInWriter next_run;
  write(next_run, "kept");
  const std::int64_t packet_start = next_run.Size();
  write(next_run, "rolled back with its packet");
  next_run.RollBackMailIn(packet_start);
  EXPECT_TRUE(next_run.IsOpen());
  write(next_run, "rolled back with the rest");
  next_run.CloseMailInUnsynced();
  EXPECT_EQ(dir_.ReadFile("mail.in"),
            message("committed") + message("kept") + message("rolled back with the rest"));
  next_run.RollBackMailIn();
  EXPECT_EQ(dir_.ReadFile("mail.in"), message("committed"));
  write(next_run, "kept");
  next_run.CommitMailIn();
  EXPECT_EQ(ReadCommitRecord()->MailInLength,
            static_cast<std::int64_t>((message("committed") + message("kept")).size()));

  // Handed over to FBB: a new MAIL.IN begins with nothing committed, even
  // when a run stops before its first commit.
  std::filesystem::remove(dir_.path() / "mail.in");
  MailInWriter after_hand_over;
  write(after_hand_over, "stopped");
  after_hand_over.CloseMailInUnsynced();
  MailInWriter last_run;
  last_run.DropUncommitted();
  EXPECT_EQ(dir_.ReadFile("mail.in"), "");
}

// The console's writers commit outside a run: what a stopped run left to be
// done stays for the next run to do, or its packets would be converted again.
TEST_F(MailInTest, ACommitKeepsWhatAStoppedRunLeftToBeDone) {
  WriteCommitRecord({0, {}, {}, {"IN/converted.pkt"}});
  mail_in_.OpenMailIn();
  mail_in_.StartMailInMessage(settings_, 'P', "A", "SERVER", "Manual", "");
  mail_in_.EndMailInMessage();
  mail_in_.CloseMailIn();
  const CommitRecord record = ReadCommitRecord().value();
  EXPECT_EQ(record.Deletions, std::vector<std::string>{"IN/converted.pkt"});
  EXPECT_EQ(record.MailInLength, static_cast<std::int64_t>(dir_.ReadFile("mail.in").size()));
}

// Only a missing MAIL.IN is made anew: one that is there but refused may
// hold messages whose packets are gone already, and a link's target may be
// any file of the system.
TEST_F(MailInTest, PresentButRefusedMailInStopsAndStaysAsItIs) {
  const std::string earlier = "SP A < B\r\nOld\r\n\r\n/EX\r\n";
  dir_.WriteFile("elsewhere.txt", earlier);
  const std::function<void()> make[] = {
      [&] {
        dir_.WriteFile("mail.in", earlier);
        std::filesystem::permissions(dir_.path() / "mail.in", std::filesystem::perms::owner_read);
      },
      [&] { std::filesystem::create_symlink("elsewhere.txt", dir_.path() / "mail.in"); },
      [&] { std::filesystem::create_symlink("gone.txt", dir_.path() / "mail.in"); },
  };
  for (std::size_t i = 0; i < std::size(make); ++i) {
    SCOPED_TRACE(i);
    std::filesystem::remove(dir_.path() / "mail.in");
    make[i]();
    EXPECT_EQ(RunErrorCodeOf([this] { mail_in_.OpenMailIn(); }), kFileAccessDenied);
    EXPECT_TRUE(LastErrorFile().ends_with("mail.in")) << LastErrorFile();
    EXPECT_FALSE(mail_in_.IsOpen());
    if (i != 2) {
      EXPECT_EQ(dir_.ReadFile("mail.in"), earlier);
    }
  }
  EXPECT_EQ(dir_.ReadFile("elsewhere.txt"), earlier);
  EXPECT_FALSE(dir_.Exists("gone.txt"));
}

TEST_F(MailInTest, OpenRemovesAMessageCutOffByACrash) {
  const std::string complete = "SP A < B\r\nOld\r\n\r\nbody\r\n\r\n/EX\r\n";
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"complete file untouched", complete, complete},
      {"cut in the body", complete + "SP C < D\r\nHalf\r\n\r\nsome te", complete},
      {"cut inside the end line", complete + "SP C < D\r\nHalf\r\n\r\n/E", complete},
      {"cut before the end line's CR LF", complete + "SP C < D\r\nx\r\n\r\n/EX", complete},
      {"no complete message at all", "SP C < D\r\nHalf\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("MAIL.IN", c.before);
    mail_in_.OpenMailIn();
    mail_in_.CloseMailIn();
    EXPECT_EQ(dir_.ReadFile("MAIL.IN"), c.after);
  }
}

TEST_F(MailInTest, CutOffSearchCrossesItsReadChunks) {
  // The last message end straddles the boundary of the 64 KiB block read
  // first, and the half message behind it is longer than one block.
  const std::string complete = "SP A < B\r\nOld\r\n\r\n/EX\r\n";
  const std::size_t block = 64 * 1024;
  const std::string half = "SP C < D\r\n" + std::string(block - 10 + 3, 'x');
  ASSERT_EQ(half.size(), block + 3);
  dir_.WriteFile("MAIL.IN", complete + half);
  mail_in_.OpenMailIn();
  mail_in_.StartMailInMessage(settings_, 'P', "E", "F", "New", "");
  mail_in_.EndMailInMessage();
  mail_in_.CloseMailIn();
  EXPECT_EQ(dir_.ReadFile("MAIL.IN"), complete + "SP E < F\r\nNew\r\n\r\n/EX\r\n");

  const std::string far = complete + "SP C < D\r\n" + std::string(3 * block + 17, 'y');
  dir_.WriteFile("MAIL.IN", far);
  mail_in_.OpenMailIn();
  mail_in_.CloseMailIn();
  EXPECT_EQ(dir_.ReadFile("MAIL.IN"), complete);
}

// FBB drops a 1Ah with the rest of its line and joins the next one on, so
// "/" 1Ah CR "EX" would read as "/EX": every 1Ah goes as a blank.
TEST_F(MailInTest, TextCannotEndTheMessageEarly) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"/EX", " /EX"},
      {"/ex foo", " /ex foo"},
      {"/EXIT", " /EXIT"},
      {"x\n/Ex", "x\n /Ex"},
      {"x\r/eX", "x\r /eX"},
      {"x\r\n/EX\r\n/ex", "x\r\n /EX\r\n /ex"},
      {"a /EX", "a /EX"},
      {"/E", "/E"},
      {"x\n/E", "x\n/E"},
      {"", ""},
      {"/\x1A\rEX", "/ \rEX"},
      {"\x1A/EX\x1A", " /EX "},
      {"a\x1A\n/ex", "a \n /ex"},
  };
  mail_in_.OpenMailIn();
  std::string expected;
  for (const Case& c : cases) {
    mail_in_.WriteMailInLine(c.text);
    expected += std::string(c.written) + "\r\n";
  }
  mail_in_.CloseMailIn();
  EXPECT_EQ(dir_.ReadFile("mail.in"), expected);
}

// FBB never ends a message at its subject line: a subject "/EX" is written
// as it is.
TEST_F(MailInTest, HeaderFieldsStayOnTheirLines) {
  mail_in_.OpenMailIn();
  mail_in_.StartMailInMessage(settings_, 'P', "A\rB", "C\nD", "s\r\n/EX", "");
  mail_in_.StartMailInMessage(settings_, 'P', "E", "F", "/ex", "");
  mail_in_.StartMailInMessage(settings_, 'P', "G\x1AH", "I\x1A", "/EX\x1A/EX", "");
  mail_in_.CloseMailIn();
  EXPECT_EQ(dir_.ReadFile("mail.in"),
            "SP A B < C D\r\ns  /EX\r\nSP E < F\r\n/ex\r\nSP G H < I \r\n/EX /EX\r\n");
}

TEST_F(MailInTest, RoutingLinesCarryTheirOwnNumbersAndTimes) {
  bids_.Set(7);
  mail_in_.OpenMailIn();
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      SetVirtualDateTime({1996, 3, 5, 15, 8, 0});
    }
    const std::string& bid = bids_.NextBid();
    mail_in_.StartMailInMessage(settings_, 'B', "ALL", "X", "S", bid);
    mail_in_.WriteRoutingLine(settings_, bid);
    mail_in_.EndMailInMessage();
  }
  mail_in_.CloseMailIn();
  const std::string text = dir_.ReadFile("mail.in");
  EXPECT_NE(text.find("SB ALL < X $8_DB0TRN\r\nS\r\nR:960305/1307Z @:#NDS.DEU.EU #:8 "
                      "[Tarnbridge] Tarnlink $:8_DB0TRN\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("SB ALL < X $9_DB0TRN\r\nS\r\nR:960305/1408Z @:#NDS.DEU.EU #:9 "
                      "[Tarnbridge] Tarnlink $:9_DB0TRN\r\n"),
            std::string::npos);
}

// The child of the crash test below: a run's MAIL.IN sessions with long
// lines, so buffers are written out in the middle of messages too.
TEST(MailInCrashChild, DISABLED_Run) {
  if (std::getenv("TARNBRIDGE_CRASH_AFTER") == nullptr) GTEST_SKIP();
  ResetMachine();
  UseTestPresentation();
  MainSettings settings;
  settings.BbsCall = "DB0TRN";
  MailInWriter mail_in;
  BidCounter bids;
  ASSERT_EQ(bids.LoadBidCounter(), BidFile::kLoaded);
  const std::string long_line(30000, 'x');
  for (int messages : {3, 2, 0, 1}) {
    if (messages == 0) {
      bids.SaveBidCounter();
      continue;
    }
    mail_in.OpenMailIn();
    for (int i = 0; i < messages; ++i) {
      const std::string& bid = bids.NextBid();
      mail_in.StartMailInMessage(settings, 'B', "ALL", "X", "S", bid);
      mail_in.WriteRoutingLine(settings, bid);
      mail_in.WriteMailInLine(long_line);
      mail_in.EndMailInMessage();
    }
    mail_in.CloseMailIn();
  }
}

// The numbers after "$" and "$:" in MAIL.IN: two per message.
std::vector<long> BidsIn(std::string_view text) {
  std::vector<long> bids;
  for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    const std::size_t digits = text[at + 1] == ':' ? at + 2 : at + 1;
    bids.push_back(std::strtol(std::string(text.substr(digits, 8)).c_str(), nullptr, 10));
  }
  return bids;
}

TEST(MailInCrashTest, StopAnywhereLeavesCompleteMessagesAndFreshNumbers) {
  int status = -SIGKILL;
  for (int crash_before = 1; status == -SIGKILL; ++crash_before) {
    SCOPED_TRACE(crash_before);
    ASSERT_LT(crash_before, 500);
    ScopedWorkDir dir;
    dir.WriteFile("gate_bid.bin", "10");
    status = RunCrashingChild("MailInCrashChild.DISABLED_Run", crash_before);
    ASSERT_TRUE(status == -SIGKILL || status == 0) << status;

    ResetMachine();
    MailInWriter mail_in;
    mail_in.OpenMailIn();
    mail_in.CloseMailIn();
    const std::string text = dir.Exists("mail.in") ? dir.ReadFile("mail.in") : "";
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n/EX\r\n"));
    const std::vector<long> written = BidsIn(text);
    std::size_t ends = 0;
    for (std::size_t at = text.find("\r\n/EX\r\n"); at != std::string::npos;
         at = text.find("\r\n/EX\r\n", at + 1)) {
      ++ends;
    }
    EXPECT_EQ(ends * 2, written.size());
    // Each session's messages are committed together or not at all.
    EXPECT_TRUE(ends == 0 || ends == 3 || ends == 5 || ends == 6) << ends;

    if (status == 0) {
      EXPECT_EQ(dir.ReadFile("gate_bid.bin"), "17");
      EXPECT_EQ(written.size(), 12u);
    }
    BidCounter next;
    ASSERT_EQ(next.LoadBidCounter(), BidFile::kLoaded);
    next.NextBid();
    for (long bid : written) EXPECT_LT(bid, next.Value());
    ResetMachine();
  }
}

}  // namespace
