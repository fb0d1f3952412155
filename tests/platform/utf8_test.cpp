/*
 * Checks how utf8::SequenceAt classifies the start of a byte string and how many bytes it assigns
 * to that first sequence. A table pairs each input with the expected kind and length. One loop
 * feeds every row to the function and names a failing row by its description.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using utf8::Kind;

TEST(Utf8Test, OneSequenceAtATime) {
  const struct {
    const char* what;
    std::string bytes;
    Kind kind;
    // For a broken sequence this counts the lead byte and the continuations that still fit: E2 82
    // followed by x gives 2, F0 9F 98 followed by x gives 3.
    std::size_t length;
  } cases[] = {
      {"ASCII", "ab", Kind::kWhole, 1},
      {"two bytes, ü",
       "\xC3\xBC"
       "x",
       Kind::kWhole, 2},
      {"three bytes, €", "\xE2\x82\xAC", Kind::kWhole, 3},
      {"four bytes, U+1F600", "\xF0\x9F\x98\x80", Kind::kWhole, 4},
      {"the highest code point", "\xF4\x8F\xBF\xBF", Kind::kWhole, 4},
      {"a lone continuation byte",
       "\x80"
       "a",
       Kind::kInvalid, 1},
      {"overlong two bytes", "\xC0\xAF", Kind::kInvalid, 1},
      {"overlong three bytes", "\xE0\x80\xAF", Kind::kInvalid, 1},
      {"a surrogate", "\xED\xA0\x80", Kind::kInvalid, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Kind::kInvalid, 1},
      {"no lead byte at all", "\xFF", Kind::kInvalid, 1},
      {"broken after one continuation",
       "\xE2\x82"
       "x",
       Kind::kInvalid, 2},
      {"broken after two continuations",
       "\xF0\x9F\x98"
       "x",
       Kind::kInvalid, 3},
      {"text ends after the lead", "\xE2", Kind::kCutShort, 1},
      {"text ends inside four bytes", "\xF0\x9F\x98", Kind::kCutShort, 3},
  };
  for (const auto& c : cases) {
    const utf8::Sequence sequence = utf8::SequenceAt(c.bytes);
    EXPECT_EQ(sequence.kind, c.kind) << c.what;
    EXPECT_EQ(sequence.length, c.length) << c.what;
  }
}

}  // namespace
