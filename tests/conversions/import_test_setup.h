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
#include "support/test_configuration.h"
#include "support/test_gateway.h"

namespace import_setup {

inline const import_bytes::Node kGateway{2, 280, 100, 0};
inline const import_bytes::Node kUplink{2, 280, 1, 0};
inline constexpr char kInbound[] = "INBOUND";
inline constexpr char kFbbImport[] = "FBBIMP";

using ::SetUser;

// Also puts the machine back to its start.
inline Configuration ConfigureGateway() {
  ResetTestGateway({1996, 3, 5, 14, 7, 0});
  // TestConfiguration's gateway is kGateway behind kUplink.
  Configuration config = TestConfiguration();
  MainSettings& s = config.Settings;
  // The BBS and location the expected MAIL.IN lines name.
  s.BbsCall = "PI1TBG";
  s.HRoute = "#NBR.NLD.EU";
  s.BbsLocation = "Tarnbridge";
  s.PktGetDir = kInbound;
  s.MailInDir = kFbbImport;
  SetUser(config, 1, "PA3ABC", "Jan Jansen", "PI8ABC", "1");
  SetUser(config, 2, "PA3XYZ", "Piet Puk", "PI8XYZ", "0");
  SetUser(config, 3, "PD0QRS", "Kees de Vries", "PI8QRS", "1");
  config.FtoPAreas[1].EchoTag = "DUTCH.SYSOP";
  config.FtoPAreas[2].EchoTag = "HAMRADIO";
  return config;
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
