/*
 * Checks how an export message gets its area, addressee, sender and counter. Most tests go through
 * the fixture's Classify, which writes the text to a file, opens it and hands it with the header
 * names to ClassifyMessage. The route that comes back is one half of the result. The other half is
 * where the file is left, since the text is read on from there, and NextLine shows that. The
 * address parser, the sender search and the mapping of calls to names are also tested directly.
 * Tests change the shared configuration before a call to set up table entries, users and gateway
 * modes.
 */
#include "conversions/classify.h"

#include <gtest/gtest.h>

#include <string>

#include "conversions/export_reader.h"
#include "conversions/export_test_setup.h"
#include "support/work_dir.h"

namespace {

using namespace export_setup;

// Each test gets a fresh fixture, so changes to config_ last only until that test ends. Within a
// test they stay from one case to the next.
class ClassifyTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = ConfigureGateway(); }
  // Runs after a failed assertion too, so a clock set for one test cannot carry over into the
  // next.
  void TearDown() override { UseRealClock(); }

  // Classifies a message whose header gave `to` and `from` and whose text
  // after the subject is `text`.
  ExportRoute Classify(std::string to, std::string from, std::string_view text = "") {
    // A test may call Classify many times. The file of the call before is closed first, because
    // the same name is written and opened again.
    if (file_.IsOpen()) file_.Close();
    dir_.WriteFile("text", text);
    file_.Open("text");
    ExportMessage message;
    message.MsgTo = std::move(to);
    message.MsgFrom = std::move(from);
    return ClassifyMessage(message, config_, senders_, file_);
  }
  // Reads from the file that ClassifyMessage has just used, so the line returned tells how far the
  // classification read. At the end of the file the tests expect an empty string.
  std::string NextLine() { return file_.ReadLine(); }

  // Declared before file_, so it is destroyed after it: the reader is gone before its directory
  // is.
  ScopedWorkDir dir_;
  TextReader file_;
  Configuration config_;
  RememberedSenders senders_;
};

// The texts and the numbers are checked apart because they can differ: " 280" still counts as 280,
// but "280 ", "1x0" and "-280" give 0. A zero zone, net or node means no netmail, while a zero
// point is fine.
TEST_F(ClassifyTest, FidoAddressParse) {
  struct Case {
    const char* to;
    const char* name;
    const char *zone, *net, *node, *point;
    // Zone, net, node and point in that order, as 16-bit values. The net 70000 becomes 70000 -
    // 65536 = 4464. The net 12345678901234 is first cut to ten characters, and 1234567890 modulo
    // 65536 is 722.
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
    const FidoAddressParse parse = ParseFidoAddress(c.to);
    EXPECT_EQ(parse.MsgTo, c.name);
    EXPECT_EQ(parse.DestAddr.ZoneText, c.zone);
    EXPECT_EQ(parse.DestAddr.NetText, c.net);
    EXPECT_EQ(parse.DestAddr.NodeText, c.node);
    EXPECT_EQ(parse.DestAddr.PointText, c.point);
    EXPECT_EQ(parse.DestAddr.Zone, c.values[0]);
    EXPECT_EQ(parse.DestAddr.Net, c.values[1]);
    EXPECT_EQ(parse.DestAddr.Node, c.values[2]);
    EXPECT_EQ(parse.DestAddr.Point, c.values[3]);
    EXPECT_EQ(parse.IsNetmail, c.netmail);
  }
}

// The first matching entry that names an area wins: "WX @ DL" would match entry 5 as well, but
// entry 3 comes first and gives "LOCAL". The sender is not registered, so UserFound stays false
// and the table alone decides.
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
    const ExportRoute route = Classify(c.to, "XX9ZZ");
    EXPECT_EQ(route.MsgArea, c.area);
    EXPECT_FALSE(route.UserFound);
    EXPECT_FALSE(route.IsNetmail);
    EXPECT_EQ(route.Counted, ExportCount::kPacket);
  }

  // Entry 2 still matches "KEPS" but names no area, so with entry 5 cleared the search ends
  // without a result and falls back to PR_UNKNOWN.
  config_.PtoFAreas[5] = {};
  EXPECT_EQ(Classify("KEPS", "XX9ZZ").MsgArea, "PR_UNKNOWN");
  // Only the entries up to PtoFAreaCount are searched.
  config_.PtoFAreas[5] = {"ALL.AREAS", "+", "+"};
  config_.PtoFAreaCount = 4;
  EXPECT_EQ(Classify("KEPS", "XX9ZZ").MsgArea, "PR_UNKNOWN");
}

