/*
 * Runs the import of inbound packets into MAIL.IN on packets built byte by byte, and checks the
 * text written, the files left inbound, the console lines and the counters. A test builds messages
 * with Echo, Netmail or Message, wraps them with ToGateway, stores them through the fixture and
 * calls Import or ImportRun; FbbLines, FbbCommandLines and IdsOf then read MAIL.IN back the way
 * FBB would. The import appends to an existing MAIL.IN, so loops over cases remove it first. Tests
 * that chain two runs over the same mail hand the first run's bulletin id value to the second,
 * while an unseeded TestRun gives 101 as its first id.
 */
#include "conversions/import_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "conversions/import_addressing.h"
#include "conversions/import_packet_bytes.h"
#include "conversions/import_test_setup.h"
#include "mail/commit_record.h"
#include "mail/mail_in.h"
#include "mail/message_trail.h"
#include "mail/remembered_senders.h"
#include "mail/run_counters.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/run_error.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "run/run_cycle.h"
#include "support/recording_report.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

using import_bytes::End;
using import_bytes::Header;
using import_bytes::Message;
using import_setup::MailInMessage;

// The date in these four lines is the default date of Message, and the last byte is a raw E1h, not
// UTF-8. A message built with other date bytes needs its own expected line, as the tests with a
// date of D or 1 characters show.
constexpr char kType1Line[] = "* MSGTYPE: 1  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1";
constexpr char kType2Line[] = "* MSGTYPE: 2  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1";
constexpr char kType3Line[] = "* MSGTYPE: 3  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1";
constexpr char kType4Line[] = "* MSGTYPE: 4  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1";
constexpr char kIntl[] = "\x01INTL 2:280/100 2:280/1\r";

// The packet is the 58-byte header, the messages as given and the two zero bytes of the closing
// word. With no messages it is 60 bytes long, which the test of a short packet relies on when it
// keeps 57 of them.
std::string ToGateway(std::string_view messages) {
  return Header(import_setup::kUplink, import_setup::kGateway) + std::string(messages) + End();
}

// The AREA line is the first line of the text and brings its own CR, so `body` starts at the
// second line. An empty body leaves a text that holds only the AREA line.
std::string Echo(std::string_view to, std::string_view from, std::string_view area,
                 std::string_view body, std::string_view subject = "Subject") {
  return Message(to, from, subject, "AREA:" + std::string(area) + "\r" + std::string(body));
}

// The INTL kludge takes the place of the first line, so `body` is seen from the second line on.
// Tests that need a netmail without any kludge call Message directly.
std::string Netmail(std::string_view to, std::string_view from, std::string_view body,
                    std::string_view subject = "Subject") {
  return Message(to, from, subject, kIntl + std::string(body));
}

// The whole line must be equal, leading blanks included; a part of a line is not found.
bool TranscriptHas(std::string_view line) {
  const auto& lines = TestTranscript();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Lines as FBB reads MAIL.IN: a line ends at CR, LF or CR LF.
std::vector<std::string> FbbLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      line.push_back(c);
      continue;
    }
    // CR LF is one line end, so its LF is skipped here. Without this, "a\r\nb" would give "a", ""
    // and "b". The pair the other way round stays two ends: "a\n\rb" does give an empty line in
    // the middle.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  // Text after the last line end still counts as a line, but a text that ends with a line end
  // gives no empty line behind it. That is why lines.back() is "/EX" for a file ending in
  // "/EX\r\n".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Only the first three characters count, in either case, so "/Ex tail" ends a message just as
// "/EX" does. Text that merely begins like this must therefore not get into MAIL.IN unchanged.
bool EndsMessage(const std::string& line) {
  return line.size() >= 3 && line[0] == '/' && (line[1] == 'E' || line[1] == 'e') &&
         (line[2] == 'X' || line[2] == 'x');
}

// The command lines of the messages FBB would import: the first line of the
// file and every line after a message end.
std::vector<std::string> FbbCommandLines(std::string_view text) {
  std::vector<std::string> commands;
  // Starts true so that the very first line counts as a command. A file that ends with its last
  // "/EX" adds nothing more, so the size of the result is the number of messages.
  bool at_start = true;
  for (const std::string& line : FbbLines(text)) {
    if (at_start) commands.push_back(line);
    at_start = EndsMessage(line);
  }
  return commands;
}

// Each test gets its own work directory, run state and gateway configuration. Tests that need a
// second run, or a run with another report, make a TestRun of their own beside run_.
class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = import_setup::ConfigureGateway();
    dir_.MakeDir(import_setup::kInbound);
    dir_.MakeDir(import_setup::kFbbImport);
  }

  void Inbound(std::string_view name, std::string_view bytes) {
    dir_.WriteFile(std::string(import_setup::kInbound) + "/" + std::string(name), bytes);
  }
  bool InboundHas(std::string_view name) {
    return dir_.Exists(std::string(import_setup::kInbound) + "/" + std::string(name));
  }
  // A missing MAIL.IN and an empty one both give "". Tests for which the difference matters ask
  // dir_.Exists as well.
  std::string MailIn() { return dir_.Exists("mail.in") ? dir_.ReadFile("mail.in") : ""; }

  // The body lines of the single message a one-message packet gave.
  std::string BodyOf(std::string_view packed_message) {
    // MAIL.IN must hold nothing but this one message: the body is taken from behind the first
    // MSGTYPE line up to the end of the file. Callers that loop remove the file before each call.
    Inbound("body.pkt", ToGateway(packed_message));
    TestRun().Import(config_);
    const std::string text = MailIn();
    const std::string start = std::string("Tarnbridge 1.0n\xE1") + "\r\n\r\n";
    const std::string end = "\r\n/EX\r\n";
    std::size_t from = text.find(start);
    // "?" stands for a message that is missing or too short, so it cannot be mistaken for an empty
    // body. An empty body passes this check exactly: the file then has just the start and the end
    // marker, and the result is "".
    if (from == std::string::npos || text.size() < from + start.size() + end.size()) return "?";
    from += start.size();
    // The closing "\r\n/EX\r\n" is taken off by its length and not compared. The empty line before
    // "/EX" goes with it, while the line end of the last body line stays in the result.
    return text.substr(from, text.size() - end.size() - from);
  }

  // Declared first, so the directory is there before run_ is constructed and is destroyed after
  // it.
  ScopedWorkDir dir_;
  TestRun run_;
  Configuration config_;
};

