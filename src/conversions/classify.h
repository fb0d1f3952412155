// Address classification of a message exported by FBB: echomail area,
// netmail, Internet mail, or the markers PR_BAD and PR_UNKNOWN.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "conversions/export_reader.h"
#include "mail/remembered_senders.h"
#include "platform/files.h"
#include "platform/types.h"

struct FidoDestination {
  Word Zone = 0, Net = 0, Node = 0, Point = 0;
  std::string ZoneText, NetText, NodeText, PointText;  // at most 10 each
};

// Which of the export run's counts a message raises: at most one.
enum class ExportCount {
  kNone,
  kPacket,   // PtoFPacketCount: addressed through the area table
  kEcho,     // PtoFEchoCount
  kNetmail,  // PtoFNetmailCount
  kEmail,    // PtoFEmailCount
};

// Why a private message goes back to its sender instead of into a packet:
// private text is never published in an echo area.
enum class Undelivered {
  kNo,
  kNobodyTakes,       // no area, address or answer takes it (PR_UNKNOWN, PR_BAD)
  kNotRegistered,     // FidoNet mail, an answer included, from an unregistered sender
  kNobodyRemembered,  // an answer at the gateway's call to a word nobody wrote as
};

// Where a message goes and the names it is written with.
struct ExportRoute {
  std::string MsgArea;  // for netmail and e-mail the control line's area
  bool IsNetmail = false;
  bool IsEmail = false;      // netmail to an Internet gateway
  FidoDestination DestAddr;  // when IsNetmail
  std::string MsgTo;         // the addressee (the e-mail address)
  std::string MsgFrom;       // the sender's name or call
  bool UserFound = false;    // sent by a registered user
  ExportCount Counted = ExportCount::kNone;
  // An answer to a remembered FidoNet author, as netmail: the MSGID it
  // answers, empty when the author's message had none.
  bool IsReply = false;
  std::string ReplyMsgid;
  Undelivered Returned = Undelivered::kNo;
};

// Called with the export file after the subject line. It stands after the
// control lines on return when they address the message, and after the
// subject line again otherwise (PR_BAD and every returned message included).
ExportRoute ClassifyMessage(const ExportMessage& message, const Configuration& config,
                            const RememberedSenders& senders, TextReader& file);

// SP and ST: mail for one reader.
bool IsPrivateMessage(const ExportMessage& message);
// A message this gateway imported itself (its bulletin id ends in "_" and
// the gateway's call), come back by one of FBB's forward rules.
bool IsOwnImport(const ExportMessage& message, const Configuration& config);

// The calls of registered users in the names replaced by their real names.
void MapCallsToNames(const Configuration& config, std::string& to, std::string& from);

// The FidoNet address in a netmail's addressee: "Name (Zone:Net/Node.Point)".
struct FidoAddressParse {
  std::string MsgTo;  // the name in front of the "("
  FidoDestination DestAddr;
  bool IsNetmail = false;  // zone, net and node all given
};
FidoAddressParse ParseFidoAddress(std::string_view to);

// FoundUser for a sender's call: the first user whose UserCall it is, 0
// for none (UserFound false). An unused entry (empty UserCall) is nobody's.
// The server looks up its requesters the same way.
int FindRegisteredSender(const Configuration& config, std::string_view call);
