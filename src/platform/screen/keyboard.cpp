/*
 * Turns codes from the presentation or a queued script into DOS key codes, and builds line input
 * and break handling on them. Codes come from the lookahead first, then the script, then the
 * presentation, so one taken early by the end-of-input test keeps its place. Single keys and whole
 * lines share one reader, which shows the screen and acts on a pending break or stop signal before
 * it takes a key.
 */
#include "platform/screen/keyboard.h"

#include <csignal>
#include <deque>
#include <optional>

#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "platform/stop_signals.h"
#include "platform/screen/text_screen.h"

bool CheckBreak = true;

namespace {

constexpr int kBreakExitCode = 255;
// A typed line is a text like every other: at most 255 characters.
constexpr std::size_t kConsoleLineCapacity = 255;

// A code taken from the presentation only to see whether input has ended,
// not yet delivered.
std::deque<std::uint8_t> Lookahead;
std::deque<std::uint8_t> Script;
std::optional<std::uint8_t> PendingScan;
bool Insert = false;
// Set from the SIGINT handler, hence the signal-safe type.
volatile std::sig_atomic_t BreakPending = 0;

std::optional<std::uint8_t> NextCode() {
  auto take = [](std::deque<std::uint8_t>& queue) {
    const std::uint8_t code = queue.front();
    queue.pop_front();
    return code;
  };
  if (!Lookahead.empty()) return take(Lookahead);
  if (!Script.empty()) return take(Script);
  return CurrentPresentation().NextKey();
}

// One key as ReadKey delivers it, or nullopt when the keyboard has ended.
std::optional<std::uint8_t> ReadKeyOrEnd() {
  CurrentPresentation().Present();
  PollBreak();
  StopIfSignalled();
  // Comes before the Ctrl-C test, so a scan code of 3 is not taken for a break.
  if (PendingScan) {
    const std::uint8_t scan_code = *PendingScan;
    PendingScan.reset();
    return scan_code;
  }
  const std::optional<std::uint8_t> code = NextCode();
  if (!code) return std::nullopt;
  if (*code == 0) {
    // An extended key cut off by the end of input is no key at all.
    const std::optional<std::uint8_t> scan_code = NextCode();
    if (!scan_code) return std::nullopt;
    if (*scan_code == scan::kIns) Insert = !Insert;
    // Up arrives as 0, 0x48: this call returns 0 and the next returns 0x48.
    PendingScan = scan_code;
    return 0;
  }
  if (*code == kCtrlC && CheckBreak) Halt(kBreakExitCode);
  return code;
}

void EraseTyped(std::string& line, std::size_t count) {
  for (; count > 0 && !line.empty(); --count) {
    line.pop_back();
    Write("\b \b");
  }
}

}  // namespace

std::uint8_t ReadKey() {
  return ReadKeyOrEnd().value_or(kEsc);
}

bool KeyboardAtEnd() {
  if (PendingScan || !Lookahead.empty() || !Script.empty()) return false;
  // With nothing waiting, NextKey could block, and input has not ended.
  if (!CurrentPresentation().KeyWaiting()) return false;
  const std::optional<std::uint8_t> code = CurrentPresentation().NextKey();
  if (!code) return true;
  Lookahead.push_back(*code);
  return false;
}

std::string ReadConsoleLine() {
  std::string line;
  for (;;) {
    const std::optional<std::uint8_t> key = ReadKeyOrEnd();
    if (!key || *key == kEnter) break;
    if (*key == 0) {
      // Drops the scan code; otherwise Up (0x48) would be typed as "H".
      ReadKeyOrEnd();
    } else if (*key == kBackspace) {
      EraseTyped(line, 1);
    } else if (*key == kEsc) {
      EraseTyped(line, line.size());
    } else if (*key >= 0x20 && line.size() < kConsoleLineCapacity) {
      line += static_cast<char>(*key);
      WriteChar(*key);
    }
  }
  WriteLn();
  return line;
}

bool InsertState() {
  return Insert;
}

void SetInsertState(bool on) {
  Insert = on;
}

void PollBreak() {
  if (BreakPending == 0) return;
  // Cleared even while CheckBreak is off, so that break is dropped, not kept for later.
  BreakPending = 0;
  if (CheckBreak) Halt(kBreakExitCode);
}

void SignalBreak() {
  BreakPending = 1;
}

void ScriptKeys(std::string_view codes) {
  for (const char code : codes) Script.push_back(static_cast<std::uint8_t>(code));
}

void ScriptKeys(std::initializer_list<std::uint8_t> codes) {
  Script.insert(Script.end(), codes.begin(), codes.end());
}

void ResetKeyboard() {
  Lookahead.clear();
  Script.clear();
  // A leftover scan code would otherwise be the next key read.
  PendingScan.reset();
  Insert = false;
  BreakPending = 0;
  CheckBreak = true;
}
