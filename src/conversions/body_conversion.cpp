// The body of an imported message turned into MAIL.IN lines. Echomail loses
// its kludge lines and its closing block (from a SEEN-BY line on, nothing
// but SEEN-BY, PATH and kludge lines up to the text's end); every other ^A
// goes. Lines longer than 80 characters wrap at their last blank, and a run
// without a blank breaks where the line is full and goes on in the next one.
//
// Runs of plain text (no zero, ^A or CR) are taken from the packet's buffer
// a piece at a time, as the byte rules would take them one by one; only the
// bytes that can change what happens next go through those rules.
//
// A message in a declared charset reaches those rules in code page 437:
// the text they read is converted first, a run of plain text at a time, so
// a line that wraps or breaks does so between converted characters and no
// sequence is ever split.
#include "conversions/body_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "mail/mail_in.h"
#include "mail/message_trail.h"
#include "mail/packet_reader.h"
#include "platform/byte_search.h"
#include "platform/charset_converter.h"

namespace {

constexpr int kEndOfFile = -1;
constexpr int kTextEnd = 0x00;
constexpr int kCtrlA = 0x01;
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
// MAIL.IN's writer has its own rules for an LF and a 1Ah in a line.
constexpr int kSub = 0x1A;
constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kOriginMark = " * Origin:";
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kWrapAt = 81;
// A closing block is held until the text's end shows it is one; a block
// that grows past this is text, so no message makes the conversion hold
// more.
constexpr std::size_t kMaxClosingBlock = 64 * 1024;

// A run of plain text ends at the text's end, a ^A or a CR, and at a byte
// of MAIL.IN's writer's own: one search finds the bytes of both, and a
// line is handed to the writer with its first byte of the writer's.
std::size_t PlainRunLength(std::span<const std::uint8_t> bytes) {
  return byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCtrlA, kCr, kLf, kSub);
}

