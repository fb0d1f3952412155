// The console in a real terminal during GO! on a large installation, ended
// from outside at a few points of the run: SIGTERM and SIGHUP stop it at the
// next safe point with its line and restore the terminal; closing the
// terminal window hangs it up for real; SIGINT is the break key there and
// halts with 255 (the fatal report's "Halt 255 occured") instead. Whatever
// ends it, nothing of the run's own stays, nothing half-written is
// published, and the next unattended run delivers every message.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/crash_gateway.h"
#include "support/stopped_run.h"
#include "support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kKeyBar[] = "1 UserList  2 AreaList";
constexpr char kHandOver[] = " Moving MAIL.IN to the MAIL.IN-Dir of FBB...";
constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";
constexpr char kPidFile[] = "console.pid";
const crash::Scale kLarge{1000, 200, 200, 1500, 10};

// How a test ends the console.
enum class Ending { kSignal, kClosedWindow };

struct Case {
  const char* name;
  Ending ending;
  int signal;
  int exit_code;
  const char* last_line;  // on the last screen when the terminal stays
  // Whether the working MAIL.IN ends with a whole message. The break halts at
  // any console output, also inside a message; the next run drops that one
  // before anything reaches FBB, and its packet is still there.
  bool whole_mail_in;
};

// Names the case in the test's listing instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Exited or a zombie: the pid is no longer a running program.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, command, state;
  if (!(stat >> pid_field >> command >> state)) return true;
  return state == "Z" || state == "X";
}

bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The console's process id, which the command line writes before it
// becomes the program.
std::optional<pid_t> ConsolePid(const fs::path& dir) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::ifstream in(dir / kPidFile);
    pid_t pid = 0;
    if (in >> pid) return pid;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

// Polls until the pane no longer shows `text`.
bool WaitForTextGone(const TmuxSession& session, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (session.Capture().find(text) != std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The console on the installation in `dir`, with GO! pressed.
std::unique_ptr<TmuxSession> StartGo(const fs::path& dir) {
  TmuxSession::Options options;
  options.working_dir = dir;
  auto session = std::make_unique<TmuxSession>(
      "sh -c 'echo $$ > " + std::string(kPidFile) + " && exec \"$0\"' '" + TARNBRIDGE_BINARY + "'",
      options);
  EXPECT_TRUE(session->started());
  EXPECT_TRUE(session->WaitForText(kKeyBar, 20s)) << session->Capture();
  // Keys pressed before the start-up panel has gone are not read by the menu.
  EXPECT_TRUE(WaitForTextGone(*session, "FBB <> FIDO Gate")) << session->Capture();
  session->SendKeys({"F6"});
  return session;
}

// Milliseconds from F6 to the hand-over in a console run of the same
// installation: where GO! is busy. The run's lines scroll by too fast to
// be seen, but the hand-over line stays while the run pauses at its end.
long BusyMilliseconds() {
  crash::ScratchDir dir;
  crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), kLarge));
  const std::unique_ptr<TmuxSession> session = StartGo(dir.path());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(session->WaitForText(kHandOver, 120s)) << session->Capture();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class ConsoleSignalTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts GO! in the console, ends it `at` ms after F6 and
  // checks how it ended.
  void EndConsoleDuringGo(const fs::path& dir, long at) {
    const Case& c = GetParam();
    const std::unique_ptr<TmuxSession> started = StartGo(dir);
    const TmuxSession& session = *started;
    const std::optional<pid_t> pid = ConsolePid(dir);
    ASSERT_TRUE(pid.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(at));

    if (c.ending == Ending::kClosedWindow) {
      session.KillPane();
      EXPECT_TRUE(WaitUntilEnded(*pid, 30s)) << "the console hangs on a closed terminal";
      return;
    }
    kill(*pid, c.signal);
    const std::optional<int> exit_code = session.WaitForExit(30s);
    ASSERT_TRUE(exit_code.has_value()) << "the console did not end\n" << session.Capture();
    EXPECT_EQ(*exit_code, c.exit_code) << session.Capture();
    // Back on the normal screen with the cursor shown and the keypad reset;
    // the last screen printed there.
    EXPECT_TRUE(
        session.WaitForFormat("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}", "0 1 0"))
        << session.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}");
    const std::string screen = session.Capture();
    EXPECT_EQ(screen.find(kFatalReport), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.last_line), std::string::npos) << screen;
    if (c.signal == SIGINT) {
      EXPECT_EQ(screen.find(" Stopped by "), std::string::npos) << screen;
    }
  }
};

TEST_P(ConsoleSignalTest, GoEndedFromOutsideLeavesNothingOfItsOwnAndLosesNothing) {
  const long busy = BusyMilliseconds();
  ASSERT_GT(busy, 0);
  std::mt19937 random(20261225);
  // One point early in the run, one late.
  for (const auto& [from, to] : {std::pair{0.0, 0.4}, std::pair{0.5, 0.9}}) {
    const long at = std::uniform_real_distribution<double>(from, to)(random) * busy;
    SCOPED_TRACE(std::to_string(at) + " ms into a conversion of " + std::to_string(busy) + " ms");
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), kLarge));
    EndConsoleDuringGo(dir.path(), at);
    fs::remove(dir.path() / kPidFile);

    ExpectStoppedRunLosesNothing(gateway, dir.path(), GetParam().whole_mail_in);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ConsoleSignalTest,
    ::testing::Values(Case{"Sigterm", Ending::kSignal, SIGTERM, 0,
                           " Stopped by SIGTERM, the rest is left for the next run", true},
                      Case{"Sighup", Ending::kSignal, SIGHUP, 0,
                           " Stopped by SIGHUP, the rest is left for the next run", true},
                      Case{"ClosedWindow", Ending::kClosedWindow, SIGHUP, 0, nullptr, true},
                      // The break key, not a stop signal: Halt 255 at the next console
                      // output, which the fatal report shows and turns into code 0.
                      Case{"SigintIsTheBreak", Ending::kSignal, SIGINT, 0, "Halt 255 occured",
                           false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