// One packet takes seven messages through the ways of delivery: a bulletin to an area, echomail
// for a listed user and for an unlisted one, netmail, an addressee written as "call @ BBS",
// private mail that falls to the sysop, and an area that is not configured. The last one leaves
// neither text nor count, so six messages are expected.
TEST_F(ImportRunTest, EachMessageTypeBecomesItsMailInMessage) {
  const std::string packet = ToGateway(
      Echo("All", "Kees de Vries", "DUTCH.SYSOP",
           "\x01MSGID: 2:280/1 1234abcd\r\x01PID: Tosser 1.0\rHello all,\rsee you.\r"
           "--- Tosser\r * Origin: Somewhere (2:280/1)\rSEEN-BY: 280/1 100\r\x01PATH: 280/1\r",
           "Meeting") +
      Echo("JAN JANSEN", "Kees de Vries", "DUTCH.SYSOP", "Hi Jan\r", "For Jan") +
      Echo("piet puk", "Kees de Vries", "DUTCH.SYSOP", "Hi Piet\r", "For Piet") +
      Netmail("Jan Jansen", "Piet Puk", "\x01MSGID: 2:280/1 5678\rHello Jan\r", "Netmail") +
      Echo("XX1XX @ XX2XX", "Kees de Vries", "PR_PRIVATE", "Private text\r", "Private") +
      Echo("Piet Puk", "Somebody Else", "PR_PRIVATE", "For you\r", "Private 2") +
      Echo("All", "Kees de Vries", "OTHER.AREA", "Not listed\r", "Dropped"));
  Inbound("0000abcd.pkt", packet);

  EXPECT_TRUE(run_.Import(config_)) << "the hand-over may go ahead";

  // The first message is spelled out in full instead of through MailInMessage, which ties the
  // layout, the blank lines and the routing line to literal text. The kludges, the SEEN-BY line
  // and the PATH line of its packet text are missing here, while the tear line and the Origin line
  // stay.
  const std::string expected =
      "SB DUTCHS @ FIDO < Keesde $101_PI1TBG\r\n"
      "Meeting\r\n"
      "R:960305/1307Z @:#NBR.NLD.EU #:101 [Tarnbridge] Tarnlink $:101_PI1TBG\r\n"
      "\r\n"
      "* AREA: DUTCH.SYSOP * Kees de Vries -> All\r\n"
      "* MSGTYPE: 1  * 05 Mar 96  12:34:56 * Tarnbridge 1.0n\xE1\r\n"
      "\r\n"
      "Hello all,\r\n"
      "see you.\r\n"
      "--- Tosser\r\n"
      " * Origin: Somewhere (2:280/1)\r\n"
      "\r\n"
      "/EX\r\n" +
      MailInMessage("SP PA3ABC @ PI8ABC < Keesde $102_PI1TBG", "For Jan", "102",
                    "* AREA: DUTCH.SYSOP * Kees de Vries -> JAN JANSEN", kType2Line, "Hi Jan\r\n") +
      MailInMessage("SP DUTCHS @ FIDO < Keesde $103_PI1TBG", "For Piet", "103",
                    "* AREA: DUTCH.SYSOP * Kees de Vries -> piet puk", kType2Line, "Hi Piet\r\n") +
      MailInMessage("SP PA3ABC @ PI8ABC < PA3XYZ $104_PI1TBG", "Netmail", "104",
                    "* AREA:  2:280/100 2:280/1 * Piet Puk -> Jan Jansen", kType3Line,
                    "MSGID: 2:280/1 5678\r\nHello Jan\r\n") +
      MailInMessage("SP XX1XX @ XX2XX < PD0QRS $105_PI1TBG", "Private", "105",
                    "* AREA: PR_PRIVATE * Kees de Vries -> XX1XX @ XX2XX", kType4Line,
                    "Private text\r\n") +
      MailInMessage("SP SYSOP < Somebo $106_PI1TBG", "Private 2", "106",
                    "* AREA: PR_PRIVATE * Somebody Else -> Piet Puk", kType3Line,
                    "To: Piet Puk\r\nFor you\r\n");
  EXPECT_EQ(MailIn(), expected);
  // The counts do not follow the MSGTYPE lines one to one. The six messages are marked 1, 2, 2, 3,
  // 4 and 3, yet two count as type 1 and one as type 2, so one message marked type 2 is counted
  // under 1.
  EXPECT_EQ(run_.counters.FtoPTypeCount[1], 2);
  EXPECT_EQ(run_.counters.FtoPTypeCount[2], 1);
  EXPECT_EQ(run_.counters.FtoPTypeCount[3], 2);
  EXPECT_EQ(run_.counters.FtoPTypeCount[4], 1);
  EXPECT_FALSE(InboundHas("0000abcd.pkt"));
  EXPECT_TRUE(TranscriptHas(" Checking : INBOUND\\0000abcd.pkt"));
  EXPECT_TRUE(TranscriptHas(" Converting 0000abcd.pkt to MAIL.IN"));
  std::string full_bar = " ";
  for (int i = 0; i < 50; ++i) full_bar += "\u2588";
  EXPECT_TRUE(TranscriptHas(full_bar + "  100%"));
  EXPECT_TRUE(TranscriptHas(" Deleting : INBOUND\\0000abcd.pkt..."));
}

// One row of the body table: `echo` picks Echo into HAMRADIO or Netmail behind an INTL line,
// `text` is what follows that first line, and `body` is what BodyOf must cut out of MAIL.IN.
struct BodyCase {
  const char* name;
  bool echo;
  std::string text;
  std::string body;
};

// Words are four characters with a blank between them, so n words take 5n - 1 characters: 16 words
// are 79 characters long and 24 words 119. This holds up to word 99, as a third digit would make a
// word longer.
std::string Words(int first, int last) {
  std::string words;
  for (int i = first; i <= last; ++i) {
    words += "wd" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    if (i < last) words += " ";
  }
  return words;
}

// `count` copies of `line`, each ended with `end`.
std::string Repeated(std::string_view line, int count, std::string_view end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(line) + std::string(end);
  return text;
}

