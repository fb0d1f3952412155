/*
 * Runs HealthCheck in a scratch working directory and compares the lines it hands to its callback,
 * and the status it returns, with what the state on disk should give. The fixture sets up a
 * gateway that would run; tests then change settings or files as they need, call Check() and look
 * at lines_ and status_. Settings reach the check only through the saved files, so a change must
 * be saved before Check(). The first reported line sums up the result, and the lines after it give
 * the single findings.
 */
#include "run/health_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "mail/commit_record.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"
#include "support/record_bytes.h"
#include "support/test_configuration.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The test's own user, who owns its working directory.
std::string Me() {
  // Takes the effective user, because that is the id the system goes by when it decides on file
  // access.
  return getpwuid(geteuid())->pw_name;
}

// A type-2 packet header (58 bytes) to zone:net/node.point; the message
// part does not matter to the check.
std::string PacketTo(unsigned zone, unsigned net, unsigned node, unsigned point) {
  // Starts from zeros, so a field not set below reads as 0. The zone is written twice, at 36 and
  // at 48; PacketTo(2, 280, 100, 5) makes a packet for 2:280/100.5, the fixture's own address.
  std::string header(58, '\0');
  PutWord(header, 2, node);
  PutWord(header, 18, 2);
  PutWord(header, 22, net);
  PutWord(header, 36, zone);
  PutWord(header, 48, zone);
  PutWord(header, 52, point);
  // The length is passed because the literal would otherwise end at its first zero byte. The whole
  // packet is 60 bytes.
  return header + std::string("\0\0", 2);
}

// Two messages as FBB exports them: header line, subject, text, "/EX".
constexpr std::string_view kTwoMessages =
    "SB PACKET @ EU < DL9XYZ $4711_DB0ABC\r\nMeeting\r\nR:261220/1712Z @:DB0TRB\r\n\r\n"
    "Text\r\n/EX\r\nSP FIDO < DL1ABC $20417_DB0TRB\r\nRe: gateway\r\n@AREA:NETMAIL\r\n/EX\r\n";

class HealthCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    // The settings name these directories in upper case (FBB, EXPORT, IN, OUT), so the tests also
    // depend on names being found whatever their case.
    for (const char* name : {"fbb", "export", "in", "out"}) dir_.MakeDir(name);
    Configuration config = TestConfiguration();
    // A point of our own, so that the addresses line shows it is printed.
    config.Settings.OrigPoint = 5;
    SaveTestConfiguration(config);
    // The number in this file comes back in the report as "GATE_BID.BIN holds 100".
    dir_.WriteFile("GATE_BID.BIN", "100");
  }

  // The settings on disk changed; the check loads them itself.
  template <typename Change>
  static void ChangeSettings(Change change) {
    // Starts from what is saved now, so settings that the change does not touch keep their values,
    // and successive calls add up.
    Configuration config = LoadConfiguration();
    change(config.Settings);
    SaveMainSettings(config);
  }

  // Empties lines_ first, so a test that checks twice sees only the second report. The callback
  // keeps the lines in the order they arrive, which the tests rely on when they compare
  // neighbouring lines.
  Lines Check() {
    lines_.clear();
    status_ = HealthCheck([this](const std::string& line) { lines_.push_back(line); });
    return lines_;
  }

  // Compares whole lines, so a finding with another prefix or a longer text does not match.
  bool Has(std::string_view line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

  ScopedWorkDir dir_;
  Lines lines_;
  // Starts as kUnknown, so a test that forgot to call Check() could not pass for kOk.
  CheckStatus status_ = CheckStatus::kUnknown;
};

