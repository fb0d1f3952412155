// Packets written by a real tosser import: crashmail, as the gateway's uplink
// 2:280/1, tosses mail from a third node and forwards the echomail and the
// routed netmail to the gateway 2:280/100, adding SEEN-BY, PATH and kludges
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/run_counters.h"
#include "conversions/import_run.h"
#include "conversions/import_test_setup.h"
#include "support/crashmail_node.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// The three ends of the route: mail starts at the third node, is tossed by the uplink and ends at
// the gateway.
const crashmail::Address kUplink{2, 280, 1, 0};
const crashmail::Address kGateway{2, 280, 100, 0};
const crashmail::Address kThirdNode{2, 280, 5, 0};

// The peer keeps netmail by default; here it routes the gateway's netmail
// on to it, as an uplink does.
void RouteNetmailToGateway(const crashmail::Node& uplink) {
  std::ifstream in(uplink.prefs());
  std::string prefs, line;
  while (std::getline(in, line)) {
    // Drops the line that keeps netmail from being routed. Only a line that is exactly this word
    // goes; the rest is copied.
    if (line != "NOROUTE") prefs += line + "\n";
  }
  // The same file is truncated and rewritten below, so reading has to be over first.
  in.close();
  prefs += "ROUTE \"" + kGateway.Text() + "\" \"" + kGateway.Text() + "\" " + kUplink.Text() + "\n";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tosser reads it.
  std::ofstream(uplink.prefs(), std::ios::trunc) << prefs;
}

// An empty area makes the message netmail. The message is addressed to the gateway, but its packet
// goes to the uplink, which has to forward it.
crashmail::OutgoingMessage FromThirdNode(std::string from, std::string to, std::string subject,
                                         std::string area) {
  crashmail::OutgoingMessage m;
  m.from_name = std::move(from);
  m.to_name = std::move(to);
  m.subject = std::move(subject);
  m.area = std::move(area);
  m.text = "Hello all,\nsee you at the meeting.\n";
  m.from_address = kThirdNode;
  m.to_address = kGateway;
  m.packet_to = kUplink;
  return m;
}

// One message of MAIL.IN, taken apart by position: first line, second line and the rest.
struct MailInMsg {
  std::string command;
  std::string subject;
  std::vector<std::string> lines;  // everything after the subject
};

// Splits at CR LF and closes a message at each "/EX", which is kept as the last entry of its
// lines. From "SB X", "Hi", "Text", "/EX" come the command "SB X", the subject "Hi" and two lines.
// A message without its "/EX" is not returned, so the count in the test would show it.
std::vector<MailInMsg> Messages(const std::string& text) {
  std::vector<MailInMsg> messages;
  MailInMsg current;
  int index = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    if (index == 0)
      current.command = line;
    else if (index == 1)
      current.subject = line;
    else
      current.lines.push_back(line);
    ++index;
    if (line == "/EX") {
      messages.push_back(current);
      current = {};
      index = 0;
    }
  }
  return messages;
}

// The pointer goes into the caller's vector and is good only while that vector is unchanged. Null
// means no message has the subject.
const MailInMsg* BySubject(const std::vector<MailInMsg>& messages, const std::string& subject) {
  for (const MailInMsg& m : messages) {
    if (m.subject == subject) return &m;
  }
  return nullptr;
}

bool HasLine(const MailInMsg& m, const std::string& line) {
  return std::find(m.lines.begin(), m.lines.end(), line) != m.lines.end();
}

// No ^A, no SEEN-BY, no PATH and no AREA line reached the packet side;
// echomail lost its kludge lines whole.
void ExpectCleanBody(const MailInMsg& m, bool echo) {
  for (const std::string& line : m.lines) {
    EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("SEEN-BY")) << line;
    EXPECT_EQ(line.find("PATH:"), std::string::npos) << line;
    // Looks at the start of the line only, because the gateway's own "* AREA: ..." line is wanted
    // in the body.
    EXPECT_FALSE(line.starts_with("AREA:")) << line;
    if (echo) {
      EXPECT_FALSE(line.starts_with("MSGID")) << line;
    }
  }
}