// Lines over 80 characters wrap at a blank, and the blank at the break is dropped. In Words(1, 24)
// plus a blank, blanks stand at 5, 10 and so on; the last one before character 81 is at 80, so 16
// words fit on the first line and the rest keeps its trailing blank.
TEST_F(ImportRunTest, BodyConversion) {
  // 73,500 bytes of SEEN-BY lines: more than a closing block may hold.
  const std::string seen_by = "SEEN-BY: 280/1 281/2";
  // A seen_by line is 20 characters and a CR, so 3500 of them make 73,500 bytes, past 65,536. In
  // the near-miss row the last line, "SEEN-BY:x", is not a miss: it counts as a closing line
  // without a blank after the colon, and goes. Literals with a ^A before B are split in two
  // because B is a hex digit and would become part of the escape.
  const std::vector<BodyCase> cases = {
      {"a closing block over 64 KiB is text", true,
       "Text\r" + Repeated(seen_by, 3500, "\r") + "\x01PATH: 280/1\r",
       "Text\r\n" + Repeated(seen_by, 3500, "\r\n")},
      {"echomail kludges after the AREA line go", true,
       "\x01MSGID: 2:280/1 1\r\x01PID: X 1\r\x01TZUTC: 0100\rHello\r", "Hello\r\n"},
      {"a kludge inside echomail text goes", true, "Hi\r\x01Via 2:280/1\rBye\r", "Hi\r\nBye\r\n"},
      {"an echomail ^A inside a line goes alone", true,
       "A\x01"
       "B\r",
       "AB\r\n"},
      {"netmail keeps kludge lines without ^A", false, "\x01MSGID: 1 2\rHello\r",
       "MSGID: 1 2\r\nHello\r\n"},
      {"the closing block goes", true, "Text\rSEEN-BY: 280/1\rSEEN-BY: 281/2\r\x01PATH: 280/1\r",
       "Text\r\n"},
      {"a quoted SEEN-BY line is echomail text", true,
       "Text\rSEEN-BY: 280/1\r\x01PATH: 280/1\rafter\r", "Text\r\nSEEN-BY: 280/1\r\nafter\r\n"},
      {"a SEEN-BY line is netmail text", false, "Text\rSEEN-BY: 280/1\rBye\r",
       "Text\r\nSEEN-BY: 280/1\r\nBye\r\n"},
      {"an empty line after SEEN-BY makes it text", true, "SEEN-BY: 1\r\r", "SEEN-BY: 1\r\n\r\n"},
      {"near misses of SEEN-BY are text", true, "Sure\rSEEN\rSEEN-BX: 1\rSEEN-BY:x\r",
       "Sure\r\nSEEN\r\nSEEN-BX: 1\r\n"},
      {"a CR among the compared bytes ends the line", true, "SE\rmore\r", "SE\r\nmore\r\n"},
      {"a zero among the compared bytes ends the text", true, "SEE", "SEE\r\n"},
      {"SEEN-BY: inside a line is text", true, "x SEEN-BY: 1\r", "x SEEN-BY: 1\r\n"},
      {"120 characters wrap at the last blank before the 81st", true, Words(1, 24) + " \r",
       Words(1, 16) + "\r\n" + Words(17, 24) + " \r\n"},
      {"a word longer than a line breaks where the line is full", true,
       std::string(320, 'x') + " y\r",
       std::string(255, 'x') + "\r\n" + std::string(65, 'x') + " y\r\n"},
      {"an unfinished last line is written", true, "Hello\rlast words", "Hello\r\nlast words\r\n"},
      {"empty lines stay", true, "\r\rX\r", "\r\n\r\nX\r\n"},
      {"a kludge running into the end stops there", true, "Hi\r\x01PATH: 1", "Hi\r\n"},
      {"LF and 8Dh are text", true,
       "a\nb\x8D"
       "c\r",
       "a\nb\x8D"
       "c\r\n"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = import_setup::ConfigureGateway();
    // The import appends, so a MAIL.IN from the previous case would put that case's message in
    // front of this one and BodyOf would return the text of both.
    std::filesystem::remove(dir_.path() / "mail.in");
    const std::string message = c.echo ? Echo("Jan Jansen", "Kees", "HAMRADIO", c.text)
                                       : Netmail("Jan Jansen", "Kees", c.text);
    EXPECT_EQ(BodyOf(message), c.body);
  }
}

// Netmail inside one zone often carries no INTL: only a kludge in its
// first line's place is dropped.
TEST_F(ImportRunTest, NetmailWithoutKludgesKeepsItsFirstLine) {
  const struct {
    const char* name;
    std::string text;
    std::string body;
  } cases[] = {
      {"first line", "Hello Jan,\rBye\r", "Hello Jan,\r\nBye\r\n"},
      {"the only line, without CR", "Only line", "Only line\r\n"},
      {"a long first line wraps", Words(1, 24) + "\r",
       Words(1, 16) + "\r\n" + Words(17, 24) + "\r\n"},
      {"an empty first line", "\rText\r", "\r\nText\r\n"},
      {"a ^A inside it goes",
       "A\x01"
       "B\r",
       "AB\r\n"},
      {"a kludge first line goes", "\x01MSGID: 1 2\rText\r", "Text\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    // Message is called directly so that c.text itself supplies the first line. Echo and Netmail
    // would put an AREA or INTL line in front of it and the case would no longer be tested.
    EXPECT_EQ(BodyOf(Message("Jan Jansen", "Kees", "Hi", c.text)), c.body);
  }
}

// A first line longer than 255 characters: text goes on as body text does,
// an AREA line or a kludge goes whole.
TEST_F(ImportRunTest, FirstLineLongerThanALine) {
  // 401 characters, the 255th in the middle of "wd51".
  const std::string words = "a " + Words(1, 80);
  const std::string x320(320, 'x');
  // The leading "a " moves each word by two places, so wd16 would end at character 81 and the
  // first line holds only 15 words, 76 characters in all. The lines after it hold 16 words each,
  // up to wd79, and wd80 is left alone. A run of 320 characters without a blank breaks at 255 and
  // leaves 65.
  const struct {
    const char* name;
    std::string text;
    std::string body;
  } cases[] = {
      {"words wrap and lose none", words + "\rBye\r",
       "a " + Words(1, 15) + "\r\n" + Words(16, 31) + "\r\n" + Words(32, 47) + "\r\n" +
           Words(48, 63) + "\r\n" + Words(64, 79) + "\r\n" + Words(80, 80) + "\r\nBye\r\n"},
      {"a 320-character word breaks where the line is full", x320 + " y\r",
       std::string(255, 'x') + "\r\n" + std::string(65, 'x') + " y\r\n"},
      {"the only line, without CR", x320,
       std::string(255, 'x') + "\r\n" + std::string(65, 'x') + "\r\n"},
      {"a 300-character AREA line goes", "AREA:" + std::string(295, 'A') + "\r\x01PID: X 1\rText\r",
       "Text\r\n"},
      {"a 300-character kludge goes", "\x01INTL " + std::string(294, 'k') + "\rText\r", "Text\r\n"},
      {"a 300-character kludge that is the whole text", "\x01INTL " + std::string(294, 'k'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    EXPECT_EQ(BodyOf(Message("Jan Jansen", "Kees", "Hi", c.text)), c.body);
  }
}

// Netmail that matches no type still reaches someone; echomail of an
// unlisted area does not.
TEST_F(ImportRunTest, NetmailThatNoTypeDeliversReachesAPacketAddressOrTheSysop) {
  // The first and third messages carry no INTL line, so the area on their "* AREA:" line stays
  // blank, while the second shows both addresses. The first is delivered because its addressee is
  // itself a packet address; the other two fall to the sysop with a "To:" line that keeps the
  // name. The echomail for OTHER.AREA must not produce a fourth message.
  Inbound("net.pkt", ToGateway(Message("XX8QRS@XX7ZZZ", "Kees de Vries", "Call", "For you\r") +
                               Netmail("Sysop", "Hans Muster", "For the sysop\r", "Sysop") +
                               Message("Jan de Vries", "Kees", "Name", "\rWho?\r") +
                               Echo("Sysop", "Kees", "OTHER.AREA", "Dropped\r")));
  run_.Import(config_);
  EXPECT_EQ(MailIn(),
            MailInMessage("SP XX8QRS @ XX7ZZZ < PD0QRS $101_PI1TBG", "Call", "101",
                          "* AREA:  * Kees de Vries -> XX8QRS@XX7ZZZ", kType4Line, "For you\r\n") +
                MailInMessage("SP SYSOP < HansMu $102_PI1TBG", "Sysop", "102",
                              "* AREA:  2:280/100 2:280/1 * Hans Muster -> Sysop", kType3Line,
                              "To: Sysop\r\nFor the sysop\r\n") +
                MailInMessage("SP SYSOP < Kees $103_PI1TBG", "Name", "103",
                              "* AREA:  * Kees -> Jan de Vries", kType3Line,
                              "To: Jan de Vries\r\n\r\nWho?\r\n"));
  EXPECT_EQ(run_.counters.FtoPTypeCount[3], 2);
  EXPECT_EQ(run_.counters.FtoPTypeCount[4], 1);
  EXPECT_EQ(run_.counters.FtoPTypeCount[1] + run_.counters.FtoPTypeCount[2], 0);
}

// The refused addresses differ in what is wrong: blanks around the @, an empty half, a first word
// without a digit (Sysop, jan) or without a letter (123), a call of eight characters, a second @,
// or a control byte. Lower case, dots and a # in the route are accepted.
TEST(CallAtBbsTest, OnlyACallAnAtAndARouteWithoutBlanks) {
  const struct {
    const char* to;
    bool packet_address;
  } cases[] = {
      {"XX8QRS@XX7ZZZ", true},    {"pa3abc@pi8abc.#nbr.nld.eu", true},
      {"XX8QRS @ XX7ZZZ", false}, {"XX8QRS@", false},
      {"@XX7ZZZ", false},         {"Sysop@XX7ZZZ", false},
      {"123@XX7ZZZ", false},      {"XX8QRSTU@XX7ZZZ", false},
      {"jan@example.com", false}, {"XX8QRS@XX7@ZZZ", false},
      {"XX8QRS@XX7\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCallAtBbs(c.to), c.packet_address) << c.to;
}

TEST_F(ImportRunTest, TextEndingWithItsFirstLineThenAnotherMessage) {
  // The first text is an AREA line with no CR, ended only by the message's zero byte. The reader
  // must end the line at that zero and still find the next message behind it; the area counts, and
  // the body is empty.
  Inbound("two.pkt", ToGateway(Message("All", "Kees", "One", "AREA:HAMRADIO") +
                               Echo("All", "Kees", "HAMRADIO", "Second\r", "Two")));
  run_.Import(config_);
  EXPECT_EQ(MailIn(),
            MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", "One", "101",
                          "* AREA: HAMRADIO * Kees -> All", kType1Line, "") +
                MailInMessage("SB HAMRAD @ FIDO < Kees $102_PI1TBG", "Two", "102",
                              "* AREA: HAMRADIO * Kees -> All", kType1Line, "Second\r\n"));
}

TEST_F(ImportRunTest, GarbageBetweenMessagesIsSkippedAndAStrayPairStartsAMessage) {
  // 02h 01h is no message start; the 02h 00h after "junk" is, and its
  // fields are read from whatever follows it.
  const std::string garbage = std::string("\xFF\x02\x01\x7F junk ") + std::string("\x02\x00", 2) +
                              std::string(12, 'g') + std::string(20, 'D') + "All" + '\0' + "Kees" +
                              '\0' + "Stray" + '\0' + "AREA:HAMRADIO\rStray text\r" + '\0' + "zz";
  // The twelve g bytes fill the six words after the message type and the twenty D bytes fill the
  // date field, which is why the D's turn up on the MSGTYPE line. The "zz" behind the stray
  // message's zero byte is skipped before the third message is found.
  Inbound("garbage.pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "First\r", "One") + garbage +
                                   Echo("All", "Kees", "HAMRADIO", "Second\r", "Two")));
  run_.Import(config_);
  EXPECT_EQ(MailIn(),
            MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", "One", "101",
                          "* AREA: HAMRADIO * Kees -> All", kType1Line, "First\r\n") +
                MailInMessage("SB HAMRAD @ FIDO < Kees $102_PI1TBG", "Stray", "102",
                              "* AREA: HAMRADIO * Kees -> All",
                              "* MSGTYPE: 1  * DDDDDDDDDDDDDDDDDDDD * Tarnbridge 1.0n\xE1",
                              "Stray text\r\n") +
                MailInMessage("SB HAMRAD @ FIDO < Kees $103_PI1TBG", "Two", "103",
                              "* AREA: HAMRADIO * Kees -> All", kType1Line, "Second\r\n"));
  EXPECT_EQ(run_.counters.FtoPTypeCount[1], 3);
}

TEST_F(ImportRunTest, PacketsForOtherAddressesAreSkippedAndKept) {
  // Each address differs from 2:280/100 in a single field, in the order zone, net, node, point, so
  // a comparison that left out one of the four would let its packet through.
  const std::vector<import_bytes::Node> others = {
      {3, 280, 100, 0}, {2, 281, 100, 0}, {2, 280, 101, 0}, {2, 280, 100, 1}};
  for (std::size_t i = 0; i < others.size(); ++i) {
    Inbound("other" + std::to_string(i) + ".pkt", Header(import_setup::kUplink, others[i]) +
                                                      Echo("All", "Kees", "HAMRADIO", "Text\r") +
                                                      End());
  }
  // One byte less than the 58-byte header. It gets the same "Not addressed to me" line as a packet
  // for someone else, and stays inbound under its own name rather than as .bad.
  Inbound("short.pkt", ToGateway("").substr(0, 57));
  run_.Import(config_);
  for (std::size_t i = 0; i < others.size(); ++i) {
    EXPECT_TRUE(InboundHas("other" + std::to_string(i) + ".pkt")) << i;
  }
  EXPECT_TRUE(InboundHas("short.pkt"));
  EXPECT_TRUE(TranscriptHas(" Skipping : other0.pkt  (Not addressed to me)"));
  EXPECT_TRUE(TranscriptHas(" Skipping : short.pkt  (Not addressed to me)"));
  // A run that only skips packets does not create MAIL.IN at all, unlike one that converts a
  // packet without finding anything to write.
  EXPECT_FALSE(dir_.Exists("mail.in"));
  EXPECT_EQ(run_.counters.FtoPTypeCount[1], 0);
}

TEST_F(ImportRunTest, TruncatedPacketsWriteWhatWasRead) {
  const std::string whole = ToGateway(Echo("All", "Kees", "HAMRADIO", "Line one\rLine two\r"));
  // Cut inside "Line two": the unfinished line is still written.
  Inbound("cut.pkt", whole.substr(0, whole.find("two") + 1));
  run_.Import(config_);
  EXPECT_EQ(MailIn(),
            MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", "Subject", "101",
                          "* AREA: HAMRADIO * Kees -> All", kType1Line, "Line one\r\nLine t\r\n"));
  EXPECT_FALSE(InboundHas("cut.pkt"));
  EXPECT_TRUE(InboundHas("cut.bad"));
}

TEST_F(ImportRunTest, MessageCutInsideItsHeaderKeepsWhatWasRead) {
  // Cut in its from text: the addressee is a user, there is no first line
  // and so no area, which makes it personal mail of what was read.
  const std::string whole = ToGateway(Echo("Jan Jansen", "Kees de Vries", "HAMRADIO", "x\r"));
  // The cut falls after "Ke", so sender and subject are what was read up to there: "Ke" and
  // nothing. The addressee was complete and matches a user, which still gives a message of type 3.
  Inbound("head.pkt", whole.substr(0, whole.find("Kees") + 2));
  run_.Import(config_);
  EXPECT_EQ(MailIn(), MailInMessage("SP PA3ABC @ PI8ABC < Ke $101_PI1TBG", "", "101",
                                    "* AREA:  * Ke -> Jan Jansen", kType3Line, ""));
  EXPECT_EQ(run_.counters.FtoPTypeCount[3], 1);
  EXPECT_FALSE(InboundHas("head.pkt"));
  EXPECT_TRUE(InboundHas("head.bad"));
}

// A packet whose bytes are not exactly whole messages and the closing word
// gives what could be read, and is then kept under its base name in lower
// case with ".bad" instead of being deleted; a whole one goes as before.
TEST_F(ImportRunTest, ADamagedPacketIsKeptAsBadOnceItsMessagesAreIn) {
  const std::string first = Echo("All", "Kees", "HAMRADIO", "First\r", "one");
  const std::string second = Echo("All", "Kees", "HAMRADIO", "Second\r", "two");
  const std::string header = Header(import_setup::kUplink, import_setup::kGateway);
  struct Case {
    std::string name;
    std::string stored;
    std::string bytes;
    std::vector<std::string> subjects;  // converted
    std::string kept;                   // empty: deleted
  };
  // Where the cut falls decides whether a message comes out. Ten bytes of the second message end
  // inside its fixed fields and give nothing, so only "one" is expected; a cut in the text gives
  // the message with a shortened body. The stored names mix upper and lower case to show that the
  // kept name is in lower case throughout.
  const Case cases[] = {
      {"whole", "WHOLE.PKT", header + first + second + End(), {"one", "two"}, ""},
      {"garbage between messages",
       "GARBAGE.PKT",
       header + first + "garbage" + second + End(),
       {"one", "two"},
       "garbage.bad"},
      {"cut off inside a header",
       "Header.Pkt",
       header + first + second.substr(0, 10),
       {"one"},
       "header.bad"},
      {"cut off inside a text",
       "text.pkt",
       header + first + second.substr(0, second.find("Second") + 3),
       {"one", "two"},
       "text.bad"},
      {"no closing word", "NOEND.PKT", header + first + second, {"one", "two"}, "noend.bad"},
      {"bytes after the closing word",
       "TRAIL.PKT",
       header + first + second + End() + "tail",
       {"one", "two"},
       "trail.bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    Inbound(c.stored, c.bytes);
    TestRun().Import(config_);
    std::vector<std::string> subjects;
    const std::vector<std::string> lines = FbbLines(MailIn());
    // Stops one line early so that the line after a command can be read. Any line starting with
    // "SB " counts here, which works because the bodies in these cases are only "First" and
    // "Second" or a part of the latter.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].starts_with("SB ")) subjects.push_back(lines[i + 1]);
    }
    EXPECT_EQ(subjects, c.subjects);
    EXPECT_FALSE(InboundHas(c.stored));
    const std::string inbound = std::string(import_setup::kInbound) + "\\";
    if (c.kept.empty()) {
      EXPECT_TRUE(TranscriptHas(" Deleting : " + inbound + c.stored + "..."));
      // Checks the whole directory and not just the packet's name, so a .bad file left beside a
      // whole packet would be noticed too.
      EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / import_setup::kInbound));
      continue;
    }
    ASSERT_TRUE(InboundHas(c.kept));
    EXPECT_EQ(dir_.ReadFile(std::string(import_setup::kInbound) + "/" + c.kept), c.bytes);
    EXPECT_TRUE(TranscriptHas(" Damaged  : " + inbound + c.stored + " kept as " + c.kept));
    // The kept file is removed so that the next case starts with an empty inbound directory.
    std::filesystem::remove(dir_.path() / import_setup::kInbound / c.kept);
  }
}