// Compares the complete report, so that an added, lost, reworded or reordered line fails here; the
// other tests look only at the lines they are about.
TEST_F(HealthCheckTest, ACompleteIdleGatewayWouldRun) {
  EXPECT_EQ(
      Check(),
      (Lines{
          "TARNBRIDGE OK - a run would go ahead",
          "info    gateway user: " + Me() + ", the owner of the working directory",
          "ok      integrity: configuration files (GATE_BBS.CFG, GATE_USR.CFG, GATE_ARP.CFG, "
          "GATE_ARF.CFG)",
          "ok      integrity: directories (.PKT GetDIR \"IN\", .PKT PutDIR \"OUT\", MAIL.IN-DIR "
          "\"FBB\", FBB-ExportfileDIR \"EXPORT\")",
          "ok      integrity: BBS call and H-Route (PacketCall \"PI8ABC\", H-Route "
          "\"PI8ABC.#ZH.NLD.EU\")",
          "ok      integrity: origin line (Origin \"Gateway Hilversum\")",
          "ok      integrity: addresses (Orig 2:280/100.5, Dest 2:280/1.0)",
          "ok      integrity: FidoNet @-name (Fidomail to \"FIDO\")",
          "ok      integrity: Internet gate mode (FidoNet<>InterNet Gate \"0\")",
          "ok      integrity: Elcom Internet gateway (FidoNet<>InterNet Gate \"0\", ElCom "
          "0:0/0.0)",
          "ok      integrity: Reserved Internet gateway (FidoNet<>InterNet Gate \"0\", Resvd "
          "0:0/0.0)",
          "ok      bulletin ids: GATE_BID.BIN holds 100",
          "ok      run lock: no other run holds tarnbr.lck",
          "ok      directory: working directory writable for " + Me(),
          "ok      directory: FBB-ExportfileDIR \"EXPORT\" writable for " + Me(),
          "ok      directory: .PKT PutDIR \"OUT\" writable for " + Me(),
          "ok      directory: .PKT GetDIR \"IN\" writable for " + Me(),
          "ok      directory: MAIL.IN-DIR \"FBB\" writable for " + Me(),
          "info    FBBMAIL: none waits in EXPORT",
          "info    FBB lock: FBB does not hold FBBMAIL.lck",
          "info    packets: 0 in IN, 0 for this node, 0 skipped",
          "ok      MAIL.IN: none waits unimported in FBB",
          "info    last run: TARNBR.LOG not found",
          "ok      result: a run would go ahead",
      }));
  EXPECT_EQ(status_, CheckStatus::kOk);
  // The findings go out through the callback alone; the caller decides where they are shown.
  EXPECT_TRUE(TestTranscript().empty()) << "the console was written to";
}

// Breaks three settings at once to show that the check goes on after a failure: the directories,
// the origin line and the Elcom gateway are all reported, while the addresses still pass. Mode "1"
// fails because it needs an Elcom address and the saved one is 0:0/0.0.
TEST_F(HealthCheckTest, FailedChecksNameTheirSettingAndStopTheRun) {
  ChangeSettings([](MainSettings& s) {
    s.Origin.clear();
    s.UucpGateMode = "1";
    s.PktGetDir = "NOWHERE";
  });
  Check();
  EXPECT_EQ(status_, CheckStatus::kCritical);
  for (const char* line :
       {"FAILED  integrity: directories (.PKT GetDIR \"NOWHERE\", .PKT PutDIR \"OUT\", "
        "MAIL.IN-DIR \"FBB\", FBB-ExportfileDIR \"EXPORT\"): 1 or more DIRs not found or not set !",
        "FAILED  integrity: origin line (Origin \"\"): Origin-line not set!",
        "FAILED  integrity: Elcom Internet gateway (FidoNet<>InterNet Gate \"1\", ElCom 0:0/0.0): "
        "Wrong Elcom FidoNet<>InterNet Gateway Adress!",
        "ok      integrity: addresses (Orig 2:280/100.5, Dest 2:280/1.0)",
        "FAILED  result: a run would not go ahead"}) {
    EXPECT_TRUE(Has(line)) << line;
  }
  // The summary joins the failures with "; " in the order of their lines, leaving out the "FAILED"
  // prefix and the checks that passed.
  EXPECT_EQ(lines_.front(),
            "TARNBRIDGE CRITICAL - a run would not go ahead: integrity: directories (.PKT GetDIR "
            "\"NOWHERE\", .PKT PutDIR \"OUT\", MAIL.IN-DIR \"FBB\", FBB-ExportfileDIR "
            "\"EXPORT\"): 1 or more DIRs not found or not set !; integrity: origin line (Origin "
            "\"\"): Origin-line not set!; integrity: Elcom Internet gateway (FidoNet<>InterNet "
            "Gate \"1\", ElCom 0:0/0.0): Wrong Elcom FidoNet<>InterNet Gateway Adress!");
  EXPECT_FALSE(Has("info    packets: 0 in NOWHERE, 0 for this node, 0 skipped"))
      << "a directory the integrity test finds missing is not looked into";
}

// Blanks count as nothing: an origin of two blanks is reported as "" and fails, while "PI8ABC  "
// passes and is shown without its trailing blanks.
TEST_F(HealthCheckTest, TheTrimmedSettingsAreChecked) {
  ChangeSettings([](MainSettings& s) {
    s.Origin = "  ";
    s.BbsCall = "PI8ABC  ";
  });
  Check();
  EXPECT_TRUE(Has("FAILED  integrity: origin line (Origin \"\"): Origin-line not set!"));
  EXPECT_TRUE(
      Has("ok      integrity: BBS call and H-Route (PacketCall \"PI8ABC\", H-Route "
          "\"PI8ABC.#ZH.NLD.EU\")"));
}

