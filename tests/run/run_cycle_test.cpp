#include "run/run_cycle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/version.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/own_files.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"
#include "support/recording_report.h"
#include "support/test_configuration.h"
#include "support/work_dir.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kHeaderStart = " * Tarnbridge 1.0n\u00DF  * 03 Feb 01  09:";
constexpr const char* kIntegrityOk = " Performing Integrity-Test...OK";
constexpr const char* kMoving = " Moving MAIL.IN to the MAIL.IN-Dir of FBB...";
// One whole message that an earlier run left for the hand-over.
constexpr const char* kWaitingMail = "SP SYSOP < SERVER\r\nHello\r\n\r\n/EX\r\n";

// A working directory that a run accepts: the four configuration files, the
// four directories and a bulletin-id file, so that no dialog is needed.
void WriteCompleteConfiguration(const ScopedWorkDir& dir) {
  for (const char* name : {"fbb", "export", "in", "out"}) dir.MakeDir(name);
  SaveTestConfiguration(TestConfiguration());
  dir.WriteFile("GATE_BID.BIN", "100");
}

class RunCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    UseVirtualClock(DateTime{2001, 2, 3, 9, 5, 7});
    WriteCompleteConfiguration(dir_);
    ClearTestTranscript();
  }
  void TearDown() override { UseRealClock(); }

  static int Run(bool unattended) {
    return RunGuarded([unattended] { RunGateway(unattended); });
  }

  static int CountLines(std::string_view prefix) {
    const Lines& lines = TestTranscript();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [prefix](const auto& line) {
      return line.starts_with(prefix);
    }));
  }

  // The place of the first line that starts with prefix; -1 when none does.
  static long PlaceOf(std::string_view prefix) {
    const Lines& lines = TestTranscript();
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [prefix](const auto& line) { return line.starts_with(prefix); });
    return it == lines.end() ? -1 : it - lines.begin();
  }

  static bool ScreenIsClear() {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        if (CellChar(column, row) != ' ' || CellAttr(column, row) != StartupTextAttr) return false;
      }
    }
    return true;
  }

  ScopedWorkDir dir_;
};

TEST_F(RunCycleTest, AnUnattendedRunConvertsOnceHandsOverAndEnds) {
  dir_.WriteFile("mail.in", kWaitingMail);

  EXPECT_EQ(Run(true), 0);

  EXPECT_EQ(CountLines(kHeaderStart), 1);
  const long header = PlaceOf(kHeaderStart);
  const long integrity = PlaceOf(kIntegrityOk);
  const long saving = PlaceOf(" Saving BID to GATE_BID.BIN");
  const long moving = PlaceOf(kMoving);
  EXPECT_GE(header, 0);
  EXPECT_GT(integrity, header);
  EXPECT_GT(saving, integrity);
  EXPECT_GT(moving, saving);
  EXPECT_EQ(dir_.ReadFile("fbb/mail.in"), kWaitingMail);
  EXPECT_FALSE(dir_.Exists("mail.in"));
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "102");
  EXPECT_TRUE(dir_.Exists("tarnbr.log"));

  EXPECT_EQ(RecordedDelays(), std::vector<unsigned>{});
  EXPECT_TRUE(ScreenIsClear());
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowBottom(), kScreenRows);
}

// Nobody watches an unattended run: no splash, no sweep, no pause over the
// warning or after the run. The console keeps each of them.
TEST_F(RunCycleTest, OnlyTheConsoleRunPauses) {
  struct Case {
    bool unattended;
    std::vector<unsigned> delays;  // splash, warning, after the run, after the redraw
    int retrace_waits;             // the sweep's frames
  };
  for (const Case& c : {Case{true, {}, 0}, Case{false, {1000, 10000, 2500, 1000}, 42}}) {
    SCOPED_TRACE(c.unattended ? "unattended" : "console");
    ClearTestTranscript();
    ClearClockRecord();
    // FBB has not imported the MAIL.IN handed over before: the warning.
    dir_.WriteFile("fbb/mail.in", "old");
    if (!c.unattended) ScriptKeys({0, scan::kF6});
    EXPECT_EQ(Run(c.unattended), 0);
    EXPECT_EQ(CountLines(">> WARNING: There is still an unimported MAIL.IN"), 1);
    EXPECT_EQ(RecordedDelays(), c.delays);
    EXPECT_EQ(RetraceWaitCount(), c.retrace_waits);
  }
}

