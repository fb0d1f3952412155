// MAIL.IN files written by hand, by the gateway's own writer and by a run of
// the program in the demo, imported by a real FBB (tests/support/fbb_bbs.sh);
// skipped where FBB or namespaces are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "conversions/import_packet_bytes.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "platform/clock.h"
#include "platform/screen/presentation.h"
#include "support/crashmail_node.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

constexpr int kHarnessUnavailable = 77;

struct StoredMessage {
  std::string type, status, to, at, from, bid, subject;
  std::vector<std::string> text;
};

std::vector<StoredMessage> ParseListing(const std::string& listing) {
  std::vector<StoredMessage> messages;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("MSG ")) messages.emplace_back();
    if (messages.empty()) continue;
    StoredMessage& m = messages.back();
    const std::string key = line.substr(0, line.find(' '));
    const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    if (key == "type") m.type = value;
    if (key == "status") m.status = value;
    if (key == "to") m.to = value;
    if (key == "at") m.at = value;
    if (key == "from") m.from = value;
    if (key == "bid") m.bid = value;
    if (key == "subject") m.subject = value;
    if (key == "|") m.text.push_back(value);
  }
  return messages;
}

const StoredMessage* WithBid(const std::vector<StoredMessage>& messages, const std::string& bid) {
  for (const StoredMessage& m : messages) {
    if (m.bid == bid) return &m;
  }
  return nullptr;
}

// One message of a MAIL.IN file: its command line, subject and text lines
// up to the end line.
struct WrittenMessage {
  std::string command, subject;
  std::vector<std::string> text;
};

std::vector<WrittenMessage> ParseMailIn(const std::string& bytes) {
  std::vector<WrittenMessage> messages;
  std::size_t at = 0;
  enum { kCommand, kSubject, kText } next = kCommand;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    if (next == kCommand) messages.push_back({line, "", {}});
    if (next == kSubject) messages.back().subject = line;
    if (next == kText && line != "/EX") messages.back().text.push_back(line);
    next = next == kCommand ? kSubject : line == "/EX" ? kCommand : kText;
  }
  return messages;
}

// The demo working directory copied to `dir`.
void CopyDemo(const std::filesystem::path& dir) {
  std::filesystem::copy(TARNBRIDGE_SOURCE_ROOT "examples/demo", dir,
                        std::filesystem::copy_options::recursive);
}

// One unattended run of the program in each directory, side by side; each
// transcript goes to "<dir>.log".
void RunGateways(const std::vector<std::filesystem::path>& dirs) {
  std::vector<std::string> args = {
      "sh", "-c",
      "bin=$1; shift; pids=; for d; do (cd \"$d\" && exec \"$bin\" run) >\"$d.log\" 2>&1 & "
      "pids=\"$pids $!\"; done; status=0; for p in $pids; do wait $p || status=1; done; "
      "exit $status",
      "sh", TARNBRIDGE_BINARY};
  for (const std::filesystem::path& dir : dirs) args.push_back(dir.string());
  ASSERT_EQ(crashmail::Run(args), 0) << "transcripts in " << dirs[0].parent_path();
}

// MAIL.IN as the program handed it to FBB's import directory.
std::string HandedToFbb(const std::filesystem::path& dir) {
  return (dir / "fbb" / "import" / "mail.in").string();
}

// Signs the ids of the working directory `dir` with `call`.
void SetBbsCall(const std::filesystem::path& dir, const std::string& call) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  Configuration config = LoadConfiguration();
  config.Settings.BbsCall = call;
  SaveMainSettings(config);
  std::filesystem::current_path(previous);
}

class FbbImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseTestPresentation();
    UseVirtualClock({1996, 3, 5, 14, 7, 30});
    // Not FBB's own call: the ids must read as coming from another BBS.
    settings_.BbsCall = "DB0TRN";
    settings_.HRoute = "DB0TRN.#NDS.DEU.EU";
    settings_.BbsLocation = "Tarnbridge";
  }
  void TearDown() override { ResetMachine(); }

  // Appends one message with a bulletin id to MAIL.IN in the work directory.
  void Write(char kind, const std::string& to, const std::string& subject,
             const std::vector<std::string>& body) {
    mail_in_.OpenMailIn();
    const std::string& bid = bids_.NextBid();
    mail_in_.StartMailInMessage(settings_, kind, to, "DL2BBB", subject, bid);
    mail_in_.WriteRoutingLine(settings_, bid);
    for (const std::string& line : body) mail_in_.WriteMailInLine(line);
    mail_in_.EndMailInMessage();
    mail_in_.CloseMailIn();
  }

  // Moves the written MAIL.IN aside as the next file to import.
  std::string Take(const std::string& name) {
    const std::string path = (dir_.path() / name).string();
    dir_.WriteFile(name, dir_.ReadFile("mail.in"));
    std::filesystem::remove(dir_.path() / "mail.in");
    return path;
  }

  // Imports the files one after another into a fresh FBB called DB0TRB.
  std::vector<StoredMessage> Import(const std::vector<std::string>& files) {
    std::vector<std::string> args = {TARNBRIDGE_FIXTURES "../support/fbb_bbs.sh", "DB0TRB"};
    args.insert(args.end(), files.begin(), files.end());
    std::string listing;
    const int code = crashmail::Run(args, &listing);
    if (code == kHarnessUnavailable) {
      skipped_ = true;
      return {};
    }
    EXPECT_EQ(code, 0) << listing;
    return ParseListing(listing);
  }

  ScopedWorkDir dir_;
  MailInWriter mail_in_;
  MainSettings settings_;
  BidCounter bids_;
  bool skipped_ = false;
};

#define SKIP_WITHOUT_FBB() \
  if (skipped_) GTEST_SKIP() << "xfbbd is not installed or network namespaces are not allowed"

// Written by hand in the MAIL.IN layout: the gateway's writer is to pass such
// subjects on as they are, and FBB must keep them so.
TEST_F(FbbImportTest, SubjectsThatReadLikeTheEndLineAreStoredAsWritten) {
  const std::vector<std::string> subjects = {"/EX", "/ex", "/EX /EX"};
  std::string mail_in;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const std::string bid = std::to_string(i + 1) + "_DB0TRN";
    mail_in += "SP DL1AAA @ DB0TRB < DL2BBB $" + bid + "\r\n" + subjects[i] + "\r\n" +
               "R:960305/1307Z @:DB0TRN.#NDS.DEU.EU #:" + std::to_string(i + 1) +
               " [Tarnbridge] Tarnlink $:" + bid + "\r\n\r\nBody of " + subjects[i] +
               "\r\n\r\n/EX\r\n";
  }
  dir_.WriteFile("mail.in", mail_in);

  const std::vector<StoredMessage> stored = Import({Take("ex.in")});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), subjects.size());
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    SCOPED_TRACE(subjects[i]);
    EXPECT_EQ(stored[i].type, "P");
    EXPECT_EQ(stored[i].to, "DL1AAA");
    EXPECT_EQ(stored[i].subject, subjects[i]);
    ASSERT_EQ(stored[i].text.size(), 4u);
    EXPECT_TRUE(stored[i].text[0].starts_with("R:960305/"));
    EXPECT_EQ(stored[i].text[1], "");
    EXPECT_EQ(stored[i].text[2], "Body of " + subjects[i]);
    EXPECT_EQ(stored[i].text[3], "");
  }
}

