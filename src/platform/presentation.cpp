#include "platform/presentation.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/presentation_backends.h"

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

void PresentIfStale() {
  constexpr auto kRefresh = std::chrono::milliseconds(100);
  static auto last_shown = std::chrono::steady_clock::time_point{};
  const auto now = std::chrono::steady_clock::now();
  if (now - last_shown < kRefresh) return;
  last_shown = now;
  CurrentPresentation().Present();
}

void StartPresentation() {
  // Before the terminal starts, so that its library leaves SIGINT to us.
  InstallInterruptHandler();
  if (Current) Current->Shutdown();
  Current.reset();
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) Current = MakeTerminalPresentation();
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
