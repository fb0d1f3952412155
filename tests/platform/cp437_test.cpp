/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions: a sample of bytes
 * against known glyphs, a round trip from byte to glyph and back, and whole strings turned into
 * UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437Test, ShowsEveryByteAsItsPcGlyph) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x10, U'►'},
      {0x18, U'↑'}, {0x1B, U'←'}, {0x1D, U'↔'}, {0x1F, U'▼'}, {0x41, U'A'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xBA, U'║'},
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'},
      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << std::hex << int(c.byte);
  }
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  std::set<char32_t> seen;
  // Byte 0 is left out because 00h and 20h both show as a space, and the space leads back to 20h.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << byte << " is used twice";
    EXPECT_EQ(UnicodeToCp437(glyph), byte) << byte;
  }
}

// A typed control code keeps its value, so 1Bh is reached from U+001B as well as from its glyph,
// the left arrow.
TEST(Cp437Test, TypedControlCodesAreThemselvesAndForeignCharactersHaveNoByte) {
  EXPECT_EQ(UnicodeToCp437(U'\t'), 0x09);
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), 0x1B);
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'中'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
}

TEST(Cp437Test, ConvertsTextToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("A\xC9\xCD\xBB\x1B[2J\x82\xFF"), "A╔═╗←[2Jé\u00A0");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\0z", 2)), " z");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