// A name of that form already taken is passed over for the next free one.
// The run made the name up, so only that spelling is taken: another one is
// another file.
TEST_F(ImportRunTest, ADamagedPacketTakesAFreeBadName) {
  const std::string damaged =
      ToGateway(Echo("All", "Kees", "HAMRADIO", "Text\r")) + "after the closing word";
  Inbound("x.bad", "earlier");
  Inbound("x_1.bad", "earlier too");
  // This differs from the name the run makes up only in its case. The run must still take x_2.bad
  // and leave this file as it is, so the test needs a file system that tells upper and lower case
  // apart.
  Inbound("X_2.BAD", "the sysop's");
  Inbound("X.PKT", damaged);
  run_.Import(config_);
  EXPECT_EQ(dir_.ReadFile(std::string(import_setup::kInbound) + "/x_2.bad"), damaged);
  EXPECT_EQ(dir_.ReadFile(std::string(import_setup::kInbound) + "/x.bad"), "earlier");
  EXPECT_EQ(dir_.ReadFile(std::string(import_setup::kInbound) + "/x_1.bad"), "earlier too");
  EXPECT_EQ(dir_.ReadFile(std::string(import_setup::kInbound) + "/X_2.BAD"), "the sysop's");
  EXPECT_TRUE(TranscriptHas(" Damaged  : INBOUND\\X.PKT kept as x_2.bad"));
  EXPECT_EQ(FbbCommandLines(MailIn()).size(), 1u);
}

TEST_F(ImportRunTest, EveryPktNameInAnyCaseInNameOrder) {
  // The files are created out of order, and their extensions differ in case. Subjects are in lower
  // case and bodies in upper case, so searching for "\r\na\r\n" finds the subject line and not the
  // body.
  Inbound("b.PKT", ToGateway(Echo("All", "Kees", "HAMRADIO", "B\r", "b")));
  Inbound("A.pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "A\r", "a")));
  Inbound("c.Pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "C\r", "c")));
  Inbound("d.txt", ToGateway(Echo("All", "Kees", "HAMRADIO", "D\r", "d")));
  run_.Import(config_);
  const std::vector<std::string> commands = FbbCommandLines(MailIn());
  ASSERT_EQ(commands.size(), 3u);
  const std::string text = MailIn();
  EXPECT_LT(text.find("\r\na\r\n"), text.find("\r\nb\r\n"));
  EXPECT_LT(text.find("\r\nb\r\n"), text.find("\r\nc\r\n"));
  EXPECT_FALSE(InboundHas("A.pkt"));
  EXPECT_FALSE(InboundHas("b.PKT"));
  EXPECT_FALSE(InboundHas("c.Pkt"));
  EXPECT_TRUE(InboundHas("d.txt"));
  EXPECT_TRUE(TranscriptHas(" Checking : INBOUND\\A.pkt"));
  EXPECT_TRUE(TranscriptHas(" Deleting : INBOUND\\b.PKT..."));
}

// A backlog is deleted batch by batch, each batch once the MAIL.IN holding
// its messages is synced: 64 packets, or fewer once MAIL.IN has grown by
// 4 MiB, and the rest at the end.
TEST_F(ImportRunTest, ABacklogIsDeletedBatchByBatchAfterItsMessages) {
  // 73 packets in name order: p100 to p169, then q0 and q1 with 3 MiB of text each, then r. The
  // first 64 make a full batch. In the second, q0 alone stays under 4 MiB and q1 takes it past, so
  // it closes after eight packets and r is left for the last one.
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back("p" + std::to_string(100 + i));
  names.insert(names.end(), {"q0", "q1", "r"});
  std::string large_body;
  while (large_body.size() < 3 * 1024 * 1024) large_body += std::string(79, 'x') + "\r";
  for (const std::string& name : names) {
    const bool large = name.starts_with("q");
    Inbound(name + ".pkt",
            ToGateway(Echo("All", "Kees", "HAMRADIO", large ? large_body : name + "\r")));
  }
  run_.Import(config_);

  // What the console shows of each packet, in order: converted, then deleted.
  std::vector<std::string> shown;
  for (const std::string& line : TestTranscript()) {
    if (line.starts_with(" Converting ")) {
      // 12 and 20 are the lengths of the prefixes " Converting " and " Deleting : INBOUND\", so
      // what remains before ".pkt" is the bare name, such as p100.
      shown.push_back("converted " + line.substr(12, line.find(".pkt") - 12));
    } else if (line.starts_with(" Deleting : INBOUND\\")) {
      shown.push_back("deleted " + line.substr(20, line.find(".pkt") - 20));
    }
  }
  std::vector<std::string> expected;
  // `end` is not included. All packets of a batch must be shown as converted before the first of
  // them is shown as deleted; a packet deleted straight after its own conversion would change the
  // order and fail the comparison.
  const auto batch = [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) expected.push_back("converted " + names[i]);
    for (std::size_t i = first; i < end; ++i) expected.push_back("deleted " + names[i]);
  };
  batch(0, 64);
  batch(64, 72);  // p164 .. p169, q0, and q1 past the 4 MiB
  batch(72, 73);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(FbbCommandLines(MailIn()).size(), names.size());
  for (const std::string& name : names) EXPECT_FALSE(InboundHas(name + ".pkt")) << name;
  // Nothing is left to be done: a packet delivered under a freed name is
  // not the next run's to delete.
  const std::optional<CommitRecord> record = ReadCommitRecord();
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->Pending());
}

