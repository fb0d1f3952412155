// tarnbridge --check, the real program on copies of the demo working
// directory: its lines and exit status for a gateway ready to run, a broken
// configuration, a run in progress and an unimported MAIL.IN, and in each
// case not one file or directory touched (FBB's and the mailer's
// directories lie inside the demo).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// What is compared for each path. The modification time also reveals a file rewritten with the
// same bytes.
struct Entry {
  fs::file_type type;
  std::uintmax_t size;
  fs::file_time_type mtime;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

using Snapshot = std::map<std::string, Entry>;

// Records everything below top, keyed by relative path, so two snapshots compare equal only if no
// entry was added, removed or changed.
Snapshot Take(const fs::path& top, const ScopedWorkDir& dir) {
  Snapshot snapshot;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
    // Does not follow links, so a symbolic link is recorded as a link. Size and contents are taken
    // for regular files only.
    const fs::file_status status = e.symlink_status();
    const bool regular = status.type() == fs::file_type::regular;
    snapshot[fs::relative(e.path(), top).string()] = {status.type(), regular ? e.file_size() : 0,
                                                      fs::last_write_time(e.path()),
                                                      regular ? dir.ReadFile(e.path()) : ""};
  }
  // The iterator does not yield top itself. Its time changes when an entry directly in it is
  // created or removed, so even a temporary file that is gone again shows up.
  snapshot["."] = {fs::file_type::directory, 0, fs::last_write_time(top), ""};
  return snapshot;
}

struct CheckResult {
  int status = -1;
  std::string out;
};

// Runs the program in work through the shell, with both output streams in one file. That file lies
// beside the demo, not in it, or it would spoil the comparison of snapshots. Input from /dev/null
// keeps a prompt from waiting for a key. The status is -1 if the shell did not exit normally.
CheckResult RunCheck(const ScopedWorkDir& dir, const fs::path& work) {
  const fs::path out = dir.path() / "check.out";
  const std::string command = "cd '" + work.string() +
                              "' && '" TARNBRIDGE_BINARY "' --check </dev/null >'" + out.string() +
                              "' 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.ReadFile(out)};
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(TARNBRIDGE_SOURCE_ROOT) / "examples/demo", demo_,
             fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(demo_)) {
      // The placeholder files go before any snapshot, so a directory that held nothing else is
      // empty for the check.
      if (e.path().filename() == ".keep") fs::remove(e.path());
    }
  }

  // Runs the check with the demo as changed by `prepare`, and fails the test
  // if anything in the demo differs afterwards.
  CheckResult Check(const std::function<void()>& prepare = [] {}) {
    // Must come before the first snapshot, so that the test's own changes belong to the starting
    // state.
    prepare();
    const Snapshot before = Take(demo_, dir_);
    const CheckResult result = RunCheck(dir_, demo_);
    EXPECT_EQ(Take(demo_, dir_), before) << "the check changed the working directory";
    // An escape character would mean that screen control sequences got into the plain report.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "terminal controls in:\n"
                                                          << result.out;
    return result;
  }

  ScopedWorkDir dir_;
  // Built from dir_, which therefore has to be declared first.
  fs::path demo_ = dir_.path() / "demo";
};

// Finds a whole line only. The newline put in front lets the first line of the output match too,
// and a last line without a newline does not match. "ok      result" alone would not be found in a
// longer line.
bool Has(const CheckResult& result, std::string_view line) {
  return ("\n" + result.out).find("\n" + std::string(line) + "\n") != std::string::npos;
}

TEST_F(CheckTest, TheDemoWouldRun) {
  const CheckResult result = Check();
  EXPECT_EQ(result.status, 0) << result.out;
  for (const char* line :
       {"ok      integrity: directories (.PKT GetDIR \"FIDO\\IN\", .PKT PutDIR \"FIDO\\OUT\", "
        "MAIL.IN-DIR \"FBB\\IMPORT\", FBB-ExportfileDIR \"FBB\\EXPORT\")",
        "ok      run lock: no other run holds tarnbr.lck",
        "info    FBBMAIL: FBB\\EXPORT\\FBBMAIL waits: 1176 bytes, 4 messages",
        "info    FBB lock: FBB does not hold FBBMAIL.lck",
        "info    packets: 1 in FIDO\\IN, 1 for this node, 0 skipped",
        "ok      MAIL.IN: none waits unimported in FBB\\IMPORT",
        "info    last run: TARNBR.LOG not found", "ok      result: a run would go ahead"}) {
    EXPECT_TRUE(Has(result, line)) << line << "\nin:\n" << result.out;
  }
  // Catches a failure in a line not listed above.
  EXPECT_EQ(result.out.find("FAILED"), std::string::npos) << result.out;
}

