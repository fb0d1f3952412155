/*
 * Puts requests addressed to SERVER through AnswerServerRequest and compares the resulting
 * MAIL.IN, byte for byte in most tests, with text built by Reply. Request lays out the export file
 * as it stands after the subject line, so a test can also see through NextLine how far the body
 * was read. The replies collect in run_.mail_in until MailIn commits that file and reads it back.
 * The bulletin ids in run_.bids and the count in answers_ carry on from one Request to the next
 * within a test, so the expected numbers depend on the order of the calls.
 */
#include "conversions/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversions/export_reader.h"
#include "conversions/export_test_setup.h"
#include "support/work_dir.h"

namespace {

using namespace export_setup;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = ConfigureGateway();
    // Set here because the area list is expected to hold exactly these two tags, in the order of
    // their indexes.
    config_.FtoPAreas[1].EchoTag = "TARN.SYSOP";
    config_.FtoPAreas[3].EchoTag = "HAMRADIO";
  }
  // Reply spells out a fixed time, 260305/1307Z, so these tests run on a set clock; putting the
  // real one back keeps it from leaking into later tests of the same program.
  void TearDown() override { UseRealClock(); }

  // A request whose body and what follows it are `rest`, answered with the
  // export file standing after the subject line; the answers are counted.
  void Request(std::string from, std::string subject, std::string_view rest) {
    // A second Request in one test rewrites the same export file, so the reader has to let go of
    // the old one first.
    if (file_.IsOpen()) file_.Close();
    dir_.WriteFile("export", rest);
    file_.Open("export");
    ExportMessage message;
    message.MsgTo = "SERVER";
    message.MsgFrom = std::move(from);
    message.MsgSubject = std::move(subject);
    // Adds up over the whole test: two requests with one answer each leave 2 here.
    answers_ += AnswerServerRequest(message, config_, file_, run_.mail_in, run_.bids);
  }
  // MAIL.IN as the commit that publishes the run's packet leaves it: the
  // answers stay in the open file until then.
  std::string MailIn() {
    // The commit is skipped when no request opened the file, and a missing mail.in then reads as
    // empty text.
    if (run_.mail_in.IsOpen()) run_.mail_in.CommitMailIn();
    return dir_.Exists("mail.in") ? dir_.ReadFile("mail.in") : "";
  }
  std::string NextLine() { return file_.ReadLine(); }

  ScopedWorkDir dir_;
  TextReader file_;
  TestRun run_;
  Configuration config_;
  int answers_ = 0;
};

// One reply as MAIL.IN holds it; `body` lines end in "\n".
std::string Reply(std::string_view to, int bid, std::string_view subject, std::string_view body) {
  // The id stands in three places of a reply: after "$" in the SP line, after "#:" in the R: line
  // and after "$:" at its end. With 101 they read $101_XX0GTW, #:101 and $:101_XX0GTW.
  const std::string number = std::to_string(bid);
  return WithCrLf("SP " + std::string(to) + " < SERVER $" + number + "_XX0GTW\n" +
                  std::string(subject) + "\nR:260305/1307Z @:#NRW.DEU.EU #:" + number +
                  " [Tarnbridge] Tarnlink $:" + number + "_XX0GTW\n\n" + std::string(body) +
                  "\n/EX\n");
}

TEST_F(ServerTest, UserInfo) {
  Request("XX1XX", "userinfo", "/EX\n");
  const char* body =
      " Call   : XX1XX\n"
      " Name   : John Miller\n"
      " HomeBBS: XX0BBS\n"
      " Config : 1 ( Config should be 1 for most packetusers )\n"
      " Phone# : 0123 456789\n"
      " Address: Main Street 1\n"
      "\n"
      " Your FIDO/INTERNET address:\n"
      "\n"
      " FIDO   : 2:280/2.0\n"
      " E-MAIL : John.Miller@p0.f2.n280.z2.fidonet.org\n";
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 101, "** USER-INFO **", body));
  EXPECT_EQ(answers_, 1);

  // Every blank becomes a dot; the address is the gateway's, whatever the mode.
  std::filesystem::remove(dir_.path() / "mail.in");
  // Two blanks in a row must give two dots, not one; the point 7 set below turns the p0 of the
  // first address into p7.
  config_.Users[2].UserRealname = "Anna  Maria Berg";
  config_.Settings.UucpGateMode = "0";
  config_.Settings.OrigPoint = 7;
  Request("XX3XX", "USERINFO", "/EX\n");
  EXPECT_NE(MailIn().find("\r\n E-MAIL : Anna..Maria.Berg@p7.f2.n280.z2.fidonet.org\r\n"),
            std::string::npos);
}

