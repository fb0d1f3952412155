/*
 * Runs the presentation back ends inside the test process and checks what they print, which keys
 * they decode and how they react to signals. The test back end records ended lines in memory,
 * while the one used with redirected streams prints them to standard output as UTF-8 and turns
 * standard input into key codes. Tests swap the standard descriptors before the back end is first
 * used. Descriptors and signal actions belong to the whole process, so whatever a test replaces is
 * saved first and put back afterwards.
 */
#include "platform/screen/presentation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

// Standard input read from given bytes and standard output caught in a
// file, for the back end that serves batch runs.
class RedirectedStdio {
 public:
  // The files are opened by relative name, so the work directory must be the current directory
  // here. It is held by reference and must outlive this object.
  RedirectedStdio(const ScopedWorkDir& dir, std::string_view input) : dir_(dir) {
    dir.WriteFile("stdin", input);
    // Text still buffered belongs to the real output; without this flush it would end up in the
    // caught file.
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    const int in = open("stdin", O_RDONLY);
    const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);
  }
  ~RedirectedStdio() {
    // Flushing comes before the descriptors are switched back, so the last buffered text still
    // goes to the file.
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
  }
  std::string Output() const {
    std::fflush(stdout);
    return dir_.ReadFile("stdout");
  }

 private:
  const ScopedWorkDir& dir_;
  int saved_in_ = -1;
  int saved_out_ = -1;
};

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sigaction(SIGINT, nullptr, &saved_interrupt_);
    ResetMachine();
  }
  // A test's RedirectedStdio is already destroyed at this point, so the back end shuts down with
  // the real streams in place. The SIGINT action is restored last, after the calls that may still
  // concern the back end.
  void TearDown() override {
    ShutdownPresentation();
    UseTestPresentation();
    ResetMachine();
    sigaction(SIGINT, &saved_interrupt_, nullptr);
  }

  ScopedWorkDir dir_;
  struct sigaction saved_interrupt_ {};
};

// KeyboardAtEnd has to end the loop: past the end ReadKey goes on returning Esc, which looks like
// a real key.
std::vector<int> ReadKeysUntilEnd() {
  std::vector<int> keys;
  while (!KeyboardAtEnd()) keys.push_back(ReadKey());
  return keys;
}

TEST_F(PresentationTest, TestBackEndKeepsTheTranscriptAsUtf8) {
  UseTestPresentation();
  WriteLn("\xC9\xCD\xBB \x1D");
  Write("\a");
  EXPECT_EQ(TestTranscript(), (std::vector<std::string>{"╔═╗ ↔"}));
  ClearTestTranscript();
  EXPECT_TRUE(TestTranscript().empty());
  // The bell is counted apart from the transcript, and clearing the transcript leaves the count
  // alone.
  EXPECT_EQ(BellCount(), 1);
}

TEST_F(PresentationTest, HeadlessBackEndPrintsTheTranscriptAndReadsKeysFromStandardInput) {
  // CR LF and LF are each one Enter; é is 82h; € has no CP437 form; an
  // overlong form of CR and a stray byte are dropped.
  RedirectedStdio stdio(dir_, "ab\r\ncd\n\xC3\xA9\xE2\x82\xAC\xC0\x8D\xFFz\r\rq");
  StartPresentation();
  WriteLn(" Reading FBBMAIL \xC4\xC4");
  Write("\a [##\r [####]");
  WriteLn();
  EXPECT_EQ(stdio.Output(), " Reading FBBMAIL ──\n [####]\n");

  EXPECT_EQ(ReadKeysUntilEnd(),
            (std::vector<int>{'a', 'b', kEnter, 'c', 'd', kEnter, 0x82, 'z', kEnter, kEnter, 'q'}));
  EXPECT_EQ(ReadKey(), kEsc);
  EXPECT_EQ(ReadKey(), kEsc);

  ShutdownPresentation();
  EXPECT_EQ(stdio.Output(), " Reading FBBMAIL ──\n [####]\n");
}

TEST_F(PresentationTest, ABackEndIsThereWithoutAStart) {
  RedirectedStdio stdio(dir_, "k");
  // Removes the current back end, so the write that follows has to bring one up by itself.
  ShutdownPresentation();
  WriteLn("plain");
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(stdio.Output(), "plain\n");
}

TEST_F(PresentationTest, AnOutputPipeWithoutReaderDoesNotStopTheRun) {
  struct sigaction saved_pipe {};
  sigaction(SIGPIPE, nullptr, &saved_pipe);
  // Under the default action, a write to a pipe without a reader would kill the whole test
  // process.
  signal(SIGPIPE, SIG_DFL);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::fflush(stdout);
  const int saved_out = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);

  StartPresentation();
  WriteLn("nobody reads this");
  const int code = RunGuarded([] { WriteLn("nor this"); });

  // Leftover text is flushed while descriptor 1 is still the pipe, to keep it out of the real
  // output. The error flag of the stream is then cleared, since it would outlast the switch.
  std::fflush(stdout);
  std::clearerr(stdout);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_out);
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  // Checked only after the restore, because a failure report printed earlier would go into the
  // pipe.
  EXPECT_EQ(code, 0);
}

TEST_F(PresentationTest, InterruptSignalIsABreak) {
  RedirectedStdio stdio(dir_, "");
  StartPresentation();
  raise(SIGINT);
  // raise returns after the handler has run, so the break is already pending when this write
  // starts.
  EXPECT_EQ(RunGuarded([] { WriteLn("never"); }), 255);
  EXPECT_EQ(stdio.Output(), "");

  CheckBreak = false;
  raise(SIGINT);
  EXPECT_EQ(RunGuarded([] { WriteLn("shown"); }), 0);
  EXPECT_EQ(stdio.Output(), "shown\n");
}

}  // namespace
