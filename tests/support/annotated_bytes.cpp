/*
 * Turns annotated text into bytes in one left-to-right pass: the character at the current offset
 * decides the kind of token, and each branch moves the offset past what it used. On a bad token
 * the failure is recorded in the running test and the bytes so far are returned.
 */
#include "support/annotated_bytes.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string AnnotatedBytes(std::string_view text, const std::map<std::string, std::string>& fill) {
  std::string bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (c == '#') {
      // Stops on the newline itself, which the whitespace branch then skips; a comment without one
      // ends the text.
      at = text.find('\n', at);
      if (at == std::string_view::npos) break;
    } else if (c == '"' || c == '{') {
      const char close = c == '"' ? '"' : '}';
      const std::size_t end = text.find(close, at + 1);
      if (end == std::string_view::npos) {
        ADD_FAILURE() << "unclosed " << c << " at offset " << at;
        return bytes;
      }
      const std::string inner(text.substr(at + 1, end - at - 1));
      if (c == '"') {
        bytes += inner;
      } else if (const auto found = fill.find(inner); found != fill.end()) {
        bytes += found->second;
      } else {
        ADD_FAILURE() << "no value for {" << inner << "}";
        return bytes;
      }
      at = end + 1;
    } else {
      const int high = HexDigit(c);
      const int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
      // A pair must stand apart, so 0D0A is refused rather than read as two bytes; E1 gives 14 *
      // 16 + 1 = 225.
      const bool alone = at + 2 >= text.size() ||
                         std::isspace(static_cast<unsigned char>(text[at + 2])) ||
                         text[at + 2] == '#';
      if (high < 0 || low < 0 || !alone) {
        ADD_FAILURE() << "not a hex pair at offset " << at << ": " << text.substr(at, 8);
        return bytes;
      }
      bytes += static_cast<char>(high * 16 + low);
      at += 2;
    }
  }
  return bytes;
}
