// A conversation across the gateway with the real peers: crashmail's
// crashwrite writes Jan de Vries's messages from FidoNet, the program (an
// unattended run in a copy of the demo) imports them, a real FBB
// (tests/support/fbb_bbs.sh, in its own network namespace) stores them, its
// users log in at its telnet port, read them and answer with SR, FBB
// forwards the answers into FBBMAIL by the README's forward block, the
// program exports those, and crashmail, as the uplink, tosses the netmail.
// Skipped where FBB, crashmail or namespaces are missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/crashmail_node.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kHarnessUnavailable = 77;
const crashmail::Address kAuthor{2, 246, 7, 0};
const crashmail::Address kGateway{2, 280, 100, 0};
const crashmail::Address kUplink{2, 280, 1, 0};

struct Stored {
  std::string to, at, from, subject, text;
};

// fbb_bbs.sh's listing: one block per message.
std::vector<Stored> ParseListing(const std::string& listing) {
  std::vector<Stored> messages;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("MSG ")) messages.emplace_back();
    if (messages.empty()) continue;
    Stored& m = messages.back();
    const std::string key = line.substr(0, line.find(' '));
    const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    if (key == "to") m.to = value;
    if (key == "at") m.at = value;
    if (key == "from") m.from = value;
    if (key == "subject") m.subject = value;
    if (key == "|") m.text += value + "\n";
  }
  return messages;
}

const Stored* WithSubject(const std::vector<Stored>& messages, const std::string& to,
                          const std::string& subject, const std::string& from = "") {
  for (const Stored& m : messages) {
    if (m.to == to && m.subject == subject && (from.empty() || m.from == from)) return &m;
  }
  return nullptr;
}

// The value behind "\x01MSGID: " of the message with `subject` in a packet.
std::string MsgidOf(const std::string& packet, const std::string& subject) {
  const std::size_t at = packet.find(subject + '\0');
  const std::size_t kludge = packet.find("\x01MSGID: ", at);
  if (at == std::string::npos || kludge == std::string::npos) return {};
  const std::size_t start = kludge + 8;
  return packet.substr(start, packet.find('\r', start) - start);
}

class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gateway_ = dir_.path() / "gateway";
    fs::copy(TARNBRIDGE_SOURCE_ROOT "examples/demo", gateway_, fs::copy_options::recursive);
    fs::remove(gateway_ / "fido" / "in" / "0a1b2c3d.pkt");
    fs::remove(gateway_ / "fbb" / "export" / "FBBMAIL");
  }

  // One unattended run of the program in the gateway's directory.
  void RunGateway(const std::string& log) {
    const std::string script = "cd \"$1\" && exec \"$2\" run >\"$3\" 2>&1";
    ASSERT_EQ(crashmail::Run({"sh", "-c", script, "sh", gateway_.string(), TARNBRIDGE_BINARY,
                              (dir_.path() / log).string()}),
              0)
        << dir_.ReadFile(log);
  }

  // A fresh FBB called DB0TRB imports the files in turn; then its users
  // type `sessions` (fbb_bbs.sh's CONNECT blocks), if any; with `forward`,
  // its forward file for the gateway goes into the gateway's FBBMAIL.
  std::vector<Stored> Fbb(const std::vector<std::string>& files, bool forward,
                          const std::string& sessions = "") {
    std::vector<std::string> args = {"env"};
    if (!sessions.empty()) {
      dir_.WriteFile("sessions", sessions);
      args.push_back("FBB_SESSIONS=" + (dir_.path() / "sessions").string());
    }
    if (forward) {
      // FBB lower-cases the path of a forward file: a link with a lower-case
      // name leads to the export directory.
      const fs::path link = fs::path("/tmp") / ("tbconv" + std::to_string(getpid()));
      fs::remove(link);
      fs::create_directory_symlink(gateway_ / "fbb" / "export", link);
      links_.push_back(link);
      dir_.WriteFile("forward.sys", "A DB0FID\n#\nP @\nC " + (link / "fbbmail").string() +
                                        "\n#\nF FIDO\nF SERVER\nB DB0FID\n#\nG DL\nG EU\nG WW\n"
                                        "--------\n");
      args.insert(args.end(),
                  {"FBB_FORWARD_SYS=" + (dir_.path() / "forward.sys").string(),
                   "FBB_PARTNER=DB0FID", "FBB_FORWARD_FILE=" + (link / "fbbmail").string()});
    }
    args.insert(args.end(), {TARNBRIDGE_FIXTURES "../support/fbb_bbs.sh", "DB0TRB"});
    args.insert(args.end(), files.begin(), files.end());
    std::string listing;
    const int code = crashmail::Run(args, &listing);
    if (code == kHarnessUnavailable) {
      skipped_ = true;
    } else {
      EXPECT_EQ(code, 0) << listing;
    }
    return ParseListing(listing);
  }

  void TearDown() override {
    for (const fs::path& link : links_) fs::remove(link);
  }

  ScopedWorkDir dir_;
  fs::path gateway_;
  std::vector<fs::path> links_;
  bool skipped_ = false;
};