TEST_F(HealthCheckTest, AnotherRunHoldingTheLockIsAWarning) {
  dir_.WriteFile("tarnbr.lck", "");
  // A flock belongs to the open file, not to the process, so this descriptor keeps the check out
  // just as another process would.
  const int run = open("tarnbr.lck", O_RDONLY | O_CLOEXEC);
  // LOCK_NB lets the test fail at once instead of hanging should the lock be taken already.
  ASSERT_EQ(flock(run, LOCK_EX | LOCK_NB), 0);
  Check();
  // Closing the descriptor gives up the lock; it has to stay open until Check() has returned.
  close(run);
  EXPECT_TRUE(Has("warning run lock: another run holds tarnbr.lck: a run now does nothing"));
  EXPECT_TRUE(Has("warning result: a run would go ahead, with the warnings above"));
  EXPECT_EQ(lines_.front(),
            "TARNBRIDGE WARNING - a run would go ahead, but run lock: another run holds "
            "tarnbr.lck: a run now does nothing");
  EXPECT_EQ(status_, CheckStatus::kWarning);
}

TEST_F(HealthCheckTest, TheExportFileItsSizeMessagesAndLock) {
  struct Case {
    const char* what;
    std::string_view contents;
    bool locked;
    // The size written out by hand, compared with the real one before the check, so that an edit
    // to the sample text shows up as such and not as a wrong report.
    std::string expected_size;
    Lines expected;
    CheckStatus status;
  };
  // Cutting 5 bytes takes off the last "/EX" and its line end, 150 - 5 = 145, and the unfinished
  // message still counts, giving 2. The 5-byte file also counts as one message, but gets a warning
  // because a run would delete it.
  const Case cases[] = {
      {"two messages",
       kTwoMessages,
       false,
       "150",
       {"info    FBBMAIL: EXPORT\\FBBMAIL waits: 150 bytes, 2 messages",
        "info    FBB lock: FBB does not hold FBBMAIL.lck"},
       CheckStatus::kOk},
      {"the last message cut off",
       kTwoMessages.substr(0, kTwoMessages.size() - 5),
       true,
       "145",
       {"info    FBBMAIL: EXPORT\\FBBMAIL waits: 145 bytes, 2 messages",
        "info    FBB lock: FBB holds FBBMAIL.lck: a run leaves FBBMAIL for the next one"},
       CheckStatus::kOk},
      {"too small",
       "S\r\n/E",
       false,
       "5",
       {"warning FBBMAIL: EXPORT\\FBBMAIL waits: 5 bytes, 1 messages; a run deletes it as too "
        "small to hold a message",
        "info    FBB lock: FBB does not hold FBBMAIL.lck"},
       CheckStatus::kWarning},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("export/fbbmail", c.contents);
    ASSERT_EQ(std::to_string(c.contents.size()), c.expected_size) << c.what;
    if (c.locked) dir_.WriteFile("export/FBBMAIL.LCK", "");
    Check();
    // Skips the summary line, which repeats the text of a warning and would otherwise be found
    // first in the "too small" case.
    const auto at = std::find_if(lines_.begin(), lines_.end(), [](const std::string& l) {
      return l.find("FBBMAIL:") != std::string::npos && !l.starts_with("TARNBRIDGE ");
    });
    // Makes sure that two lines are there before at + 2 is formed; a search that found nothing
    // gives a distance of 0 and stops here.
    ASSERT_GE(std::distance(at, lines_.end()), 2) << c.what;
    EXPECT_EQ(Lines(at, at + 2), c.expected) << c.what;
    EXPECT_EQ(status_, c.status) << c.what << ": FBBMAIL never stops a run";
    // Removes the lock so that the next case starts without one; where none was written, this does
    // nothing.
    fs::remove("export/FBBMAIL.LCK");
  }
  // The file still holds the contents of the last case, which shows that the check only reads it,
  // even where a run would delete it.
  EXPECT_EQ(dir_.ReadFile("export/fbbmail"), "S\r\n/E") << "the check changed FBBMAIL";
}