TEST_F(FbbImportTest, BulletinAndPrivateMessagesWithIdsOfAnotherBbsAreAllImported) {
  Write('B', "FIDO @ EU", "A bulletin", {"Bulletin text"});
  Write('P', "DL1AAA @ DB0TRB", "First", {"One"});
  Write('P', "DL3CCC @ DB0TRB", "Second", {"Two"});

  const std::vector<StoredMessage> stored = Import({Take("ids.in")});
  SKIP_WITHOUT_FBB();

  // FBB puts its own note to the sysop, that it knows no route to EU, among them.
  ASSERT_GE(stored.size(), 3u);
  const char* types[] = {"B", "P", "P"};
  const char* tos[] = {"FIDO", "DL1AAA", "DL3CCC"};
  const char* subjects[] = {"A bulletin", "First", "Second"};
  const char* bodies[] = {"Bulletin text", "One", "Two"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(subjects[i]);
    const StoredMessage* m = WithBid(stored, std::to_string(i + 1) + "_DB0TRN");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, types[i]);
    EXPECT_EQ(m->to, tos[i]);
    EXPECT_EQ(m->from, "DL2BBB");
    EXPECT_EQ(m->subject, subjects[i]);
    ASSERT_EQ(m->text.size(), 4u);
    EXPECT_EQ(m->text[2], bodies[i]);
  }
  EXPECT_EQ(WithBid(stored, "1_DB0TRN")->at, "EU");
}

// Written by hand: what FBB makes of a 1Ah byte inside a line, the reason
// the gateway's writer puts a blank in its place. FBB ends the line there,
// drops the rest of it and runs straight on into the next line.
TEST_F(FbbImportTest, EofByteDropsTheRestOfItsLineAndJoinsTheNext) {
  dir_.WriteFile("mail.in",
                 "SP DL1AAA @ DB0TRB < DL2BBB $1_DB0TRN\r\nEof\r\n"
                 "R:960305/1307Z @:DB0TRN.#NDS.DEU.EU #:1 [Tarnbridge] Tarnlink $:1_DB0TRN\r\n"
                 "\r\nbefore\x1a"
                 "after\r\nnext line\r\nlast\r\n\r\n/EX\r\n");

  const std::vector<StoredMessage> stored = Import({Take("eof.in")});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].text.size(), 5u);
  EXPECT_EQ(stored[0].text[2], "beforenext line");
  EXPECT_EQ(stored[0].text[3], "last");
}

// The gateway's own writer: subjects that read like the end line go as they
// are, and a 1Ah goes as a blank, so FBB keeps every subject and every line.
TEST_F(FbbImportTest, WritersEndLineSubjectsAndEofBytesReachFbbIntact) {
  const std::vector<std::string> subjects = {"/EX", "/ex", "/EX /EX"};
  for (const std::string& subject : subjects) Write('P', "DL1AAA @ DB0TRB", subject, {"Body"});
  Write('P', "DL1AAA @ DB0TRB", "Eof\x1asubject",
        {"before\x1a"
         "after",
         "next line"});

  const std::vector<StoredMessage> stored = Import({Take("writer.in")});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), subjects.size() + 1);
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    SCOPED_TRACE(subjects[i]);
    EXPECT_EQ(stored[i].bid, std::to_string(i + 1) + "_DB0TRN");
    EXPECT_EQ(stored[i].subject, subjects[i]);
    ASSERT_EQ(stored[i].text.size(), 4u);
    EXPECT_EQ(stored[i].text[2], "Body");
  }
  const StoredMessage& eof = stored.back();
  EXPECT_EQ(eof.subject, "Eof subject");
  ASSERT_EQ(eof.text.size(), 5u);
  EXPECT_EQ(eof.text[2], "before after");
  EXPECT_EQ(eof.text[3], "next line");
  EXPECT_EQ(eof.text[4], "");
}

TEST_F(FbbImportTest, AnIdFbbAlreadyHoldsIsNotStoredAgain) {
  Write('P', "DL1AAA @ DB0TRB", "Original", {"First copy"});
  const std::string first = Take("first.in");
  bids_.Set(0);
  Write('P', "DL3CCC @ DB0TRB", "Repeat", {"Second copy"});
  const std::string second = Take("second.in");

  const std::vector<StoredMessage> stored = Import({first, second});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bid, "1_DB0TRN");
  EXPECT_EQ(stored[0].subject, "Original");
}

