// What the program tells its caller (a shell, cron, systemd, a monitor)
// through its exit status and standard error, run as they run it: a
// mistyped option or a console without a terminal changes nothing and says
// so; an unattended run that did not do its work says so in its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/crash_gateway.h"
#include "support/program_run.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

constexpr char kNoConsoleLine[] =
    "tarnbridge: the console needs a terminal like xterm; batch run: tarnbridge run\n";

// Every entry below `root` with the size and a hash of its bytes: what a
// run would have changed, short enough to show when it differs.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (!entry.is_regular_file()) {
      contents[name] = "directory";
      continue;
    }
    const std::string bytes = crash::ReadBytes(entry.path());
    contents[name] = std::to_string(bytes.size()) + " bytes, hash " +
                     std::to_string(std::hash<std::string>{}(bytes));
  }
  return contents;
}

class ProgramStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { crash::PrepareGateway(dir_.path(), crash::Scale{1, 1, 1, 1, 1}); }

  crash::ScratchDir dir_;
};

// A mistyped option must never start a live run: it converts and deletes
// mail. A known option in company is refused too.
TEST_F(ProgramStatusTest, AnArgumentThatLooksLikeAnOptionButIsNoneGivesTheUsage) {
  const std::map<std::string, std::string> before = Contents(dir_.path());
  const struct {
    std::vector<std::string> arguments;
    const char* first_line;
  } cases[] = {
      {{"-h"}, "tarnbridge: -h is an unknown option\n"},
      {{"--chek"}, "tarnbridge: --chek is an unknown option\n"},
      {{"-"}, "tarnbridge: - is an unknown option\n"},
      {{"run", "--force"}, "tarnbridge: --force is an unknown option\n"},
      {{"--check", "run"}, "tarnbridge: --check takes no other argument\n"},
      {{"--help", "--version"}, "tarnbridge: --help takes no other argument\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " ... (" + std::to_string(c.arguments.size()) + ")");
    const ProgramRun run = RunTarnbridge(dir_.path(), c.arguments);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(std::string(c.first_line) + "\nUsage: tarnbridge")) << run.err;
    EXPECT_EQ(Contents(dir_.path()), before);
  }
}

// Any word is what FBB's batch job and cron pass: one run.
TEST_F(ProgramStatusTest, AnyWordStartsAnUnattendedRun) {
  const ProgramRun run = RunTarnbridge(dir_.path(), {"now", "please"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" Performing Integrity-Test...OK"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_.path() / crash::kExport / "FBBMAIL"));
}

// A cron line without "run", or the console started with its output
// redirected: the console would draw nothing and wait for keys nobody types.
TEST_F(ProgramStatusTest, TheConsoleWithoutATerminalSaysSoAndEndsWithOne) {
  const std::map<std::string, std::string> before = Contents(dir_.path());
  for (const char* term : {"xterm", "linux"}) {
    SCOPED_TRACE(term);
    const ProgramRun run = RunTarnbridge(dir_.path(), {}, {.environment = {{"TERM", term}}});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, kNoConsoleLine);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Contents(dir_.path()), before);
  }
}

// 0 only for a run that did its work or left it for the next run with
// nothing lost; the transcript still explains each case.
TEST(UnattendedStatusTest, ARunThatDidNotDoItsWorkEndsWithANonZeroStatus) {
  const struct {
    const char* name;
    void (*prepare)(const fs::path& root);
    bool another_run;  // the run lock held by another process
    int status;
    const char* line;
  } cases[] = {
      {"fatal error",
       [](const fs::path& root) { std::ofstream(root / "gate_usr.cfg") << std::string(100, '\0'); },
       false, 1, "OOPS! Tarnbridge has detected an fatal error."},
      {"first-run dialog", [](const fs::path& root) { fs::remove(root / "GATE_BID.BIN"); }, false,
       3, " Program halted"},
      {"another run in progress", [](const fs::path&) {}, true, 0,
       " Another run of the gateway is in progress, nothing done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crash::ScratchDir dir;
    crash::PrepareGateway(dir.path(), crash::Scale{1, 1, 1, 1, 1});
    c.prepare(dir.path());
    const int lock = open((dir.path() / "tarnbr.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, c.another_run ? LOCK_EX : LOCK_UN), 0);
    const ProgramRun run = RunTarnbridge(dir.path(), {"run"});
    close(lock);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(std::string(c.line) + "\n"), std::string::npos) << run.out;
  }
}

// The sysop at the console has read the report: its start keeps ending
// with 0.
TEST(UnattendedStatusTest, TheConsoleStillEndsWithZeroAfterTheFatalReport) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  crash::ScratchDir dir;
  crash::PrepareGateway(dir.path(), crash::Scale{1, 1, 1, 1, 1});
  std::ofstream(dir.path() / "gate_usr.cfg") << std::string(100, '\0');
  TmuxSession::Options options;
  options.working_dir = dir.path();
  const TmuxSession session(std::string("'") + TARNBRIDGE_BINARY + "'", options);
  ASSERT_TRUE(session.started());
  const std::optional<int> status = session.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_NE(session.Capture().find("OOPS! Tarnbridge has detected an fatal error."),
            std::string::npos)
      << session.Capture();
}

}  // namespace
