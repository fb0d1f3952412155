// The body of an imported message turned into MAIL.IN lines. Echomail loses
// its kludge lines and its closing block (from a SEEN-BY line on, nothing
// but SEEN-BY, PATH and kludge lines up to the text's end); every other ^A
// goes. Lines longer than 80 characters wrap at their last blank, and a run
// without a blank breaks where the line is full and goes on in the next one.
//
// Runs of plain text (no zero, ^A or CR) are taken from the packet's buffer
// a piece at a time, as the byte rules would take them one by one; only the
// bytes that can change what happens next go through those rules.
#include "conversions/body_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "mail/mail_in.h"
#include "mail/packet_reader.h"
#include "platform/byte_search.h"

namespace {

constexpr int kEndOfFile = -1;
constexpr int kTextEnd = 0x00;
constexpr int kCtrlA = 0x01;
constexpr int kCr = 0x0D;
constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kWrapAt = 81;
// A closing block is held until the text's end shows it is one; a block
// that grows past this is text, so no message makes the conversion hold
// more.
constexpr std::size_t kMaxClosingBlock = 64 * 1024;

// A run of plain text ends at the text's end, a ^A or a CR.
std::size_t PlainRunLength(std::span<const std::uint8_t> bytes) {
  return byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCtrlA, kCr);
}

// A whole line of a closing block: a SEEN-BY line or a kludge (PATH too).
bool IsBlockLine(std::string_view line) {
  return line.starts_with(static_cast<char>(kCtrlA)) || line.starts_with(kSeenBy);
}

// Whether the start of a line, not yet ended, can still be a block line.
bool MayBeBlockLine(std::string_view start) {
  if (start.size() < kSeenBy.size() && kSeenBy.starts_with(start)) return true;
  return IsBlockLine(start);
}

class BodyConverter {
 public:
  BodyConverter(PacketReader& packet, MailInWriter& mail_in, bool is_echo)
      : packet_(packet), mail_in_(mail_in), is_echo_(is_echo) {}

  // Bytes read before the conversion started, taken by the same rules.
  void Lead(std::string_view bytes) {
    for (const char c : bytes) Handle(static_cast<unsigned char>(c));
  }

  void Run() {
    while (Step()) {
    }
  }

  // An unfinished last line (no CR before the end) is still text.
  void Finish() {
    if (length_ > 0) WriteLine();
  }

 private:
  // False when the conversion stops.
  bool Step() {
    if (Replaying()) return Handle(Next());
    const std::span<const std::uint8_t> bytes = packet_.Buffered();
    if (bytes.empty()) return false;
    const std::size_t taken = TakePlainText(bytes.first(PlainRunLength(bytes)));
    packet_.Skip(taken);
    return taken == bytes.size() || Handle(Next());
  }

  bool Replaying() const { return replay_at_ < replay_.size(); }

  // Bytes handed back from a held block come first.
  int Next() {
    if (!Replaying()) return packet_.ReadTextByte();
    return static_cast<unsigned char>(replay_[replay_at_++]);
  }

  std::string_view Line() const { return {line_.data(), length_}; }

  void WriteLine() {
    mail_in_.WriteMailInLine(Line());
    length_ = 0;
  }

  bool Handle(int b) {
    if (b == kEndOfFile || b == kTextEnd) return false;
    if (b == kCtrlA && previous_cr_ && is_echo_) return DropKludgeLine();
    if (b == kCtrlA) {
      previous_cr_ = false;
      return true;
    }
    if (b == 'S' && MayBeginClosingBlock()) return HoldClosingBlock();
    Take(b);
    return true;
  }

  // Held bytes handed back are text: the block they began was none.
  bool MayBeginClosingBlock() const {
    return previous_cr_ && is_echo_ && !Replaying() && !block_overflowed_;
  }

  void Take(int b) {
    previous_cr_ = b == kCr;
    if (b == kCr) {
      WriteLine();
      return;
    }
    if (length_ == kMaxLine) WriteLine();
    line_[length_++] = static_cast<char>(b);
    Wrap();
  }

  // A line that wraps does so as soon as it has 81 characters and a blank,
  // so a longer line holds no blank; only a grown line can wrap.
  void Wrap() {
    if (length_ < kWrapAt) return;
    const void* found = memrchr(line_.data(), ' ', length_);
    if (found == nullptr) return;
    const auto blank = static_cast<std::size_t>(static_cast<const char*>(found) - line_.data());
    mail_in_.WriteMailInLine(Line().substr(0, blank));
    const std::size_t rest = length_ - blank - 1;
    std::memmove(line_.data(), line_.data() + blank + 1, rest);
    length_ = rest;
  }