// The demo as the README sets it up: the gateway signs its ids with its own
// partner call DB0FID. FBB signs the messages written at the BBS with its own
// call and their number, so an FBB past message 107 holds the ids the demo's
// counter gives next; with the BBS's own call DB0TRB in PacketCall its
// messages would be dropped as known.
TEST_F(FbbImportTest, DemoMailInIsStoredWholeWhereTheBbsOwnCallWouldBeDropped) {
  std::string local;
  for (int i = 1; i <= 10; ++i) {
    local += "SP DL1AAA @ DB0TRB < DL2BBB\r\nLocal " + std::to_string(i) + "\r\nText\r\n/EX\r\n";
  }
  dir_.WriteFile("local.in", local);
  const std::filesystem::path bbs_call = dir_.path() / "bbs_call";
  CopyDemo(bbs_call);
  SetBbsCall(bbs_call, "DB0TRB");
  const std::filesystem::path demo = dir_.path() / "demo";
  CopyDemo(demo);
  ASSERT_NO_FATAL_FAILURE(RunGateways({bbs_call, demo}));
  const std::vector<WrittenMessage> written = ParseMailIn(dir_.ReadFile(HandedToFbb(demo)));
  const std::vector<WrittenMessage> signed_by_bbs =
      ParseMailIn(dir_.ReadFile(HandedToFbb(bbs_call)));

  const std::vector<StoredMessage> stored =
      Import({(dir_.path() / "local.in").string(), HandedToFbb(bbs_call), HandedToFbb(demo)});
  SKIP_WITHOUT_FBB();

  // The SERVER's answers to DK2XY, the bulletin and the two private messages.
  struct Expected {
    int number;
    const char* type;
    const char* to;
    const char* from;
  };
  const Expected expected[] = {
      {102, "P", "DK2XY", "SERVER"},  {103, "P", "DK2XY", "SERVER"},  {104, "P", "DK2XY", "SERVER"},
      {105, "B", "PACKET", "HANSME"}, {106, "P", "DL1ABC", "JANDEV"}, {107, "P", "DK2XY", "TOMBER"},
  };
  ASSERT_EQ(written.size(), std::size(expected));
  // Signing with the BBS's call, the gateway also takes the BBS's own
  // messages (their ids end in it) for its own come back: it answers no
  // SERVER request and writes only the three imported messages.
  constexpr std::size_t kAnswers = 3;
  ASSERT_EQ(signed_by_bbs.size(), std::size(expected) - kAnswers);
  for (std::size_t i = 0; i < signed_by_bbs.size(); ++i) {
    EXPECT_TRUE(signed_by_bbs[i].command.ends_with("_DB0TRB")) << signed_by_bbs[i].command;
    EXPECT_EQ(signed_by_bbs[i].subject, written[i + kAnswers].subject);
  }
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::string bid = std::to_string(expected[i].number) + "_DB0FID";
    SCOPED_TRACE(bid);
    EXPECT_TRUE(written[i].command.ends_with(" $" + bid)) << written[i].command;
    const StoredMessage* m = WithBid(stored, bid);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, expected[i].type);
    EXPECT_EQ(m->to, expected[i].to);
    EXPECT_EQ(m->from, expected[i].from);
    EXPECT_EQ(m->subject, written[i].subject);
    EXPECT_EQ(m->text, written[i].text);
  }

  // FBB gave the local messages 101_DB0TRB to 110_DB0TRB and kept nothing of
  // the run that signed with its call.
  for (int i = 1; i <= 10; ++i) {
    const StoredMessage* m = WithBid(stored, std::to_string(100 + i) + "_DB0TRB");
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->subject, "Local " + std::to_string(i));
  }
  for (const StoredMessage& m : stored) {
    EXPECT_TRUE(m.from == "DL2BBB" || m.from == "DB0TRB" || m.bid.ends_with("_DB0FID"))
        << m.bid << " from " << m.from;
  }
}

