// The terminal back end in a real terminal (tmux), driving a small probe
// program that draws known cells and lists the keys it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "support/tmux_session.h"
#include "support/work_dir.h"

namespace {

struct TerminalCase {
  const char* name;
  const char* term;
  // How the terminal shows attribute 1Eh, yellow on blue: a bright colour
  // where it has 16, bold brown where it has 8.
  const char* yellow_on_blue;
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.term;
}

class TerminalPresentationTest : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  static TmuxSession::Options WithTerm() {
    TmuxSession::Options options;
    options.term = GetParam().term;
    return options;
  }
};

TEST_P(TerminalPresentationTest, ShowsCp437GlyphsAndBlinkWithoutRawBytes) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();

  const std::string pane = session.Capture();
  EXPECT_NE(pane.find("  ╔═══╗\n  ║↔ B║\n  ╚═══╝\n"), std::string::npos) << pane;
  // The ESC byte is a glyph: no red, and the rest of the "sequence" is text.
  EXPECT_NE(pane.find("  X←[31mY\n"), std::string::npos) << pane;

  const std::string styled = session.Capture(true);
  EXPECT_NE(styled.find(std::string(GetParam().yellow_on_blue) + "╔═══╗"), std::string::npos)
      << styled;
  EXPECT_NE(styled.find("\x1b[5mB"), std::string::npos) << styled;
  EXPECT_EQ(styled.find("\x1b[31m"), std::string::npos) << styled;
}

TEST_P(TerminalPresentationTest, DecodesKeysIntoDosCodes) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();

  session.SendKeys(
      {"F1", "F10", "Up", "PageDown", "IC", "DC", "BTab", "BSpace", "Enter", "Escape"});
  ASSERT_TRUE(session.WaitForText("KEY 1B")) << session.Capture();
  // é is 82h in code page 437; € has no CP437 form and is dropped.
  session.SendText("é€a");
  ASSERT_TRUE(session.WaitForText("KEY 61")) << session.Capture();

  const std::string expected =
      "KEY 00 3B\nKEY 00 44\nKEY 00 48\nKEY 00 51\nKEY 00 52\nKEY 00 53\nKEY 00 0F\n"
      "KEY 08\nKEY 0D\nKEY 1B\nKEY 82\nKEY 61\n";
  EXPECT_NE(session.Capture().find(expected), std::string::npos) << session.Capture();
}

TEST_P(TerminalPresentationTest, KnowsCommonSequencesAndDropsUnknownOnes) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();

  // Home and End as many terminals send them, the console's F2, a sequence
  // nobody knows and Alt+b: neither of the last two may reach the program.
  // A lone Esc is Esc.
  session.SendText("\x1b[H\x1bOF\x1b[[B\x1b[99x");
  session.SendKeys({"M-b"});
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitForText("KEY 1B")) << session.Capture();
  session.SendKeys({"a"});
  ASSERT_TRUE(session.WaitForText("KEY 61")) << session.Capture();
  EXPECT_NE(
      session.Capture().find("PROBE READY\nKEY 00 47\nKEY 00 4F\nKEY 00 3C\nKEY 1B\nKEY 61\n"),
      std::string::npos)
      << session.Capture();
}

TEST_P(TerminalPresentationTest, ShowsTheHardwareCursorWhereAndAsItIs) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();
  EXPECT_TRUE(session.WaitForFormat("#{cursor_flag} #{cursor_x},#{cursor_y}", "1 0,10"))
      << session.Format("#{cursor_flag} #{cursor_x},#{cursor_y}");

  session.SendText("h");
  ASSERT_TRUE(session.WaitForText("KEY 68")) << session.Capture();
  EXPECT_TRUE(session.WaitForFormat("#{cursor_flag}", "0"));
  session.SendText("s");
  ASSERT_TRUE(session.WaitForText("KEY 73")) << session.Capture();
  EXPECT_TRUE(session.WaitForFormat("#{cursor_flag} #{cursor_x},#{cursor_y}", "1 0,12"))
      << session.Format("#{cursor_flag} #{cursor_x},#{cursor_y}");
}

TEST_P(TerminalPresentationTest, RestoresTheTerminalAndLeavesTheLastScreen) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();
  EXPECT_TRUE(session.WaitForFormat("#{alternate_on}", "1"));

  session.SendKeys({"F1"});
  session.SendText("q");
  EXPECT_EQ(session.WaitForExit(), 0);
  ASSERT_TRUE(session.WaitForText("KEY 71")) << session.Capture();

  EXPECT_TRUE(
      session.WaitForFormat("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}", "0 1 0"))
      << session.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}");
  const std::string pane = session.Capture();
  EXPECT_NE(pane.find("  ║↔ B║\n"), std::string::npos) << pane;
  EXPECT_NE(pane.find("PROBE READY\nKEY 00 3B\nKEY 71\n"), std::string::npos) << pane;
  EXPECT_NE(pane.find("  X←[31mY\n"), std::string::npos) << pane;
}

TEST_P(TerminalPresentationTest, CtrlCHaltsWith255) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();

  session.SendKeys({"C-c"});
  EXPECT_EQ(session.WaitForExit(), 255);
  EXPECT_TRUE(session.WaitForFormat("#{alternate_on}", "0"));
}

TEST_P(TerminalPresentationTest, AsksForALargerTerminalUntilResized) {
  TmuxSession session(TARNBRIDGE_TERM_PROBE, WithTerm());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();

  session.Resize(70, 20);
  EXPECT_TRUE(session.WaitForText("at least 80 x 25")) << session.Capture();
  // Light grey on black: readable, not in the black on black of colour pair 0.
  EXPECT_NE(session.Capture(true).find("\x1b[37m\x1b[40mThe console needs"), std::string::npos)
      << session.Capture(true);
  session.Resize(80, 25);
  EXPECT_TRUE(session.WaitForText("PROBE READY")) << session.Capture();
  EXPECT_EQ(session.Capture().find("at least 80 x 25"), std::string::npos) << session.Capture();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPresentationTest,
    ::testing::Values(TerminalCase{"Colours16", "tmux-256color", "\x1b[93m\x1b[44m"},
                      TerminalCase{"Colours8", "screen", "\x1b[1m\x1b[33m\x1b[44m"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForFileText(const std::filesystem::path& path, std::string_view text) {
  for (int i = 0; i < 200; ++i) {
    if (ReadFileText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Output to a file means a batch run: a transcript, keys from the terminal
// line by line, and the terminal's interrupt key is the break.
TEST(HeadlessInATerminalTest, WritesATranscriptAndStopsAtTheInterruptKey) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ScopedWorkDir dir;
  TmuxSession::Options options;
  options.working_dir = dir.path();
  TmuxSession session(std::string(TARNBRIDGE_TERM_PROBE) + " > transcript.txt", options);
  ASSERT_TRUE(session.started());
  const std::filesystem::path transcript = dir.path() / "transcript.txt";
  ASSERT_TRUE(WaitForFileText(transcript, "PROBE READY\n")) << ReadFileText(transcript);

  session.SendText("é");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForFileText(transcript, "KEY 0D\n")) << ReadFileText(transcript);
  session.SendKeys({"C-c"});
  EXPECT_EQ(session.WaitForExit(), 255);
  // Only whole lines, as they finally looked, and no escape sequence.
  EXPECT_EQ(ReadFileText(transcript), "  X←[31mY\nPROBE READY\nKEY 82\nKEY 0D\n");
}

}  // namespace
