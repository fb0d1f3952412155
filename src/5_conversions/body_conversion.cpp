// The body of an imported message: the packed message's text after its first
// line, turned into MAIL.IN lines. Echomail loses its kludge lines, every
// other ^A goes, the SEEN-BY and PATH lines end the text, and lines longer
// than 80 characters wrap at their last blank.
//
// Runs of plain text (no zero, ^A or CR) are taken from the packet's buffer
// a piece at a time; only the bytes that can change what happens next go
// through the byte-by-byte rules.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "1_platform/byte_search.h"
#include "4_mail/mail_in.h"
#include "4_mail/packet.h"
#include "5_conversions/import_run.h"

namespace {

constexpr int kEndOfFile = -1;
constexpr int kTextEnd = 0x00;
constexpr int kCtrlA = 0x01;
constexpr int kLf = 0x0A;
constexpr int kCr = 0x0D;
constexpr char kSeenByTail[] = "EEN-BY:";
constexpr std::size_t kSeenByTailLength = sizeof(kSeenByTail) - 1;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kWrapAt = 81;
constexpr std::size_t kNoBlank = kMaxLine + 1;

// A run of plain text ends at the text's end, a ^A or a CR.
std::size_t PlainRunLength(std::span<const std::uint8_t> bytes) {
  return byte_search::FindFirstOf(bytes.data(), bytes.size(), kTextEnd, kCtrlA, kCr);
}

bool IsStopOrLf(std::uint8_t byte) {
  return byte == kTextEnd || byte == kCtrlA || byte == kCr || byte == kLf;
}

// The first byte that ends a plain run, or the first LF. An LF is plain text
// here, but a line found to hold none needs no search for line ends when it
// is written: one pass over the line instead of two.
std::size_t StopOrLfLength(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ctrl_a = _mm_set1_epi8(kCtrlA);
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, zero), _mm_cmpeq_epi8(chunk, ctrl_a)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    if (IsStopOrLf(data[i])) return i;
  }
  return size;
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
    const std::size_t stop = StopOrLfLength(bytes);
    const bool holds_lf = stop < bytes.size() && bytes[stop] == kLf;
    const std::size_t plain = holds_lf ? stop + PlainRunLength(bytes.subspan(stop)) : stop;
    if (WriteWholeLine(bytes, plain, holds_lf)) return true;
    const std::size_t taken = TakePlainText(bytes.first(plain));
    PacketFile.Skip(taken);
    return taken == bytes.size() || Handle(Next());
  }

  // Most lines are whole in the buffer: such a line goes to MAIL.IN straight
  // from there, wrapped where the rules wrap it. Where they must look closer
  // (an "S" that starts an empty line, 81 characters without a blank) the
  // byte rules go on from the state they would have reached: the pieces so
  // far written, the rest of the last 81 characters in the line. False when
  // it took nothing.
  bool WriteWholeLine(std::span<const std::uint8_t> bytes, std::size_t plain, bool holds_lf) {
    if (length_ != 0 || plain == bytes.size() || bytes[plain] != kCr) return false;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    std::size_t start = 0;  // the line holds the bytes from start to taken
    std::size_t taken = 0;
    for (;;) {
      if (start == taken && start < plain && text[start] == 'S') break;
      if (plain - start < kWrapAt) {
        WritePiece(std::string_view(text + start, plain - start), holds_lf);
        PacketFile.Skip(plain + 1);
        previous_cr_ = true;
        return true;
      }
      const void* blank = memrchr(text + start, ' ', kWrapAt);
      if (blank == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(blank) - text);
      WritePiece(std::string_view(text + start, at - start), holds_lf);
      taken = start + kWrapAt;
      start = at + 1;
    }
    if (taken == 0) return false;
    length_ = taken - start;
    std::memcpy(line_.data(), text + start, length_);
    last_blank_ = kNoBlank;
    PacketFile.Skip(taken);
    previous_cr_ = false;
    return true;
  }

  static void WritePiece(std::string_view piece, bool holds_lf) {
    if (holds_lf) {
      WriteMailInLine(piece);
    } else {
      WriteUnbrokenMailInLine(piece);
    }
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
      last_blank_ = kNoBlank;
    } else if (length_ < kMaxLine) {
      if (b == ' ') last_blank_ = length_;
      line_[length_++] = static_cast<char>(b);
      Wrap();
    }
    previous_cr_ = b == kCr;
  }

  // A dropped byte leaves the line as it was, so only a grown line can wrap.
  void Wrap() {
    if (length_ < kWrapAt || last_blank_ == kNoBlank) return;
    WriteMailInLine(Line().substr(0, last_blank_));
    const std::size_t rest = length_ - last_blank_ - 1;
    std::memmove(line_.data(), line_.data() + last_blank_ + 1, rest);
    length_ = rest;
    last_blank_ = kNoBlank;
  }

  void Append(const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(line_.data() + length_, bytes, count);
    if (const void* blank = memrchr(bytes, ' ', count)) {
      last_blank_ =
          length_ + static_cast<std::size_t>(static_cast<const std::uint8_t*>(blank) - bytes);
    }
    length_ += count;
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
      if (length_ < kWrapAt) {
        // Up to the wrap column no line can wrap.
        const std::size_t count = std::min(run.size() - i, kWrapAt - length_);
        Append(run.data() + i, count);
        i += count;
        Wrap();
        continue;
      }
      // Past the wrap column without a blank the line grows up to the next
      // blank, which wraps it, or up to 255 characters.
      const auto* blank =
          static_cast<const std::uint8_t*>(std::memchr(run.data() + i, ' ', run.size() - i));
      const std::size_t stop =
          blank == nullptr ? run.size() : static_cast<std::size_t>(blank - run.data());
      const std::size_t count = std::min(stop - i, kMaxLine - length_);
      std::memcpy(line_.data() + length_, run.data() + i, count);
      length_ += count;
      i = stop;
      if (blank == nullptr) continue;
      Take(' ');
      ++i;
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
  std::size_t last_blank_ = kNoBlank;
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
