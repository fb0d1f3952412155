/*
 * Checks how RunGuarded turns the way a body stops into an exit code, and what the exit hooks see
 * on the way. The hooks write the shared ExitCode and ErrorAddr as text into a common list, which
 * the fixture empties before each test along with the transcript. A body that returns, halts,
 * raises a run-time error or throws goes through the same hooks, and the error message appears in
 * the transcript only if an error is still set after them.
 */
#include "platform/exit_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/screen/presentation.h"
#include "platform/run_error.h"
#include "platform/screen/text_screen.h"

namespace {

// What the hooks saw, in the order they ran.
std::vector<std::string> seen;

std::string Snapshot(const char* hook) {
  std::string text = std::string(hook) + " code " + std::to_string(ExitCode);
  if (ErrorAddr) {
    text += " at " + std::to_string(ErrorAddr->segment) + ":" + std::to_string(ErrorAddr->offset);
  }
  return text;
}

void FirstHook() {
  seen.push_back(Snapshot("first"));
}

// Like the fatal error report: explains and then clears the error.
void SecondHook() {
  seen.push_back(Snapshot("second"));
  // With both cleared, the hook installed earlier sees code 0 and no address, RunGuarded returns 0
  // and no error message is printed.
  ErrorAddr.reset();
  ExitCode = 0;
}

void InstallBothHooks() {
  InstallExitHook(FirstHook);
  InstallExitHook(SecondHook);
}

class ExitPathTest : public ::testing::Test {
 protected:
  ExitPathTest() {
    UseTestPresentation();
    ClearTestTranscript();
    seen.clear();
  }
};

TEST_F(ExitPathTest, HooksRunInReverseOrderAndSeeHowTheBodyStopped) {
  // The lambda has to stay on the very next line, because the error's offset is the source line
  // that raised it.
  const unsigned error_line = __LINE__ + 1;
  const auto fail = [] { RaiseRunError(kFileNotFound, 2); };
  const struct {
    std::function<void()> body;
    std::string seen_by_hook;
  } cases[] = {
      {fail, "code 2 at 0:" + std::to_string(error_line)},
      {[] {}, "code 0"},
      {[] { Halt(255); }, "code 255"},
      {[] { throw std::bad_alloc(); }, "code 203 at 0:0"},
      {[] { throw std::runtime_error("fault"); }, "code 204 at 0:0"},
  };
  for (const auto& c : cases) {
    seen.clear();
    const int result = RunGuarded([&] {
      InstallBothHooks();
      c.body();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"second " + c.seen_by_hook, "first code 0"}));
    EXPECT_EQ(PendingExitHooks(), 0u);
  }
  EXPECT_TRUE(TestTranscript().empty());
}

TEST_F(ExitPathTest, WithoutAReportTheErrorIsPrintedAndItsCodeReturned) {
  const unsigned line = __LINE__ + 1;
  EXPECT_EQ(RunGuarded([] { RaiseRunError(kDiskWriteError, 28); }), kDiskWriteError);
  char expected[40];
  std::snprintf(expected, sizeof expected, "Runtime error 101 at 0000:%04X.", line);
  EXPECT_EQ(TestTranscript(), std::vector<std::string>{expected});
  ASSERT_TRUE(ErrorAddr.has_value());

  // The next run starts clean: no code or location left over.
  ClearTestTranscript();
  EXPECT_EQ(RunGuarded([] { Halt(3); }), 3);
  EXPECT_FALSE(ErrorAddr.has_value());
  EXPECT_TRUE(TestTranscript().empty());
  EXPECT_EQ(RunGuarded([] {}), 0);
}

// Halts: the hooks after it see the new code.
void HaltingHook() {
  Halt(9);
}

TEST_F(ExitPathTest, AHookThatHaltsSetsTheCodeForTheRest) {
  EXPECT_EQ(RunGuarded([] {
              InstallExitHook(FirstHook);
              InstallExitHook(HaltingHook);
            }),
            9);
  EXPECT_EQ(seen, std::vector<std::string>{"first code 9"});
}

}  // namespace
