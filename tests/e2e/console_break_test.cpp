// The break key (Ctrl-C) at the console's menu, in a real terminal: the
// halt's report stays readable, and the terminal is given back as it was,
// without the console's screen under the report.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/crash_gateway.h"
#include "support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kKeyBar[] = "1 UserList  2 AreaList  3 Config    4 Info      5 ShowLOG   6   GO!";

// Polls until the pane no longer shows `text`.
bool WaitForTextGone(const TmuxSession& session, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (session.Capture().find(text) != std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(ConsoleBreakTest, TheBreakAtTheMenuLeavesTheReportAloneOnARestoredTerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  crash::ScratchDir dir;
  crash::PrepareGateway(dir.path(), crash::Scale{1, 1, 1, 1, 1});
  TmuxSession::Options options;
  options.working_dir = dir.path();
  // The terminal's settings before and after, as the shell sees them.
  const TmuxSession session("stty -g > before; '" + std::string(TARNBRIDGE_BINARY) +
                                "'; status=$?; stty -g > after; (exit $status)",
                            options);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText(kKeyBar, 20s)) << session.Capture();
  ASSERT_TRUE(WaitForTextGone(session, "FBB <> FIDO Gate")) << session.Capture();

  session.SendKeys({"C-c"});
  const std::optional<int> status = session.WaitForExit(20s);
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(
      session.WaitForFormat("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}", "0 1 0"))
      << session.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}");
  EXPECT_EQ(crash::ReadBytes(dir.path() / "after"), crash::ReadBytes(dir.path() / "before"));
  const std::string screen = session.Capture();
  EXPECT_TRUE(
      screen.starts_with("Halt 255 occured\n\n"
                         " Error: An unknown Runtime error has occured\n"
                         " Class: Remedy:  Locus:"))
      << screen;
  EXPECT_EQ(screen.find("UserList"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("║"), std::string::npos) << screen;
  // In the terminal's own colours.
  EXPECT_EQ(session.Capture(true).find("\x1b[4"), std::string::npos) << session.Capture(true);
}

}  // namespace
