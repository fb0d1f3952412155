#include "platform/utf8.h"

#include <cstdint>

namespace utf8 {
namespace {

// The continuation bytes a lead byte needs, and the range its first one must
// fall in: narrower than 80h..BFh where an overlong form, a surrogate or a
// code point above U+10FFFF would start.
struct Lead {
  std::size_t continuations;
  std::uint8_t first_low;
  std::uint8_t first_high;
};

constexpr Lead kNoLead = {0, 0, 0};

Lead LeadOf(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return kNoLead;
}

}  // namespace

Sequence SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (byte(0) < 0x80) return {Kind::kWhole, 1};
  const Lead lead = LeadOf(byte(0));
  if (lead.continuations == 0) return {Kind::kInvalid, 1};
  for (std::size_t i = 1; i <= lead.continuations; ++i) {
    if (i == text.size()) return {Kind::kCutShort, text.size()};
    const std::uint8_t low = i == 1 ? lead.first_low : 0x80;
    const std::uint8_t high = i == 1 ? lead.first_high : 0xBF;
    if (byte(i) < low || byte(i) > high) return {Kind::kInvalid, i};
  }
  return {Kind::kWhole, lead.continuations + 1};
}

}  // namespace utf8
