// MAIL.IN files from the gateway's own writer, imported by a real FBB
// (tests/support/fbb_bbs.sh); skipped where FBB or namespaces are missing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "1_platform/clock.h"
#include "1_platform/presentation.h"
#include "3_gateway/config_store.h"
#include "4_mail/bid_counter.h"
#include "4_mail/mail_in.h"
#include "support/crashmail_node.h"
#include "support/global_state.h"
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

class FbbImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobalState();
    UseTestPresentation();
    UseVirtualClock({1996, 3, 5, 14, 7, 30});
    // Not FBB's own call: the ids must read as coming from another BBS.
    Settings.BbsCall = "DB0TRN";
    Settings.HRoute = "DB0TRN.#NDS.DEU.EU";
    Settings.BbsLocation = "Tarnbridge";
  }
  void TearDown() override { ResetGlobalState(); }

  // Appends one message with a bulletin id to MAIL.IN in the work directory.
  static void Write(char kind, const std::string& to, const std::string& subject,
                    const std::vector<std::string>& body) {
    OpenMailIn();
    NextBid();
    StartMailInMessage(kind, to, "DL2BBB", subject, true);
    WriteRoutingLine();
    for (const std::string& line : body) WriteMailInLine(line);
    EndMailInMessage();
    CloseMailIn();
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

// FBB ends a line at a 1Ah byte, drops the rest of it and runs straight on
// into the next line, which could join "/" and "EX" into an end line. The
// writer puts a blank there instead, and FBB keeps every line.
TEST_F(FbbImportTest, AnEofByteInATextReachesFbbAsABlank) {
  Write('P', "DL1AAA @ DB0TRB", "Eof",
        {"before\x1a"
         "after",
         "next line", "last"});

  const std::vector<StoredMessage> stored = Import({Take("eof.in")});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].text.size(), 6u);
  EXPECT_EQ(stored[0].text[2], "before after");
  EXPECT_EQ(stored[0].text[3], "next line");
  EXPECT_EQ(stored[0].text[4], "last");
}

TEST_F(FbbImportTest, AnIdFbbAlreadyHoldsIsNotStoredAgain) {
  Write('P', "DL1AAA @ DB0TRB", "Original", {"First copy"});
  const std::string first = Take("first.in");
  BidCounter = 0;
  Write('P', "DL3CCC @ DB0TRB", "Repeat", {"Second copy"});
  const std::string second = Take("second.in");

  const std::vector<StoredMessage> stored = Import({first, second});
  SKIP_WITHOUT_FBB();

  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bid, "1_DB0TRN");
  EXPECT_EQ(stored[0].subject, "Original");
}

}  // namespace
