// The export packet meets a real tosser: crashmail, as the gateway's uplink
// 2:280/1 with the gateway 2:280/2 as a linked node whose new areas it
// creates, tosses the packet made from the fixture export file. What is
// checked is what crashmail stored in its *.msg bases and its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversions/export_run.h"
#include "conversions/export_test_setup.h"
#include "support/crashmail_node.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace export_setup;

// Filled by position in the tables below. A message without a fifth value is expected in code page
// 437.
struct Expected {
  std::string from, to, subject;
  std::vector<std::string> lines;  // the visible text up to the tear line
  std::string chrs = "CP437 2";
};

const std::string kTear = "--- Tarnbridge 1.0n\xE1";
const std::string kOrigin = " * Origin: Tarnbridge Gateway, Testville";

// Takes only the typed text from the caller and adds the empty line, the tear line and the origin
// line that end each exported message. The stored text is compared as a prefix, so lines that
// follow the origin do not matter here.
void ExpectMessage(const crashmail::StoredMessage& m, const Expected& e) {
  EXPECT_EQ(m.from, e.from);
  EXPECT_EQ(m.to, e.to);
  EXPECT_EQ(m.subject, e.subject);
  // One date fits all messages because the exports run before UseRealClock brings the real time
  // back. Two blanks part date and time, as in the packet format.
  EXPECT_EQ(m.date, "05 Mar 26  14:07:09");
  std::vector<std::string> lines = e.lines;
  lines.insert(lines.end(), {"", kTear, kOrigin});
  const std::vector<std::string> visible = m.VisibleLines();
  // Must stop here when there are too few lines, since the range built next would run past the end
  // of the vector. It leaves only this helper; the calling test goes on.
  ASSERT_GE(visible.size(), lines.size()) << m.text;
  EXPECT_EQ(std::vector<std::string>(visible.begin(), visible.begin() + lines.size()), lines)
      << m.text;
  // Readers find the origin line only right behind a CR: no LF between them.
  EXPECT_NE(m.text.find("\r" + kTear + "\r" + kOrigin + "\r"), std::string::npos) << m.text;
  // Only the address is fixed. The serial after it differs between messages and is checked where a
  // test knows it beforehand.
  EXPECT_TRUE(m.Kludge("MSGID").starts_with("2:280/2.0 ")) << m.text;
  EXPECT_EQ(m.Kludge("PID"), "Tarnbridge 1.0n\xE1");
  EXPECT_EQ(m.Kludge("CHRS"), e.chrs) << m.text;
}