// Echomail from FidoNet in the charsets it declares, through a run of the
// program into FBB: the bulletins are stored in code page 437, byte for byte,
// each under a sender word FBB takes.
TEST_F(FbbImportTest, BulletinsInEachCharsetAreStoredInCodePage437) {
  struct Case {
    const char* chrs;  // empty: no kludge
    std::string from, subject, text;
    std::string stored_from, stored_subject, stored_text;
    std::string name;  // the sender's name in the info line
  };
  const Case cases[] = {
      {"LATIN-1 2", "J\xFCrgen Gro\xDF",
       "\xDC"
       "bermorgen Gr\xFC\xDF"
       "e",
       "Gr\xFC\xDF"
       "e aus K\xF6ln",
       "JURGEN",
       "\x9A"
       "bermorgen Gr\x81\xE1"
       "e",
       "Gr\x81\xE1"
       "e aus K\x94ln",
       "J\x81rgen Gro\xE1"},
      // Иван Петров: Привет
      {"CP866 2", "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "\x8F\xE0\xA8\xA2\xA5\xE2",
       "\x8F\xE0\xA8\xA2\xA5\xE2, \x88\xA2\xA0\xAD!", "IVANPE", "Privet", "Privet, Ivan!",
       "Ivan Petrov"},
      // Łukasz Wójcik: Zażółć; 5 € für Wrocław
      {"UTF-8 4", "\xC5\x81ukasz W\xC3\xB3jcik", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
       "5 \xE2\x82\xAC f\xC3\xBCr Wroc\xC5\x82"
       "aw",
       "LUKASZ", "Zaz\xA2lc", "5 EUR f\x81r Wroclaw", "Lukasz W\xA2jcik"},
      {"", "", "No name", "Text", "F280N1", "No name", "Text", ""},
      {"", "Sysop", "Not the sysop", "Text", "FSYSOP", "Not the sysop", "Text", "Sysop"},
  };
  const std::filesystem::path demo = dir_.path() / "demo";
  CopyDemo(demo);
  std::filesystem::remove(demo / "fido" / "in" / "0a1b2c3d.pkt");
  std::string packet = import_bytes::Header({2, 280, 1, 0}, {2, 280, 100, 0});
  for (const Case& c : cases) {
    const std::string chrs = *c.chrs == '\0' ? ""
                                             : "\x01"
                                               "CHRS: " +
                                                   std::string(c.chrs) + "\r";
    packet += import_bytes::Message(
        "All", c.from, c.subject,
        "AREA:PACKET.GER\r\x01MSGID: 2:280/1 1234abcd\r" + chrs + c.text + "\r");
  }
  dir_.WriteFile("demo/fido/in/0a1b2c3e.pkt", packet + import_bytes::End());
  ASSERT_NO_FATAL_FAILURE(RunGateways({demo}));

  const std::vector<StoredMessage> stored = Import({HandedToFbb(demo)});
  SKIP_WITHOUT_FBB();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_subject);
    const auto m = std::find_if(stored.begin(), stored.end(), [&](const StoredMessage& s) {
      return s.subject == c.stored_subject;
    });
    ASSERT_NE(m, stored.end());
    EXPECT_EQ(m->type, "B");
    EXPECT_EQ(m->to, "PACKET");
    EXPECT_EQ(m->from, c.stored_from);
    const auto has = [&](const std::string& line) {
      return std::find(m->text.begin(), m->text.end(), line) != m->text.end();
    };
    EXPECT_TRUE(has(c.stored_text));
    EXPECT_TRUE(has("* AREA: PACKET.GER * " + c.name + " -> All"));
  }
}

}  // namespace
