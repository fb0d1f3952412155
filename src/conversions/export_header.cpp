#include "conversions/export_header.h"

#include <string>

#include "config/shared_helpers.h"

namespace {

// The addressee starts behind "S", the kind letter and a blank.
constexpr std::size_t kAddresseeStart = 3;
constexpr std::size_t kKindAt = 1;
constexpr std::size_t kCallLength = 6;
constexpr std::size_t kSubjectCap = 79;
constexpr std::string_view kBidMark = " $";

// The characters from 0-based `start` up to, not including, `end`.
std::string Span(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= text.size() || end <= start) return {};
  return std::string(text.substr(start, end - start));
}

std::string CallAt(std::string_view line, std::size_t start) {
  if (start >= line.size()) return {};
  return TrimTail(line.substr(start, kCallLength));
}

// The id runs from behind the last " $" to the next blank.
std::string BidOf(std::string_view line) {
  const std::size_t mark = line.rfind(kBidMark);
  if (mark == std::string_view::npos) return {};
  const std::string_view rest = line.substr(mark + kBidMark.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

void TakeNames(std::string_view line, ExportMessage& message) {
  if (const std::size_t at = line.find('@'); at != std::string_view::npos) {
    // The route ends at the first blank from the second character behind
    // the "@" on; without one the addressee runs to the line's end and no
    // sender is known.
    const std::size_t blank = line.find(' ', at + 2);
    if (blank == std::string_view::npos) {
      message.MsgTo = Span(line, kAddresseeStart, line.size());
      return;
    }
    message.MsgTo = Span(line, kAddresseeStart, blank);
    message.MsgFrom = CallAt(line, blank + 3);
    return;
  }
  // Without "<" the call is taken from the second character on, as the
  // position arithmetic of the line's layout gives.
  const std::size_t less = line.find('<');
  const std::size_t less_pos = less == std::string_view::npos ? 0 : less + 1;
  if (less_pos >= 6) message.MsgTo = Span(line, kAddresseeStart, less_pos - 2);
  message.MsgFrom = CallAt(line, less_pos + 1);
}

}  // namespace

ExportMessage ParseHeaderLine(std::string_view line) {
  ExportMessage message;
  if (line.size() > kKindAt) message.Kind = line[kKindAt];
  TakeNames(line, message);
  message.Bid = BidOf(line);
  return message;
}

void FilterSubject(std::string& subject) {
  for (char& c : subject) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) c = ' ';
  }
  if (subject.size() > kSubjectCap) subject.resize(kSubjectCap);
}
