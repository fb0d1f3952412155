#include "conversions/classify.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/message_state.h"
#include "mail/run_counters.h"
#include "conversions/export_reader.h"
#include "conversions/export_test_setup.h"
#include "support/work_dir.h"

namespace {

using namespace export_setup;

class ClassifyTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = ConfigureGateway(); }
  void TearDown() override {
    ResetExportState();
    UseRealClock();
  }

  // Classifies a message whose header gave `to` and `from` and whose text
  // after the subject is `text`.
  void Classify(std::string to, std::string from, std::string_view text = "") {
    ResetExportState();
    dir_.WriteFile("text", text);
    ExportFile.Open("text");
    MsgTo = std::move(to);
    MsgFrom = std::move(from);
    ClassifyMessage(config_, counters_);
  }
  std::string NextLine() {
    ReadExportLine();
    return MsgLine;
  }

  ScopedWorkDir dir_;
  ExportCounters counters_;
  Configuration config_;
};

TEST_F(ClassifyTest, FidoAddressParse) {
  struct Case {
    const char* to;
    const char* name;
    const char *zone, *net, *node, *point;
    Word values[4];
    bool netmail;
  };
  const Case cases[] = {
      {"John Doe (2:280/100.5)", "John Doe", "2", "280", "100", "5", {2, 280, 100, 5}, true},
      {"John Doe (2:280/100)", "John Doe", "2", "280", "100", "", {2, 280, 100, 0}, true},
      {"John Doe 2:280/100", "", "", "280", "", "", {0, 280, 0, 0}, false},
      {"Jo.Doe (2:280/100)", "Jo.Doe", "2", "280", "100", "", {2, 280, 100, 0}, true},
      {"(2:280/100.5)", "", "2", "280", "100", "5", {2, 280, 100, 5}, true},
      {"Al (2:280\\100)", "Al", "2", "280", "100", "", {2, 280, 100, 0}, true},
      {"Al (2: 280/ 100)", "Al", "2", " 280", " 100", "", {2, 280, 100, 0}, true},
      {"Al (2:280 /100)", "Al", "2", "280 ", "100", "", {2, 0, 100, 0}, false},
      {"Al (2:280/1x0)", "Al", "2", "280", "1x0", "", {2, 280, 0, 0}, false},
      {"Al (2:-280/100)", "Al", "2", "-280", "100", "", {2, 0, 100, 0}, false},
      {"Al (2:12345678901234/1)", "Al", "2", "1234567890", "1", "", {2, 722, 1, 0}, true},
      {"Al (2:70000/1)", "Al", "2", "70000", "1", "", {2, 4464, 1, 0}, true},
      {"Al (0:280/100)", "Al", "0", "280", "100", "", {0, 280, 100, 0}, false},
      {"", "", "", "", "", "", {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    config_ = ConfigureGateway();
    counters_ = {};
    DestAddr.ZoneText = "stale";
    MsgTo = c.to;
    ParseFidoAddress(counters_);
    EXPECT_EQ(MsgTo, c.name);
    EXPECT_EQ(DestAddr.ZoneText, c.zone);
    EXPECT_EQ(DestAddr.NetText, c.net);
    EXPECT_EQ(DestAddr.NodeText, c.node);
    EXPECT_EQ(DestAddr.PointText, c.point);
    EXPECT_EQ(DestAddr.Zone, c.values[0]);
    EXPECT_EQ(DestAddr.Net, c.values[1]);
    EXPECT_EQ(DestAddr.Node, c.values[2]);
    EXPECT_EQ(DestAddr.Point, c.values[3]);
    EXPECT_EQ(IsNetmail, c.netmail);
    EXPECT_EQ(counters_.PtoFNetmailCount, c.netmail ? 1 : 0);
  }
}

TEST_F(ClassifyTest, AreaTableSearch) {
  config_.PtoFAreas[2] = {"", "+", "+"};  // matches, but names no area: the search goes on
  config_.PtoFAreas[3] = {"LOCAL", "WX", "+"};
  config_.PtoFAreas[5] = {"ALL.AREAS", "+", "+"};
  struct Case {
    const char* to;
    const char* area;
  };
  const Case cases[] = {
      {"ALL @ EU", "PKT.BUL"}, {"DX @ WW", "PKT.BUL"},    {"WX", "LOCAL"},
      {"WX @ DL", "LOCAL"},    {"ALL @ DL", "ALL.AREAS"}, {"KEPS", "ALL.AREAS"},
      {"", "ALL.AREAS"},       {"ALL@EU", "PKT.BUL"},  // "AL" @ "U": one character each side
                                                       // belongs to neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Classify(c.to, "XX9ZZ");
    EXPECT_EQ(MsgArea, c.area);
    EXPECT_FALSE(UserFound);
    EXPECT_FALSE(IsNetmail);
  }
  EXPECT_EQ(counters_.PtoFPacketCount, 8);

  config_.PtoFAreas[5] = {};
  Classify("KEPS", "XX9ZZ");
  EXPECT_EQ(MsgArea, "PR_UNKNOWN");
  // Only the entries up to PtoFAreaCount are searched.
  config_.PtoFAreas[5] = {"ALL.AREAS", "+", "+"};
  config_.PtoFAreaCount = 4;
  Classify("KEPS", "XX9ZZ");
  EXPECT_EQ(MsgArea, "PR_UNKNOWN");
}

TEST_F(ClassifyTest, TableSearchLeavesTheExportFileAfterTheSubject) {
  Classify("ALL @ EU", "XX1XX", "R:1\n@AREA:NETMAIL\n/EX\n");
  EXPECT_EQ(MsgArea, "PKT.BUL");
  EXPECT_TRUE(UserFound);
  EXPECT_EQ(FoundUser, 1);
  EXPECT_EQ(MsgFrom, "John Miller");
  EXPECT_EQ(NextLine(), "R:1");
}

TEST_F(ClassifyTest, CallsOfRegisteredUsersBecomeTheirNames) {
  config_.Users[5].UserRealname = "Left over";
  struct Case {
    const char *to, *from, *mapped_to, *mapped_from;
  };
  const Case cases[] = {
      {"XX3XX @ XX9BBS", "XX1XX", "Anna Berg", "John Miller"},
      {"ALL @ EU", "XX4XX", "ALL @ EU", "Carl Dahl"},
      // The whole addressee goes.
      {"XX1XX and XX3XX", "XX9ZZ", "John Miller", "XX9ZZ"},
      // An unused entry's empty call is in nothing and equals no sender.
      {"", "", "", ""},
      {"ALL", "", "ALL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    MsgTo = c.to;
    MsgFrom = c.from;
    MapCallsToNames(config_);
    EXPECT_EQ(MsgTo, c.mapped_to);
    EXPECT_EQ(MsgFrom, c.mapped_from);
  }
}

TEST_F(ClassifyTest, EmptySenderIsNoRegisteredUser) {
  Classify("FIDO", "", "@AREA:NETMAIL\n@TO:Al (2:280/5)\n/EX\n");
  EXPECT_FALSE(UserFound);
  EXPECT_EQ(MsgArea, "PR_UNKNOWN");
  EXPECT_EQ(NextLine(), "@AREA:NETMAIL");
}

TEST_F(ClassifyTest, ControlLinesOfARegisteredUsersFidoMessage) {
  struct Case {
    const char* what;
    const char* to;
    const char* text;
    const char *area, *addressee, *next_line;
  };
  const Case cases[] = {
      {"area in any case", "FIDO", "R:1\n\n@area:echo1\nx\n@TO:All\nBody\n/EX\n", "ECHO1", "All",
       "Body"},
      {"@AREA: from the sixth position on is text", "FIDO",
       "see: @AREA:NO\n    @AREA:YES\n@TO:All\nBody\n", "YES", "All", "Body"},
      {"a further @ takes five characters along", "FIDO", "@AREA:ECHO@12345X\n@TO:Al\n", "ECHOX",
       "Al", ""},
      {"@To: and @to: spellings, a further @TO: dropped", "FIDO",
       "@AREA:E\nto @To:Al @TO:x  \nBody\n", "E", "Al x", "Body"},
      {"the tag is trimmed", "FIDO", "@AREA:ECHO1  \n@to:Al\n", "ECHO1", "Al", ""},
      {"name beginning with FIDO", "FIDONEWS", "@AREA:E\n@TO:Al\n/EX\n", "E", "Al", "/EX"},
      {"FIDO with a route", "FIDO @ XX0BBS", "@AREA:E\n@TO:Al\n/EX\n", "E", "Al", "/EX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_ = ConfigureGateway();
    counters_ = {};
    Classify(c.to, "XX1XX", c.text);
    EXPECT_TRUE(UserFound);
    EXPECT_EQ(MsgArea, c.area);
    EXPECT_EQ(MsgTo, c.addressee);
    EXPECT_EQ(MsgFrom, "John Miller");
    EXPECT_FALSE(IsNetmail);
    EXPECT_EQ(counters_.PtoFEchoCount, 1);
    EXPECT_EQ(counters_.PtoFPacketCount, 0);
    EXPECT_EQ(NextLine(), c.next_line);
  }
}

TEST_F(ClassifyTest, UnaddressableFidoMessageIsPrBadAndItsTextIsReadAgain) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"no @AREA: line", "Hello\n/EX\nSB NEXT < XX9ZZ\n"},
      {"no @TO: line after it", "@TO:Al\n@AREA:E\nHello\n/EX\nSB NEXT < XX9ZZ\n"},
      {"lower-case end line", "Hello\n/ex\nSB NEXT < XX9ZZ\n"},
      {"file ends during the search", "@AREA:E\nHello"},
      {"file ends at once", ""},
      {"netmail address without parentheses", "@AREA:NETMAIL\n@TO:Jan de Vries 2:246/7\nHi\n/EX\n"},
      {"netmail address with zone 0", "@AREA:netmail\n@To:Al (0:280/100)\n/EX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_ = ConfigureGateway();
    counters_ = {};
    Classify("FIDO", "XX1XX", c.text);
    EXPECT_EQ(MsgArea, "PR_BAD");
    EXPECT_EQ(MsgTo, "FIDO");
    EXPECT_EQ(MsgFrom, "XX1XX");
    EXPECT_FALSE(IsNetmail);
    EXPECT_EQ(counters_.PtoFEchoCount, 0);
    EXPECT_EQ(counters_.PtoFNetmailCount, 0);
    const std::string_view text = c.text;
    EXPECT_EQ(NextLine(), text.substr(0, text.find('\n')));
  }
}

TEST_F(ClassifyTest, NetmailAndInternetGateways) {
  struct Case {
    const char* what;
    const char* mode;
    const char* text;
    bool netmail, email;
    const char* addressee;
    Word zone, net, node;
    int netmail_count, email_count, echo_count;
  };
  const Case cases[] = {
      {"netmail", "0", "@AREA:NETMAIL\n@TO:Al (2:281/7)\n", true, false, "Al", 2, 281, 7, 1, 0, 0},
      {"UUCP in mode 3", "3", "@AREA:UUCP\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       50, 0, 1, 0},
      {"UUCP in mode 1", "1", "@AREA:UUCP\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       50, 0, 1, 0},
      {"UUCP in mode 2", "2", "@AREA:UUCP\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0, 0,
       0, 0, 0},
      {"UUCP2 in mode 3", "3", "@AREA:UUCP2\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       60, 0, 1, 0},
      {"UUCP2 in mode 2", "2", "@AREA:UUCP2\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       60, 0, 1, 0},
      {"UUCP2 in mode 1", "1", "@AREA:UUCP2\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0,
       0, 0, 0, 0},
      {"UUCP in mode 0", "0", "@AREA:UUCP\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0, 0,
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_ = ConfigureGateway();
    counters_ = {};
    config_.Settings.UucpGateMode = c.mode;
    config_.Settings.ElcomGate = {2, 280, 50, 1};
    Classify("FIDO", "XX1XX", c.text);
    EXPECT_EQ(IsNetmail, c.netmail);
    EXPECT_EQ(IsEmail, c.email);
    EXPECT_EQ(MsgTo, c.addressee);
    EXPECT_EQ(DestAddr.Zone, c.zone);
    EXPECT_EQ(DestAddr.Net, c.net);
    EXPECT_EQ(DestAddr.Node, c.node);
    EXPECT_EQ(counters_.PtoFNetmailCount, c.netmail_count);
    EXPECT_EQ(counters_.PtoFEmailCount, c.email_count);
    EXPECT_EQ(counters_.PtoFEchoCount, c.echo_count);
    if (c.email && c.node == 50) {
      EXPECT_EQ(DestAddr.Point, 1);
      EXPECT_EQ(DestAddr.PointText, "1");
      EXPECT_EQ(DestAddr.NodeText, "50");
    }
  }
}

TEST_F(ClassifyTest, UpperCaseLineTouchesOnlyAsciiLetters) {
  MsgLine = "@area:Tarn.test-1 \x84\xE1z{";
  UpperCaseLine();
  EXPECT_EQ(MsgLine, "@AREA:TARN.TEST-1 \x84\xE1Z{");
}

}  // namespace