// A missing GATE_BID.BIN brings the first-run dialog before the export run;
// yes starts the numbers at 1 and the run goes on, no ends the program.
TEST_F(RunCycleTest, AMissingBidFileAsksBeforeTheRunConverts) {
  const char* question = "    Are you running this version for the first time?  (y/n)";
  std::filesystem::remove(dir_.path() / "GATE_BID.BIN");
  ScriptKeys("y");
  EXPECT_EQ(Run(true), 0);
  EXPECT_GT(PlaceOf(question), PlaceOf(kIntegrityOk));
  EXPECT_GT(PlaceOf(">> NOT FOUND : Exportfile EXPORT\\FBBMAIL"), PlaceOf(question));
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2");
  EXPECT_TRUE(dir_.Exists("tarnbr.log"));

  std::filesystem::remove(dir_.path() / "gate_bid.bin");
  std::filesystem::remove(dir_.path() / "tarnbr.log");
  ClearTestTranscript();
  ScriptKeys("nn");
  EXPECT_EQ(Run(true), 0);
  EXPECT_GE(PlaceOf(" Program halted"), 0);
  EXPECT_EQ(PlaceOf(">> NOT FOUND : Exportfile"), -1);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
  EXPECT_FALSE(dir_.Exists("tarnbr.log"));
}

// A missing GATE_BID.BIN is a question to the sysop, asked through the
// run's report: a yes starts the numbers at 1, a no ends the program
// before anything is converted.
TEST_F(RunCycleTest, AMissingBidFileIsAskedThroughTheReport) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed);
    for (const char* name : {"GATE_BID.BIN", "gate_bid.bin"}) {
      std::filesystem::remove(dir_.path() / name);
    }
    dir_.WriteFile("export/fbbmail", "SB ALL @ EU < XX9ZZ\nSubject\n\nText\n/EX\n");
    Configuration config = LoadConfiguration();
    MenuState menu;
    MailInWriter mail_in;
    RecordingReport report;
    report.first_run_confirmed = confirmed;
    EXPECT_EQ(RunGuarded([&] { ConversionRun(config, menu, mail_in, report); }), 0);
    EXPECT_EQ(report.first_run_asks, 1);
    if (!confirmed) {
      EXPECT_EQ(report.lines, Lines{});
      EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
      EXPECT_TRUE(dir_.Exists("export/fbbmail"));
      continue;
    }
    ASSERT_EQ(report.lines.size(), 5u);
    EXPECT_TRUE(report.lines[0].starts_with(" Creating OUT\\FBF")) << report.lines[0];
    EXPECT_EQ(Lines(report.lines.begin() + 1, report.lines.end()),
              (Lines{"", " Deleting FBBMAIL... (FBB-EXPORTFILE)", " Saving BID to GATE_BID.BIN",
                     " Creating new LOG-file..."}));
    EXPECT_EQ(report.bars, std::vector<RunBar>{RunBar::kExport});
    EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "2");
    EXPECT_FALSE(dir_.Exists("export/fbbmail"));
  }
}

TEST_F(RunCycleTest, AMessageCutOffByAnEarlierRunIsNotHandedOver) {
  // A full disk stopped the last run inside its INFO bulletin; this run
  // writes nothing into MAIL.IN itself.
  dir_.WriteFile("mail.in",
                 std::string(kWaitingMail) + "SB INFO @ FIDO < SERVER $7_PI8ABC\r\nINFO Pac");
  EXPECT_EQ(Run(true), 0);
  EXPECT_GE(PlaceOf(kMoving), 0);
  EXPECT_EQ(dir_.ReadFile("fbb/mail.in"), kWaitingMail);
}

TEST_F(RunCycleTest, NoHandOverWithoutMailInOrWhileBlocked) {
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(PlaceOf(kMoving), -1);

  ClearTestTranscript();
  // FBB has not yet imported the MAIL.IN handed over before.
  dir_.WriteFile("mail.in", kWaitingMail);
  dir_.WriteFile("fbb/mail.in", "old");
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(CountLines(kHeaderStart), 1);
  EXPECT_EQ(PlaceOf(kMoving), -1);
  EXPECT_EQ(dir_.ReadFile("mail.in"), kWaitingMail);
  EXPECT_EQ(dir_.ReadFile("fbb/mail.in"), "old");
}

TEST_F(RunCycleTest, EachGoMakesOneRunAndTheMenuEndsTheProgram) {
  // F6, the character "@" (40h, like F6), F6; then the keys run out, which
  // reads as Esc and leaves the menu.
  ScriptKeys({0, scan::kF6, '@', 0, scan::kF6});
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(CountLines(kHeaderStart), 3);
  EXPECT_EQ(CountLines(kIntegrityOk), 3);
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "106");
  EXPECT_EQ(std::count(RecordedDelays().begin(), RecordedDelays().end(), 2500u), 3);
  EXPECT_TRUE(ScreenIsClear());
}