// Follows one fixture file through the whole export and a toss. Each message must turn up once, in
// the echo area or the netmail its route calls for.
TEST(CrashmailExportTest, UplinkTossesEveryMessageIntoItsAreaOrNetmail) {
  if (!crashmail::Installed()) GTEST_SKIP() << "crashmail is not installed";
  ScopedWorkDir dir;
  const Configuration config = ConfigureGateway();
  dir.MakeDir(kExportDir);
  dir.MakeDir(kOutbound);
  dir.WriteFile(fs::path(kExportDir) / "fbbmail", ReadFixture("export/fbbmail"));
  TestRun().Export(config);
  // Stands before the first assertion that can end the test early, so the real clock is back in
  // any case.
  UseRealClock();

  // The node takes the uplink's address and lists the gateway as its link, matching the two ends
  // of the exported packet.
  crashmail::Node uplink(dir.path() / "uplink", {2, 280, 1, 0}, {{2, 280, 2, 0}});
  ASSERT_EQ(uplink.TossDirectory(dir.path() / kOutbound), 0) << uplink.Log();
  EXPECT_TRUE(uplink.ReportsNothingBad()) << uplink.Log();
  // The tosser removes a packet it has dealt with, so one left behind was not accepted.
  EXPECT_TRUE(fs::is_empty(dir.path() / kOutbound)) << "packet not taken";

  // Compares the order too, and an area too many fails as well as a missing one.
  EXPECT_EQ(uplink.EchoAreas(),
            (std::vector<std::string>{"PKT.BUL", "TARN.TEST", "PR_BAD", "PR_UNKNOWN"}));
  // PR_BAD keeps the call, the addressee FIDO and the @AREA: line as typed, because a failed
  // search changes nothing. PR_UNKNOWN has no area for its addressee, yet its sender's call still
  // becomes a name.
  const struct {
    const char* area;
    Expected message;
  } echoes[] = {
      {"PKT.BUL",
       {"XX9ZZ",
        "ALL @ EU",
        "Bulletin: antenna meeting",
        {"Hello all,", "the meeting is on Friday."}}},
      {"TARN.TEST", {"John Miller", "All", "Echo by control line", {"An echomail message."}}},
      {"PR_BAD",
       {"XX1XX", "FIDO", "Missing addressee", {"@AREA:ECHO1", "There is no TO line here."}}},
      {"PR_UNKNOWN",
       {"Anna Berg",
        "WX @ DL",
        "Weather report",
        {"R:260305/1305Z @:XX0BBS.#NRW.DEU.EU #:2002 [Tarnbridge]", "", "Sunny."}}},
  };
  for (const auto& echo : echoes) {
    SCOPED_TRACE(echo.area);
    const std::vector<crashmail::StoredMessage> messages = uplink.Messages(echo.area);
    // Has to hold before front() is used, which is undefined on an empty vector.
    ASSERT_EQ(messages.size(), 1u);
    ExpectMessage(messages.front(), echo.message);
  }

  const std::vector<crashmail::StoredMessage> netmail = uplink.Messages("NETMAIL");
  ASSERT_EQ(netmail.size(), 4u) << uplink.Log();
  // In the order of the export, as the loop pairs them by index. INTL gives the destination before
  // the origin. For mail to the internet the addressee becomes UUCP, and the real address moves to
  // a TO: line at the top of the text, followed by an empty line.
  const struct {
    Expected message;
    const char* intl;
    const char* topt;
  } expected_netmail[] = {
      {{"John Miller",
        "Jane Roe",
        "Netmail with point",
        {"Hello Jane,", "greetings from the packet side."}},
       "2:281/100 2:280/2",
       "5"},
      {{"John Miller", "Joe Doe", "Netmail without point", {"Hi Joe."}}, "2:281/7 2:280/2", ""},
      {{"John Miller",
        "UUCP",
        "Mail to the internet",
        {"TO: someone@example.org", "", "Dear someone,", "this goes through the ElCom gateway."}},
       "2:280/50 2:280/2",
       ""},
      {{"Anna Berg",
        "UUCP",
        "Second gateway",
        {"TO: other@example.net", "", "Via the reserved gateway."}},
       "2:280/60 2:280/2",
       ""},
  };
  for (std::size_t i = 0; i < netmail.size(); ++i) {
    SCOPED_TRACE(expected_netmail[i].message.subject);
    ExpectMessage(netmail[i], expected_netmail[i].message);
    EXPECT_EQ(netmail[i].Kludge("INTL"), expected_netmail[i].intl);
    EXPECT_EQ(netmail[i].Kludge("TOPT"), expected_netmail[i].topt);
    // The gateway's own point is 0, and the kludge is expected even so, while a destination
    // without a point gives an empty TOPT.
    EXPECT_EQ(netmail[i].Kludge("FMPT"), "0");
  }
}