  // How many bytes of a plain run the line takes before it can wrap: up to
  // the wrap column, and past it up to its next blank.
  std::size_t BytesBeforeWrap(std::span<const std::uint8_t> run) const {
    if (length_ < kWrapAt) return std::min(run.size(), kWrapAt - length_);
    const void* blank = std::memchr(run.data(), ' ', run.size());
    if (blank == nullptr) return run.size();
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(blank) - run.data()) + 1;
  }

  // Takes plain bytes as Take would one by one, and returns how many it
  // took: none when the run's "S" may begin the closing block.
  std::size_t TakePlainText(std::span<const std::uint8_t> run) {
    if (!run.empty() && run[0] == 'S' && MayBeginClosingBlock()) return 0;
    std::size_t i = 0;
    while (i < run.size()) {
      previous_cr_ = false;
      if (length_ == kMaxLine) WriteLine();
      const std::size_t count = std::min(BytesBeforeWrap(run.subspan(i)), kMaxLine - length_);
      std::memcpy(line_.data() + length_, run.data() + i, count);
      length_ += count;
      i += count;
      Wrap();
    }
    return i;
  }

  // The dropped line's CR stays the previous byte of what follows it, so a
  // kludge line right after it goes the same way.
  bool DropKludgeLine() {
    for (;;) {
      int b = Next();
      if (b == kEndOfFile || b == kTextEnd) return false;
      if (b == kCr) return true;
    }
  }

  // From an "S" at a line's start, reads on while the lines can still be
  // the closing block. False when they were: the block is dropped and the
  // text ends. Otherwise the held bytes are handed back, the one that
  // decided last, and a zero when the text ended.
  bool HoldClosingBlock() {
    held_.assign(1, 'S');
    std::size_t line_start = 0;
    for (;;) {
      // The line's bytes up to its CR or the text's end come a run at a
      // time; a run can only make a line stop being a block line.
      HoldLineRun(line_start);
      const std::string_view line = std::string_view(held_).substr(line_start);
      if (!MayBeBlockLine(line)) break;
      if (held_.size() > kMaxClosingBlock) {
        block_overflowed_ = true;
        break;
      }
      const bool block_line = IsBlockLine(line);
      const int b = Next();
      if (b == kEndOfFile || b == kTextEnd) {
        if (line.empty() || block_line) return false;
        held_.push_back(static_cast<char>(kTextEnd));
        break;
      }
      held_.push_back(static_cast<char>(b));
      if (!block_line) break;
      line_start = held_.size();
    }
    replay_.swap(held_);
    replay_at_ = 0;
    return true;
  }

  // Holds the line's bytes up to its CR or zero, and no more than one past
  // the most a closing block may hold. A line's first eight bytes decide
  // whether it can be a block line; one that is none is handed back, so no
  // more of it is held.
  void HoldLineRun(std::size_t line_start) {
    for (;;) {
      const std::span<const std::uint8_t> bytes = packet_.Buffered();
      if (bytes.empty()) return;
      const std::size_t stop =
          byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCr, kCr);
      const std::size_t length = held_.size() - line_start;
      std::size_t room = kMaxClosingBlock + 1 - std::min(held_.size(), kMaxClosingBlock);
      if (length < kSeenBy.size()) room = std::min(room, kSeenBy.size() - length);
      const std::size_t run = std::min(stop, room);
      held_.append(reinterpret_cast<const char*>(bytes.data()), run);
      packet_.Skip(run);
      if (run == stop && stop < bytes.size()) return;
      const std::string_view line = std::string_view(held_).substr(line_start);
      if (!MayBeBlockLine(line) || held_.size() > kMaxClosingBlock) return;
    }
  }

  PacketReader& packet_;
  MailInWriter& mail_in_;
  const bool is_echo_;
  std::array<char, kMaxLine> line_;
  std::size_t length_ = 0;
  bool previous_cr_ = true;
  std::string held_;
  std::string replay_;
  std::size_t replay_at_ = 0;
  bool block_overflowed_ = false;
};

}  // namespace

// A first line that is text is taken as it was read; its CR, when it had
// one, too: without one, the body reads on in the same line.
void ConvertBody(PacketReader& packet, MailInWriter& mail_in, const PackedMessage& message) {
  // The line buffer is left uninitialised: it is not cleared for every message.
  BodyConverter converter(packet, mail_in, message.IsEcho());
  if (message.FirstLineIsText()) {
    converter.Lead(message.FirstLine);
    if (message.FirstLineEnd == LineEnd::kCr) converter.Lead("\r");
  }
  if (!message.TextEnded()) converter.Run();
  converter.Finish();
}