TEST_F(CheckTest, ABrokenConfigurationWouldNotRun) {
  // Two separate faults at once: a missing file and a missing directory. The expected lines show
  // that both are reported and that the origin line is still tested after them.
  const CheckResult result = Check([this] {
    fs::remove(demo_ / "GATE_ARF.CFG");
    fs::remove_all(demo_ / "fido" / "out");
  });
  EXPECT_EQ(result.status, 1) << result.out;
  for (const char* line :
       {"FAILED  integrity: configuration files (GATE_BBS.CFG, GATE_USR.CFG, GATE_ARP.CFG, "
        "GATE_ARF.CFG): GATE_BBS.CFG/GATE_USR.CFG/GATE_ARP.CFG or GATE_ARF not Found!",
        "FAILED  integrity: directories (.PKT GetDIR \"FIDO\\IN\", .PKT PutDIR \"FIDO\\OUT\", "
        "MAIL.IN-DIR \"FBB\\IMPORT\", FBB-ExportfileDIR \"FBB\\EXPORT\"): 1 or more DIRs not "
        "found or not set !",
        "ok      integrity: origin line (Origin \"DB0TRB packet radio gateway, Tarnstadt "
        "(2:280/100)\")",
        "FAILED  result: a run would not go ahead"}) {
    EXPECT_TRUE(Has(result, line)) << line << "\nin:\n" << result.out;
  }
}

TEST_F(CheckTest, AConfigurationFileCutShortEndsWithTheRunTimeError) {
  const CheckResult result = Check([this] { fs::resize_file(demo_ / "GATE_BBS.CFG", 100); });
  // The file exists but is too short to read in full, so the program ends with a runtime error
  // instead of a report. The text after "at" is left open.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.starts_with("Runtime error 100 at ")) << result.out;
}

TEST_F(CheckTest, ARunInProgressHoldsTheLock) {
  // The lock a run holds, taken here; the file stands as a run leaves it.
  std::ofstream(demo_ / "tarnbr.lck").close();
  // Close-on-exec keeps the descriptor out of the program under test, so the lock belongs to this
  // process alone.
  const int run = open((demo_ / "tarnbr.lck").c_str(), O_RDWR | O_CLOEXEC);
  // Without waiting: if the lock cannot be had, the test stops at once.
  ASSERT_EQ(flock(run, LOCK_EX | LOCK_NB), 0);
  const CheckResult result = Check();
  // Closing releases the lock, so it has to stay open until the check has finished.
  close(run);
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_TRUE(Has(result, "FAILED  run lock: another run holds tarnbr.lck")) << result.out;
  EXPECT_TRUE(Has(result, "FAILED  result: a run would not go ahead")) << result.out;
  // The lock must be the reason for the failure; the configuration itself is still sound.
  EXPECT_EQ(result.out.find("FAILED  integrity"), std::string::npos) << result.out;
}

TEST_F(CheckTest, AnUnimportedMailInIsWarnedOfAndTheRunWouldGoAhead) {
  const CheckResult result = Check([this] {
    // Written in lower case, while the report names the directory in upper case.
    dir_.WriteFile(demo_ / "fbb" / "import" / "mail.in", "SP DK2XY < SERVER\r\nx\r\n/EX\r\n");
  });
  // A waiting file is only a warning, so the status stays 0, unlike the failures above.
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Has(result,
                  "warning MAIL.IN: an unimported MAIL.IN waits in FBB\\IMPORT: a run converts no "
                  "packets and hands no MAIL.IN over"))
      << result.out;
  EXPECT_TRUE(Has(result, "ok      result: a run would go ahead")) << result.out;
}

}  // namespace