TEST_F(ConversationTest, AnswersTypedWithSrReachTheFidoNetAuthorOrComeBack) {
  if (!crashmail::Installed()) GTEST_SKIP() << "crashmail is not installed";
  // From FidoNet: netmail to a registered user, a bulletin in a listed area,
  // netmail to the sysop.
  crashmail::Node author(dir_.path() / "author", kAuthor, {kGateway});
  const fs::path inbound = gateway_ / "fido" / "in";
  crashmail::OutgoingMessage netmail{"Jan de Vries",
                                     "Peter Brandt",
                                     "Antenna question",
                                     "",
                                     "",
                                     "Which antenna do you use on 2 m?\n",
                                     kAuthor,
                                     kGateway,
                                     kGateway};
  crashmail::OutgoingMessage bulletin{
      "Jan de Vries", "All", "Field day", "PACKET.GER", "Jan's point", "Field day on Saturday.\n",
      kAuthor,        {},    kGateway};
  crashmail::OutgoingMessage to_sysop{
      "Jan de Vries",           "Sysop", "For the sysop", "",      "",
      "Please link our BBS.\n", kAuthor, kGateway,        kGateway};
  for (const auto* m : {&netmail, &bulletin, &to_sysop}) {
    ASSERT_EQ(author.WritePacket(*m, inbound), 0);
  }
  std::string written;
  for (const auto& entry : fs::directory_iterator(inbound)) {
    written += dir_.ReadFile(entry.path());
  }
  const std::string netmail_msgid = MsgidOf(written, "Antenna question");
  const std::string bulletin_msgid = MsgidOf(written, "Field day");
  ASSERT_FALSE(netmail_msgid.empty());
  ASSERT_FALSE(bulletin_msgid.empty());

  ASSERT_NO_FATAL_FAILURE(RunGateway("import.log"));
  const std::string mail_in = dir_.ReadFile(gateway_ / "fbb" / "import" / "mail.in");
  EXPECT_NE(mail_in.find("SP DL1ABC @ DB0TRB < JandeV $"), std::string::npos) << mail_in;
  EXPECT_NE(mail_in.find("SB PACKET @ FIDO < JandeV $"), std::string::npos) << mail_in;
  EXPECT_NE(mail_in.find("SP SYSOP < JandeV $"), std::string::npos) << mail_in;
  dir_.WriteFile("first.in", mail_in);
  fs::remove(gateway_ / "fbb" / "import" / "mail.in");

  // The users list, read and answer with SR, which addresses the answer to
  // the sender at the route of the routing line the gateway wrote (its
  // partner call). DL7UNR is a user of FBB, but not registered with the
  // gateway.
  const std::vector<Stored> stored = Fbb({(dir_.path() / "first.in").string()}, true,
                                         "CONNECT DL1ABC\nL\nR ?Antenna question\nSR\n"
                                         "A vertical, Jan.\n/EX\nB\n"
                                         "CONNECT DK2XY\nL\nR ?Field day\nSR\n"
                                         "I will come.\n/EX\nB\n"
                                         "CONNECT DL7UNR\nL\nR ?Field day\nSR\n"
                                         "Me too.\n/EX\nB\n");
  if (skipped_) GTEST_SKIP() << "xfbbd is not installed or network namespaces are not allowed";
  struct Answer {
    std::string from, subject;
  };
  const Answer answers[] = {
      {"DL1ABC", "Re: Antenna question"}, {"DK2XY", "Re: Field day"}, {"DL7UNR", "Re: Field day"}};
  for (const Answer& a : answers) {
    const Stored* answer = WithSubject(stored, "JANDEV", a.subject, a.from);
    ASSERT_NE(answer, nullptr) << a.from;
    EXPECT_EQ(answer->at, "DB0FID.#NRW.DEU.EU") << a.from;
  }
  const Stored* sysop = WithSubject(stored, "SYSOP", "For the sysop");
  ASSERT_NE(sysop, nullptr);
  EXPECT_EQ(sysop->at, "");
  EXPECT_NE(sysop->text.find("To: Sysop\n"), std::string::npos) << sysop->text;
  EXPECT_NE(WithSubject(stored, "DL1ABC", "Antenna question"), nullptr);

  ASSERT_NO_FATAL_FAILURE(RunGateway("export.log"));
  crashmail::Node uplink(dir_.path() / "uplink", kUplink, {kGateway});
  ASSERT_EQ(uplink.TossDirectory(gateway_ / "fido" / "out"), 0) << uplink.Log();
  EXPECT_TRUE(uplink.ReportsNothingBad()) << uplink.Log();
  const std::vector<crashmail::StoredMessage> tossed = uplink.Messages("NETMAIL");
  struct Expected {
    std::string from, subject, reply, line;
  };
  const Expected expected[] = {
      {"Peter Brandt", "Re: Antenna question", netmail_msgid, "A vertical, Jan."},
      {"Anna Schulz", "Re: Field day", bulletin_msgid, "I will come."},
  };
  ASSERT_EQ(tossed.size(), std::size(expected)) << dir_.ReadFile("export.log");
  for (std::size_t i = 0; i < tossed.size(); ++i) {
    SCOPED_TRACE(expected[i].subject);
    EXPECT_EQ(tossed[i].to, "Jan de Vries");
    EXPECT_EQ(tossed[i].from, expected[i].from);
    EXPECT_EQ(tossed[i].subject, expected[i].subject);
    EXPECT_EQ(tossed[i].Kludge("REPLY"), expected[i].reply);
    EXPECT_TRUE(tossed[i].Kludge("INTL").starts_with("2:246/7 2:280/100")) << tossed[i].text;
    EXPECT_EQ(tossed[i].dest_net, 246);
    EXPECT_EQ(tossed[i].dest_node, 7);
    EXPECT_NE(tossed[i].text.find(expected[i].line + "\r"), std::string::npos) << tossed[i].text;
  }

  // The unregistered user's answer comes back to the user, and to the sysop.
  const std::string returned = dir_.ReadFile(gateway_ / "fbb" / "import" / "mail.in");
  dir_.WriteFile("returned.in", returned);
  const std::vector<Stored> back = Fbb({(dir_.path() / "returned.in").string()}, false);
  const Stored* to_user = WithSubject(back, "DL7UNR", "Undelivered: Re: Field day");
  ASSERT_NE(to_user, nullptr) << returned;
  EXPECT_EQ(to_user->from, "SERVER");
  EXPECT_NE(to_user->text.find("the sysop registers users"), std::string::npos) << to_user->text;
  EXPECT_NE(to_user->text.find("Me too."), std::string::npos) << to_user->text;
  EXPECT_NE(WithSubject(back, "SYSOP", "Undelivered: Re: Field day"), nullptr);
}

}  // namespace
