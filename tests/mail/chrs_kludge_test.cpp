// Both directions of the CHRS kludge, byte for byte. The input bytes are
// written from each charset's table and the expected ones from the code page
// 437 table (ü 81h, ß E1h, ó A2h, ½ ABh); a character that code page 437
// lacks is transliterated (€ -> EUR, Ł -> L, Cyrillic in Latin letters).
#include "mail/chrs_kludge.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/run_charsets.h"

namespace {

// "Grüße, Jürgen! 5 € für Иван Петров und Łukasz Wójcik" in code page 437,
// and the parts of it that a charset holds.
const std::string kGermanCp437 =
    "Gr\x81\xE1"
    "e, J\x81rgen!";
// A hex escape takes in every hex digit that follows, so the strings in these tests are split
// before a letter such as "e" or "d"; "j" is none and needs no split.
const std::string kPolishCp437 = "Lukasz W\xA2jcik";

// The euro sign stands at A4h, 80h or 88h depending on the charset and must come out as "EUR" from
// each of them. ASCII has nothing above 7Fh, so the bytes FCh and DFh become one "?" each.
TEST(ChrsKludgeTest, ImportOneLinePerCharset) {
  const struct {
    const char* chrs;
    std::string in, out;
  } cases[] = {
      {"UTF-8 4",
       "Gr\xC3\xBC\xC3\x9F"
       "e, J\xC3\xBCrgen! 5 \xE2\x82\xAC f\xC3\xBCr "
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2 und "
       "\xC5\x81ukasz W\xC3\xB3jcik",
       kGermanCp437 + " 5 EUR f\x81r Ivan Petrov und " + kPolishCp437},
      {"LATIN-1 2",
       "Gr\xFC\xDF"
       "e, J\xFCrgen! \xBD Liter f\xFCr W\xF3jcik",
       kGermanCp437 + " \xAB Liter f\x81r W\xA2jcik"},
      {"ISO-8859-15 2",
       "Gr\xFC\xDF"
       "e, J\xFCrgen! 5 \xA4 f\xFCr W\xF3jcik",
       kGermanCp437 + " 5 EUR f\x81r W\xA2jcik"},
      {"CP1252 2",
       "Gr\xFC\xDF"
       "e, J\xFCrgen! 5 \x80 f\xFCr W\xF3jcik",
       kGermanCp437 + " 5 EUR f\x81r W\xA2jcik"},
      {"CP1250 2",
       "Gr\xFC\xDF"
       "e, J\xFCrgen! 5 \x80 f\xFCr \xA3ukasz W\xF3jcik",
       kGermanCp437 + " 5 EUR f\x81r " + kPolishCp437},
      {"CP850 2",
       "Gr\x81\xE1"
       "e, J\x81rgen! S\x9Bren W\xA2jcik",
       kGermanCp437 + " S"
                      "oren W\xA2jcik"},
      {"CP852 2",
       "Gr\x81\xE1"
       "e, J\x81rgen! \x9Dukasz W\xA2jcik aus \x9D\xA2"
       "d\xAB",
       kGermanCp437 + " " + kPolishCp437 +
           " aus L\xA2"
           "dz"},
      {"CP866 2", "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2: 5 \xE0\xE3\xA1.",
       "Ivan Petrov: 5 rub."},
      {"KOI8-R 2", "\xE9\xD7\xC1\xCE \xF0\xC5\xD4\xD2\xCF\xD7: 5 \xD2\xD5\xC2.",
       "Ivan Petrov: 5 rub."},
      {"CP1251 2", "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2: 5 \x88 = 5 \xF0\xF3\xE1.",
       "Ivan Petrov: 5 EUR = 5 rub."},
      {"ASCII 1",
       "Gruesse, Juergen! Gr\xFC\xDF"
       "e",
       "Gruesse, Juergen! Gr??e"},
  };
  RunCharsets charsets;
  for (const auto& c : cases) {
    const DeclaredCharset charset = CharsetOfChrs(c.chrs);
    ASSERT_EQ(charset.kind, DeclaredCharset::Kind::kConvert) << c.chrs;
    Cp437Converter* converter = charsets.ConverterFor(charset);
    ASSERT_NE(converter, nullptr) << c.chrs;
    EXPECT_EQ(converter->Convert(c.in), c.out) << c.chrs;
  }
}

// The names beyond the table above: each reaches a charset glibc opens.
TEST(ChrsKludgeTest, EveryOtherKnownNameOpens) {
  RunCharsets charsets;
  for (const char* name :
       {"US-ASCII", "CP865", "+7_FIDO", "LATIN1", "ISO-8859-1", "LATIN-2", "ISO-8859-2", "LATIN-5",
        "ISO-8859-9", "LATIN-9", "ISO-8859-5", "KOI8-U", "UTF8", "MAC", "MACINTOSH"}) {
    Cp437Converter* converter = charsets.ConverterFor(CharsetOfChrs(std::string(name) + " 2"));
    ASSERT_NE(converter, nullptr) << name;
    // ASCII letters, digits and blanks have the same bytes in all these charsets, so this shows
    // that the conversion opens and runs, not which table it uses.
    EXPECT_EQ(converter->Convert("Hello 1"), "Hello 1") << name;
  }
}

// CHRS is taken in any case, with or without its colon, and the level number is not part of the
// name. CHARSET counts as a CHRS declaration, CODEPAGE does not. A keyword without a name still
// gives a result, of kind kUnknown with an empty name, which keeps it apart from a line that
// declares nothing.
TEST(ChrsKludgeTest, KludgeLinesAndTheirNames) {
  using Kind = DeclaredCharset::Kind;
  const struct {
    const char* kludge;
    Kind kind;
    const char* name;
    // Empty for code page 437, which needs no conversion, and for unknown names, which have no
    // charset to open.
    const char* iconv_name;
    bool from_chrs;
  } cases[] = {
      {"CHRS: LATIN-1 2", Kind::kConvert, "LATIN-1", "ISO-8859-1", true},
      {"CHRS LATIN-1 2", Kind::kConvert, "LATIN-1", "ISO-8859-1", true},
      {"chrs:  utf-8 4", Kind::kConvert, "utf-8", "UTF-8", true},
      {"CHARSET: KOI8-R", Kind::kConvert, "KOI8-R", "KOI8-R", true},
      {"CHRS: +7_FIDO 2", Kind::kConvert, "+7_FIDO", "IBM866", true},
      {"CHRS: CP437 2", Kind::kCp437, "CP437", "", true},
      {"CHRS: IBMPC 2", Kind::kCp437, "IBMPC", "", true},
      {"CHRS: X-UNHEARD 2", Kind::kUnknown, "X-UNHEARD", "", true},
      {"CHRS:", Kind::kUnknown, "", "", true},
      {"CODEPAGE: 866", Kind::kConvert, "866", "IBM866", false},
      {"CODEPAGE: 437", Kind::kCp437, "437", "", false},
      {"CODEPAGE: CP1251", Kind::kConvert, "CP1251", "CP1251", false},
      {"CODEPAGE: 12345", Kind::kUnknown, "12345", "", false},
  };
  for (const auto& c : cases) {
    const std::optional<DeclaredCharset> charset = CharsetOfKludge(c.kludge);
    ASSERT_TRUE(charset.has_value()) << c.kludge;
    EXPECT_EQ(charset->kind, c.kind) << c.kludge;
    EXPECT_EQ(charset->name, c.name) << c.kludge;
    EXPECT_EQ(charset->iconv_name, c.iconv_name) << c.kludge;
    EXPECT_EQ(charset->from_chrs, c.from_chrs) << c.kludge;
  }
  // The keyword must be whole and the first word of the line: "CHRSET" and a "CHRS" behind "PID:"
  // are not taken.
  for (const char* other : {"MSGID: 2:280/1 12345678", "CHRSET: LATIN-1 2", "PID: CHRS 2", ""}) {
    EXPECT_FALSE(CharsetOfKludge(other).has_value()) << other;
  }
}

// Converters are kept by iconv name: LATIN-1 and ISO-8859-1 both lead to ISO-8859-1 and get the
// same pointer, while UTF-8 gets another.
TEST(ChrsKludgeTest, OneConverterPerCharsetAndOneMentionPerUnknownName) {
  RunCharsets charsets;
  Cp437Converter* latin1 = charsets.ConverterFor(CharsetOfChrs("LATIN-1 2"));
  ASSERT_NE(latin1, nullptr);
  EXPECT_EQ(charsets.ConverterFor(CharsetOfChrs("ISO-8859-1 2")), latin1) << "the same iconv name";
  EXPECT_NE(charsets.ConverterFor(CharsetOfChrs("UTF-8 4")), latin1);
  // Null has two meanings, that the text is code page 437 already or that the charset is unknown;
  // the kind tells which.
  EXPECT_EQ(charsets.ConverterFor(CharsetOfChrs("CP437 2")), nullptr);
  EXPECT_EQ(charsets.ConverterFor(CharsetOfChrs("X-UNHEARD 2")), nullptr);

  // Unknown names are remembered without regard to case, so "x-unheard" is no first mention after
  // "X-UNHEARD". A known charset gives false even the first time.
  EXPECT_TRUE(charsets.FirstMention(CharsetOfChrs("X-UNHEARD 2")));
  EXPECT_FALSE(charsets.FirstMention(CharsetOfChrs("x-unheard 2")));
  EXPECT_TRUE(charsets.FirstMention(CharsetOfChrs("X-OTHER 2")));
  EXPECT_FALSE(charsets.FirstMention(CharsetOfChrs("CP437 2")));
  EXPECT_FALSE(charsets.FirstMention(CharsetOfChrs("LATIN-1 2")));
}

// Export: the subject and text as a packet user typed them, and the value of
// the message's CHRS kludge.
TEST(ChrsKludgeTest, ExportDeclaresUtf8OnlyForValidMultiByteText) {
  // UTF-8 is declared only when subject and text together hold at least one multi-byte sequence
  // and nothing that breaks the encoding. One bad byte decides for the whole message: a UTF-8
  // subject with 81h in the text gives the code page 437 value, as pure ASCII does.
  const struct {
    const char* what;
    std::string subject, text;
    std::string_view chrs;
  } cases[] = {
      {"plain ASCII", "Meeting", "See you on Friday.\n", kChrsCp437},
      {"code page 437 umlauts",
       "\x9A"
       "bermorgen Gr\x81\xE1"
       "e",
       "J\x81rgen\n", kChrsCp437},
      {"UTF-8 umlauts in the subject",
       "\xC3\x9C"
       "bermorgen Gr\xC3\xBC\xC3\x9F"
       "e",
       "Hi\n", kChrsUtf8},
      {"UTF-8 euro sign in the text", "Price", "5 \xE2\x82\xAC\n", kChrsUtf8},
      {"a sequence after a long ASCII run", "Price",
       "The ticket for the whole field day costs 5 \xE2\x82\xAC\n", kChrsUtf8},
      {"a LATIN-1 byte after a long ASCII run", "Price",
       "The ticket for the whole field day costs 5 Gr\xFC\xDF"
       "e\n",
       kChrsCp437},
      {"UTF-8 Cyrillic name", "Hi", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\n", kChrsUtf8},
      {"UTF-8 Polish name", "Hi", "\xC5\x81ukasz W\xC3\xB3jcik\n", kChrsUtf8},
      {"four-byte sequence", "Smile \xF0\x9F\x98\x80", "", kChrsUtf8},
      {"UTF-8 subject, code page 437 text",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "J\x81rgen\n", kChrsCp437},
      {"LATIN-1 bytes",
       "Gr\xFC\xDF"
       "e",
       "", kChrsCp437},
      {"overlong form", "a\xC0\xAF", "", kChrsCp437},
      {"surrogate", "", "\xED\xA0\x80", kChrsCp437},
      {"above U+10FFFF", "", "\xF4\x90\x80\x80", kChrsCp437},
      {"text cut off inside a sequence", "", "5 \xE2\x82", kChrsCp437},
      {"sequence split between subject and text", "Gr\xC3",
       "\xBC\xC3\x9F"
       "e",
       kChrsCp437},
  };
  for (const auto& c : cases) {
    // The text in two pieces, cut at every byte: the pieces give what the
    // whole gives.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      Utf8Survey survey;
      survey.Add(c.subject);
      // Closes the subject: a sequence still open here is invalid, so C3h at its end and BCh at
      // the start of the text do not join into one character.
      survey.EndPart();
      // With "5 ", E2h, 82h, ACh cut at 3, the first piece ends after E2h and the second begins
      // with 82h, so the survey must carry the open sequence over to the next Add. At cut 0 and at
      // the full length one piece is empty and must change nothing.
      survey.Add(c.text.substr(0, cut));
      survey.Add(c.text.substr(cut));
      survey.EndPart();
      EXPECT_EQ(survey.ChrsValue(), c.chrs) << c.what << ", text cut at " << cut;
    }
  }
}

// Judges a complete text in one call: ASCII alone and an empty text are not multi-byte, and a
// sequence left open at the end, C3h after "Gr", makes the answer false.
TEST(ChrsKludgeTest, OneTextWholeIsMultiByteUtf8) {
  EXPECT_TRUE(
      IsMultibyteUtf8("Gr\xC3\xBC\xC3\x9F"
                      "e"));
  EXPECT_FALSE(IsMultibyteUtf8("Gruesse"));
  EXPECT_FALSE(IsMultibyteUtf8(""));
  EXPECT_FALSE(
      IsMultibyteUtf8("Gr\x81\xE1"
                      "e"));
  EXPECT_FALSE(IsMultibyteUtf8("Gr\xC3"));
}

}  // namespace
