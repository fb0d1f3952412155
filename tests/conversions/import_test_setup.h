// The gateway the import tests run: node 2:280/100 behind uplink 2:280/1,
// three registered users, two listed areas, a virtual clock at 5 March 1996
// 14:07 (routing stamp 960305/1307Z); a TestRun hands out bulletin numbers
// from 101 on.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "conversions/import_packet_bytes.h"
#include "conversions/import_run.h"
#include "platform/clock.h"
#include "platform/screen/presentation.h"
#include "support/global_state.h"
#include "support/test_gateway.h"

namespace import_setup {

inline const import_bytes::Node kGateway{2, 280, 100, 0};
inline const import_bytes::Node kUplink{2, 280, 1, 0};
inline constexpr char kInbound[] = "INBOUND";
inline constexpr char kFbbImport[] = "FBBIMP";

using ::SetUser;

inline void ConfigureGateway() {
  ResetTestGateway({1996, 3, 5, 14, 7, 0});
  Settings.OrigZone = kGateway.zone;
  Settings.OrigNet = kGateway.net;
  Settings.OrigNode = kGateway.node;
  Settings.OrigPoint = kGateway.point;
  Settings.DestZone = kUplink.zone;
  Settings.DestNet = kUplink.net;
  Settings.DestNode = kUplink.node;
  Settings.BbsCall = "PI1TBG";
  Settings.HRoute = "#NBR.NLD.EU";
  Settings.BbsLocation = "Tarnbridge";
  Settings.FidoMailTo = "FIDO";
  Settings.PktGetDir = kInbound;
  Settings.MailInDir = kFbbImport;
  SetUser(1, "PA3ABC", "Jan Jansen", "PI8ABC", "1");
  SetUser(2, "PA3XYZ", "Piet Puk", "PI8XYZ", "0");
  SetUser(3, "PD0QRS", "Kees de Vries", "PI8QRS", "1");
  FtoPAreas[1].EchoTag = "DUTCH.SYSOP";
  FtoPAreas[2].EchoTag = "HAMRADIO";
}

// One MAIL.IN message as FBB is to read it, from its pieces.
inline std::string MailInMessage(std::string_view command, std::string_view subject,
                                 std::string_view bid, std::string_view area_line,
                                 std::string_view type_line, std::string_view body) {
  std::string m;
  m += std::string(command) + "\r\n" + std::string(subject) + "\r\n";
  m += "R:960305/1307Z @:#NBR.NLD.EU #:" + std::string(bid) +
       " [Tarnbridge] Tarnlink $:" + std::string(bid) + "_PI1TBG\r\n\r\n";
  m += std::string(area_line) + "\r\n" + std::string(type_line) + "\r\n\r\n";
  m += std::string(body) + "\r\n/EX\r\n";
  return m;
}

}  // namespace import_setup