TEST_F(ImportRunTest, PacketWithoutMatchingMessagesIsStillConvertedAndDeleted) {
  Inbound("none.pkt", ToGateway(Echo("All", "Kees", "OTHER", "x\r")));
  run_.Import(config_);
  // MAIL.IN is created although nothing goes into it. MailIn() gives "" for a missing file as
  // well, so its existence has to be checked separately.
  EXPECT_TRUE(dir_.Exists("mail.in"));
  EXPECT_EQ(MailIn(), "");
  EXPECT_FALSE(InboundHas("none.pkt"));
}

// Root reads any file, so what stands for a mailer's packet this run may
// not read is what root cannot open either: entries that are no regular file.
TEST_F(ImportRunTest, PacketsThatCannotBeOpenedAreSkippedAndTheOthersConverted) {
  const std::string inbound = import_setup::kInbound;
  dir_.WriteFile("elsewhere/secret.pkt", ToGateway(Echo("All", "Eve", "HAMRADIO", "Secret\r")));
  // A relative link target is resolved from the directory that holds the link, so the ".." leads
  // out of inbound to a packet that exists and is correctly addressed. Only the link itself is a
  // reason to skip it.
  fs::create_symlink("../elsewhere/secret.pkt", dir_.path() / inbound / "a_link.pkt");
  fs::create_symlink("gone.pkt", dir_.path() / inbound / "b_dangling.pkt");
  // Opening a FIFO for reading normally waits until a writer appears. No writer comes here, so a
  // run that opened it like a plain file would hang instead of failing.
  ASSERT_EQ(mkfifo((dir_.path() / inbound / "c_fifo.pkt").c_str(), 0600), 0);
  Inbound("d_good.pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "Fine\r")));
  EXPECT_TRUE(run_.Import(config_));
  for (const char* name : {"a_link.pkt", "b_dangling.pkt", "c_fifo.pkt"}) {
    EXPECT_TRUE(
        TranscriptHas(" Skipping : " + std::string(name) + "  (Cannot be read, left alone)"))
        << name;
    // symlink_status looks at the link itself. A check that followed links would report the
    // dangling one as not found although it is still in place.
    EXPECT_TRUE(fs::symlink_status(dir_.path() / inbound / name).type() != fs::file_type::not_found)
        << name;
  }
  EXPECT_FALSE(InboundHas("d_good.pkt"));
  EXPECT_NE(MailIn().find("Fine"), std::string::npos);
  EXPECT_EQ(MailIn().find("Secret"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("elsewhere/secret.pkt"));
}

// A MAIL.IN in FBB's directory that is no regular file, or that FBB could
// not take over, stops the run before a packet is touched.
TEST_F(ImportRunTest, RefusedMailInOfFbbStopsTheRunNamingIt) {
  const fs::path fbb_mail_in = dir_.path() / import_setup::kFbbImport / "mail.in";
  Inbound("wait.pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "x\r")));
  dir_.WriteFile("target.txt", "keep");
  // Three kinds of MAIL.IN to refuse: a link to an existing file, a link to nothing, and a regular
  // file with read permission only. Each one must give the same error code.
  const std::function<void()> make[] = {
      [&] { fs::create_symlink(dir_.path() / "target.txt", fbb_mail_in); },
      [&] { fs::create_symlink(dir_.path() / "gone.txt", fbb_mail_in); },
      [&] {
        dir_.WriteFile(fbb_mail_in.lexically_relative(dir_.path()), "old");
        fs::permissions(fbb_mail_in, fs::perms::owner_read);
      },
  };
  for (std::size_t i = 0; i < std::size(make); ++i) {
    SCOPED_TRACE(i);
    // Removing a symbolic link removes only the link, so target.txt lives through the loop and can
    // be compared at the end. In the first round there is nothing to remove, which is no error.
    fs::remove(fbb_mail_in);
    make[i]();
    EXPECT_EQ(RunErrorCodeOf([this] { run_.Import(config_); }), kFileAccessDenied);
    EXPECT_TRUE(LastErrorFile().ends_with("mail.in")) << LastErrorFile();
    EXPECT_TRUE(InboundHas("wait.pkt"));
    EXPECT_FALSE(dir_.Exists("mail.in"));
  }
  EXPECT_EQ(dir_.ReadFile("target.txt"), "keep");
}

TEST_F(ImportRunTest, NoPacketsCreateNoMailIn) {
  run_.Import(config_);
  EXPECT_FALSE(dir_.Exists("mail.in"));
}

// The run is asked for a stop before each message and at the packet's end:
// a stop inside the packet takes its messages back out of MAIL.IN and
// leaves the packet for the next run; at its end the packet is whole and
// goes, its messages committed.
TEST_F(ImportRunTest, StopIsAskedBeforeEachMessageAndAtThePacketsEnd) {
  const std::string packet = ToGateway(Echo("All", "Kees", "HAMRADIO", "one\r") +
                                       Echo("All", "Kees", "HAMRADIO", "two\r") +
                                       Echo("All", "Kees", "HAMRADIO", "three\r"));
  const auto messages = [](const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("/EX\r\n"); at != std::string::npos;
         at = text.find("/EX\r\n", at + 1))
      ++count;
    return count;
  };
  // With three messages the run asks four times: before each message and once at the end. Stops at
  // 1 to 3 leave the packet in place and MAIL.IN without its messages. A stop at 4 still throws,
  // but the packet is gone and its three messages stay. 5 is never reached, so that run finishes
  // normally.
  for (int stop_at = 1; stop_at <= 5; ++stop_at) {
    SCOPED_TRACE(stop_at);
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    Inbound("stop.pkt", packet);
    TestRun run;
    RecordingReport report;
    report.stop_at_ask = stop_at;
    const auto import = [&] {
      return ImportRun(config_, run.mail_in, run.bids, run.counters, report);
    };
    if (stop_at <= 4) {
      EXPECT_THROW(import(), HaltSignal);
      EXPECT_EQ(report.lines.back(), " Stopped");
    } else {
      EXPECT_TRUE(import());
    }
    EXPECT_EQ(InboundHas("stop.pkt"), stop_at <= 3);
    const std::string mail_in = MailIn();
    EXPECT_EQ(messages(mail_in), stop_at <= 3 ? 0 : 3);
    EXPECT_TRUE(mail_in.empty() || mail_in.ends_with("/EX\r\n"));
    // One progress report is expected for each ask that did not stop the run: none for a stop at
    // the first ask, three for a stop at the fourth, and four when no stop comes.
    EXPECT_EQ(report.progress.size(), static_cast<std::size_t>(std::min(stop_at - 1, 4)));
  }
}

// The warning is the report's: the console draws it (below), a recording
// keeps its two lines.
TEST_F(ImportRunTest, UnimportedMailInIsAWarning) {
  dir_.WriteFile(std::string(import_setup::kFbbImport) + "/mail.in", "old");
  RecordingReport report;
  EXPECT_FALSE(ImportRun(config_, run_.mail_in, run_.bids, run_.counters, report));
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{
                ">> WARNING: There is still an unimported MAIL.IN File in the MAIL.IN-DIR !!",
                "            Fido-Packets will be converted to Packet on an other time..."}));
  EXPECT_TRUE(report.lines.empty());
  // ImportRun with a recording report waits for nothing; the pause and the bell belong to the
  // console's way of showing the warning, which the next test checks.
  EXPECT_TRUE(RecordedDelays().empty());
}

