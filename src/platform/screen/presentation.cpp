#include "platform/screen/presentation.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/cp437.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation_backends.h"
#include "platform/stop_signals.h"

namespace {

std::unique_ptr<Presentation> Current;
std::vector<std::string> Transcript;

// Tests drive the console without a terminal and read what it wrote.
class TestPresentation final : public Presentation {
 public:
  void Present() override {}
  void TranscriptLine(std::string_view cp437_text) override {
    Transcript.push_back(Cp437ToUtf8(cp437_text));
  }
  void Bell() override {}
  // Keys come only from the keyboard's script, which is read first.
  std::optional<std::uint8_t> NextKey() override { return std::nullopt; }
  bool KeyWaiting() override { return true; }
  void Shutdown() override {}
};

void OnInterrupt(int) {
  SignalBreak();
}

// No SA_RESTART: a read waiting for a key returns, so the break is seen.
void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

// Asked several times per converted message: the coarse clock, a few
// milliseconds fine, answers without reading the hardware's.
void PresentIfStale() {
  constexpr std::int64_t kRefreshNanoseconds = 100'000'000;
  static std::int64_t last_shown = std::numeric_limits<std::int64_t>::min() / 2;
  timespec now_time{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now_time);
  const std::int64_t now = std::int64_t{now_time.tv_sec} * 1'000'000'000 + now_time.tv_nsec;
  if (now - last_shown < kRefreshNanoseconds) return;
  last_shown = now;
  CurrentPresentation().Present();
}

namespace {

bool OnTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

}  // namespace

bool TerminalCannotShowConsole() {
  return !OnTerminal() || !TerminalTypeShowsConsole();
}

void StartPresentation(bool unattended) {
  // Before the terminal starts, so that its library leaves these to us.
  if (unattended) {
    LetInterruptStop();
  } else {
    InstallInterruptHandler();
  }
  InstallStopSignals();
  if (Current) Current->Shutdown();
  Current.reset();
  if (OnTerminal() && TerminalTypeShowsConsole()) Current = MakeTerminalPresentation();
  if (!Current) Current = MakeHeadlessPresentation();
}

Presentation& CurrentPresentation() {
  if (!Current) Current = MakeHeadlessPresentation();
  return *Current;
}

void UseTestPresentation() {
  Current = std::make_unique<TestPresentation>();
  Transcript.clear();
}

const std::vector<std::string>& TestTranscript() {
  return Transcript;
}

void ClearTestTranscript() {
  Transcript.clear();
}

void ShutdownPresentation() {
  if (!Current) return;
  Current->Shutdown();
  // Anything written after this goes out as a plain transcript.
  Current.reset();
}
