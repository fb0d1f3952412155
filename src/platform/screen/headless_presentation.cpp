#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation_backends.h"
#include "platform/stop_signals.h"

namespace {

// Standard input decoded from UTF-8 into CP437 key codes.
class KeyStream {
 public:
  std::optional<std::uint8_t> Next() {
    for (;;) {
      const std::optional<char32_t> cp = NextCodePoint();
      if (!cp) return std::nullopt;
      // CR LF and a lone LF are both one Enter.
      const bool after_cr = last_was_cr_;
      last_was_cr_ = *cp == U'\r';
      if (*cp == U'\n') {
        if (after_cr) continue;
        return kEnter;
      }
      if (const auto code = UnicodeToCp437(*cp)) return code;
    }
  }

  bool Waiting() {
    if (pos_ < end_ || at_end_) return true;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }

 private:
  std::optional<std::uint8_t> NextByte() {
    if (pos_ == end_ && !Fill()) return std::nullopt;
    return static_cast<std::uint8_t>(buffer_[pos_++]);
  }

  bool Fill() {
    while (!at_end_) {
      const ssize_t got = read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (got > 0) {
        pos_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
      }
      if (got < 0 && errno == EINTR) {
        PollBreak();
        StopIfSignalled();
        continue;
      }
      at_end_ = true;
    }
    return false;
  }

  // Malformed sequences are dropped byte by byte.
  std::optional<char32_t> NextCodePoint() {
    for (;;) {
      const std::optional<std::uint8_t> lead = NextByte();
      if (!lead) return std::nullopt;
      if (*lead < 0x80) return *lead;
      int more = 0;
      char32_t cp = 0;
      char32_t least = 0;
      if ((*lead & 0xE0) == 0xC0) {
        more = 1;
        cp = *lead & 0x1F;
        least = 0x80;
      } else if ((*lead & 0xF0) == 0xE0) {
        more = 2;
        cp = *lead & 0x0F;
        least = 0x800;
      } else if ((*lead & 0xF8) == 0xF0) {
        more = 3;
        cp = *lead & 0x07;
        least = 0x10000;
      } else {
        continue;
      }
      bool good = true;
      for (; more > 0 && good; --more) {
        if (pos_ == end_ && !Fill()) return std::nullopt;
        const auto next = static_cast<std::uint8_t>(buffer_[pos_]);
        good = (next & 0xC0) == 0x80;
        if (good) {
          ++pos_;
          cp = (cp << 6) | (next & 0x3F);
        }
      }
      // An overlong form could smuggle in a control code.
      if (good && cp >= least) return cp;
    }
  }

  char buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool last_was_cr_ = false;
};

class HeadlessPresentation final : public Presentation {
 public:
  void Present() override {}

  // Flushed per line so that a batch log shows progress as it happens.
  void TranscriptLine(std::string_view cp437_text) override {
    std::string line = Cp437ToUtf8(cp437_text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  void Bell() override {}
  std::optional<std::uint8_t> NextKey() override { return keys_.Next(); }
  bool KeyWaiting() override { return keys_.Waiting(); }
  void Shutdown() override { std::fflush(stdout); }

 private:
  KeyStream keys_;
};

}  // namespace

std::unique_ptr<Presentation> MakeHeadlessPresentation() {
  // The transcript is a courtesy: a reader of the output pipe that goes away
  // must not kill a run halfway through the mail.
  signal(SIGPIPE, SIG_IGN);
  return std::make_unique<HeadlessPresentation>();
}
