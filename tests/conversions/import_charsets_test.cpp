// Messages from FidoNet in the charsets they declare, through a whole import
// run into MAIL.IN, byte for byte: the sender word, the subject, the names of
// the info line and the text. The packets are written from UTF-8 by glibc's
// own tables, the expected bytes by hand from the code page 437 chart (ü 81h,
// ö 94h, Ü 9Ah, ß E1h, ó A2h, ½ ABh); a character that code page 437 lacks is
// spelt in Latin letters ("€" EUR, "Ł" L, Cyrillic as it sounds).
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "conversions/import_packet_bytes.h"
#include "conversions/import_run.h"
#include "conversions/import_test_setup.h"
#include "support/work_dir.h"

namespace {

using import_bytes::End;
using import_bytes::Header;
using import_bytes::Message;
using import_setup::MailInMessage;

// `utf8` in `charset`, as a FidoNet program in that charset would write it.
std::string Encoded(const char* charset, std::string_view utf8) {
  iconv_t handle = iconv_open(charset, "UTF-8");
  EXPECT_NE(handle, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string out(4 * utf8.size() + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  EXPECT_NE(iconv(handle, &in, &in_left, &to, &to_left), static_cast<std::size_t>(-1))
      << charset << ": " << utf8;
  iconv_close(handle);
  out.resize(out.size() - to_left);
  return out;
}

struct CharsetCase {
  const char* kludge;    // the kludge line's text after ^A; empty: none
  const char* encoding;  // glibc's name for the bytes the packet holds
  const char* from;      // the sender's name, subject and text in UTF-8
  const char* subject;
  const char* text;
  const char* word;  // what MAIL.IN must hold
  std::string from_437, subject_437, text_437;
};

const char kGerman[] = "J\xC3\xBCrgen Gro\xC3\x9F";  // Jürgen Groß
const char kGermanSubject[] =
    "\xC3\x9C"
    "bermorgen Gr\xC3\xBC\xC3\x9F"
    "e";  // Übermorgen Grüße
const char kGermanText[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e aus K\xC3\xB6ln, \xC2\xBD Liter";
const char kEuroText[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e aus K\xC3\xB6ln, 5 \xE2\x82\xAC";
const char kRussian[] =
    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";
// Привет из Москвы
const char kRussianSubject[] =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xB8\xD0\xB7 "
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD1\x8B";
// Жду в 5 часов
const char kRussianText[] =
    "\xD0\x96\xD0\xB4\xD1\x83 \xD0\xB2 5 \xD1\x87\xD0\xB0\xD1\x81\xD0\xBE\xD0\xB2";
const char kPolish[] = "\xC5\x81ukasz W\xC3\xB3jcik";  // Łukasz Wójcik
// Zażółć gęślą jaźń
const char kPolishSubject[] =
    "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
const char kPolishText[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e, \xC5\x81ukasz!";

const std::string kGerman437 = "J\x81rgen Gro\xE1";
const std::string kGermanSubject437 =
    "\x9A"
    "bermorgen Gr\x81\xE1"
    "e";
const std::string kGermanText437 =
    "Gr\x81\xE1"
    "e aus K\x94ln, \xAB Liter";
const std::string kEuroText437 =
    "Gr\x81\xE1"
    "e aus K\x94ln, 5 EUR";
const std::string kPolish437 = "Lukasz W\xA2jcik";
const std::string kPolishSubject437 = "Zaz\xA2lc gesla jazn";
const std::string kPolishText437 =
    "Gr\x81\xE1"
    "e, Lukasz!";

const CharsetCase kCases[] = {
    {"CHRS: LATIN-1 2", "ISO-8859-1", kGerman, kGermanSubject, kGermanText, "Jurgen", kGerman437,
     kGermanSubject437, kGermanText437},
    {"CHRS: CP850 2", "IBM850", kGerman, kGermanSubject, kGermanText, "Jurgen", kGerman437,
     kGermanSubject437, kGermanText437},
    {"CHRS: CP437 2", "IBM437", kGerman, kGermanSubject, kGermanText, "Jurgen", kGerman437,
     kGermanSubject437, kGermanText437},
    {"CHRS: IBMPC 2", "IBM437", kGerman, kGermanSubject, kGermanText, "Jurgen", kGerman437,
     kGermanSubject437, kGermanText437},
    {"", "IBM437", kGerman, kGermanSubject, kGermanText, "Jurgen", kGerman437, kGermanSubject437,
     kGermanText437},
    {"CHRS: ISO-8859-15 2", "ISO-8859-15", kGerman, kGermanSubject, kEuroText, "Jurgen", kGerman437,
     kGermanSubject437, kEuroText437},
    {"CHRS: CP1252 2", "CP1252", kGerman, kGermanSubject, kEuroText, "Jurgen", kGerman437,
     kGermanSubject437, kEuroText437},
    {"CHRS: CP1250 2", "CP1250", kPolish, kPolishSubject, kPolishText, "Lukasz", kPolish437,
     kPolishSubject437, kPolishText437},
    {"CHRS: CP852 2", "IBM852", kPolish, kPolishSubject, kPolishText, "Lukasz", kPolish437,
     kPolishSubject437, kPolishText437},
    {"CHRS: CP866 2", "IBM866", kRussian, kRussianSubject, kRussianText, "IvanPe", "Ivan Petrov",
     "Privet iz Moskvy`", "ZHdu v 5 chasov"},
    {"CODEPAGE: 866", "IBM866", kRussian, kRussianSubject, kRussianText, "IvanPe", "Ivan Petrov",
     "Privet iz Moskvy`", "ZHdu v 5 chasov"},
    {"CHRS: CP1251 2", "CP1251", kRussian, kRussianSubject, kRussianText, "IvanPe", "Ivan Petrov",
     "Privet iz Moskvy`", "ZHdu v 5 chasov"},
    {"chrs: koi8-r 2", "KOI8-R", kRussian, kRussianSubject, kRussianText, "IvanPe", "Ivan Petrov",
     "Privet iz Moskvy`", "ZHdu v 5 chasov"},
    {"CHRS: UTF-8 4", "UTF-8", kRussian, kGermanSubject, kEuroText, "IvanPe", "Ivan Petrov",
     kGermanSubject437, kEuroText437},
    {"CHRS: UTF-8 4", "UTF-8", kPolish, kPolishSubject, kPolishText, "Lukasz", kPolish437,
     kPolishSubject437, kPolishText437},
    // Declared ASCII, the 8-bit bytes are no characters.
    {"CHRS: ASCII 1", "ISO-8859-1", kGerman, kGermanSubject, kGermanText, "JrgenG", "J?rgen Gro?",
     "?bermorgen Gr??e", "Gr??e aus K?ln, ? Liter"},
    // A charset nobody knows keeps its bytes: LATIN-1 read as code page 437.
    {"CHRS: X-MARTIAN 2", "ISO-8859-1", kGerman, kGermanSubject, kGermanText, "Jnrgen",
     "J\xFCrgen Gro\xDF",
     "\xDC"
     "bermorgen Gr\xFC\xDF"
     "e",
     "Gr\xFC\xDF"
     "e aus K\xF6ln, \xBD Liter"},
};

class ImportCharsetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = import_setup::ConfigureGateway();
    dir_.MakeDir(import_setup::kInbound);
    dir_.MakeDir(import_setup::kFbbImport);
  }

  std::string MailIn() { return dir_.Exists("mail.in") ? dir_.ReadFile("mail.in") : ""; }

  void Import(std::string_view messages) {
    dir_.WriteFile(
        std::string(import_setup::kInbound) + "/charsets.pkt",
        Header(import_setup::kUplink, import_setup::kGateway) + std::string(messages) + End());
    TestRun().Import(config_);
  }

  ScopedWorkDir dir_;
  Configuration config_;
};

std::string KludgeLine(const CharsetCase& c) {
  return *c.kludge == '\0' ? "" : "\x01" + std::string(c.kludge) + "\r";
}

constexpr char kType1Line[] = "* MSGTYPE: 1  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1";

TEST_F(ImportCharsetsTest, EchomailInEachCharsetArrivesInCodePage437) {
  for (const CharsetCase& c : kCases) {
    SCOPED_TRACE(std::string(c.kludge) + " from " + c.encoding);
    std::filesystem::remove(dir_.path() / "mail.in");
    config_ = import_setup::ConfigureGateway();
    Import(Message("All", Encoded(c.encoding, c.from), Encoded(c.encoding, c.subject),
                   "AREA:HAMRADIO\r\x01MSGID: 2:280/1 1234abcd\r" + KludgeLine(c) +
                       "\x01PID: Tosser 1\r" + Encoded(c.encoding, c.text) + "\r"));
    EXPECT_EQ(MailIn(),
              MailInMessage("SB HAMRAD @ FIDO < " + std::string(c.word) + " $101_PI1TBG",
                            c.subject_437, "101", "* AREA: HAMRADIO * " + c.from_437 + " -> All",
                            kType1Line, c.text_437 + "\r\n"));
  }
}

// Netmail keeps its kludge lines as text (without ^A), so the declaration
// stays readable; a CHRS line wins over a CODEPAGE line before it; the
// addressee is converted before the users are looked up.
TEST_F(ImportCharsetsTest, NetmailIsConvertedBeforeItsAddresseeIsLookedUp) {
  SetUser(config_, 2, "PA3XYZ", "J\x81rgen Gro\xE1", "PI8XYZ", "1");
  // As every run has it; its TrimTail takes the "ß" off the stored name.
  config_ = TrimConfiguration(config_);
  Import(Message(Encoded("ISO-8859-1", kGerman), "Piet", Encoded("ISO-8859-1", kGermanSubject),
                 "\x01INTL 2:280/100 2:280/1\r\x01"
                 "CODEPAGE: 866\r\x01"
                 "CHRS: LATIN-1 2\r" +
                     Encoded("ISO-8859-1", kGermanText) + "\r"));
  EXPECT_EQ(MailIn(),
            MailInMessage("SP PA3XYZ @ PI8XYZ < Piet $101_PI1TBG", kGermanSubject437, "101",
                          "* AREA:  2:280/100 2:280/1 * Piet -> " + kGerman437,
                          "* MSGTYPE: 3  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1",
                          "CODEPAGE: 866\r\nCHRS: LATIN-1 2\r\n" + kGermanText437 + "\r\n"));
}

// One byte of CP1252 becomes three ("€" EUR): a subject so grown is cut back
// to what the reader takes of it, and a line so grown wraps.
TEST_F(ImportCharsetsTest, GrownTextsKeepTheirLimits) {
  std::string euros;
  for (int i = 0; i < 40; ++i) euros += "\x80 ";
  Import(Message("All", "Kees", std::string(71, '\x80'),
                 "AREA:HAMRADIO\r\x01"
                 "CHRS: CP1252 2\r" +
                     euros + "\r"));
  std::string line;
  for (int i = 0; i < 20; ++i) line += "EUR ";
  std::string subject;
  for (int i = 0; i < 27; ++i) subject += "EUR";
  subject.resize(79);
  EXPECT_EQ(MailIn(), MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", subject, "101",
                                    "* AREA: HAMRADIO * Kees -> All", kType1Line,
                                    line.substr(0, 79) + "\r\n" + line + "\r\n"));
}

TEST_F(ImportCharsetsTest, AnUnknownCharsetIsNamedOncePerRun) {
  const std::string message = Message("All", "Kees", "Hi",
                                      "AREA:HAMRADIO\r\x01"
                                      "CHRS: X-MARTIAN 2\rText\r");
  Import(message + message +
         Message("All", "Kees", "Hi",
                 "AREA:HAMRADIO\r\x01"
                 "CHRS: x-venusian 2\rText\r"));
  const auto& lines = TestTranscript();
  const auto count = [&](std::string_view line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  EXPECT_EQ(count(" Charset  : X-MARTIAN  (Unknown, its messages keep their bytes)"), 1);
  EXPECT_EQ(count(" Charset  : x-venusian  (Unknown, its messages keep their bytes)"), 1);
}

}  // namespace