// The sender is registered, but the addressee is not FIDO, so the @AREA: line is plain text.
// Nothing of the file may be consumed, or the exported message would lose its first lines.
TEST_F(ClassifyTest, TableSearchLeavesTheExportFileAfterTheSubject) {
  const ExportRoute route = Classify("ALL @ EU", "XX1XX", "R:1\n@AREA:NETMAIL\n/EX\n");
  EXPECT_EQ(route.MsgArea, "PKT.BUL");
  EXPECT_TRUE(route.UserFound);
  EXPECT_EQ(route.MsgFrom, "John Miller");
  EXPECT_EQ(route.Counted, ExportCount::kPacket);
  EXPECT_EQ(NextLine(), "R:1");
}

TEST_F(ClassifyTest, RegisteredSenderIsTheFirstUserWithThatCall) {
  // Gives entry 6 the same call as entry 2, so that a search which returned the last match would
  // show up as 6.
  config_.Users[6].UserCall = "XX3XX";
  struct Case {
    const char* call;
    // Entries count from 1, which leaves 0 free to mean that no user has the call.
    int found_user;
  };
  // An unused entry's empty call is nobody's; calls match in their case.
  const Case cases[] = {{"XX1XX", 1}, {"XX3XX", 2}, {"XX9ZZ", 0}, {"", 0}, {"xx1xx", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(FindRegisteredSender(config_, c.call), c.found_user);
  }
}

TEST_F(ClassifyTest, CallsOfRegisteredUsersBecomeTheirNames) {
  // A name without a call. An empty string is found in every string, so without a check for it
  // this name would replace any addressee.
  config_.Users[5].UserRealname = "Left over";
  struct Case {
    const char *to, *from, *mapped_to, *mapped_from;
  };
  // An addressee needs only to contain a call, whereas a sender must equal it. With two calls in
  // the addressee, the result is the name of the user who comes first in the table.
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
    std::string to = c.to;
    std::string from = c.from;
    MapCallsToNames(config_, to, from);
    EXPECT_EQ(to, c.mapped_to);
    EXPECT_EQ(from, c.mapped_from);
  }
}

// The control lines are read for registered senders only. Here the message goes to the table
// search instead, and its @AREA: line is still unread afterwards.
TEST_F(ClassifyTest, EmptySenderIsNoRegisteredUser) {
  const ExportRoute route = Classify("FIDO", "", "@AREA:NETMAIL\n@TO:Al (2:280/5)\n/EX\n");
  EXPECT_FALSE(route.UserFound);
  EXPECT_EQ(route.MsgArea, "PR_UNKNOWN");
  EXPECT_EQ(NextLine(), "@AREA:NETMAIL");
}

TEST_F(ClassifyTest, ControlLinesOfARegisteredUsersFidoMessage) {
  struct Case {
    const char* what;
    const char* to;
    const char* text;
    const char *area, *addressee, *next_line;
  };
  // The @TO: line is the last one consumed, so the next line read is the first of the body. In
  // "see: @AREA:NO" the @ is the sixth character and does not count; four blanks put it fifth,
  // which does.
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
    const ExportRoute route = Classify(c.to, "XX1XX", c.text);
    EXPECT_TRUE(route.UserFound);
    EXPECT_EQ(route.MsgArea, c.area);
    EXPECT_EQ(route.MsgTo, c.addressee);
    EXPECT_EQ(route.MsgFrom, "John Miller");
    EXPECT_FALSE(route.IsNetmail);
    EXPECT_EQ(route.Counted, ExportCount::kEcho);
    EXPECT_EQ(NextLine(), c.next_line);
  }
}

