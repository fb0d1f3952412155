// Import addressing as a table: a packed message's addressee, sender and
// first line, against the gateway of import_test_setup.h (Jan Jansen and
// Kees de Vries take personal mail, Piet Puk does not; DUTCH.SYSOP and
// HAMRADIO are listed), give the MAIL.IN type, the counter it raises and
// the two words of the command line.
#include "conversions/import_addressing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "conversions/import_test_setup.h"
#include "mail/packet_reader.h"

namespace {

// Ahead of the text this kludge makes a row netmail: it names no listed area, so the addressee
// alone decides.
constexpr char kIntl[] = "\x01INTL 2:280/100 2:280/1";

// Sets just the addressee, the sender and the first line with its end; a test that needs the
// origin or leading kludges must fill them in afterwards.
PackedMessage Message(std::string to, std::string from, std::string first_line) {
  PackedMessage message;
  message.MsgTo = std::move(to);
  message.MsgFrom = std::move(from);
  message.FirstLine = std::move(first_line);
  message.FirstLineEnd = LineEnd::kCr;
  return message;
}

// Adds three users to the shared gateway: one whose call and route exceed 25 characters, and two
// of the same name, of whom entry 6 must win over entry 5.
TEST(ImportAddressingTest, AddresseeAreaAndUsersGiveTypeAndWords) {
  Configuration config = import_setup::ConfigureGateway();
  import_setup::SetUser(config, 4, "PA0LNG", "Long Route", "PI8LNG.#NBR.NLD.EU.EARTH", "1");
  import_setup::SetUser(config, 5, "PA5ONE", "Twin Name", "PI8ONE", "1");
  import_setup::SetUser(config, 6, "PA6TWO", "Twin Name", "PI8TWO", "1");
  struct Case {
    const char* name;
    PackedMessage message;
    std::optional<MsgType> type;  // nothing: not imported
    // Not simply the type's number: a listed area message to Piet Puk, who takes no personal mail,
    // is of type kListedAreaToUser but raises counter 1 and goes to the area's own address.
    int counted_in;
    // For a user this is call, " @ " and BBS route cut to 25 characters, so "PA0LNG @
    // PI8LNG.#NBR.NLD.EU.EARTH" stops after "NLD."; an address typed in the to field keeps all its
    // 33.
    std::string dest_line;
    // In a listed area the word comes from the sender's name, elsewhere from the user's call if
    // the sender is registered: Kees de Vries is "Keesde" in DUTCH.SYSOP but "PD0QRS" in netmail.
    // Personal mail plays no part here, as Piet Puk still gives "PA3XYZ".
    std::string sender_call;
  };
  // PR_PRIVATE is handled like netmail although it is not listed: what reaches no user goes to the
  // sysop or to a packet address. Any other unlisted area is imported just for a user who takes
  // personal mail, and otherwise gives no addressing at all.
  const Case cases[] = {
      {"listed area to all", Message("All", "Kees de Vries", "AREA:DUTCH.SYSOP"),
       MsgType::kListedArea, 1, "DUTCHS @ FIDO", "Keesde"},
      {"listed area to a user, any case", Message("JAN JANSEN", "Kees de Vries", "AREA:HAMRADIO"),
       MsgType::kListedAreaToUser, 2, "PA3ABC @ PI8ABC", "Keesde"},
      {"listed area to a user without personal mail",
       Message("piet puk", "Kees de Vries", "AREA:DUTCH.SYSOP"), MsgType::kListedAreaToUser, 1,
       "DUTCHS @ FIDO", "Keesde"},
      {"netmail to a user, from a user", Message("Jan Jansen", "Piet Puk", kIntl), MsgType::kToUser,
       3, "PA3ABC @ PI8ABC", "PA3XYZ"},
      {"netmail to a user without personal mail", Message("Piet Puk", "Somebody Else", kIntl),
       MsgType::kToSysop, 3, "SYSOP", "Somebo"},
      {"unlisted area to a user", Message("Kees de Vries", "Jan Jansen", "AREA:OTHER.AREA"),
       MsgType::kToUser, 3, "PD0QRS @ PI8QRS", "PA3ABC"},
      {"PR_PRIVATE to a user without personal mail",
       Message("Piet Puk", "Somebody Else", "AREA:PR_PRIVATE"), MsgType::kToSysop, 3, "SYSOP",
       "Somebo"},
      {"PR_PRIVATE to a packet address",
       Message("XX1XX @ XX2XX", "Kees de Vries", "AREA:PR_PRIVATE"), MsgType::kPrivate, 4,
       "XX1XX @ XX2XX", "PD0QRS"},
      {"unlisted area to nobody", Message("All", "Kees", "AREA:OTHER.AREA"), std::nullopt, 0, "",
       ""},
      {"netmail to a packet address", Message("XX8QRS@XX7ZZZ", "Kees de Vries", "For you"),
       MsgType::kPrivate, 4, "XX8QRS @ XX7ZZZ", "PD0QRS"},
      {"netmail to nobody", Message("Sysop", "Hans Muster", kIntl), MsgType::kToSysop, 3, "SYSOP",
       "HansMu"},
      {"netmail to a call and route with blanks", Message("XX8QRS @ XX7ZZZ", "Kees", kIntl),
       MsgType::kToSysop, 3, "SYSOP", "Kees"},
      {"an empty addressee matches no unused entry", Message("", "Kees", "Hi"), MsgType::kToSysop,
       3, "SYSOP", "Kees"},
      {"of two users of one name the later entry", Message("twin name", "Kees", kIntl),
       MsgType::kToUser, 3, "PA6TWO @ PI8TWO", "Kees"},
      {"a to text compared by its first 25 characters",
       Message("Jan Jansen               and more", "Kees", kIntl), MsgType::kToUser, 3,
       "PA3ABC @ PI8ABC", "Kees"},
      {"the addressee word cut to 25", Message("Long Route", "J. R. R. Tolkien", "AREA:HAMRADIO"),
       MsgType::kListedAreaToUser, 2, "PA0LNG @ PI8LNG.#NBR.NLD.", "JRRTol"},
      {"a packet address kept whole",
       Message("XX8QRS@XX7ZZZ.#NBR.NLD.EU.EARTH", "joe@home\x01x", "AREA:PR_PRIVATE"),
       MsgType::kPrivate, 4, "XX8QRS @ XX7ZZZ.#NBR.NLD.EU.EARTH", "joehom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ImportAddressing> addressing = AddressImportedMessage(c.message, config);
    // ASSERT rather than EXPECT, because a mismatch must end the test before an empty optional is
    // dereferenced below.
    ASSERT_EQ(addressing.has_value(), c.type.has_value());
    // Both sides are empty here, so the row's remaining columns are placeholders and are not
    // compared.
    if (!addressing) continue;
    EXPECT_EQ(addressing->Type, *c.type);
    EXPECT_EQ(addressing->CountedIn, c.counted_in);
    EXPECT_EQ(addressing->DestLine, c.dest_line);
    EXPECT_EQ(addressing->SenderCall, c.sender_call);
  }
}

// Mail to a user and mail to the sysop share number 3, so the number cannot be turned back into a
// MsgType.
TEST(ImportAddressingTest, MsgTypeNumberIsTheTypeButTheSysopsIsThree) {
  EXPECT_EQ(MsgTypeNumber(MsgType::kListedArea), 1);
  EXPECT_EQ(MsgTypeNumber(MsgType::kListedAreaToUser), 2);
  EXPECT_EQ(MsgTypeNumber(MsgType::kToUser), 3);
  EXPECT_EQ(MsgTypeNumber(MsgType::kPrivate), 4);
  EXPECT_EQ(MsgTypeNumber(MsgType::kToSysop), 3);
}

// Only an AREA line or a kludge names an area: a first line of text does not.
TEST(ImportAddressingTest, MsgAreaIsTheFirstLineFromItsSixthCharacter) {
  // "AREA:" and "\x01INTL" are both five characters long, so the area starts right after them; for
  // the kludge that keeps the blank before the address. Trailing blanks and tabs are dropped, and
  // a line with nothing after its fifth character gives an empty area.
  const struct {
    const char* first_line;
    const char* area;
  } cases[] = {
      {"AREA:HAMRADIO", "HAMRADIO"},
      {"AREA:HAMRADIO  \t", "HAMRADIO"},
      {kIntl, " 2:280/100 2:280/1"},
      {"AREA:", ""},
      {"\x01", ""},
      {"Hello there, Jan", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MsgArea(Message("All", "Kees", c.first_line)), c.area) << c.first_line;
  }
}

}  // namespace

namespace {

// The gateway is PI1TBG, its @-name FIDO; the packed message comes from
// 2:280/1 unless a MSGID ahead of the text names its author.
TEST(ImportAddressingTest, SenderWordIsAsciiNeverEmptyNeverReserved) {
  const Configuration config = import_setup::ConfigureGateway();
  struct Case {
    const char* name;
    std::string from;
    // Raw kludge lines, each opened by ^A and closed by a carriage return; the MSGID need not be
    // the first of them.
    std::string kludges;
    // At most six characters. The address form must fit whole: 2:28/5.1 gives "F28N5" without the
    // point, while "F5020N1234" would be too long and shrinks to "N1234".
    std::string word;
  };
  // The name is reduced to ASCII letters and digits before it is compared with the reserved words,
  // so "P.I. 1-T.B.G." becomes "PI1TBG", matches the gateway's call, gets an F in front and is cut
  // to "FPI1TB". An address is used when the name leaves nothing, first the MSGID's, then the
  // packed message's.
  const Case cases[] = {
      {"letters and digits of the name, cut to 6", "Kees de Vries", "", "Keesde"},
      {"accents dropped, sharp s spelt out", "J\x81rgen Gro\xE1", "", "Jurgen"},
      {"sharp s at the start", "\xE1ss", "", "ssss"},
      {"punctuation drops out", "O'Neil-Smith", "", "ONeilS"},
      {"a dot or @ goes", "k.h@home", "", "khhome"},
      {"no letter: the packed message's net and node", "\xC9\xCD\xBB ????", "", "F280N1"},
      {"empty: the MSGID's address", "", "\x01MSGID: 2:28/5.1@fidonet 1a2b3c4d\r", "F28N5"},
      {"too long for F..N..: N and the node", "", "\x01PID: X\r\x01MSGID: 2:5020/1234 1a2b\r",
       "N1234"},
      {"a MSGID without an address: the packed origin", "", "\x01MSGID: abc 1a2b\r", "F280N1"},
      {"SYSOP in any case is marked", "SysOp", "", "FSysOp"},
      {"SERVER is marked and cut", "Server", "", "FServe"},
      {"a name that becomes the gateway's call", "P.I. 1-T.B.G.", "", "FPI1TB"},
      {"the @-name", "fido", "", "Ffido"},
      {"a longer name is no reserved word", "Sysop Meier", "", "SysopM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackedMessage message = Message("All", c.from, "AREA:HAMRADIO");
    // The last fallback, which gives "F280N1" when neither the name nor a MSGID yields a word.
    message.MsgOrigNet = 280;
    message.MsgOrigNode = 1;
    message.LeadingKludges = c.kludges;
    // Only the settings are passed, not the users, so a registered name such as Kees de Vries
    // gives letters of the name here and not a call.
    EXPECT_EQ(SenderWord(message, config.Settings), c.word);
  }
}

}  // namespace
