// The body of an imported message: the packed message's text after its first
// line, turned into MAIL.IN lines. Echomail loses its kludge lines, every
// other ^A goes, the SEEN-BY and PATH lines end the text, and lines longer
// than 80 characters wrap at their last blank.
#include <deque>
#include <string>

#include "convert/import_run.h"
#include "convert/mail_in.h"
#include "convert/packet.h"

namespace {

constexpr int kEndOfFile = -1;
constexpr int kTextEnd = 0x00;
constexpr int kCtrlA = 0x01;
constexpr int kCr = 0x0D;
constexpr char kSeenByTail[] = "EEN-BY:";
constexpr std::size_t kSeenByTailLength = sizeof(kSeenByTail) - 1;
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kWrapAt = 81;

class BodyConverter {
 public:
  void Run() {
    while (Handle(Next())) {
    }
    // An unfinished last line (no CR before the end) is still text.
    if (!line_.empty()) WriteMailInLine(line_);
  }

 private:
  // Bytes handed back by a failed SEEN-BY comparison come first.
  int Next() {
    if (replay_.empty()) return ReadTextByte(PacketFile);
    int b = replay_.front();
    replay_.pop_front();
    return b;
  }

  // False when the conversion stops.
  bool Handle(int b) {
    if (b == kEndOfFile || b == kTextEnd) return false;
    if (b == kCtrlA && previous_cr_ && IsEcho) return DropKludgeLine();
    if (b == kCtrlA) {
      previous_cr_ = false;
      return true;
    }
    if (b == 'S' && line_.empty()) return CompareSeenBy();
    Take(b);
    return true;
  }

  void Take(int b) {
    if (b == kCr) {
      WriteMailInLine(line_);
      line_.clear();
      last_blank_ = std::string::npos;
    } else if (line_.size() < kMaxLine) {
      if (b == ' ') last_blank_ = line_.size();
      line_.push_back(static_cast<char>(b));
      Wrap();
    }
    previous_cr_ = b == kCr;
  }

  // A dropped byte leaves the line as it was, so only a grown line can wrap.
  void Wrap() {
    if (line_.size() < kWrapAt || last_blank_ == std::string::npos) return;
    WriteMailInLine(std::string_view(line_).substr(0, last_blank_));
    line_.erase(0, last_blank_ + 1);
    last_blank_ = std::string::npos;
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
    std::deque<int> compared;
    bool agreed = true;
    for (std::size_t i = 0; agreed && i < kSeenByTailLength; ++i) {
      compared.push_back(Next());
      agreed = compared.back() == static_cast<unsigned char>(kSeenByTail[i]);
    }
    if (agreed) {
      SkipRestOfText();
      return false;
    }
    Take('S');
    compared.insert(compared.end(), replay_.begin(), replay_.end());
    replay_ = std::move(compared);
    return true;
  }

  // The SEEN-BY lines, the PATH line and anything after them.
  void SkipRestOfText() {
    for (int b = Next(); b != kEndOfFile && b != kTextEnd; b = Next()) {
    }
  }

  std::string line_;
  std::size_t last_blank_ = std::string::npos;
  bool previous_cr_ = true;
  std::deque<int> replay_;
};

}  // namespace

void ConvertBody() {
  BodyConverter().Run();
}
