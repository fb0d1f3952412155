// Two runs at once in one installation (cron starting while another run, or
// the console's GO!, is still busy): the real program, twice, started close
// together. Only one may convert; the other says so and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.h"
#include "support/crash_gateway.h"
#include "support/stopped_run.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kBusyLine[] = " Another run of the gateway is in progress, nothing done";
constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";

// Every file below root with its contents.
std::map<fs::path, std::string> Snapshot(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path()] = crash::ReadBytes(entry.path());
  }
  return files;
}

// The program started in `dir` with its output into `output` and its
// changes to the file system listed in `trace`.
pid_t StartProgram(const fs::path& dir, const fs::path& output, const fs::path& trace) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(126);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("TARNBRIDGE_CRASH_TRACE", trace.c_str(), 1);
  unsetenv("TARNBRIDGE_CRASH_AFTER");
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  execl(TARNBRIDGE_BINARY, TARNBRIDGE_BINARY, "run", static_cast<char*>(nullptr));
  _exit(127);
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The number of each bulletin id and the largest of them.
long LargestBulletinId(const std::vector<std::string>& imports) {
  long largest = 0;
  for (const std::string& text : imports) {
    std::string problem;
    const auto messages = crash::ParseMailIn(text, &problem);
    if (!messages) continue;
    for (const crash::MailInMessage& m : *messages) {
      if (!m.bid_id.empty()) largest = std::max(largest, std::stol(m.bid_id));
    }
  }
  return largest;
}

// Each token of an inbound message, counted over everything FBB imported.
std::map<std::string, int> TokenCounts(const std::vector<std::string>& imports) {
  std::map<std::string, int> counts;
  for (const std::string& text : imports) {
    std::string problem;
    const auto messages = crash::ParseMailIn(text, &problem);
    if (!messages) continue;
    for (const crash::MailInMessage& m : *messages) {
      for (std::size_t at = m.body.find("token "); at != std::string::npos;
           at = m.body.find("token ", at + 1)) {
        const std::size_t end = m.body.find("\r\n", at);
        ++counts[m.body.substr(at + 6, end - at - 6)];
      }
    }
  }
  return counts;
}

}  // namespace