// What a packet user typed stays text: a forged MSGID (the one the gateway
// gives its next message), SEEN-BY, tear and origin line. A 400-character
// line arrives whole.
TEST(CrashmailExportTest, TypedKludgesStayTextAndLongLinesWhole) {
  if (!crashmail::Installed()) GTEST_SKIP() << "crashmail is not installed";
  ScopedWorkDir dir;
  const Configuration config = ConfigureGateway();
  dir.MakeDir(kExportDir);
  dir.MakeDir(kOutbound);
  // Tells in advance which serials the export will use: serials[0] goes into the first message's
  // MSGID and serials[1] into the second's.
  const Draws draws = DrawnLetters(2);
  // Typed into the first message but due to the second. If it passed as a real kludge, a tosser
  // that finds duplicates by MSGID could drop the second message as a repeat.
  const std::string next_msgid = "2:280/2.0 " + draws.serials[1];
  const std::string long_line(400, 'x');
  dir.WriteFile(fs::path(kExportDir) / "fbbmail",
                "SB ALL @ EU < XX1XX\nFirst\n\x01MSGID: " + next_msgid + "\n" + long_line +
                    "\nSEEN-BY: 280/1\n--- Forged\n * Origin: Forged (1:1/1)\n/EX\n"
                    "SB ALL @ EU < XX1XX\nSecond\nText.\n/EX\n");
  TestRun().Export(config);
  UseRealClock();

  crashmail::Node uplink(dir.path() / "uplink", {2, 280, 1, 0}, {{2, 280, 2, 0}});
  ASSERT_EQ(uplink.TossDirectory(dir.path() / kOutbound), 0) << uplink.Log();
  EXPECT_TRUE(uplink.ReportsNothingBad()) << uplink.Log();
  const std::vector<crashmail::StoredMessage> messages = uplink.Messages("PKT.BUL");
  ASSERT_EQ(messages.size(), 2u) << uplink.Log();
  // The ^A is gone, which makes the MSGID plain text, and one character is changed in each of the
  // other lines: "SEEN+BY:", "-+-" and " + Origin:". The genuine tear and origin lines still
  // follow, as ExpectMessage checks.
  ExpectMessage(messages[0], {"John Miller",
                              "ALL @ EU",
                              "First",
                              {"MSGID: " + next_msgid, long_line, "SEEN+BY: 280/1", "-+- Forged",
                               " + Origin: Forged (1:1/1)"}});
  EXPECT_EQ(messages[0].Kludge("MSGID"), "2:280/2.0 " + draws.serials[0]);
  ExpectMessage(messages[1], {"John Miller", "ALL @ EU", "Second", {"Text."}});
  EXPECT_EQ(messages[1].Kludge("MSGID"), next_msgid);
}

// "Übermorgen Grüße" typed by packet users, in code page 437 on DOS and in
// UTF-8 on today's Linux clients, reaches the FidoNet side with its letters,
// its CHRS kludge naming the charset they are in.
TEST(CrashmailExportTest, TypedLettersArriveWithTheirCharset) {
  if (!crashmail::Installed()) GTEST_SKIP() << "crashmail is not installed";
  ScopedWorkDir dir;
  const Configuration config = ConfigureGateway();
  dir.MakeDir(kExportDir);
  dir.MakeDir(kOutbound);
  // The literals are split because a hex escape takes in every hex digit after it: "\x9Abe" would
  // be read as one number, not as a letter followed by "be".
  const std::string subject_437 =
      "\x9A"
      "bermorgen Gr\x81\xE1"
      "e";
  const std::string text_437 =
      "Gr\x81\xE1"
      "e aus K\x94ln";
  const std::string subject_utf8 =
      "\xC3\x9C"
      "bermorgen Gr\xC3\xBC\xC3\x9F"
      "e";
  // 5 € für Иван und Łukasz
  const std::string text_utf8 =
      "5 \xE2\x82\xAC f\xC3\xBCr \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD und \xC5\x81ukasz";
  // Both messages are in one export file, so the charset has to be settled for each message and
  // not once for the run.
  dir.WriteFile(fs::path(kExportDir) / "fbbmail",
                "SB ALL @ EU < XX1XX\n" + subject_437 + "\n" + text_437 + "\n/EX\n" +
                    "SB ALL @ EU < XX1XX\n" + subject_utf8 + "\n" + text_utf8 + "\n/EX\n");
  TestRun().Export(config);
  UseRealClock();

  crashmail::Node uplink(dir.path() / "uplink", {2, 280, 1, 0}, {{2, 280, 2, 0}});
  ASSERT_EQ(uplink.TossDirectory(dir.path() / kOutbound), 0) << uplink.Log();
  EXPECT_TRUE(uplink.ReportsNothingBad()) << uplink.Log();
  const std::vector<crashmail::StoredMessage> messages = uplink.Messages("PKT.BUL");
  ASSERT_EQ(messages.size(), 2u) << uplink.Log();
  ExpectMessage(messages[0], {"John Miller", "ALL @ EU", subject_437, {text_437}});
  // The euro sign, the Cyrillic letters and the Ł have no place in code page 437, so the bytes
  // must arrive as typed, under a kludge that names UTF-8.
  ExpectMessage(messages[1], {"John Miller", "ALL @ EU", subject_utf8, {text_utf8}, "UTF-8 4"});
}

}  // namespace
