/*
 * Checks the report printed when a guarded run ends with an error. The lookup functions are tested
 * on plain numbers first. The other tests set ExitCode and ErrorAddr, mostly by failing or halting
 * inside a guarded body, then compare the transcript and single screen cells. A run-time error has
 * an address and gets the full report on a cleared window, while a halt has only a code and gets a
 * shorter text below what is already there. Screen, transcript and exit state are global, so each
 * test depends on the reset in SetUp.
 */
#include "fatal/fatal_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

using Lines = std::vector<std::string>;

class FatalReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    ClearTestTranscript();
  }

  // Runs body through the exit path with the report installed.
  static int Guarded(const std::function<void()>& body) {
    // The report is installed inside the guarded body, so a hook that a test installs before
    // calling this is already in place when the report is added. The result is the final exit
    // code, after the hooks have had their chance to change it.
    return RunGuarded([&body] {
      InstallFatalErrorReport();
      body();
    });
  }

  ScopedWorkDir dir_;
};

// Builds the expected address from the source location itself, so moving lines in this file does
// not break the expected text.
std::string Location(const std::source_location& where) {
  const ErrorLocation location = LocationOf(where);
  return HexWord(location.segment) + ":" + HexWord(location.offset);
}

TEST_F(FatalReportTest, ErrorTextsByExitCode) {
  struct Case {
    int code;
    const char* text;
  };
  // The codes sit on both sides of the edges between known and unknown: 90 has its own text and 91
  // the fallback, likewise 106 and 107, 162 and 163. Texts are compared letter by letter, spelling
  // included.
  const Case cases[] = {
      {0, "No error"},
      {2, "File not found"},
      {5, "File access denied"},
      {14, "Reserved"},
      {16, "Cannot to remove current directory"},
      {20, "Unkown unit"},
      {22, "Unkown command"},
      {37, "Reserved"},
      {38, "Unable to complete file operation"},
      {39, "Reserved"},
      {49, "Reserved"},
      {50, "Network request not supported"},
      {53, "Network name not found"},
      {55, "Network adapter error (netwerk device no longer exists)"},
      {67, "Network name not found"},
      {72, "Print or disk redirection is paused"},
      {73, "Reserved"},
      {79, "Reserved"},
      {80, "File exists"},
      {81, "Reserved"},
      {90, "Required System Component not Installed"},
      {91, "An unknown Runtime error has occured"},
      {99, "An unknown Runtime error has occured"},
      {100, "Disk Read Error"},
      {101, "Disk Write Error"},
      {106, "Invalid Numeric Format"},
      {107, "An unknown Runtime error has occured"},
      {149, "An unknown Runtime error has occured"},
      {150, "Disk is Write-Protected"},
      {162, "Hardware Failure"},
      {163, "An unknown Runtime error has occured"},
      {199, "An unknown Runtime error has occured"},
      {200, "Division by zero"},
      {201, "Range check error"},
      {209, "Overlay file read error"},
      {210, "An unknown Runtime error has occured"},
      {255, "An unknown Runtime error has occured"},
      {-1, "An unknown Runtime error has occured"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

// Unlike ErrorText, these lookups have no fallback: a number outside the table, such as class 0 or
// 14, gives an empty string. The halt report below shows the effect, labels with nothing after
// them.
TEST_F(FatalReportTest, ClassActionAndLocusTexts) {
  EXPECT_EQ(ErrorClassText(1), "Out of resource");
  EXPECT_EQ(ErrorClassText(7), "Application program error");
  EXPECT_EQ(ErrorClassText(13), "Unknown");
  EXPECT_EQ(ErrorActionText(1), "Retry");
  EXPECT_EQ(ErrorActionText(5), "Immediate exit without cleanup");
  EXPECT_EQ(ErrorActionText(7), "Retry after action taken");
  EXPECT_EQ(ErrorLocusText(1), "Unknown");
  EXPECT_EQ(ErrorLocusText(5), "Memory");
  for (int none : {0, 14, 255}) EXPECT_EQ(ErrorClassText(none), "") << none;
  for (int none : {0, 8, 255}) EXPECT_EQ(ErrorActionText(none), "") << none;
  for (int none : {0, 6, 255}) EXPECT_EQ(ErrorLocusText(none), "") << none;
}

TEST_F(FatalReportTest, HexWordIsFourUpperCaseDigits) {
  EXPECT_EQ(HexWord(0x3934), "3934");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xABCD), "ABCD");
  EXPECT_EQ(HexWord(0x00F0), "00F0");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
}

TEST_F(FatalReportTest, AnIoErrorClearsTheWindowAndExplainsTheStop) {
  CellChar(1, 1) = 'Q';
  // Cursor positions count from the window's corner, so column 60, row 16 is screen column 2 + 59
  // = 61, row 5 + 15 = 20. That cell holds the first letter of the old output and must be blank
  // afterwards.
  Window(2, 5, 79, 22);
  TextAttr = 0x1F;
  GotoXY(60, 16);
  Write("old run output");
  ClearTestTranscript();

  std::source_location where;
  const int code = Guarded([&where] {
    TextReader reader;
    where = Here::current();
    // The location is passed explicitly, so the address in the report can be compared with a value
    // the test knows.
    reader.Open("missing.txt", where);
  });

  EXPECT_EQ(code, 0);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(ErrorAddr.has_value());
  const Lines expected = {
      "",
      "OOPS! Tarnbridge has detected an fatal error.",
      "Runtime Error 2 occured at $" + Location(where),
      "",
      " Error: File not found",
      "  File: missing.txt",
      " Class: Not found",
      "Remedy: Reconsider user input",
      " Locus: Block device",
      "",
  };
  EXPECT_EQ(TestTranscript(), expected);
  // This cell lies outside the window and survives, which shows that only the window is cleared.
  EXPECT_EQ(CellChar(1, 1), 'Q');
  EXPECT_EQ(CellChar(61, 20), ' ');
  // The report's first line is empty and takes row 5, the top of the window, so the heading starts
  // in row 6.
  EXPECT_EQ(CellChar(2, 6), 'O');
  EXPECT_EQ(CellAttr(2, 6), StartupTextAttr);
}

// Calls the report directly, with no exit path around it, and shows that the report itself resets
// ExitCode and ErrorAddr.
TEST_F(FatalReportTest, TheLocationIsPrintedAsSegmentAndOffset) {
  ExitCode = 100;
  ErrorAddr = ErrorLocation{0, 0x3934};
  FatalErrorReport();
  ASSERT_GE(TestTranscript().size(), 3u);
  EXPECT_EQ(TestTranscript()[2], "Runtime Error 100 occured at $0000:3934");
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(ErrorAddr.has_value());
}

// A run-time error that concerns no file names none, even right after one
// that did.
TEST_F(FatalReportTest, OnlyAFileErrorNamesTheFile) {
  Guarded([] { ByteReader().Open("first.bin"); });
  ClearTestTranscript();
  Guarded([] { RaiseRunError(kRangeCheckError, 0); });
  for (const std::string& line : TestTranscript())
    EXPECT_FALSE(line.starts_with("  File:")) << line;
  // The loop above would also pass on an empty transcript; this check makes sure a report was
  // written.
  ASSERT_GE(TestTranscript().size(), 5u);
  EXPECT_EQ(TestTranscript()[4], " Error: Range check error");
}

TEST_F(FatalReportTest, AHaltWithACodeIsExplainedWithoutClearing) {
  WriteLn("screen before");
  ClearTestTranscript();
  // No OS error is pending: class, action and locus have no text, and the
  // three labels follow each other on one line.
  const int code = Guarded([] { Halt(5); });
  EXPECT_EQ(code, 0);
  const Lines expected = {
      "Halt 5 occured",
      "",
      " Error: File access denied",
      " Class: Remedy:  Locus:",
  };
  EXPECT_EQ(TestTranscript(), expected);
  // The first letter of the earlier text is still there, so a halt does not clear the screen.
  EXPECT_EQ(CellChar(1, 1), 's');
}

TEST_F(FatalReportTest, ABreakIsAnUnknownErrorAndStillEndsWithZero) {
  const int code = Guarded([] { Halt(255); });
  EXPECT_EQ(code, 0);
  ASSERT_GE(TestTranscript().size(), 3u);
  // A halt report has no blank line or heading before it, so its error text is at index 2, not 4
  // as after a run-time error.
  EXPECT_EQ(TestTranscript()[0], "Halt 255 occured");
  EXPECT_EQ(TestTranscript()[2], " Error: An unknown Runtime error has occured");
}

// Falling off the end of the body and halting with 0 must behave alike: no transcript and an
// untouched screen.
TEST_F(FatalReportTest, ANormalEndWritesNothing) {
  Write("kept");
  for (const auto& body : {std::function<void()>([] {}), std::function<void()>([] { Halt(0); })}) {
    ClearTestTranscript();
    EXPECT_EQ(Guarded(body), 0);
    EXPECT_TRUE(TestTranscript().empty());
    EXPECT_EQ(CellChar(1, 1), 'k');
  }
}

// The hook is a plain function without captures, so it hands its findings to the test through
// these globals.
bool EarlierHookSawCleanEnd = false;
bool EarlierHookRan = false;

void EarlierHook() {
  EarlierHookRan = true;
  EarlierHookSawCleanEnd = ExitCode == 0 && !ErrorAddr.has_value();
}

// Hooks run in reverse order of installation. The report, installed later by Guarded, runs first
// and clears the error, so the earlier hook already sees a clean end. None may remain pending
// afterwards.
TEST_F(FatalReportTest, TheHookInstalledBeforeRunsAfterTheReport) {
  EarlierHookRan = false;
  EarlierHookSawCleanEnd = false;
  InstallExitHook(EarlierHook);
  const int code = Guarded([] { RaiseRunError(kDiskWriteError, 28); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(EarlierHookRan);
  EXPECT_TRUE(EarlierHookSawCleanEnd);
  EXPECT_EQ(PendingExitHooks(), 0u);
}

}  // namespace