// The first of MAIL.IN's writer's bytes in a piece of a line, or kNone.
std::size_t FirstWriterByte(std::string_view line) {
  const std::size_t at = byte_search::FindFirstOf(
      reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), kLf, kSub);
  return at == line.size() ? kNone : at;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text the rules read: what the reader took ahead of the body (a first
// line that is text and its CR), then the rest from the packet; in code page 437 when the message
// declares another charset. Zero, ^A, CR and LF are the rules' own bytes
// and go unconverted, so a converted run never reaches past a line's end.
class BodyText {
 public:
  BodyText(PacketReader& packet, Cp437Converter* converter, BodyConversion::Buffers& buffers)
      : packet_(packet), converter_(converter), converted_(buffers.converted), open_(buffers.open) {
    converted_.clear();
    open_.clear();
  }

  void Lead(std::string_view text) {
    if (!text.empty()) lead_[lead_count_++] = text;
  }

  // Nothing is read from the packet: its text has ended.
  void EndAfterLead() { packet_ended_ = true; }

  // At least one byte, unless the text has ended. The rules ask for every
  // byte they look at one by one, so the way without a converter is short.
  std::span<const std::uint8_t> Buffered() {
    if (converter_ == nullptr) return Raw();
    if (converted_at_ == converted_.size()) Convert();
    return Bytes(converted_).subspan(converted_at_);
  }

  void Skip(std::size_t count) {
    if (converter_ == nullptr) {
      SkipRaw(count);
    } else {
      converted_at_ += count;
    }
  }

  int ReadByte() {
    if (converter_ == nullptr && lead_at_ == lead_count_ && !packet_ended_) {
      return packet_.ReadTextByte();
    }
    const std::span<const std::uint8_t> bytes = Buffered();
    if (bytes.empty()) return -1;
    const int b = bytes[0];
    Skip(1);
    return b;
  }

 private:
  std::span<const std::uint8_t> Raw() {
    if (lead_at_ == lead_count_ && !packet_ended_) return packet_.Buffered();
    while (lead_at_ < lead_count_) {
      if (!lead_[lead_at_].empty()) return Bytes(lead_[lead_at_]);
      ++lead_at_;
    }
    if (packet_ended_) return {};
    return packet_.Buffered();
  }

  void SkipRaw(std::size_t count) {
    if (lead_at_ < lead_count_) {
      lead_[lead_at_].remove_prefix(count);
    } else {
      packet_.Skip(count);
    }
  }

  // The next piece into `converted_`: one of the rules' own bytes as it
  // is, or a run of other bytes converted. A run that goes on past the raw
  // bytes at hand is converted up to its last whole character; the bytes of
  // a character still open wait in `open_` for the rest of it.
  [[gnu::noinline]] void Convert() {
    converted_.clear();
    converted_at_ = 0;
    while (converted_.empty()) {
      const std::span<const std::uint8_t> raw = Raw();
      const std::size_t run = raw.empty() ? 0 : ConvertibleRunLength(raw);
      if (run == 0) {
        // A character cut off by the rules' byte or the text's end is one
        // "?", as the conversion has it.
        if (!open_.empty()) {
          converter_->Append(open_, converted_);
          open_.clear();
          return;
        }
        if (raw.empty()) return;
        converted_.push_back(static_cast<char>(raw[0]));
        SkipRaw(1);
        return;
      }
      open_.append(reinterpret_cast<const char*>(raw.data()), run);
      SkipRaw(run);
      const std::size_t whole =
          run < raw.size() ? open_.size() : converter_->WholeCharacters(open_);
      converter_->Append(std::string_view(open_).substr(0, whole), converted_);
      open_.erase(0, whole);
    }
  }

  // Up to the rules' own bytes and an LF.
  static std::size_t ConvertibleRunLength(std::span<const std::uint8_t> raw) {
    return byte_search::FindFirstOf(raw.data(), raw.size(), kTextEnd, kCtrlA, kCr, kLf);
  }

  PacketReader& packet_;
  Cp437Converter* const converter_;
  std::array<std::string_view, 2> lead_;
  std::size_t lead_count_ = 0;
  std::size_t lead_at_ = 0;
  bool packet_ended_ = false;
  std::string& converted_;
  std::size_t converted_at_ = 0;
  std::string& open_;
};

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
  BodyConverter(BodyText& text, MailInWriter& mail_in, bool is_echo, MessageTrail& trail,
                BodyConversion::Buffers& buffers)
      : text_(text),
        mail_in_(mail_in),
        is_echo_(is_echo),
        held_(buffers.held),
        replay_(buffers.replay),
        trail_(trail),
        followed_(buffers.followed),
        kludge_(buffers.kludge) {
    replay_.clear();
  }

  void Run() {
    while (Step()) {
    }
  }

  // An unfinished last line (no CR before the end) is still text.
  void Finish() {
    if (length_ > 0) WriteLine();
    FollowLine({}, true);
  }

 private:
  // False when the conversion stops.
  bool Step() {
    if (Replaying()) return Handle(Next());
    const std::span<const std::uint8_t> bytes = text_.Buffered();
    if (bytes.empty()) return false;
    const std::size_t taken = TakePlainText(bytes.first(PlainRunLength(bytes)));
    if (taken == bytes.size()) {
      text_.Skip(taken);
      return true;
    }
    // The byte that ended the run is at hand: it is taken from there.
    const int b = bytes[taken];
    text_.Skip(taken + 1);
    return Handle(b);
  }

  bool Replaying() const { return replay_at_ < replay_.size(); }

  // Bytes handed back from a held block come first.
  int Next() {
    if (!Replaying()) return text_.ReadByte();
    return static_cast<unsigned char>(replay_[replay_at_++]);
  }

  std::string_view Line() const { return {line_.data(), length_}; }

  // A line ends at its CR; one cut because it is full goes on in the next.
  void WriteLine() {
    mail_in_.WriteMailInLine(Line(), writer_byte_at_);
    FollowLine(Line(), previous_cr_);
    length_ = 0;
    writer_byte_at_ = kNone;
  }

  // Written lines that begin as a control line (netmail keeps its kludges
  // as text) or as the origin line are put together again for the trail:
  // a wrap took a blank out, a full line none.
  void FollowLine(std::string_view piece, bool ends, bool wrapped = false) {
    if (line_starts_) {
      following_ = kludge_line_ ||
                   (piece.starts_with(kOriginMark.front()) && piece.starts_with(kOriginMark));
      followed_.clear();
    } else if (following_ && wrapped_before_) {
      followed_.push_back(' ');
    }
    if (following_ && followed_.size() < kMaxLine) followed_.append(piece);
    wrapped_before_ = wrapped;
    line_starts_ = ends;
    if (!ends) return;
    if (following_ && kludge_line_) trail_.TakeKludge(followed_);
    if (following_ && !kludge_line_) trail_.TakeOriginLine(followed_);
    following_ = false;
    kludge_line_ = false;
  }

  bool Handle(int b) {
    if (b == kEndOfFile || b == kTextEnd) return false;
    if (b == kCtrlA && previous_cr_ && is_echo_) return DropKludgeLine();
    if (b == kCtrlA) {
      if (previous_cr_ && line_starts_) kludge_line_ = true;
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
    if ((b == kLf || b == kSub) && writer_byte_at_ == kNone) writer_byte_at_ = length_;
    line_[length_++] = static_cast<char>(b);
    Wrap();
  }

  // A line that wraps does so as soon as it has 81 characters and a blank,
  // so a longer line holds no blank; only a grown line can wrap.
  void Wrap() {
    if (length_ >= kWrapAt) WrapAtLastBlank();
  }

  // Out of line: most lines never reach the wrap column.
  [[gnu::noinline]] void WrapAtLastBlank() {
    const void* found = memrchr(line_.data(), ' ', length_);
    if (found == nullptr) return;
    const auto blank = static_cast<std::size_t>(static_cast<const char*>(found) - line_.data());
    const bool byte_before_blank = writer_byte_at_ < blank;
    mail_in_.WriteMailInLine(Line().substr(0, blank), byte_before_blank ? writer_byte_at_ : kNone);
    FollowLine(Line().substr(0, blank), false, true);
    const std::size_t rest = length_ - blank - 1;
    std::memmove(line_.data(), line_.data() + blank + 1, rest);
    length_ = rest;
    // Only the first of the writer's bytes was noted: behind it, the rest
    // is looked through once more.
    if (byte_before_blank) {
      writer_byte_at_ = FirstWriterByte(Line());
    } else if (writer_byte_at_ != kNone) {
      writer_byte_at_ -= blank + 1;
    }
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
  // kludge line right after it goes the same way; its text goes to the
  // trail. Past the held bytes, the line is passed over a buffer at a time.
  // Out of line, as HoldClosingBlock: Handle, which runs for every line,
  // stays small.
  [[gnu::noinline]] bool DropKludgeLine() {
    kludge_.clear();
    while (Replaying()) {
      const int b = Next();
      if (b == kTextEnd || b == kCr) {
        trail_.TakeKludge(kludge_);
        return b == kCr;
      }
      if (kludge_.size() < kMaxLine) kludge_.push_back(static_cast<char>(b));
    }
    for (;;) {
      const std::span<const std::uint8_t> bytes = text_.Buffered();
      if (bytes.empty()) {
        trail_.TakeKludge(kludge_);
        return false;
      }
      const std::size_t stop =
          byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCr, kCr);
      const std::size_t keep = std::min(stop, kMaxLine - kludge_.size());
      kludge_.append(reinterpret_cast<const char*>(bytes.data()), keep);
      if (stop < bytes.size()) {
        const bool at_cr = bytes[stop] == kCr;
        text_.Skip(stop + 1);
        trail_.TakeKludge(kludge_);
        return at_cr;
      }
      text_.Skip(bytes.size());
    }
  }

  // From an "S" at a line's start, reads on while the lines can still be
  // the closing block. False when they were: the block is dropped and the
  // text ends. Otherwise the held bytes are handed back, the one that
  // decided last, and a zero when the text ended.
  [[gnu::noinline]] bool HoldClosingBlock() {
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
        if (line.empty() || block_line) {
          trail_.TakeClosingBlock(held_);
          return false;
        }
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
      const std::span<const std::uint8_t> bytes = text_.Buffered();
      if (bytes.empty()) return;
      const std::size_t stop =
          byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCr, kCr);
      const std::size_t length = held_.size() - line_start;
      const std::size_t room = kMaxClosingBlock + 1 - std::min(held_.size(), kMaxClosingBlock);
      const std::size_t run = std::min(stop, room);
      const char* const start = reinterpret_cast<const char*>(bytes.data());
      // The rest of the run once its first eight bytes passed, without
      // looking for its end again.
      const std::size_t head = length < kSeenBy.size() ? kSeenBy.size() - length : run;
      if (run > head) {
        held_.append(start, head);
        if (!MayBeBlockLine(std::string_view(held_).substr(line_start))) {
          text_.Skip(head);
          return;
        }
        held_.append(start + head, run - head);
      } else {
        held_.append(start, run);
      }
      text_.Skip(run);
      if (run == stop && stop < bytes.size()) return;
      const std::string_view line = std::string_view(held_).substr(line_start);
      if (!MayBeBlockLine(line) || held_.size() > kMaxClosingBlock) return;
    }
  }

  BodyText& text_;
  MailInWriter& mail_in_;
  const bool is_echo_;
  std::array<char, kMaxLine> line_;
  std::size_t length_ = 0;
  // Where the line holds its first LF or 1Ah, or kNone.
  std::size_t writer_byte_at_ = kNone;
  bool previous_cr_ = true;
  std::string& held_;
  std::string& replay_;
  std::size_t replay_at_ = 0;
  bool block_overflowed_ = false;
  MessageTrail& trail_;
  // What FollowLine knows of the line being written.
  bool line_starts_ = true;
  bool kludge_line_ = false;
  bool following_ = false;
  bool wrapped_before_ = false;
  std::string& followed_;
  std::string& kludge_;
};

}  // namespace

// A first line that is text is taken as it was read; its CR, when it had
// one, too: without one, the body reads on in the same line.
void BodyConversion::ConvertBody(PacketReader& packet, MailInWriter& mail_in,
                                 const PackedMessage& message, MessageTrail& trail) {
  trail.Clear();
  // Netmail's first line can be its INTL.
  if (message.FirstLine.starts_with(static_cast<char>(kCtrlA))) {
    trail.TakeKludge(std::string_view(message.FirstLine).substr(1));
  }
  BodyText text(packet, message.Converter, buffers_);
  // The kludge lines after a first line that is none are still unread.
  if (message.FirstLineIsText()) {
    text.Lead(message.FirstLine);
    if (message.FirstLineEnd == LineEnd::kCr) text.Lead("\r");
  }
  // The zero that ended the text was read with the first line.
  if (message.TextEnded()) text.EndAfterLead();
  // The line buffer is left uninitialised: it is not cleared for every message.
  BodyConverter body(text, mail_in, message.IsEcho(), trail, buffers_);
  body.Run();
  body.Finish();
}
