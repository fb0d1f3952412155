// How an imported message is addressed on the packet side: the lookup of its
// addressee among the registered users and of its area among the listed
// areas decide the MAIL.IN type it is written under, and the two words of
// its MAIL.IN command line. Used by the import run only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "mail/packet_reader.h"

// The types a message is imported under. The number is the one its
// "* MSGTYPE: n" line shows, but mail for the sysop shows 3.
enum class MsgType {
  kListedArea = 1,        // echomail of a listed area, to nobody registered
  kListedAreaToUser = 2,  // echomail of a listed area, to a registered user
  kToUser = 3,            // any other message to a registered user who takes personal mail
  kPrivate = 4,           // to a packet address, in PR_PRIVATE or as netmail
  kToSysop = 5,           // netmail that no other type delivers, and mail for a user without
                          // personal mail
};

// What the "* MSGTYPE: n" line shows.
int MsgTypeNumber(MsgType type);

// Where an imported message goes on the packet side.
struct ImportAddressing {
  MsgType Type = MsgType::kListedArea;
  // The FtoPTypeCount it raises: a listed area's mail to a user who takes no
  // personal mail counts as a bulletin, mail for the sysop as type 3.
  int CountedIn = 1;
  std::string DestLine;    // the addressee word
  std::string SenderCall;  // the sender word
};

// The first line from its sixth character on, through TrimTail, when it is
// an AREA line or a kludge (for echomail the area tag after "AREA:").
std::string MsgArea(const PackedMessage& message);

// The type `message` is imported under and its command line's words;
// nothing for a message that stays undelivered (echomail of an unlisted
// area to nobody registered).
std::optional<ImportAddressing> AddressImportedMessage(const PackedMessage& message,
                                                       const Configuration& config);

// The sender's name as a word FBB takes as a sender and a reply can be
// addressed to: the name's ASCII letters and digits after transliteration
// (AsciiLettersAndDigits: "Jürgen Groß" -> "JurgenGross"), cut to 6
// ("Jurgen"). A name with none of them (Chinese, or empty) gives the
// sender's net and node: "F" + net + "N" + node where that fits into 6
// ("F280N7"), else "N" + node ("N1234"); the address is the
// MSGID's when the kludges ahead of the text hold one, else the packed
// message's origin. A word that equals, without regard to case, SYSOP,
// SERVER, the gateway's call (BbsCall) or its @-name (FidoMailTo) would
// pass for one of them on the BBS: it gets an "F" in front ("FSYSOP",
// "FSERVE", cut to 6 again).
std::string SenderWord(const PackedMessage& message, const MainSettings& settings);
// An addressee as a word FBB accepts: no dots (FBB drops such a message),
// then cut to `length`.
std::string AddresseeWord(std::string_view text, std::size_t length);

// "CALL@ROUTE" without a blank: a packet address given in a FidoNet to field.
bool IsCallAtBbs(std::string_view to);

// The UserCall of the last user whose UserRealname is `from` exactly;
// empty when none is.
std::string CallForName(const Configuration& config, std::string_view from);