// Sends two echomail messages and one netmail from the third node through the uplink, then imports
// what the uplink forwards.
TEST(CrashmailImportTest, TossedAndForwardedMailImports) {
  if (!crashmail::Installed()) GTEST_SKIP() << "crashmail not installed";
  ScopedWorkDir dir;
  const Configuration config = import_setup::ConfigureGateway();
  dir.MakeDir(import_setup::kInbound);
  dir.MakeDir(import_setup::kFbbImport);
  dir.MakeDir("src");
  crashmail::Node uplink(dir.path() / "uplink", kUplink, {kGateway, kThirdNode});
  // Both nodes are linked to the area, so echomail from the third node is passed on to the
  // gateway.
  uplink.AddArea("DUTCH.SYSOP", {kGateway, kThirdNode});
  RouteNetmailToGateway(uplink);
  const fs::path src = dir.path() / "src";
  ASSERT_EQ(
      uplink.WritePacket(FromThirdNode("Kees de Vries", "All", "Echo to all", "DUTCH.SYSOP"), src),
      0);
  ASSERT_EQ(uplink.WritePacket(
                FromThirdNode("Kees de Vries", "Jan Jansen", "Echo to Jan", "DUTCH.SYSOP"), src),
            0);
  ASSERT_EQ(uplink.WritePacket(FromThirdNode("Piet Puk", "Jan Jansen", "Netmail to Jan", ""), src),
            0);
  ASSERT_EQ(uplink.TossDirectory(src, true), 0);
  const std::vector<fs::path> forwarded = uplink.OutboundPackets();
  ASSERT_FALSE(forwarded.empty()) << uplink.Log();
  std::string tossed;
  for (const fs::path& packet : forwarded) {
    // There may be more than one packet. They are copied under their own names, and their bytes
    // are also gathered for the checks below.
    fs::copy_file(packet, dir.path() / import_setup::kInbound / packet.filename());
    tossed += dir.ReadFile(fs::relative(packet, dir.path()));
  }
  // What the gateway has to take away is really there.
  ASSERT_NE(tossed.find("\rSEEN-BY: "), std::string::npos);
  ASSERT_NE(tossed.find("\r\x01PATH: "), std::string::npos);
  ASSERT_NE(tossed.find("\x01MSGID: "), std::string::npos);

  // Kept in a variable because its counters are read at the end.
  TestRun run;
  run.Import(config);

  const std::vector<MailInMsg> messages = Messages(dir.ReadFile("mail.in"));
  ASSERT_EQ(messages.size(), 3u) << dir.ReadFile("mail.in");
  const MailInMsg* echo = BySubject(messages, "Echo to all");
  const MailInMsg* personal = BySubject(messages, "Echo to Jan");
  const MailInMsg* netmail = BySubject(messages, "Netmail to Jan");
  // The pointers are used from here on, so a missing subject must end the test.
  ASSERT_TRUE(echo && personal && netmail);
  // Names are cut to six characters after dots and blanks are dropped: DUTCH.SYSOP gives DUTCHS
  // and Kees de Vries gives Keesde. Registered users appear by call instead. The comparison stops
  // at the "$", since the identifier behind it is not checked.
  EXPECT_TRUE(echo->command.starts_with("SB DUTCHS @ FIDO < Keesde $")) << echo->command;
  EXPECT_TRUE(personal->command.starts_with("SP PA3ABC @ PI8ABC < Keesde $")) << personal->command;
  EXPECT_TRUE(netmail->command.starts_with("SP PA3ABC @ PI8ABC < PA3XYZ $")) << netmail->command;
  EXPECT_TRUE(HasLine(*echo, "* AREA: DUTCH.SYSOP * Kees de Vries -> All"));
  EXPECT_TRUE(HasLine(*personal, "* AREA: DUTCH.SYSOP * Kees de Vries -> Jan Jansen"));
  for (const MailInMsg* m : {echo, personal, netmail}) {
    EXPECT_TRUE(HasLine(*m, "Hello all,"));
    EXPECT_TRUE(HasLine(*m, "see you at the meeting."));
    ExpectCleanBody(*m, m != netmail);
  }
  // Netmail kludges stay as text without their ^A.
  EXPECT_TRUE(std::any_of(netmail->lines.begin(), netmail->lines.end(),
                          [](const std::string& l) { return l.starts_with("MSGID: 2:280/5"); }));
  // The three messages are of three different types, so each count is 1. Two taken for the same
  // type would show as a 2 and a 0.
  EXPECT_EQ(run.counters.FtoPTypeCount[1], 1);
  EXPECT_EQ(run.counters.FtoPTypeCount[2], 1);
  EXPECT_EQ(run.counters.FtoPTypeCount[3], 1);
  // An imported packet must be gone, or the next run would import it again.
  EXPECT_TRUE(fs::is_empty(dir.path() / import_setup::kInbound));
}

}  // namespace