TEST_F(ImportRunTest, UnimportedMailInHoldsTheHandOverBack) {
  dir_.WriteFile(std::string(import_setup::kFbbImport) + "/mail.in", "old");
  Inbound("wait.pkt", ToGateway(Echo("All", "Kees", "HAMRADIO", "x\r")));
  // A count left over from earlier must be back at zero even though this run converts nothing.
  run_.counters.FtoPTypeCount[1] = 7;
  // White on blue with a cleared screen gives a known starting point: the warning then begins at
  // column 1, row 1, and its attribute can be worked out. The last check makes sure that the text
  // colour is white again afterwards.
  TextColor(15);
  TextBackground(1);
  ClrScr();
  EXPECT_FALSE(run_.Import(config_));
  EXPECT_EQ(run_.counters.FtoPTypeCount[1], 0);
  EXPECT_TRUE(InboundHas("wait.pkt"));
  EXPECT_FALSE(dir_.Exists("mail.in"));
  ASSERT_EQ(RecordedDelays().size(), 1u);
  EXPECT_EQ(RecordedDelays()[0], 10000u);
  EXPECT_EQ(BellCount(), 1);
  EXPECT_TRUE(
      TranscriptHas(">> WARNING: There is still an unimported MAIL.IN File in the MAIL.IN-DIR !!"));
  EXPECT_TRUE(
      TranscriptHas("            Fido-Packets will be converted to Packet on an other time..."));
  // Light red blinking on blue: attribute 9Ch.
  EXPECT_EQ(CellChar(1, 1), '>');
  // 9Ch is 80h for blinking, 10h for the blue background that was already set, and 0Ch for light
  // red.
  EXPECT_EQ(CellAttr(1, 1), 0x9C);
  EXPECT_EQ(TextAttr & 0x0F, 15);
}

// Only the first 25 characters of a name are compared. With 26 blanks in front, the X is character
// 27 and plays no part, so the name compares as blank and could match a table entry without a
// name.
TEST_F(ImportRunTest, UnusedTableEntriesStandForNobody) {
  // A netmail whose first line gives no area, and an addressee that is blank
  // in its first 25 characters, once matched the empty entries.
  // Matching nobody, both go to the sysop.
  Inbound("unused.pkt",
          ToGateway(Message("All", "Kees", "Private", "Hi\rsecret\r") +
                    Message(std::string(26, ' ') + "X", "Kees", "Blank", "Hi\rsecret\r")));
  run_.Import(config_);
  EXPECT_EQ(FbbCommandLines(MailIn()), (std::vector<std::string>{
                                           "SP SYSOP < Kees $101_PI1TBG",
                                           "SP SYSOP < Kees $102_PI1TBG",
                                       }));
  EXPECT_EQ(run_.counters.FtoPTypeCount[1] + run_.counters.FtoPTypeCount[2], 0);
}

TEST_F(ImportRunTest, CommandLineWordsAreWordsFbbAccepts) {
  config_.FtoPAreas[3].EchoTag = "A.B.C.DEFGH";
  import_setup::SetUser(config_, 4, "PA0DOT", "J. Punt", "PI8DOT", "0");
  Inbound("words.pkt",
          ToGateway(Echo("All", "J. R. R. Tolkien", "A.B.C.DEFGH", "x\r", "dots") +
                    Echo("All", "joe@home\x01x", "HAMRADIO", "x\r", "at") +
                    Netmail("J. Punt", "Some.One", "x\r", "name") +
                    Echo("XX.1XX @ XX2XX.NLD.EU", "Some.One", "PR_PRIVATE", "x\r", "route")));
  run_.Import(config_);
  // Dots, blanks, the @ and control bytes are left out before the word is cut to six characters:
  // "A.B.C.DEFGH" becomes ABCDEF and "J. R. R. Tolkien" becomes JRRTol. In "XX.1XX @ XX2XX.NLD.EU"
  // the dot goes from the call but those in the route stay.
  EXPECT_EQ(FbbCommandLines(MailIn()),
            (std::vector<std::string>{
                "SB ABCDEF @ FIDO < JRRTol $101_PI1TBG", "SB HAMRAD @ FIDO < joehom $102_PI1TBG",
                "SP SYSOP < SomeOn $103_PI1TBG", "SP XX1XX @ XX2XX.NLD.EU < SomeOn $104_PI1TBG"}));
}

TEST_F(ImportRunTest, LongNamesCompareByTheirFirst25Characters) {
  // Character 25 of this name is the e of "der", so "JOHANNES WILHELMUS VAN DEZE" is the same up
  // to there and matches in spite of its case. "Johannes Wilhelmus van" ends after 22 characters;
  // being only the beginning of the name, it does not match and goes to the sysop.
  import_setup::SetUser(config_, 5, "PA5LNG", "Johannes Wilhelmus van der Berg", "PI8LNG", "1");
  Inbound("long.pkt", ToGateway(Netmail("JOHANNES WILHELMUS VAN DEZE", "Kees", "x\r", "same 25") +
                                Netmail("Johannes Wilhelmus van", "Kees", "x\r", "shorter")));
  run_.Import(config_);
  EXPECT_EQ(FbbCommandLines(MailIn()),
            (std::vector<std::string>{"SP PA5LNG @ PI8LNG < Kees $101_PI1TBG",
                                      "SP SYSOP < Kees $102_PI1TBG"}));
}

TEST_F(ImportRunTest, NoTextEndsAMessageEarlyOrForgesOne) {
  // Line ends and "/EX" are put into the sender, the subject and the body, after a CR as well as
  // after a bare LF, which the converter keeps as text. In the sender the CR LF disappears, so the
  // word becomes KeesSP.
  Inbound("hostile.pkt",
          ToGateway(Echo("All", "Kees\r\nSP X < Y", "HAMRADIO",
                         "/EX\r/ex\rabc\n/EX\nSP FORGED @ WW < EVIL\nboo\r/Ex tail\r",
                         "Hi\r\n/EX\r\nSP FORGED < EVIL") +
                    Echo("All", "Kees", "HAMRADIO", "Last\r", "Next")));
  run_.Import(config_);
  const std::string text = MailIn();
  EXPECT_EQ(FbbCommandLines(text),
            (std::vector<std::string>{"SB HAMRAD @ FIDO < KeesSP $101_PI1TBG",
                                      "SB HAMRAD @ FIDO < Kees $102_PI1TBG"}));
  const std::vector<std::string> lines = FbbLines(text);
  // FbbLines also splits at a bare LF, so a "/EX" behind an LF inside the body would be counted
  // here. Exactly two ends may remain, one for each real message.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), EndsMessage), 2);
  EXPECT_EQ(lines.back(), "/EX");
}

TEST_F(ImportRunTest, HostilePacketsNeverStopTheRun) {
  // A fixed seed gives the same sequence every time, so a round that fails can be repeated under
  // its number.
  std::mt19937 random(1996);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string body;
    const std::size_t length = random() % 3000;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly bytes that mean something to the reader and the converter.
      static const char kInteresting[] = {'\x00', '\x01', '\x02', '\r', '\n', 'S', ' ',
                                          'E',    '/',    'X',    'A',  'R',  ':'};
      body.push_back(random() % 2 ? kInteresting[random() % sizeof(kInteresting)]
                                  : static_cast<char>(random()));
    }
    // The random bytes go in twice, once between the real message and the closing word and once
    // behind that word. The valid first message makes sure that MAIL.IN is never empty.
    std::string packet = ToGateway(Echo("Jan Jansen", "Kees", "PR_PRIVATE", "a\r") + body) + body;
    // Cut only into the garbage behind the packet's end.
    packet.resize(packet.size() -
                  (body.empty() ? 0 : random() % std::min<std::size_t>(40, body.size())));
    Inbound("random.pkt", packet);
    run_.Import(config_);
    // A damaged packet may have been kept under a .bad name, so only the original name has to be
    // gone. MAIL.IN is not removed between rounds, and the checks below cover all that was written
    // so far.
    EXPECT_FALSE(InboundHas("random.pkt"));
    const std::vector<std::string> lines = FbbLines(MailIn());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "/EX");
    for (const std::string& command : FbbCommandLines(MailIn())) {
      EXPECT_TRUE(command.starts_with("SB ") || command.starts_with("SP ")) << command;
    }
  }
}