TEST_F(ServerTest, LogWithAndWithoutTheLogFile) {
  Request("XX1XX", "LOG", "/EX\n");
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 101, "** LOG-INFO **",
                            "\n              * LOG-FILE (TARNBR.LOG) NOT FOUND *\n"));

  std::filesystem::remove(dir_.path() / "mail.in");
  // The lower-case name is found although the notice above spells it TARNBR.LOG. The reply below
  // carries id 102, since removing mail.in does not set the ids back.
  dir_.WriteFile("tarnbr.log", "one\r\ntwo\r\nthree\r\nfour\r\n");
  Request("XX1XX", "LOG", "/EX\n");
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 102, "** LOG-INFO **",
                            "                       * LOGFILE, LAST 2 ACTIONS *\n"
                            "\n\n\none\ntwo\nthree\nfour\n"));
}

TEST_F(ServerTest, AreaListAndUserList) {
  Request("XX3XX", "AREALIST USERLIST", "/EX\n");
  // One request with two command words gives two complete messages in the same MAIL.IN, each with
  // its own id. XX4XX is listed here although it gets no circular.
  EXPECT_EQ(MailIn(), Reply("XX3XX @ XX9BBS", 101, "** AREALIST-INFO **",
                            " List of Fido-areas that are currently converted to Packet :\n"
                            " ---------------------------------------------------------\n"
                            "\nTARN.SYSOP\nHAMRADIO\n") +
                          Reply("XX3XX @ XX9BBS", 102, "** USERLIST **",
                                " List of all registered Tarnbridge users:\n"
                                " --------------------------------------------\n"
                                "\nXX1XX  John Miller\nXX3XX  Anna Berg\nXX4XX  Carl Dahl\n"));
}

TEST_F(ServerTest, ManualAndBbsInfoFromTheirFilesOrAnError) {
  Request("XX1XX", "MANUAL BBSINFO", "/EX\n");
  // A missing file still yields a reply under the usual subject, with the error as its body, and
  // uses up an id.
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 101, "** Tarnbridge Manual **",
                            " SERVER ERROR: Gateway Manual (TARNBR.MAN) not found!\n"
                            "               Please inform sysop.\n") +
                          Reply("XX1XX @ XX0BBS", 102, "** Tarnbridge BBS-Info **",
                                " SERVER ERROR: BBS-infofile (TARNBR.BBS) not found!\n"
                                "               Please inform sysop.\n"));

  std::filesystem::remove(dir_.path() / "mail.in");
  // This text has no line end after its last line, yet the reply expects one there. The empty BBS
  // file written next still gives a reply, with a blank line for its body.
  dir_.WriteFile("TARNBR.MAN", "How to use\nthe gateway");
  dir_.WriteFile("tarnbr.bbs", "");
  Request("XX1XX", "manual bbsinfo", "/EX\n");
  EXPECT_EQ(MailIn(),
            Reply("XX1XX @ XX0BBS", 103, "** Tarnbridge Manual **", "How to use\nthe gateway\n") +
                Reply("XX1XX @ XX0BBS", 104, "** Tarnbridge BBS-Info **", "\n"));
}

TEST_F(ServerTest, SeveralCommandsAnswerInFixedOrderWithConsecutiveIds) {
  Request("XX1XX", "arealist, log and userinfo", "please\n/EX\nSB NEXT < XX9ZZ\n");
  const std::string mail_in = MailIn();
  const std::size_t userinfo = mail_in.find("$101_XX0GTW\r\n** USER-INFO **");
  const std::size_t log = mail_in.find("$102_XX0GTW\r\n** LOG-INFO **");
  const std::size_t arealist = mail_in.find("$103_XX0GTW\r\n** AREALIST-INFO **");
  // Checking the last position is enough: find returns npos, the largest size_t, for a missing
  // reply, so an absent LOG-INFO or USER-INFO fails one of the two comparisons below.
  ASSERT_NE(arealist, std::string::npos);
  EXPECT_LT(userinfo, log);
  EXPECT_LT(log, arealist);
  EXPECT_EQ(answers_, 3);
  EXPECT_EQ(NextLine(), "SB NEXT < XX9ZZ");
}