TEST(ConcurrencyTest, ARunFindingTheLockHeldChangesNothingAndSaysSo) {
  crash::ScratchDir dir;
  crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
  // Another run's lock, as this process holds it.
  const int held = open((dir.path() / "tarnbr.lck").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::map<fs::path, std::string> before = Snapshot(dir.path());
  const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");

  const crash::RunResult run = crash::RunRealProgram(dir.path(), {}, trace);
  close(held);

  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(kBusyLine), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Integrity-Test"), std::string::npos) << run.output;
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_TRUE(!fs::exists(trace) || crash::ReadBytes(trace).empty()) << crash::ReadBytes(trace);
  fs::remove(trace);

  // The lock of a run that has ended blocks nothing.
  const crash::RunResult next = crash::RunRealProgram(dir.path());
  EXPECT_EQ(next.output.find(kBusyLine), std::string::npos) << next.output;
  gateway.FbbImports();
  const std::vector<std::string> problems = gateway.Problems();
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// A run waits up to 100 ms for the lock (a --check's look holds it for an
// instant), so the first must hold it longer than that for the second to be
// turned away.
TEST(ConcurrencyTest, TwoRunsStartedTogetherDeliverEverythingOnce) {
  const crash::Scale large{1500, 300, 300, 1000, 5};
  int turned_away = 0;
  for (int round = 0; round < 10; ++round) {
    const int gap_ms = round * 3;
    SCOPED_TRACE("second run " + std::to_string(gap_ms) + " ms after the first");
    crash::ScratchDir dir;
    const crash::Expectations expected = crash::PrepareGateway(dir.path(), large);
    crash::Installation gateway(dir.path(), expected);
    const fs::path side = dir.path().parent_path() / (dir.path().filename().string() + ".side");
    fs::create_directory(side);
    const pid_t first = StartProgram(dir.path(), side / "1.out", side / "1.trace");
    usleep(static_cast<useconds_t>(gap_ms) * 1000);
    const pid_t second = StartProgram(dir.path(), side / "2.out", side / "2.trace");
    const int status[] = {WaitFor(first), WaitFor(second)};

    for (int i = 0; i < 2; ++i) {
      const std::string name = std::to_string(i + 1);
      const std::string output = crash::ReadBytes(side / (name + ".out"));
      EXPECT_EQ(status[i], 0) << output;
      EXPECT_EQ(output.find(kFatalReport), std::string::npos) << output;
      if (output.find(kBusyLine) == std::string::npos) continue;
      ++turned_away;
      // In a fresh working directory both runs may find no lock file, and the
      // one that creates it may still lose the lock: the empty lock file is
      // the one change a turned-away run can make, and the winner needs it.
      const fs::path trace = side / (name + ".trace");
      const std::string changes = fs::exists(trace) ? crash::ReadBytes(trace) : "";
      EXPECT_TRUE(changes.empty() || changes == "1 open tarnbr.lck\n") << changes;
    }
    fs::remove_all(side);

    gateway.FbbImports();
    const std::vector<std::string> problems = gateway.Problems();
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    std::map<std::string, int> counts = TokenCounts(gateway.fbb_imports());
    for (const crash::Expected& message : expected.imported) {
      EXPECT_EQ(counts[message.token], 1) << message.subject;
    }
    const long counter = std::stol(crash::ReadBytes(dir.path() / "GATE_BID.BIN"));
    // The file covers the last id handed out by holding one less.
    EXPECT_GE(counter + 1, LargestBulletinId(gateway.fbb_imports()));
    if (::testing::Test::HasFailure()) return;
  }
  // The runs did overlap: else the test shows nothing.
  EXPECT_GT(turned_away, 0);
}

// The console's GO! pauses at its end for the sysop to read the run's last
// lines; a timer's run in that pause finds the lock still held.
TEST(ConcurrencyTest, ARunDuringTheConsolesPauseAfterGoFindsTheLockHeld) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  crash::ScratchDir dir;
  crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
  TmuxSession::Options options;
  options.working_dir = dir.path();
  const TmuxSession console(std::string("'") + TARNBRIDGE_BINARY + "'", options);
  ASSERT_TRUE(console.WaitForText("1 UserList  2 AreaList", 20s)) << console.Capture();
  // Keys pressed before the start-up panel has gone are not read by the menu.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (console.Capture().find("FBB <> FIDO Gate") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  console.SendKeys({"F6"});
  // The hand-over is the run's last line; the pause follows it.
  ASSERT_TRUE(console.WaitForText(" Moving MAIL.IN to the MAIL.IN-Dir of FBB...", 60s))
      << console.Capture();

  const crash::RunResult timer = crash::RunRealProgram(dir.path());
  EXPECT_NE(timer.output.find(kBusyLine), std::string::npos) << timer.output;
  EXPECT_EQ(timer.output.find("Integrity-Test"), std::string::npos) << timer.output;
  console.SendKeys({"Escape"});
  EXPECT_TRUE(console.WaitForExit(20s).has_value()) << console.Capture();
}

namespace {

// Each gateway's messages in everything FBB imported, told apart by the
// call in their bulletin ids: "token|call".
std::map<std::string, int> TokenCountsByGateway(const std::vector<std::string>& imports) {
  std::map<std::string, int> counts;
  for (const std::string& text : imports) {
    std::string problem;
    const auto messages = crash::ParseMailIn(text, &problem);
    EXPECT_TRUE(messages.has_value()) << problem;
    if (!messages) continue;
    for (const crash::MailInMessage& m : *messages) {
      const std::size_t underscore = m.bid_id.find('_');
      const std::string call =
          underscore == std::string::npos ? "" : m.bid_id.substr(underscore + 1);
      for (std::size_t at = m.body.find("token "); at != std::string::npos;
           at = m.body.find("token ", at + 1)) {
        const std::size_t end = m.body.find("\r\n", at);
        ++counts[m.body.substr(at + 6, end - at - 6) + "|" + call];
      }
    }
  }
  return counts;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void SetBbsCall(const fs::path& root, const char* call) {
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  Configuration config = LoadConfiguration();
  config.Settings.BbsCall = call;
  SaveMainSettings(config);
  fs::current_path(previous);
}

// The first file whose path starts with `prefix` that `trace` shows a
// write into; empty while there is none.
std::string WrittenFile(const fs::path& trace, const std::string& prefix) {
  const std::string changes = fs::exists(trace) ? crash::ReadBytes(trace) : "";
  const std::size_t at = changes.find(" write " + prefix);
  if (at == std::string::npos) return {};
  const std::size_t start = at + 7;
  const std::size_t end = changes.find('\n', start);
  return end == std::string::npos ? std::string() : changes.substr(start, end - start);
}

}  // namespace

// Two gateways on one BBS, each with its own working directory and partner
// call, hand over into FBB's one import directory, here on another file
// system than theirs, so each copies its MAIL.IN in under a temporary name.
// One is held in the middle of its copy while the other runs: the other
// leaves the copy alone and waits for the lock beside MAIL.IN; then every
// message of both arrives once, and the sysop's own file that looks like a
// temporary one stays.
TEST(ConcurrencyTest, TwoGatewaysOnOneBbsShareItsImportDirectory) {
  crash::ScratchDir a_dir;
  crash::ScratchDir b_dir;
  crash::ScratchDir fbb(crash::ScratchDir::kOnDisk);
  struct stat working;
  struct stat shared;
  if (stat(a_dir.path().c_str(), &working) != 0 || stat(fbb.path().c_str(), &shared) != 0 ||
      working.st_dev == shared.st_dev) {
    GTEST_SKIP() << "no second file system for FBB's import directory";
  }
  const crash::Expectations a_expected = crash::PrepareGateway(a_dir.path(), crash::Scale{});
  const crash::Expectations b_expected = crash::PrepareGateway(b_dir.path(), crash::Scale{});
  SetBbsCall(b_dir.path(), "PI8XYZ");
  for (const fs::path& root : {a_dir.path(), b_dir.path()}) {
    fs::remove_all(root / crash::kFbbImport);
    fs::create_directory_symlink(fbb.path(), root / crash::kFbbImport);
  }
  const std::string sysops_file = "the sysop's own notes";
  WriteBytes(fbb.path() / ".mail.in.tmp", sysops_file);
  // A large MAIL.IN that an earlier run of A left for the hand-over: its
  // copy takes a while.
  std::string waiting = "SP SYSOP < SERVER\r\nWaiting\r\ntoken waiting\r\n";
  for (int line = 0; line < 300000; ++line) waiting += std::string(70, 'w') + "\r\n";
  waiting += "/EX\r\n";
  WriteBytes(a_dir.path() / "mail.in", waiting);

  const fs::path side = a_dir.path().parent_path() / (a_dir.path().filename().string() + ".side");
  fs::create_directory(side);
  const pid_t a = StartProgram(a_dir.path(), side / "a.out", side / "a.trace");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string a_copy;
  while (a_copy.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    a_copy = WrittenFile(side / "a.trace", (fbb.path() / ".mail.in").string());
  }
  kill(a, SIGSTOP);
  ASSERT_FALSE(a_copy.empty()) << "A did not copy\n" << crash::ReadBytes(side / "a.trace");
  ASSERT_TRUE(fs::exists(a_copy)) << "A is no longer inside its copy";

  const crash::RunResult b = crash::RunRealProgram(b_dir.path());
  EXPECT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find(" MAIL.IN is locked by FBB, left for the next run"), std::string::npos)
      << b.output;
  EXPECT_TRUE(fs::exists(a_copy)) << "B removed A's copy in progress";
  kill(a, SIGCONT);
  const int a_status = WaitFor(a);
  EXPECT_EQ(a_status, 0) << crash::ReadBytes(side / "a.out");
  fs::remove_all(side);

  // FBB imports what lies there; the next runs hand over what waited.
  std::vector<std::string> imports;
  for (int round = 0; round < 3; ++round) {
    const fs::path mail_in = fbb.path() / "mail.in";
    if (fs::exists(mail_in)) {
      imports.push_back(crash::ReadBytes(mail_in));
      fs::remove(mail_in);
    }
    for (const fs::path& root : {a_dir.path(), b_dir.path()}) {
      const crash::RunResult next = crash::RunRealProgram(root);
      EXPECT_EQ(next.status, 0) << next.output;
    }
  }
  if (fs::exists(fbb.path() / "mail.in"))
    imports.push_back(crash::ReadBytes(fbb.path() / "mail.in"));

  std::map<std::string, int> counts = TokenCountsByGateway(imports);
  EXPECT_EQ(counts["waiting|"], 1);
  for (const auto& [expected, call] :
       {std::pair{&a_expected, "PI8ABC"}, std::pair{&b_expected, "PI8XYZ"}}) {
    for (const crash::Expected& message : expected->imported) {
      EXPECT_EQ(counts[message.token + "|" + call], 1) << message.subject << " from " << call;
    }
  }
  EXPECT_EQ(crash::ReadBytes(fbb.path() / ".mail.in.tmp"), sysops_file);
  for (const auto& entry : fs::directory_iterator(fbb.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == ".mail.in.tmp" || name == "mail.in") << name << " left in FBB's directory";
  }
}
