// Every message fed to the gateway in either direction, counted where it
// came out: in the packets the mailer took from the outbound directory and
// in the MAIL.IN files FBB imported. A message that arrives twice is a
// fault as much as one that never arrives: FBB keeps both copies under
// their different bulletin ids, and a tosser cannot tell a re-exported
// message by its new MSGID.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/crash_gateway.h"

namespace crash {

// One direction's messages.
struct Tally {
  int fed = 0;
  std::vector<std::string> lost;     // what never arrived
  std::vector<std::string> doubled;  // what arrived more than once, with how often
  int extra_copies = 0;              // over all doubled messages
};

struct DeliveryCount {
  Tally exported;  // FBBMAIL into packets
  Tally imported;  // inbound packets into MAIL.IN
  Tally answers;   // the server's answers into MAIL.IN
  // Anything else that would lose mail: a file the peer could not read, a
  // MSGID or a bulletin id on two messages (the tosser or FBB drops the
  // second).
  std::vector<std::string> faults;

  bool ExactlyOnce() const;
  // A line for each direction ("exported: N fed, L lost, D doubled (E extra
  // copies)"), then one for each finding.
  std::string Report() const;
};

// `packets` are the bytes of every outbound packet, `mail_ins` the text of
// every MAIL.IN FBB imported.
DeliveryCount CountDeliveries(const Expectations& fed, const std::vector<std::string>& packets,
                              const std::vector<std::string>& mail_ins);

// Mail that a run which completed should have delivered and that is still
// on its way below `root`: what WorkLeft names, a working MAIL.IN, a
// MAIL.IN FBB has not taken. Each is one line.
std::vector<std::string> MailOnItsWay(const std::filesystem::path& root);
// The inbound packets set aside as ".bad", which no run takes up again.
std::vector<std::string> PacketsSetAside(const std::filesystem::path& root);

}  // namespace crash
