/*
 * Feeds MessageTrail and the address parser with literal lines and checks the answers against
 * tables of cases. A trail is made for the own node 280/100, takes kludges, an origin line or a
 * closing block, and is then asked for the author's address, the MSGID or whether the path holds
 * that node. Clear must leave nothing behind, so the tests call it on a trail that has already
 * taken lines. Addresses are compared as text, in which the point is written even when it is 0.
 */
#include "mail/message_trail.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(MessageTrailTest, AddressTextsParseOnlyWhole) {
  struct Case {
    const char* text;
    std::optional<std::string> parsed;  // as FidoAddressText writes it
  };
  // A text without a point gets point 0, a domain after @ is dropped, and leading zeros change
  // nothing. 65535 passes in each part, while 65536 as a zone is refused, and so is a text with
  // anything left over behind the number.
  const Case cases[] = {
      {"2:246/7", "2:246/7.0"},
      {"2:246/7.1", "2:246/7.1"},
      {"2:246/7.1@fidonet", "2:246/7.1"},
      {"21:1/101@fsxnet", "21:1/101.0"},
      {"65535:65535/65535.65535", "65535:65535/65535.65535"},
      {"65536:1/1", std::nullopt},
      {"2:00000246/7", "2:246/7.0"},
      {"2:4294967302/7", std::nullopt},  // 2^32 + 6 must not wrap round to 6
      {"246/7", std::nullopt},
      {"2:246", std::nullopt},
      {"2:246/7x", std::nullopt},
      {"2:246/7.", std::nullopt},
      {"", std::nullopt},
      {"-2:246/7", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FidoAddress> address = ParseFidoAddressText(c.text);
    // Stopping here on a mismatch keeps *c.parsed below from being read while it is empty.
    ASSERT_EQ(address.has_value(), c.parsed.has_value());
    if (address) {
      EXPECT_EQ(FidoAddressText(*address), *c.parsed);
    }
  }
}

// The author's address from the lines a message's text holds, in the order
// of precedence: MSGID, origin line, then (netmail) INTL and FMPT over the
// packed message's origin.
TEST(MessageTrailTest, AuthorAddressComesFromTheBestLineThereIs) {
  struct Case {
    const char* name;
    bool is_echo;
    std::vector<std::string> kludges;
    std::string origin;  // empty: none
    std::optional<std::string> address;
    std::string msgid;
  };
  const Case cases[] = {
      {"MSGID wins",
       true,
       {"MSGID: 2:246/7.3 1a2b3c4d"},
       " * Origin: Far (2:999/9)",
       "2:246/7.3",
       "2:246/7.3 1a2b3c4d"},
      {"MSGID with a domain",
       true,
       {"MSGID: 2:246/7@fidonet 0badcafe"},
       "",
       "2:246/7.0",
       "2:246/7@fidonet 0badcafe"},
      {"MSGID without an address, origin line",
       true,
       {"MSGID: <1@example.org> 12345678"},
       " * Origin: Tarnstadt (Home) BBS (2:280/5.1)",
       "2:280/5.1",
       "<1@example.org> 12345678"},
      {"origin line without parentheses", true, {}, " * Origin: Somewhere", std::nullopt, ""},
      {"echomail with nothing", true, {"PID: X 1"}, "", std::nullopt, ""},
      {"netmail: INTL and FMPT", false, {"INTL 2:280/100 3:633/2", "FMPT 4"}, "", "3:633/2.4", ""},
      {"netmail: the packed origin", false, {}, "", "2:500/1.0", ""},
      {"netmail: MSGID over INTL",
       false,
       {"INTL 2:280/100 3:633/2", "MSGID: 1:1/1 1"},
       "",
       "1:1/1.0",
       "1:1/1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageTrail trail(280, 100);
    // If Clear left this MSGID behind, the case of echomail with nothing would give 9:9/9.0
    // instead of no address.
    trail.TakeKludge("MSGID: 9:9/9 stale");
    trail.Clear();
    for (const std::string& line : c.kludges) trail.TakeKludge(line);
    if (!c.origin.empty()) trail.TakeOriginLine(c.origin);
    // 500, 1 and 2 are the packed message's net, node and zone, which give 2:500/1.0 when netmail
    // has no better line. Of INTL's two addresses the second is the author's, and FMPT adds the
    // point: 3:633/2 and 4 make 3:633/2.4.
    const std::optional<FidoAddress> address = trail.AuthorAddress(c.is_echo, 500, 1, 2);
    ASSERT_EQ(address.has_value(), c.address.has_value());
    if (address) {
      EXPECT_EQ(FidoAddressText(*address), *c.address);
    }
    EXPECT_EQ(trail.Msgid(), c.msgid);
  }
}

TEST(MessageTrailTest, PathHoldsTheOwnNodeInAnyOfItsForms) {
  struct Case {
    const char* block;
    bool own;
  };
  // A bare number takes the net of the entry before it, so "280/1 100" holds 280/100. Net and node
  // must match in the same entry: 281/100 followed by 280/1 has both numbers, but not the own
  // node.
  const Case cases[] = {
      {"SEEN-BY: 280/1 100\r\x01PATH: 280/1\r", false},
      {"SEEN-BY: 280/1 100\r\x01PATH: 280/100 1\r", true},
      {"\x01PATH: 280/1 100\r", true},
      {"\x01PATH: 281/100\r\x01PATH: 280/1 5\r", false},
      {"\x01PATH: 281/100\r\x01PATH: 280/5 100\r", true},
      {"\x01PATH: 2:280/100\r", true},
      {"\x01PATH: 100/280\r", false},
      // SEEN-BY names the nodes that have it, not those it went through.
      {"SEEN-BY: 280/100\r\x01PATH: 280/1\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    MessageTrail trail(280, 100);
    trail.TakeClosingBlock(c.block);
    EXPECT_EQ(trail.PathHoldsOwnNode(), c.own);
    trail.Clear();
    EXPECT_FALSE(trail.PathHoldsOwnNode());
  }
}

}  // namespace