TEST_F(RunCycleTest, AnUnsavedEditServesTheNextRunAndTheReloadDropsIt) {
  // F3 opens the settings editor, F1 edits: a "0" typed over OrigZone, Enter
  // stores it, Esc ends editing, F7 leaves without saving; GO! runs.
  ScriptKeys({0, scan::kF3, 0, scan::kF1, '0', kEnter, kEsc, 0, scan::kF7, 0, scan::kF6,
              // the second cycle reloads the file: GO! now passes the test
              0, scan::kF6});
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(CountLines(kHeaderStart), 2);
  EXPECT_EQ(CountLines(" FAILED: Zone/Net or Node not set!"), 1);
  EXPECT_EQ(CountLines(kIntegrityOk), 1);
  EXPECT_LT(PlaceOf(" FAILED: Zone/Net or Node not set!"), PlaceOf(kIntegrityOk));
  EXPECT_EQ(LoadConfiguration().Settings.OrigZone, 2) << "the edit was not saved";
}

TEST_F(RunCycleTest, AFailedTestInAnUnattendedRunWaitsForTheSysop) {
  Configuration config = LoadConfiguration();
  config.Settings.Origin.clear();
  SaveMainSettings(config);
  ScriptKeys({0, scan::kF6});  // GO!: a new cycle and a new test; then Esc
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(CountLines(kHeaderStart), 2);
  EXPECT_EQ(CountLines(" FAILED: Origin-line not set!"), 2);
  EXPECT_EQ(std::count(RecordedDelays().begin(), RecordedDelays().end(), 10000u), 2);
  EXPECT_EQ(std::count(RecordedDelays().begin(), RecordedDelays().end(), 2500u), 0);
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "100");
}

// The editors save text fields padded with blanks to their masks; the run
// trims them before the test and the hand-over use them.
TEST_F(RunCycleTest, FieldsSavedWithPaddingAreTrimmedForTheRun) {
  Configuration config = LoadConfiguration();
  config.Settings.MailInDir.resize(50, ' ');
  config.Settings.BbsCall.resize(6, ' ');
  config.Settings.Origin.resize(66, ' ');
  SaveMainSettings(config);
  dir_.WriteFile("mail.in", kWaitingMail);
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(CountLines(kIntegrityOk), 1);
  EXPECT_EQ(dir_.ReadFile("fbb/mail.in"), kWaitingMail);
  EXPECT_EQ(LoadConfiguration().Settings.MailInDir, config.Settings.MailInDir)
      << "the run trims its own value, not the file";
}

// Only what carries this installation's mark is its own: a sysop's file or
// another gateway's copy that merely looks alike stays.
TEST_F(RunCycleTest, ARunRemovesWhatAStoppedRunLeftAndNothingElse) {
  const std::string own = "." + OwnMark() + ".4711-0.tmp";
  dir_.WriteFile("out/fbfabcde.pkt." + OwnMark() + ".tmp", "half");
  dir_.WriteFile("out/FBFQWERT.PKT." + OwnMark() + ".TMP", "half");
  dir_.WriteFile("out/fbfzzzzz.pkt", "a packet the mailer has not sent");
  dir_.WriteFile("out/other.pkt." + OwnMark() + ".tmp", "not a packet name");
  dir_.WriteFile("out/FBFnotes.pkt.tmp", "the sysop's");
  dir_.WriteFile("out/fbfabcde.pkt.tb1.2.tmp", "another gateway's packet");
  dir_.WriteFile(".gate_bid.bin" + own, "1");
  dir_.WriteFile("fbb/.MAIL.IN" + own, "half a move");
  dir_.WriteFile(".gate_bid.bin.tmp", "the sysop's");
  dir_.WriteFile(".gate_bbs.cfg.tmp", "the sysop's");
  dir_.WriteFile("fbb/.mail.in.tmp", "the sysop's");
  dir_.WriteFile("fbb/.mail.in.tb1.2.4711-0.tmp", "another gateway's move");
  EXPECT_EQ(Run(true), 0);
  for (const std::string& gone : std::vector<std::string>{
           "out/fbfabcde.pkt." + OwnMark() + ".tmp", "out/FBFQWERT.PKT." + OwnMark() + ".TMP",
           ".gate_bid.bin" + own, "fbb/.MAIL.IN" + own}) {
    EXPECT_FALSE(dir_.Exists(gone)) << gone;
  }
  for (const std::string& kept : std::vector<std::string>{
           "out/fbfzzzzz.pkt", "out/other.pkt." + OwnMark() + ".tmp", "out/FBFnotes.pkt.tmp",
           "out/fbfabcde.pkt.tb1.2.tmp", ".gate_bid.bin.tmp", ".gate_bbs.cfg.tmp",
           "fbb/.mail.in.tmp", "fbb/.mail.in.tb1.2.4711-0.tmp"}) {
    EXPECT_TRUE(dir_.Exists(kept)) << kept;
  }
}

