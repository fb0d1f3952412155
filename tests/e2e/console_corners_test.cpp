// The real program in a real terminal (tmux) at the console's corners: the
// menu reached from a failed integrity test, Alt keys, and terminals that
// cannot show the console at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/record_bytes.h"
#include "support/tmux_session.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kKeyBar =
    "1 UserList  2 AreaList  3 Config    4 Info      5 ShowLOG   6   GO!    7 Exit";

class ConsoleCornersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  void Start(const std::string& arguments, const TmuxSession::Options& options) {
    tmux_ = std::make_unique<TmuxSession>(
        std::string("'") + TARNBRIDGE_BINARY + "'" + (arguments.empty() ? "" : " " + arguments),
        options);
    ASSERT_TRUE(tmux_->started());
  }
  void Start(const std::string& arguments = "") { Start(arguments, InWorkDir()); }
  TmuxSession::Options InWorkDir() const {
    TmuxSession::Options options;
    options.working_dir = dir_.path();
    return options;
  }
  bool Shows(std::string_view text, std::chrono::milliseconds wait = 10s) const {
    if (tmux_->WaitForText(text, wait)) return true;
    ADD_FAILURE() << "waiting for \"" << text << "\"\n" << tmux_->Capture();
    return false;
  }
  // Waits until the pane has stopped changing, then gives it with colours.
  std::string SettledCapture() const {
    std::string last = tmux_->Capture(true);
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(100ms);
      const std::string now = tmux_->Capture(true);
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // The user editor as shown, then in edit mode, then after Esc left it.
  std::vector<std::string> UserEditorViews() {
    std::vector<std::string> views;
    tmux_->SendKeys({"F1"});
    if (!Shows("UserRealname")) return views;
    views.push_back(SettledCapture());
    tmux_->SendKeys({"F1"});
    if (!Shows("TO EXIT EDIT-MODE")) return views;
    views.push_back(SettledCapture());
    tmux_->SendKeys({"Escape"});
    views.push_back(SettledCapture());
    tmux_->SendKeys({"F7"});
    Shows(kKeyBar);
    return views;
  }

  ScopedWorkDir dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

// An unattended run whose test fails (nothing is configured here) leaves
// the sysop at the menu; its editors look as after a normal start.
TEST_F(ConsoleCornersTest, EditorsAfterAFailedTestLookAsAfterANormalStart) {
  Start();
  ASSERT_TRUE(Shows(kKeyBar));
  const std::vector<std::string> normal = UserEditorViews();
  tmux_->SendKeys({"F7"});
  ASSERT_EQ(tmux_->WaitForExit(), 0);

  Start("run");
  ASSERT_TRUE(Shows("FAILED"));
  ASSERT_TRUE(Shows(kKeyBar, 20s));
  const std::vector<std::string> after_failure = UserEditorViews();
  ASSERT_EQ(normal.size(), 3u);
  ASSERT_EQ(after_failure.size(), 3u);
  for (std::size_t i = 0; i < normal.size(); ++i) EXPECT_EQ(after_failure[i], normal[i]) << i;
  tmux_->SendKeys({"F7"});
  // The unattended run halted without converting.
  EXPECT_EQ(tmux_->WaitForExit(), 3);
}

// Alt+letter arrives as Esc and the letter at once: neither ends the menu
// nor drops the field being typed. A lone Esc still ends the program.
TEST_F(ConsoleCornersTest, AltLettersAreIgnoredAtTheMenuAndInAnEditor) {
  Start();
  ASSERT_TRUE(Shows(kKeyBar));
  tmux_->SendKeys({"M-a"});
  tmux_->SendKeys({"M-x"});
  tmux_->SendKeys({"F3"});
  ASSERT_TRUE(Shows("OrigZone"));
  tmux_->SendKeys({"F1"});
  ASSERT_TRUE(Shows("TO EXIT EDIT-MODE"));
  tmux_->SendText("02");
  tmux_->SendKeys({"M-a"});
  tmux_->SendText("40");  // fills the zone's four places and moves on
  tmux_->SendKeys({"M-q"});
  tmux_->SendText("0007");
  tmux_->SendKeys({"NPage"});
  tmux_->SendKeys({"F2"});
  tmux_->SendKeys({"F7"});
  ASSERT_TRUE(Shows(kKeyBar));
  tmux_->SendKeys({"Escape"});
  ASSERT_EQ(tmux_->WaitForExit(), 0) << tmux_->Capture();

  const std::string bbs = ReadProgramFile(dir_, "GATE_BBS.CFG");
  ASSERT_EQ(bbs.size(), 366u);
  EXPECT_EQ(WordAt(bbs, 4), 240u);  // OrigZone
  EXPECT_EQ(WordAt(bbs, 2), 7u);    // OrigNet
}

constexpr std::string_view kNoConsoleLine =
    "tarnbridge: the console needs a terminal like xterm; batch run: tarnbridge run";

// Unset, "dumb" and unknown terminal types: the console says in one line what
// it needs and ends, before it touches any file.
TEST_F(ConsoleCornersTest, ATerminalThatCannotShowTheConsoleIsNamedAndNothingIsTouched) {
  for (const char* environment : {"env -u TERM", "env TERM=dumb", "env TERM=unknown-xyz"}) {
    SCOPED_TRACE(environment);
    tmux_.reset();
    tmux_ = std::make_unique<TmuxSession>(std::string(environment) + " '" + TARNBRIDGE_BINARY + "'",
                                          InWorkDir());
    ASSERT_TRUE(tmux_->started());
    EXPECT_EQ(tmux_->WaitForExit(), 1);
    const std::string pane = tmux_->Capture();
    EXPECT_NE(pane.find(kNoConsoleLine), std::string::npos) << pane;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
}

// A batch run in such a terminal runs, with the plain transcript; its failed
// test leaves it at the menu, where Esc (and Enter, for the line-wise
// keyboard) ends it with the status of a run that halted.
TEST_F(ConsoleCornersTest, ABatchRunInADumbTerminalIsUnaffected) {
  tmux_ = std::make_unique<TmuxSession>(
      std::string("env TERM=dumb '") + TARNBRIDGE_BINARY + "' run", InWorkDir());
  ASSERT_TRUE(tmux_->started());
  ASSERT_TRUE(Shows(" FAILED", 20s));
  tmux_->SendKeys({"Escape", "Enter"});
  EXPECT_EQ(tmux_->WaitForExit(20s), 3) << tmux_->Capture();
  EXPECT_EQ(tmux_->Capture().find(kNoConsoleLine.substr(0, 30)), std::string::npos);
}

}  // namespace
