#include "conversions/export_header.h"

#include <string>

#include "config/shared_helpers.h"
#include "mail/message_state.h"

namespace {

// The addressee starts behind "S", the kind letter and a blank.
constexpr std::size_t kAddresseeStart = 3;
constexpr std::size_t kCallLength = 6;
constexpr std::size_t kSubjectCap = 79;

// The characters from 0-based `start` up to, not including, `end`.
std::string Span(const std::string& text, std::size_t start, std::size_t end) {
  if (start >= text.size() || end <= start) return {};
  return text.substr(start, end - start);
}

std::string CallAt(const std::string& line, std::size_t start) {
  if (start >= line.size()) return {};
  return TrimTail(line.substr(start, kCallLength));
}

}  // namespace

void ParseHeaderLine() {
  const std::string& line = MsgLine;
  if (const std::size_t at = line.find('@'); at != std::string::npos) {
    // The route ends at the first blank from the second character behind
    // the "@" on; without one the addressee runs to the line's end and no
    // sender is known.
    const std::size_t blank = line.find(' ', at + 2);
    if (blank == std::string::npos) {
      MsgTo = Span(line, kAddresseeStart, line.size());
      MsgFrom.clear();
      return;
    }
    MsgTo = Span(line, kAddresseeStart, blank);
    MsgFrom = CallAt(line, blank + 3);
    return;
  }
  // Without "<" the call is taken from the second character on, as the
  // position arithmetic of the line's layout gives.
  const std::size_t less = line.find('<');
  const std::size_t less_pos = less == std::string::npos ? 0 : less + 1;
  MsgTo = less_pos >= 6 ? Span(line, kAddresseeStart, less_pos - 2) : std::string();
  MsgFrom = CallAt(line, less_pos + 1);
}

void FilterSubject() {
  for (char& c : MsgSubject) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code > 0x7F) c = ' ';
  }
  if (MsgSubject.size() > kSubjectCap) MsgSubject.resize(kSubjectCap);
}
