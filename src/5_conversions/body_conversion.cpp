// The body of an imported message: the packed message's text after its first
// line, turned into MAIL.IN lines. Echomail loses its kludge lines, every
// other ^A goes, the SEEN-BY and PATH lines end the text, and lines longer
// than 80 characters wrap at their last blank.
//
// Runs of plain text (no zero, ^A or CR) are taken from the packet's buffer
// a piece at a time, as the byte rules would take them one by one; only the
// bytes that can change what happens next go through those rules.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "1_platform/byte_search.h"
#include "4_mail/mail_in.h"
#include "4_mail/packet.h"
#include "5_conversions/import_run.h"

namespace {

constexpr int kEndOfFile = -1;
constexpr int kTextEnd = 0x00;
constexpr int kCtrlA = 0x01;
constexpr int kCr = 0x0D;
constexpr char kSeenByTail[] = "EEN-BY:";
constexpr std::size_t kSeenByTailLength = sizeof(kSeenByTail) - 1;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kWrapAt = 81;

// A run of plain text ends at the text's end, a ^A or a CR.
std::size_t PlainRunLength(std::span<const std::uint8_t> bytes) {
  return byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCtrlA, kCr);
}

class BodyConverter {
 public:
  void Run() {
    while (Step()) {
    }
    // An unfinished last line (no CR before the end) is still text.
    if (length_ > 0) WriteMailInLine(Line());
  }

 private:
  // False when the conversion stops.
  bool Step() {
    if (replay_end_ > replay_begin_) return Handle(Next());
    const std::span<const std::uint8_t> bytes = PacketFile.Buffered();
    if (bytes.empty()) return false;
    const std::size_t taken = TakePlainText(bytes.first(PlainRunLength(bytes)));
    PacketFile.Skip(taken);
    return taken == bytes.size() || Handle(Next());
  }

  // Bytes handed back by a failed SEEN-BY comparison come first.
  int Next() {
    if (replay_end_ == replay_begin_) return ReadTextByte(PacketFile);
    return replay_[replay_begin_++];
  }

  std::string_view Line() const { return {line_.data(), length_}; }

  bool Handle(int b) {
    if (b == kEndOfFile || b == kTextEnd) return false;
    if (b == kCtrlA && previous_cr_ && IsEcho) return DropKludgeLine();
    if (b == kCtrlA) {
      previous_cr_ = false;
      return true;
    }
    if (b == 'S' && length_ == 0) return CompareSeenBy();
    Take(b);
    return true;
  }

  void Take(int b) {
    if (b == kCr) {
      WriteMailInLine(Line());
      length_ = 0;
    } else if (length_ < kMaxLine) {
      line_[length_++] = static_cast<char>(b);
      Wrap();
    }
    previous_cr_ = b == kCr;
  }

  // A line that wraps does so as soon as it has 81 characters and a blank,
  // so a longer line holds no blank; only a grown line can wrap.
  void Wrap() {
    if (length_ < kWrapAt) return;
    const void* found = memrchr(line_.data(), ' ', length_);
    if (found == nullptr) return;
    const auto blank = static_cast<std::size_t>(static_cast<const char*>(found) - line_.data());
    WriteMailInLine(Line().substr(0, blank));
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
  // took: it stops in front of an "S" that starts a line, which may begin
  // the SEEN-BY lines.
  std::size_t TakePlainText(std::span<const std::uint8_t> run) {
    std::size_t i = 0;
    while (i < run.size()) {
      if (length_ == 0 && run[i] == 'S') break;
      previous_cr_ = false;
      if (length_ >= kMaxLine) return run.size();  // dropped until the line is written
      const std::size_t count = BytesBeforeWrap(run.subspan(i));
      const std::size_t kept = std::min(count, kMaxLine - length_);
      std::memcpy(line_.data() + length_, run.data() + i, kept);
      length_ += kept;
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

  // A failed comparison hands its bytes back, the one that disagreed last,
  // so a CR among them still ends the line and a zero still ends the text.
  bool CompareSeenBy() {
    std::array<int, kSeenByTailLength> compared;
    std::size_t count = 0;
    bool agreed = true;
    while (agreed && count < kSeenByTailLength) {
      compared[count] = Next();
      agreed = compared[count] == static_cast<unsigned char>(kSeenByTail[count]);
      ++count;
    }
    if (agreed) {
      SkipRestOfText();
      return false;
    }
    Take('S');
    HandBack(std::span(compared.data(), count));
    return true;
  }

  // The compared bytes go in front of what is still to be replayed. They
  // were taken from the replay first, so the replay never grows beyond one
  // comparison's bytes.
  void HandBack(std::span<const int> compared) {
    std::array<int, kSeenByTailLength> pending;
    const std::size_t rest = replay_end_ - replay_begin_;
    std::copy_n(replay_.begin() + static_cast<std::ptrdiff_t>(replay_begin_), rest,
                pending.begin());
    std::copy(compared.begin(), compared.end(), replay_.begin());
    std::copy_n(pending.begin(), rest,
                replay_.begin() + static_cast<std::ptrdiff_t>(compared.size()));
    replay_begin_ = 0;
    replay_end_ = compared.size() + rest;
  }

  // The SEEN-BY lines, the PATH line and anything after them.
  void SkipRestOfText() {
    for (int b = Next(); b != kEndOfFile && b != kTextEnd; b = Next()) {
    }
  }

  std::array<char, kMaxLine> line_;
  std::size_t length_ = 0;
  bool previous_cr_ = true;
  std::array<int, kSeenByTailLength> replay_;
  std::size_t replay_begin_ = 0;
  std::size_t replay_end_ = 0;
};

}  // namespace

void ConvertBody() {
  // Default-initialised: the line buffer is not cleared for every message.
  BodyConverter converter;
  converter.Run();
}