// Of the seven entries, notes.txt and the directory e.pkt are left out, which makes 5 packets:
// a.pkt and B.PKT are for this node, and c, d and f are skipped, 2 + 3 = 5.
TEST_F(HealthCheckTest, InboundPacketsForThisNodeAndTheSkippedOnesWithTheirReasonAndAddress) {
  dir_.WriteFile("in/a.pkt", PacketTo(2, 280, 100, 5));
  dir_.WriteFile("in/B.PKT", PacketTo(2, 280, 100, 5));
  // Differs from this node's address only in the point, 0 instead of 5, which is enough to make it
  // someone else's.
  dir_.WriteFile("in/c.pkt", PacketTo(2, 280, 100, 0));
  // One byte short of the 58-byte header, so no address is taken from it and the report calls it
  // unknown.
  dir_.WriteFile("in/d.pkt", PacketTo(2, 280, 100, 5).substr(0, 57));
  dir_.WriteFile("in/notes.txt", "x");
  dir_.MakeDir("in/e.pkt");  // no file: the run's search does not list it
  // The link's target does not exist. The entry is still counted and reported, not passed over.
  fs::create_symlink("gone", "in/f.pkt");
  Check();
  const Lines expected = {
      "info    packets: 5 in IN, 2 for this node, 3 skipped",
      "warning packet: c.pkt: not addressed to me (for 2:280/100.0): left in the inbound",
      "warning packet: d.pkt: not addressed to me (for an unknown address): left in the inbound",
      "warning packet: f.pkt: cannot be read (for an unknown address): a link, no regular file "
      "or not readable for " +
          Me() + ", left in the inbound"};
  const auto at = std::find(lines_.begin(), lines_.end(), expected[0]);
  ASSERT_GE(std::distance(at, lines_.end()), 4) << ::testing::PrintToString(lines_);
  EXPECT_EQ(Lines(at, at + 4), expected);
  EXPECT_EQ(status_, CheckStatus::kWarning);
}

TEST_F(HealthCheckTest, AnUnimportedMailInIsAWarningOnly) {
  dir_.WriteFile("fbb/mail.in", "SP X < Y\r\n/EX\r\n");
  Check();
  EXPECT_TRUE(
      Has("warning MAIL.IN: an unimported MAIL.IN waits in FBB: a run converts no packets "
          "and hands no MAIL.IN over"));
  EXPECT_TRUE(Has("warning result: a run would go ahead, with the warnings above"));
  EXPECT_EQ(status_, CheckStatus::kWarning);
}

// The files named in the record are not created here: the counts in the warning, 1 rename and 2
// deletions, come from the record's own lists.
TEST_F(HealthCheckTest, ACommitAStoppedRunLeftUndoneIsAWarningAndADoneOneNothing) {
  CommitRecord record;
  record.MailInLength = 120;
  record.Renames = {{"out/fbfabcde.pkt.tmp", "out/fbfabcde.pkt"}};
  record.Deletions = {"in/a.pkt", "export/fbbmail.run"};
  WriteCommitRecord(record);
  Check();
  EXPECT_TRUE(
      Has("warning commit: the next run finishes what a stopped run committed: 1 renames, 2 "
          "deletions"))
      << ::testing::PrintToString(lines_);
  EXPECT_EQ(status_, CheckStatus::kWarning);

  // MailInLength stays at 120, so the second record shows that empty lists alone make a commit
  // count as done.
  record.Renames.clear();
  record.Deletions.clear();
  WriteCommitRecord(record);
  Check();
  EXPECT_EQ(status_, CheckStatus::kOk) << ::testing::PrintToString(lines_);
  EXPECT_TRUE(std::none_of(lines_.begin(), lines_.end(), [](const std::string& line) {
    return line.find("commit:") != std::string::npos;
  }));
}

// The log holds two runs of three lines each. The expected lines are those of the later one, with
// BID 108, and come without the log's line ends.
TEST_F(HealthCheckTest, TheLastRunsRecordIsTheLogsLastThreeLines) {
  dir_.WriteFile("tarnbr.log",
                 "***** TARNBR LOGFILE\r\n\r\n"
                 "01 Feb 01  09:00:00 F>P MsgType 1/2/3/4: 0/0/0/0\r\n"
                 "P>F Packet/Echom./Netm./Email/Server: 0/0/0/0/0\r\n"
                 "Last BID: 7,S.Version: X  Total MSG.: 0\r\n"
                 "03 Feb 01  09:05:07 F>P MsgType 1/2/3/4: 1/0/2/0\r\n"
                 "P>F Packet/Echom./Netm./Email/Server: 1/0/1/1/3\r\n"
                 "Last BID: 108,S.Version: X  Total MSG.: 9\r\n");
  Check();
  const Lines expected = {"info    last run: 03 Feb 01  09:05:07 F>P MsgType 1/2/3/4: 1/0/2/0",
                          "info    last run: P>F Packet/Echom./Netm./Email/Server: 1/0/1/1/3",
                          "info    last run: Last BID: 108,S.Version: X  Total MSG.: 9"};
  const auto at = std::find(lines_.begin(), lines_.end(), expected[0]);
  ASSERT_GE(std::distance(at, lines_.end()), 3) << ::testing::PrintToString(lines_);
  EXPECT_EQ(Lines(at, at + 3), expected);
}

}  // namespace