// `count` bytes of `c` as lines of 255 and a last shorter one.
std::string FullLines(char c, std::size_t count) {
  std::string lines;
  // The loop stops at 255 and not at 0, so a multiple of 255 ends with a full line instead of an
  // extra empty one. 4 MiB gives 16,448 full lines and a last one of 64 characters.
  for (; count > 255; count -= 255) lines += std::string(255, c) + "\r\n";
  return lines + std::string(count, c) + "\r\n";
}

TEST_F(ImportRunTest, HugeTextWithoutZeroByteIsReadToTheEnd) {
  std::string huge = "AREA:HAMRADIO\r";
  huge += std::string(4 * 1024 * 1024, 'y');
  // Built by hand because Message would add the closing zero byte that must be missing here. Six
  // zero words and a date of twenty 1 characters stand where Message puts its own values.
  Inbound("huge.pkt", Header(import_setup::kUplink, import_setup::kGateway) +
                          std::string("\x02\x00", 2) + std::string(12, '\0') +
                          std::string(20, '1') + "All" + '\0' + "Kees" + '\0' + "S" + '\0' + huge);
  run_.Import(config_);
  EXPECT_EQ(MailIn(), MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", "S", "101",
                                    "* AREA: HAMRADIO * Kees -> All",
                                    "* MSGTYPE: 1  * 11111111111111111111 * Tarnbridge 1.0n\xE1",
                                    FullLines('y', 4 * 1024 * 1024)));
}

TEST_F(ImportRunTest, AFailedRunKeepsThePacketAndTheNextRunLeavesNoHalfMessage) {
  const std::string packet = ToGateway(Echo("All", "Kees", "HAMRADIO", "Again\r", "Retry"));
  Inbound("retry.pkt", packet);
  // MAIL.IN cannot be written: the run stops before the packet is touched.
  dir_.MakeDir("mail.in");
  // A directory named mail.in is in the way, so the file cannot be opened for writing. The packet
  // must still be there, byte for byte, for the next run.
  EXPECT_THROW(run_.Import(config_), RunError);
  EXPECT_TRUE(InboundHas("retry.pkt"));
  EXPECT_EQ(dir_.ReadFile("INBOUND/retry.pkt"), packet);
  // A crash in the middle of a message left half of it behind.
  std::filesystem::remove(dir_.path() / "mail.in");
  const std::string earlier = MailInMessage("SB HAMRAD @ FIDO < Kees $90_PI1TBG", "Old", "90",
                                            "* AREA: HAMRADIO * Kees -> All", kType1Line, "");
  // A complete message is followed by one that breaks off inside its routing line. The next run
  // must cut back to the last complete message before it appends; otherwise the new message would
  // become part of the half one.
  dir_.WriteFile("mail.in", earlier + "SB HAMRAD @ FIDO < Kees $91_PI1TBG\r\nHalf\r\nR:9603");
  TestRun().Import(config_);
  EXPECT_EQ(MailIn(),
            earlier + MailInMessage("SB HAMRAD @ FIDO < Kees $101_PI1TBG", "Retry", "101",
                                    "* AREA: HAMRADIO * Kees -> All", kType1Line, "Again\r\n"));
  EXPECT_FALSE(InboundHas("retry.pkt"));
}

TEST(CallForNameTest, LastExactMatchWinsAndUnusedEntriesNeverMatch) {
  Configuration config = import_setup::ConfigureGateway();
  // A second entry with a name that another user already has, under another call. The later entry
  // must win, and the comparison is exact: "piet puk" finds nobody, although the import matches
  // addressees without regard to case.
  import_setup::SetUser(config, 9, "PA9DUP", "Piet Puk", "PI8DUP", "1");
  EXPECT_EQ(CallForName(config, "Piet Puk"), "PA9DUP");
  EXPECT_EQ(CallForName(config, "piet puk"), "");
  // A call without a name in the last entry would win every empty sender.
  config.Users[50].UserCall = "PA0NON";
  EXPECT_EQ(CallForName(config, ""), "");
}

}  // namespace

namespace {

// The subjects and the bulletin ids of the MAIL.IN messages in `text`: the
// line after each command line, and the id after " $:" on the routing line.
struct MailInIds {
  std::vector<std::string> subjects;
  std::vector<std::string> bids;
};

// The flags pass from line to line. For "SB ...", "Meeting", "R:... $:101_PI1TBG" the first line
// sets subject_next, the second is stored as the subject, and the third gives the id 101_PI1TBG.
MailInIds IdsOf(std::string_view text) {
  MailInIds ids;
  bool at_start = true;
  bool subject_next = false;
  for (const std::string& line : FbbLines(text)) {
    if (subject_next) ids.subjects.push_back(line);
    // Must take the old value of at_start before the next statement replaces it: the line after a
    // command line is the subject, not the line after a message end.
    subject_next = at_start;
    at_start = EndsMessage(line);
    const std::size_t bid = line.starts_with("R:") ? line.find(" $:") : std::string::npos;
    if (bid != std::string::npos) ids.bids.push_back(line.substr(bid + 3));
  }
  return ids;
}

// Every written message's author is remembered under the word MAIL.IN gives
// its sender, with the address its text names; a message that names none is
// not. Our own echomail come back (our node in its PATH) is taken back out
// of MAIL.IN: its id is skipped, it is counted, and the run says so.
TEST_F(ImportRunTest, AuthorsAreRememberedAndOwnEchomailComingBackIsNotImported) {
  // " * Origin: " and the 60 x's already take 71 characters, so the wrap falls inside the name and
  // the address ends up on a later line of MAIL.IN. It must still be found and remembered as
  // 2:246/8.2.
  const std::string long_origin =
      " * Origin: " + std::string(60, 'x') + " and a name that runs on past the wrap (2:246/8.2)";
  // The first author's MSGID and Origin name different addresses, and the MSGID must win. The
  // second message has node 280/100 in its PATH and uses up id 102 without being written. The
  // netmail takes its address from the INTL line and its point from FMPT, which gives 2:280/1.3.
  Inbound("a.pkt",
          ToGateway(Echo("All", "Jan de Vries", "DUTCH.SYSOP",
                         "\x01MSGID: 2:246/7 1a2b3c4d\rHello\r--- X\r * Origin: Far (2:999/9)\r"
                         "SEEN-BY: 280/1 100\r\x01PATH: 246/7 280/1\r",
                         "Meeting") +
                    Echo("All", "Tom Loop", "DUTCH.SYSOP",
                         "Mine\r\x01MSGID: 2:280/100 1\rSEEN-BY: 280/1 100\r\x01PATH: 280/100 1\r",
                         "Own") +
                    Netmail("Sysop", "Hans Muster",
                            "\x01"
                            "FMPT 3\rFor the sysop\r",
                            "Netmail") +
                    Echo("All", "Long Origin", "HAMRADIO", "Text\r" + long_origin + "\r", "Long") +
                    Echo("All", "No Where", "HAMRADIO", "No address\r", "Nowhere")));
  run_.Import(config_);

  EXPECT_EQ(FbbCommandLines(MailIn()),
            (std::vector<std::string>{
                "SB DUTCHS @ FIDO < JandeV $101_PI1TBG", "SP SYSOP < HansMu $103_PI1TBG",
                "SB HAMRAD @ FIDO < LongOr $104_PI1TBG", "SB HAMRAD @ FIDO < NoWher $105_PI1TBG"}));
  EXPECT_EQ(MailIn().find("Mine"), std::string::npos);
  EXPECT_EQ(run_.counters.FtoPLoopCount, 1);
  EXPECT_EQ(run_.counters.FtoPTypeCount[1], 3);
  EXPECT_EQ(run_.counters.FtoPTypeCount[3], 1);
  EXPECT_TRUE(TranscriptHas(
      " Skipped  : 1 echomail(s) of this gateway come back (its node in their PATH)"));

  // The names are loaded into a new object rather than taken from run_, so this checks what the
  // run stored for later.
  RememberedSenders senders;
  senders.Load();
  const struct {
    const char* word;
    const char* name;
    const char* address;
    const char* msgid;
    const char* subject;
  } remembered[] = {
      {"JANDEV", "Jan de Vries", "2:246/7.0", "2:246/7 1a2b3c4d", "Meeting"},
      {"HansMu", "Hans Muster", "2:280/1.3", "", "Netmail"},
      {"LongOr", "Long Origin", "2:246/8.2", "", "Long"},
  };
  for (const auto& r : remembered) {
    SCOPED_TRACE(r.word);
    // JANDEV finds the sender that MAIL.IN writes as JandeV, so the lookup must not depend on
    // case.
    const std::optional<RememberedSender> found = senders.Find(r.word, "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->AuthorName, r.name);
    EXPECT_EQ(FidoAddressText(found->AuthorAddress), r.address);
    EXPECT_EQ(found->Msgid, r.msgid);
    EXPECT_EQ(found->Subject, r.subject);
  }
  EXPECT_FALSE(senders.Find("NoWher", ""));
  EXPECT_FALSE(senders.Find("TomLoo", ""));
}

}  // namespace

// A stop inside the third packet of a batch: the two before it are
// committed and go, the third is taken back out of MAIL.IN and stays, and
// the next run converts it once.
TEST_F(ImportRunTest, AStopInsideABatchCommitsItsWholePacketsOnly) {
  for (const char* name : {"p1.pkt", "p2.pkt", "p3.pkt", "p4.pkt"}) {
    Inbound(name, ToGateway(Echo("All", "Kees", "HAMRADIO", "one\r", std::string(name) + " a") +
                            Echo("All", "Kees", "HAMRADIO", "two\r", std::string(name) + " b")));
  }
  TestRun stopped;
  RecordingReport report;
  report.stop_at_ask = 8;  // per packet: two messages and its end; then p3's second message
  EXPECT_THROW(ImportRun(config_, stopped.mail_in, stopped.bids, stopped.counters, report),
               HaltSignal);
  EXPECT_FALSE(InboundHas("p1.pkt"));
  EXPECT_FALSE(InboundHas("p2.pkt"));
  EXPECT_TRUE(InboundHas("p3.pkt"));
  EXPECT_TRUE(InboundHas("p4.pkt"));
  // No commit record at all counts as nothing pending, just like a record that has been completed.
  EXPECT_FALSE(ReadCommitRecord().value_or(CommitRecord{}).Pending());
  const std::string first = MailIn();

  // Goes on from the stopped run's id value, so the messages added now do not reuse the ids
  // already in MAIL.IN.
  TestRun next(stopped.bids.Value());
  ASSERT_TRUE(next.Import(config_));
  // Counting by subject shows a lost message as a missing entry and one converted twice as a 2.
  // The check after it makes sure that the second run only appended to what the stopped run had
  // committed.
  std::map<std::string, int> arrived;
  for (const std::string& subject : IdsOf(MailIn()).subjects) ++arrived[subject];
  EXPECT_EQ(arrived, (std::map<std::string, int>{{"p1.pkt a", 1},
                                                 {"p1.pkt b", 1},
                                                 {"p2.pkt a", 1},
                                                 {"p2.pkt b", 1},
                                                 {"p3.pkt a", 1},
                                                 {"p3.pkt b", 1},
                                                 {"p4.pkt a", 1},
                                                 {"p4.pkt b", 1}}));
  EXPECT_TRUE(MailIn().starts_with(first));
}

// Touches a packet while the run reads it, as a writer still at work would.
class TouchWhileRead : public RecordingReport {
 public:
  explicit TouchWhileRead(std::filesystem::path packet) : packet_(std::move(packet)) {}
  // Acts once, while the latest line still says that this packet is being converted and before the
  // end is reached. The comparison needs the exact console line, including its three trailing
  // blanks.
  void Progress(std::int64_t position, std::int64_t total) override {
    RecordingReport::Progress(position, total);
    const std::string converting = " Converting " + packet_.filename().string() + " to MAIL.IN   ";
    if (touched_ || position == total || lines.empty() || lines.back() != converting) return;
    touched_ = true;
    // The time is moved back an hour rather than forward. The run must take any change of the file
    // time as a sign of writing, and the file already looks old enough for the next run.
    std::filesystem::last_write_time(
        packet_, std::filesystem::last_write_time(packet_) - std::chrono::hours(1));
  }

