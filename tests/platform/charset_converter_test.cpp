// The converter's own rules, whatever the charset: what becomes "?", what
// becomes a blank, where a long line may be cut. The table of one line per
// FidoNet charset is in tests/mail/chrs_kludge_test.cpp.
#include "platform/charset_converter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(Cp437ConverterTest, InvalidAndCutOffUtf8IsOneQuestionMarkEach) {
  Cp437Converter converter("UTF-8");
  ASSERT_TRUE(converter.Opened());
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"a lead byte without its continuation", "a\xC3(b", "a?(b"},
      {"two of three bytes, then ASCII",
       "\xE2\x82"
       "x",
       "?x"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"overlong: each byte on its own", "\xC0\xAF", "??"},
      {"a surrogate: each byte on its own", "\xED\xA0\x80", "???"},
      {"cut off at the end", "ab\xE2\x82", "ab?"},
      {"valid letters around a broken one", "\xC3\xBC\xE2\xC3\xBC", "\x81?\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(converter.Convert(c.in), c.out) << c.what;
}

TEST(Cp437ConverterTest, ControlBytesBecomeBlanks) {
  Cp437Converter utf8("UTF-8");
  EXPECT_EQ(utf8.Convert("a\tb\x01"
                         "c\x7F"
                         "d\x1A"
                         "e\n"),
            "a b c d e ");
  Cp437Converter latin1("ISO-8859-1");
  EXPECT_EQ(latin1.Convert("\x1B[1m\xFC"), " [1m\x81");
  // Code page 437 draws these symbols in the control bytes' places.
  EXPECT_EQ(utf8.Convert("\xE2\x98\xBA\xE2\x99\xA5!"), "  !");  // ☺♥
}

TEST(Cp437ConverterTest, AppendsAndReportsTheLengthItAppended) {
  Cp437Converter converter("UTF-8");
  std::string out = "5 ";
  EXPECT_EQ(converter.Append("\xE2\x82\xAC", out), 3u);
  EXPECT_EQ(out, "5 EUR");
  EXPECT_EQ(converter.Append("", out), 0u);
  const std::string long_line(300, 'x');
  EXPECT_EQ(converter.Append(long_line + "\xC3\xBC", out), 301u);
  EXPECT_EQ(out, "5 EUR" + long_line + "\x81");
}

// A caller cutting a line it cannot hold whole converts this much and keeps
// the rest for the next piece.
TEST(Cp437ConverterTest, WholeCharactersNeverEndInsideASequence) {
  Cp437Converter utf8("UTF-8");
  EXPECT_EQ(utf8.WholeCharacters("ab"), 2u);
  EXPECT_EQ(utf8.WholeCharacters("ab\xE2"), 2u);
  EXPECT_EQ(utf8.WholeCharacters("ab\xE2\x82"), 2u);
  EXPECT_EQ(utf8.WholeCharacters("ab\xE2\x82\xAC"), 5u);
  EXPECT_EQ(utf8.WholeCharacters("ab\xF0\x9F\x98"), 2u);
  EXPECT_EQ(utf8.WholeCharacters("ab\xFF"), 3u) << "invalid, not cut short";
  EXPECT_EQ(utf8.WholeCharacters("ab\x80"), 3u) << "a stray continuation byte";
  Cp437Converter cp1252("CP1252");
  EXPECT_EQ(cp1252.WholeCharacters("ab\xE2"), 3u);
  // Converting the pieces gives what the whole line gives.
  const std::string line =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";
  for (std::size_t cut = 0; cut <= line.size(); ++cut) {
    const std::size_t whole = utf8.WholeCharacters(line.substr(0, cut));
    std::string pieces;
    utf8.Append(line.substr(0, whole), pieces);
    utf8.Append(line.substr(whole), pieces);
    EXPECT_EQ(pieces,
              "Gr\x81\xE1"
              "e EUR")
        << "cut at " << cut;
  }
}

// glibc transliterates by the locale in force; the converter pins its own.
TEST(Cp437ConverterTest, TheProgramsLocaleChangesNothing) {
  const std::string line =
      "\xC4\x8D \xC5\x81\xC3\xB3"
      "d\xC5\xBA \xD0\x96\xD1\x83\xD0\xBA \xE2\x82\xAC";  // č Łódź Жук €
  const std::string expected =
      "c L\xA2"
      "dz ZHuk EUR";
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
    Cp437Converter converter("UTF-8");
    EXPECT_EQ(converter.Convert(line), expected) << locale;
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST(Cp437ConverterTest, ACharsetGlibcDoesNotKnowIsNotOpened) {
  EXPECT_FALSE(Cp437Converter("NO-SUCH-CHARSET").Opened());
}

}  // namespace
