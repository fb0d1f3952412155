/*
 * Checks how code page 437 text is reduced to plain ASCII letters and digits: accented letters
 * lose their marks, some letters become two, and everything else drops out. Names in other
 * charsets pass through Cp437Converter first, so the last test covers both steps together.
 */
#include "platform/cp437_ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/charset_converter.h"

namespace {

TEST(Cp437AsciiTest, NamesInCodePage437) {
  // A hex escape takes in every hex digit behind it, so "\x9A" and "bel" are separate literals;
  // joined, the b would become part of the number.
  const struct {
    const char* what;
    std::string cp437, ascii;
  } cases[] = {
      {"umlauts and sharp s", "J\x81rgen Gro\xE1", "JurgenGross"},
      {"capital umlauts",
       "\x8E"
       "rger \x99l \x9A"
       "bel",
       "ArgerOlUbel"},
      {"accents and ligatures",
       "Ren\x82 \x91"
       "lf \x92"
       "gir Fran\x87ois Pe\xA4"
       "a",
       "ReneaelfAEgirFrancoisPena"},
      {"punctuation and blanks drop out",
       "Dr. K.-H. M\x81ller-L\x81"
       "denscheidt",
       "DrKHMullerLudenscheidt"},
      {"digits stay", "DL1ABC @ DB0TRB", "DL1ABCDB0TRB"},
      {"Greek letters", "\xE0\xE2\xE9\xEA", "aGThO"},
      {"box drawing, symbols and control bytes", "\xC9\xCD\xBB\x01\x9C\xF8", ""},
      {"what a conversion could not spell", "????", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiLettersAndDigits(c.cp437), c.ascii) << c.what;
}

// A sender word needs only the first few: the spelling stops there, a
// letter spelt in two cut in the middle.
TEST(Cp437AsciiTest, StopsAtTheMost) {
  // The limit counts letters written, not bytes read: the blank in "Kees de" costs nothing, while
  // \xE1 gives "ss", of which a limit of 4 leaves one s after "Gro".
  const struct {
    std::string cp437;
    std::size_t most;
    std::string ascii;
  } cases[] = {
      {"Kees de Vries", 6, "Keesde"},
      {"Gro\xE1", 4, "Gros"},
      {"Gro\xE1 Meier", 5, "Gross"},
      {"Jan", 6, "Jan"},
      {"Jan", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiLettersAndDigits(c.cp437, c.most), c.ascii) << c.cp437 << " " << c.most;
  }
}

// A FidoNet name goes through the charset conversion first.
TEST(Cp437AsciiTest, NamesFromOtherCharsets) {
  // Code page 437 has no Cyrillic, so the converter has already spelt those names in Latin
  // letters; the Chinese name leaves no letter or digit and ends up empty.
  const struct {
    const char* charset;
    std::string name, ascii;
  } cases[] = {
      {"KOI8-R", "\xE9\xD7\xC1\xCE \xF0\xC5\xD4\xD2\xCF\xD7", "IvanPetrov"},
      {"IBM866", "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "IvanPetrov"},
      {"IBM852", "\x9Dukasz W\xA2jcik", "LukaszWojcik"},
      {"UTF-8", "J\xC3\xBCrgen Gro\xC3\x9F", "JurgenGross"},
      {"UTF-8", "\xE5\xBC\xA0\xE4\xBC\x9F", ""},  // two Chinese characters
  };
  for (const auto& c : cases) {
    Cp437Converter converter(c.charset);
    ASSERT_TRUE(converter.Opened()) << c.charset;
    EXPECT_EQ(AsciiLettersAndDigits(converter.Convert(c.name)), c.ascii) << c.charset;
  }
}

}  // namespace