 private:
  std::filesystem::path packet_;
  bool touched_ = false;
};

// A packet a mailer is still writing: one touched while it is read, or one
// that ends damaged and was written just now, goes back out of MAIL.IN and
// waits for the next run, never kept as .bad half converted. Once it has
// settled, it is converted once (the damaged one then kept as .bad).
TEST_F(ImportRunTest, APacketStillBeingWrittenWaitsForTheNextRun) {
  // The files get their times from the real clock, so the run has to use it as well to recognize
  // cut.pkt as written just now.
  UseRealClock();
  const auto packet = [](const char* name) {
    return ToGateway(Echo("All", "Kees", "HAMRADIO", "one\r", std::string(name) + " a") +
                     Echo("All", "Kees", "HAMRADIO", "two\r", std::string(name) + " b"));
  };
  const std::string cut = packet("cut");
  // Without its last two bytes the packet has whole messages but no closing word, so it counts as
  // damaged. whole.pkt is just as new, yet it is converted at once: being new only holds back a
  // packet that ends damaged.
  Inbound("cut.pkt", cut.substr(0, cut.size() - 2));  // no closing word
  Inbound("touched.pkt", packet("touched"));
  Inbound("whole.pkt", packet("whole"));
  const fs::path inbound = dir_.path() / import_setup::kInbound;
  TouchWhileRead report(inbound / "touched.pkt");
  TestRun first;
  ASSERT_TRUE(ImportRun(config_, first.mail_in, first.bids, first.counters, report));
  for (const char* name : {"cut.pkt", "touched.pkt"}) {
    EXPECT_TRUE(InboundHas(name)) << name;
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                        std::string(" Waiting  : ") + name +
                            "  (Still being written, left for the next run)"),
              report.lines.end())
        << name;
  }
  EXPECT_FALSE(InboundHas("whole.pkt"));
  EXPECT_FALSE(InboundHas("cut.bad"));
  EXPECT_EQ(IdsOf(MailIn()).subjects, (std::vector<std::string>{"whole a", "whole b"}));

  // One minute is enough for the packet to count as settled; it is then converted and kept as
  // cut.bad. touched.pkt needs no such step, as its time was already set back an hour.
  std::filesystem::last_write_time(
      inbound / "cut.pkt",
      std::filesystem::last_write_time(inbound / "cut.pkt") - std::chrono::minutes(1));
  TestRun second(first.bids.Value());
  ASSERT_TRUE(second.Import(config_));
  EXPECT_TRUE(InboundHas("cut.bad"));
  EXPECT_FALSE(InboundHas("touched.pkt"));
  EXPECT_EQ(
      IdsOf(MailIn()).subjects,
      (std::vector<std::string>{"whole a", "whole b", "cut a", "cut b", "touched a", "touched b"}));
}

// The numbers wrap after 99,989: a run that went on would give its first
// ones again, which FBB takes for repeats and drops.
TEST_F(ImportRunTest, APacketNeedingMoreBulletinIdsThanARunHasGoesOnInTheNextRun) {
  // More messages than the 99,989 ids of one run, so the packet has to be split: 99,989 messages
  // go into the first run, and the remaining 11 and the one of next.pkt into the second.
  constexpr int kMessages = 100000;
  std::string messages;
  for (int i = 0; i < kMessages; ++i) {
    messages += Echo("All", "K", "HAMRADIO", "", "m" + std::to_string(i));
  }
  Inbound("big.pkt", ToGateway(messages));
  Inbound("next.pkt", ToGateway(Echo("All", "K", "HAMRADIO", "x\r", "after")));

  // Starting at 99000 makes the numbers wrap in the middle of the first run, so the check for
  // distinct ids also covers the wrap.
  TestRun first(99000);
  ASSERT_TRUE(first.Import(config_));
  EXPECT_TRUE(
      TranscriptHas(" Waiting  : big.pkt  (No more bulletin ids in this run, the rest next run)"));
  EXPECT_TRUE(InboundHas("big.pkt"));
  EXPECT_TRUE(InboundHas("next.pkt"));
  const MailInIds first_ids = IdsOf(MailIn());
  // The first part leaves MAIL.IN before the second run. That run must find where to resume from
  // what was recorded, not from the messages in the file.
  fs::remove("mail.in");  // handed over to FBB

  TestRun second(first.bids.Value());
  ASSERT_TRUE(second.Import(config_));
  EXPECT_TRUE(TranscriptHas(" Resuming : big.pkt  (Its first part is in MAIL.IN)"));
  EXPECT_FALSE(InboundHas("big.pkt"));
  EXPECT_FALSE(InboundHas("next.pkt"));
  // Its part went with the file.
  EXPECT_TRUE(ReadCommitRecord().value().Parts.empty());
  const MailInIds second_ids = IdsOf(MailIn());

  EXPECT_EQ(first_ids.bids.size(), 99989u);
  for (const MailInIds* run : {&first_ids, &second_ids}) {
    ASSERT_EQ(run->bids.size(), run->subjects.size());
    // Ids must be distinct within one run. Nothing is compared between the two runs, as the second
    // one comes round to numbers that the first has used.
    const std::set<std::string> distinct(run->bids.begin(), run->bids.end());
    EXPECT_EQ(distinct.size(), run->bids.size());
  }
  std::map<std::string, int> arrived;
  for (const MailInIds* run : {&first_ids, &second_ids}) {
    for (const std::string& subject : run->subjects) ++arrived[subject];
  }
  // The size is checked before the lookups below, because operator[] adds an entry for a missing
  // subject and would hide the gap.
  EXPECT_EQ(arrived.size(), kMessages + 1u);
  EXPECT_EQ(arrived["after"], 1);
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(arrived["m" + std::to_string(i)], 1) << i;
  }
}
