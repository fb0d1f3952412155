#include "mail/message_trail.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kMsgidMark = "MSGID: ";
constexpr std::string_view kIntlMark = "INTL ";
constexpr std::string_view kFmptMark = "FMPT ";
constexpr std::string_view kPathMark = "PATH: ";
constexpr char kKludge = '\x01';
constexpr char kCr = '\r';
constexpr unsigned kWordMax = 0xFFFF;

// The leading decimal digits of `text` as a 16-bit value; `text` loses them.
// Nothing when there are none or the value does not fit.
// Taken digit by digit: a few addresses are read for every message.
std::optional<Word> TakeNumber(std::string_view& text) {
  unsigned value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    if (value > kWordMax) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<Word>(value);
}

bool TakeMark(std::string_view& text, char mark) {
  if (!text.starts_with(mark)) return false;
  text.remove_prefix(1);
  return true;
}

std::string_view FirstWord(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text.substr(0, text.find(' '));
}

std::string_view SecondWord(std::string_view text) {
  const std::string_view first = FirstWord(text);
  const std::size_t after = static_cast<std::size_t>(first.data() - text.data()) + first.size();
  return FirstWord(text.substr(after));
}

}  // namespace

std::optional<FidoAddress> ParseFidoAddressText(std::string_view text) {
  FidoAddress address;
  const std::optional<Word> zone = TakeNumber(text);
  if (!zone || !TakeMark(text, ':')) return std::nullopt;
  const std::optional<Word> net = TakeNumber(text);
  if (!net || !TakeMark(text, '/')) return std::nullopt;
  const std::optional<Word> node = TakeNumber(text);
  if (!node) return std::nullopt;
  address = {*zone, *net, *node, 0};
  if (TakeMark(text, '.')) {
    const std::optional<Word> point = TakeNumber(text);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (!text.empty() && text.front() != '@') return std::nullopt;
  return address;
}

// Written for every author remembered: the digits go straight into one
// buffer.
std::string FidoAddressText(const FidoAddress& address) {
  // Four numbers of at most five digits, each with the mark after it.
  std::array<char, 4 * 6> text;
  char* at = text.data();
  for (const auto& [number, mark] : {std::pair{address.zone, ':'}, std::pair{address.net, '/'},
                                     std::pair{address.node, '.'}, std::pair{address.point, ' '}}) {
    at = std::to_chars(at, text.data() + text.size(), number).ptr;
    *at++ = mark;
  }
  // The last mark stands for none.
  return std::string(text.data(), at - 1);
}

void MessageTrail::Clear() {
  msgid_.clear();
  msgid_address_.reset();
  origin_address_.reset();
  intl_origin_.reset();
  fmpt_.reset();
  own_path_ = false;
}

void MessageTrail::TakeKludge(std::string_view line) {
  if (line.starts_with(kMsgidMark)) {
    line.remove_prefix(kMsgidMark.size());
    while (line.ends_with(' ')) line.remove_suffix(1);
    msgid_.assign(line);
    msgid_address_ = ParseFidoAddressText(FirstWord(line));
  } else if (line.starts_with(kIntlMark)) {
    intl_origin_ = ParseFidoAddressText(SecondWord(line.substr(kIntlMark.size())));
  } else if (line.starts_with(kFmptMark)) {
    std::string_view number = FirstWord(line.substr(kFmptMark.size()));
    fmpt_ = TakeNumber(number);
  } else if (line.starts_with(kPathMark)) {
    TakePath(line.substr(kPathMark.size()));
  }
}

// The origin line ends with the address in parentheses; text in front of
// it may hold parentheses of its own.
void MessageTrail::TakeOriginLine(std::string_view line) {
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos) return;
  const std::string_view inside = line.substr(open + 1);
  const std::size_t close = inside.find(')');
  if (close == std::string_view::npos) return;
  origin_address_ = ParseFidoAddressText(inside.substr(0, close));
}

void MessageTrail::TakeClosingBlock(std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = std::min(block.find(kCr), block.size());
    const std::string_view line = block.substr(0, end);
    if (line.starts_with(kKludge)) TakeKludge(line.substr(1));
    block.remove_prefix(std::min(end + 1, block.size()));
  }
}

// Entries are "net/node" or, within the same net as the entry before,
// "node" alone.
void MessageTrail::TakePath(std::string_view entries) {
  std::optional<Word> net;
  for (std::string_view rest = entries; !rest.empty();) {
    std::string_view entry = FirstWord(rest);
    if (entry.empty()) return;
    rest.remove_prefix(static_cast<std::size_t>(entry.data() - rest.data()) + entry.size());
    std::optional<Word> first = TakeNumber(entry);
    // A zone in front is more than a PATH needs: passed over.
    if (first && TakeMark(entry, ':')) first = TakeNumber(entry);
    if (!first) continue;
    std::optional<Word> node = first;
    if (TakeMark(entry, '/')) {
      net = first;
      node = TakeNumber(entry);
    }
    if (net && node && *net == own_net_ && *node == own_node_) own_path_ = true;
  }
}

std::optional<FidoAddress> MessageTrail::AuthorAddress(bool is_echo, Word orig_net, Word orig_node,
                                                       Word own_zone) const {
  if (msgid_address_) return msgid_address_;
  if (origin_address_) return origin_address_;
  if (is_echo) return std::nullopt;
  FidoAddress address = intl_origin_.value_or(FidoAddress{own_zone, orig_net, orig_node, 0});
  address.point = fmpt_.value_or(0);
  if (address.net == 0 && address.node == 0) return std::nullopt;
  return address;
}