// The search reads ahead in the file, so a failure must go back to the start of the text.
// Otherwise the message would be exported without its first lines. Addressee and sender also stay
// as the header gave them, without the call being turned into a name.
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
    const ExportRoute route = Classify("FIDO", "XX1XX", c.text);
    EXPECT_EQ(route.MsgArea, "PR_BAD");
    EXPECT_EQ(route.MsgTo, "FIDO");
    EXPECT_EQ(route.MsgFrom, "XX1XX");
    EXPECT_TRUE(route.UserFound);
    EXPECT_FALSE(route.IsNetmail);
    EXPECT_EQ(route.Counted, ExportCount::kNone);
    const std::string_view text = c.text;
    // With no line end in the text, find gives npos and substr takes the whole of it, so the empty
    // text expects an empty line.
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
    ExportCount counted;
  };
  // Mode 1 opens UUCP only, mode 2 UUCP2 only, mode 3 both and mode 0 neither. A closed gateway
  // leaves the address at zero and the message uncounted, but the addressee has been taken from
  // the @TO: line by then.
  const Case cases[] = {
      {"netmail", "0", "@AREA:NETMAIL\n@TO:Al (2:281/7)\n", true, false, "Al", 2, 281, 7,
       ExportCount::kNetmail},
      {"UUCP in mode 3", "3", "@AREA:UUCP\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       50, ExportCount::kEmail},
      {"UUCP in mode 1", "1", "@AREA:UUCP\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       50, ExportCount::kEmail},
      {"UUCP in mode 2", "2", "@AREA:UUCP\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0, 0,
       ExportCount::kNone},
      {"UUCP2 in mode 3", "3", "@AREA:UUCP2\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       60, ExportCount::kEmail},
      {"UUCP2 in mode 2", "2", "@AREA:UUCP2\n@TO:a@b.example\n", true, true, "a@b.example", 2, 280,
       60, ExportCount::kEmail},
      {"UUCP2 in mode 1", "1", "@AREA:UUCP2\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0,
       0, ExportCount::kNone},
      {"UUCP in mode 0", "0", "@AREA:UUCP\n@TO:a@b.example\n", false, false, "a@b.example", 0, 0, 0,
       ExportCount::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.Settings.UucpGateMode = c.mode;
    // Has a point, unlike the UUCP2 gateway's address, so that the checks on node 50 below can
    // tell whether the point and the text forms are carried over.
    config_.Settings.ElcomGate = {2, 280, 50, 1};
    const ExportRoute route = Classify("FIDO", "XX1XX", c.text);
    EXPECT_EQ(route.IsNetmail, c.netmail);
    EXPECT_EQ(route.IsEmail, c.email);
    EXPECT_EQ(route.MsgTo, c.addressee);
    EXPECT_EQ(route.DestAddr.Zone, c.zone);
    EXPECT_EQ(route.DestAddr.Net, c.net);
    EXPECT_EQ(route.DestAddr.Node, c.node);
    EXPECT_EQ(route.Counted, c.counted);
    if (c.email && c.node == 50) {
      EXPECT_EQ(route.DestAddr.Point, 1);
      EXPECT_EQ(route.DestAddr.PointText, "1");
      EXPECT_EQ(route.DestAddr.NodeText, "50");
    }
  }
}

// The area line is upper-cased for the search: ASCII letters only.
TEST_F(ClassifyTest, AreaTagIsUpperCasedInAsciiLettersOnly) {
  // "{" comes right after "z" in ASCII, so it catches a letter range that is one too wide. The two
  // bytes above 127 must come through unchanged.
  const ExportRoute route = Classify("FIDO", "XX1XX", "@area:Tarn.test-1 \x84\xE1z{a\n@TO:Al\n");
  EXPECT_EQ(route.MsgArea, "TARN.TEST-1 \x84\xE1Z{A");
}

}  // namespace