// The hand-over holds FBB's lock beside MAIL.IN: while FBB (or another
// gateway) holds it, MAIL.IN waits here; a lock that this gateway's stopped
// run left is removed, and one an hour old counts for nothing.
TEST_F(RunCycleTest, TheHandOverWaitsForFbbsLockBesideMailIn) {
  struct Case {
    const char* what;
    std::string lock;  // the text of fbb/mail.lck
    bool old;
    bool moved;
  };
  const Case cases[] = {
      {"FBB importing", "", false, false},
      {"another gateway's hand-over", "Tarnbridge tb1.2 4711\n", false, false},
      {"this gateway's stopped hand-over", "Tarnbridge " + OwnMark() + " 4711\n", false, true},
      {"FBB's lock of two hours", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTestTranscript();
    std::filesystem::remove(dir_.path() / "fbb/mail.in");
    dir_.WriteFile("mail.in", kWaitingMail);
    dir_.WriteFile("fbb/mail.lck", c.lock);
    if (c.old) {
      std::filesystem::last_write_time(
          dir_.path() / "fbb/mail.lck",
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    }
    EXPECT_EQ(Run(true), 0);
    EXPECT_EQ(dir_.Exists("fbb/mail.in"), c.moved);
    EXPECT_EQ(dir_.Exists("mail.in"), !c.moved);
    EXPECT_EQ(CountLines(" MAIL.IN is locked by FBB, left for the next run"), c.moved ? 0 : 1);
    // The gateway's own lock is gone with the move; another's stays.
    EXPECT_EQ(dir_.Exists("fbb/mail.lck"), !c.moved);
  }
}

// Another process's run, as a lock held on its own open file.
TEST_F(RunCycleTest, WhileAnotherRunHoldsTheLockNoRunStarts) {
  const int other = open("tarnbr.lck", O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(CountLines(" Another run of the gateway is in progress, nothing done"), 1);
  EXPECT_EQ(CountLines(kHeaderStart), 0);

  ClearTestTranscript();
  ScriptKeys({0, scan::kF6});
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(CountLines("     * ANOTHER RUN OF THE GATEWAY IS IN PROGRESS *"), 1);
  EXPECT_EQ(CountLines(kHeaderStart), 0);
  EXPECT_EQ(dir_.ReadFile("GATE_BID.BIN"), "100");

  close(other);
  ClearTestTranscript();
  EXPECT_EQ(Run(true), 0);
  EXPECT_EQ(CountLines(kIntegrityOk), 1);
}

TEST_F(RunCycleTest, RunHeaderNamesTheVersionAndTheTime) {
  EXPECT_EQ(kVersionText, "Tarnbridge 1.0n\xE1");
  EXPECT_EQ(RunHeader(), " * Tarnbridge 1.0n\xE1  * 03 Feb 01  09:05:07");
}

// The built program, run as FBB's batch job would: no terminal, standard
// input at its end.
struct ProgramResult {
  int exit_code = -1;
  std::string output;
};

ProgramResult RunBinary(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv = {const_cast<char*>(TARNBRIDGE_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TARNBRIDGE_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  ProgramResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool HasLine(const std::string& output, std::string_view line) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view candidate(output.data() + start, end - start);
    if (candidate.ends_with('\r')) candidate.remove_suffix(1);
    if (candidate == line) return true;
    start = end + 1;
  }
  return false;
}

TEST(ProgramTest, AShortUserFileIsReportedOnStandardOutputAndTheExitCodeIsOne) {
  ScopedWorkDir dir;
  WriteCompleteConfiguration(dir);
  dir.WriteFile("GATE_USR.CFG", std::string(100, '\0'));
  const ProgramResult result = RunBinary({"run"});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_TRUE(HasLine(result.output, "OOPS! Tarnbridge has detected an fatal error."))
      << result.output;
  EXPECT_NE(result.output.find("Runtime Error 100 occured at $"), std::string::npos);
  EXPECT_TRUE(HasLine(result.output, " Error: Disk Read Error")) << result.output;
}

TEST(ProgramTest, AnUnattendedRunLeavesATranscript) {
  ScopedWorkDir dir;
  WriteCompleteConfiguration(dir);
  const ProgramResult result = RunBinary({"run"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find(" * Tarnbridge 1.0n\u00DF  * "), std::string::npos) << result.output;
  EXPECT_TRUE(HasLine(result.output, kIntegrityOk)) << result.output;
  EXPECT_EQ(dir.ReadFile("GATE_BID.BIN"), "102");
}

TEST(ProgramTest, HelpAndVersionMakeNoRun) {
  ScopedWorkDir dir;
  WriteCompleteConfiguration(dir);
  const ProgramResult help = RunBinary({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: tarnbridge")) << help.output;
  const ProgramResult version = RunBinary({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "tarnbridge 1.0n\n");
  EXPECT_EQ(dir.ReadFile("GATE_BID.BIN"), "100");
  EXPECT_FALSE(dir.Exists("tarnbr.log"));
}

}  // namespace
