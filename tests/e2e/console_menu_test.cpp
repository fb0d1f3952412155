// The real program in a real terminal (tmux, 80 x 25, UTF-8): the main
// screen, the information pages, the log view and Exit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "support/tmux_session.h"
#include "support/work_dir.h"

namespace {

using std::chrono::milliseconds;

// WaitForText looks for this as one run of text, so the spacing between the labels has to match
// the screen exactly.
const std::string kKeyBar =
    "1 UserList  2 AreaList  3 Config    4 Info      5 ShowLOG   6   GO!    7 Exit";

// Counts glyphs, not bytes: "─" takes three bytes in UTF-8, so 78 of them make a 234-byte string,
// which the char-filling constructor of std::string could not build.
std::string Repeat(int count, std::string_view glyph) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// Polls until the pane no longer shows `text`.
bool WaitForTextGone(const TmuxSession& session, std::string_view text) {
  // Text that is absent at the first look counts as gone, so a caller must know it was on screen
  // before; otherwise the wait proves nothing.
  const auto deadline = std::chrono::steady_clock::now() + TmuxSession::kDefaultWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (session.Capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

// GoogleTest builds a new fixture for each test, so no log written by one test is found by
// another. The sessions are locals of the test bodies and end before dir_ does.
class ConsoleMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  TmuxSession::Options InWorkDir() const {
    TmuxSession::Options options;
    options.working_dir = dir_.path();
    return options;
  }
  ScopedWorkDir dir_;
};

TEST_F(ConsoleMenuTest, MenuPagesLogViewAndExit) {
  TmuxSession session(TARNBRIDGE_BINARY, InWorkDir());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText(kKeyBar)) << session.Capture();
  // The start-up panel goes when the menu takes over.
  ASSERT_TRUE(WaitForTextGone(session, "FBB <> FIDO Gate")) << session.Capture();

  const std::string main = session.Capture();
  // Two corners and 78 dashes fill the 80 columns, so the newline must follow the right corner
  // directly.
  EXPECT_NE(main.find("╓" + Repeat(78, "─") + "╖\n"), std::string::npos) << main;
  EXPECT_NE(main.find("║                     Packet Radio ↔ Fidonet Gateway"), std::string::npos)
      << main;
  // One search string across three rows also proves their order: the version at the right edge,
  // the bottom border, then the key bar right below it.
  EXPECT_NE(main.find("Tarnbridge V1.0ß ║\n╙" + Repeat(78, "─") + "╜\n" + kKeyBar),
            std::string::npos)
      << main;
  EXPECT_NE(main.find("▀▀▀"), std::string::npos) << main;

  session.SendKeys({"F4"});
  ASSERT_TRUE(session.WaitForText("* INFO Tarnbridge 1.0nß *")) << session.Capture();
  EXPECT_NE(session.Capture().find("║ ■ NetMail support."), std::string::npos) << session.Capture();
  // The first Enter turns to the second page and the next one closes it; waiting in between ties
  // each key to its page.
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitForText(" DISCLAMER:")) << session.Capture();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForTextGone(session, "DISCLAMER")) << session.Capture();

  session.SendKeys({"F5"});
  ASSERT_TRUE(session.WaitForText("* LOG-FILE (TARNBR.LOG) NOT FOUND *")) << session.Capture();
  // The message stays two seconds; the log is read anew for the next view.
  ASSERT_TRUE(WaitForTextGone(session, "NOT FOUND")) << session.Capture();
  // Two lines in the file give the 2 in the title awaited below.
  dir_.WriteFile("TARNBR.LOG", "first run\r\nsecond line\r\n");
  session.SendKeys({"F5"});
  ASSERT_TRUE(session.WaitForText("* LOGFILE, LAST 2 ACTIONS *")) << session.Capture();
  EXPECT_NE(session.Capture().find("║first run"), std::string::npos) << session.Capture();
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForTextGone(session, "LAST 2 ACTIONS")) << session.Capture();

  session.SendKeys({"F7"});
  EXPECT_EQ(session.WaitForExit(), 0);
  // "0 1" means that the pane has left the alternate screen and the cursor is visible again.
  EXPECT_EQ(session.Format("#{alternate_on} #{cursor_flag}"), "0 1");
  // The cleared screen is the last one.
  EXPECT_EQ(session.Capture().find("UserList"), std::string::npos) << session.Capture();
}

TEST_F(ConsoleMenuTest, EscEndsTheProgram) {
  TmuxSession session(TARNBRIDGE_BINARY, InWorkDir());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText(kKeyBar)) << session.Capture();
  session.SendKeys({"Escape"});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Format("#{alternate_on}"), "0");
}

}  // namespace