TEST_F(ServerTest, CommandWordsCountInsideLongerWords) {
  // CATALOG contains LOG, and INSTALL further down contains ALL.
  Request("XX1XX", "CATALOG", "/EX\n");
  EXPECT_NE(MailIn().find("** LOG-INFO **"), std::string::npos);
  EXPECT_EQ(answers_, 1);
  Request("XX1XX", "INSTALL", "Hello\n/EX\nSB NEXT < XX9ZZ\n");
  EXPECT_NE(MailIn().find("** To ALL Tarnbridge Users **"), std::string::npos);
  EXPECT_EQ(answers_, 2);
  EXPECT_EQ(NextLine(), "SB NEXT < XX9ZZ");
}

TEST_F(ServerTest, AllSendsTheCircularToEveryUserTakingPersonalMail) {
  // The first /EX stands inside a line and belongs to the text; /EXIT ends the body because its
  // line starts with /EX.
  Request("XX4XX", "all", "Meeting\nsee /EX here\n/EXIT\nSB NEXT < XX9ZZ\n");
  const char* circular =
      "------- Message to ALL send by: XX4XX ---\n"
      "\n"
      "Meeting\n"
      "see /EX here\n"
      "\n";
  // XX4XX takes no personal mail and the unused entry has no call.
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 101, "** To ALL Tarnbridge Users **", circular) +
                          Reply("XX3XX @ XX9BBS", 102, "** To ALL Tarnbridge Users **", circular));
  EXPECT_FALSE(dir_.Exists("gate_all.imp"));
  // The circular went out as two messages, with ids 101 and 102, but counts as one answer.
  EXPECT_EQ(answers_, 1);
  EXPECT_EQ(NextLine(), "SB NEXT < XX9ZZ");
}

TEST_F(ServerTest, LeftOverCircularGoesAlongInFront) {
  dir_.WriteFile("GATE_ALL.IMP", "Old circular\r\n");
  // Leaves XX1XX as the one user taking personal mail, so the sender gets its own circular and
  // there is a single reply to compare.
  config_.Users[2].PersonalMail = "0";
  Request("XX1XX", "ALL", "New\n");
  EXPECT_EQ(MailIn(), Reply("XX1XX @ XX0BBS", 101, "** To ALL Tarnbridge Users **",
                            "Old circular\n"
                            "------- Message to ALL send by: XX1XX ---\n\nNew\n\n"));
  // Both spellings are looked for, as they are two different files where case matters: neither the
  // old circular nor a newly written one may remain to be sent again.
  EXPECT_FALSE(dir_.Exists("GATE_ALL.IMP"));
  EXPECT_FALSE(dir_.Exists("gate_all.imp"));
}

TEST_F(ServerTest, UnregisteredSenderIsDroppedWithItsBody) {
  // The call is compared with its case, so xx1xx does not pass for XX1XX, and an empty sender must
  // not match the unused user entry, which has no call either.
  for (const char* from : {"XX9ZZ", "xx1xx", ""}) {
    SCOPED_TRACE(from);
    Request(from, "USERINFO ALL", "Hello\n/EX\nSB NEXT < XX9ZZ\n");
    EXPECT_FALSE(dir_.Exists("mail.in"));
    EXPECT_FALSE(dir_.Exists("gate_all.imp"));
    EXPECT_EQ(answers_, 0);
    EXPECT_EQ(NextLine(), "SB NEXT < XX9ZZ");
  }
}

TEST_F(ServerTest, NoCommandWordStillOpensMailInAndSkipsTheBody) {
  Request("XX1XX", "hello", "text\n/EX\nSB NEXT < XX9ZZ\n");
  // Looked up before MailIn commits anything: the request itself created the file, unlike that of
  // an unregistered sender.
  EXPECT_TRUE(dir_.Exists("mail.in"));
  EXPECT_EQ(MailIn(), "");
  EXPECT_EQ(NextLine(), "SB NEXT < XX9ZZ");

  // The export file's end ends a body as its end line would.
  Request("XX1XX", "hello", "text\nmore");
  EXPECT_TRUE(file_.AtEnd());
}

}  // namespace
