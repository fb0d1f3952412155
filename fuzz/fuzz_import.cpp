// The import direction on hostile packets: the input is one inbound packet
// of a gateway with listed areas and registered users. Whatever it holds,
// the run ends normally, MAIL.IN holds only complete messages, and the
// packet is deleted exactly when its header names the gateway. Every message
// written is counted under its type and has a bulletin number of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "conversions/import_run.h"
#include "fuzz_support.h"
#include "support/test_configuration.h"
#include "support/test_gateway.h"

namespace {

constexpr char kInbound[] = "INBOUND";
constexpr char kPacketPath[] = "INBOUND/00c0ffee.pkt";
constexpr long kFirstBid = 101;

// The gateway 2:280/1.0, the address the packets of the test fixtures go to,
// for the BBS XX0BBS that the fixtures' local users call home.
Configuration GatewayConfiguration() {
  Configuration config = TestConfiguration();
  MainSettings& s = config.Settings;
  s.OrigNode = 1;
  s.DestNode = 100;
  s.BbsCall = "XX0BBS";
  s.HRoute = "#NRW.DEU.EU";
  s.PktGetDir = kInbound;
  s.MailInDir = "FBBIMP";
  SetUser(config, 1, "XX1XX", "John Miller", "XX0BBS", "1");
  SetUser(config, 2, "XX3XX", "Jane Roe", "XX9BBS", "0");
  SetUser(config, 3, "DL1ABC", "Hans Muster", "XX0BBS", "1");
  config.Users[4].PersonalMail = "1";
  config.FtoPAreas[1].EchoTag = "PKT.BUL";
  config.FtoPAreas[2].EchoTag = "HAMRADIO";
  config.FtoPAreas[3].EchoTag = "PR_PRIVATE";
  config.PtoFAreaCount = 50;
  return config;
}

std::uint16_t WordAt(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// Read straight from the header bytes: destNode, destNet, QDstZone,
// destPoint against the gateway's own address.
bool AddressedToGateway(const MainSettings& s, const std::uint8_t* data, std::size_t size) {
  return size >= 58 && WordAt(data, 2) == s.OrigNode && WordAt(data, 22) == s.OrigNet &&
         WordAt(data, 36) == s.OrigZone && WordAt(data, 52) == s.OrigPoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope scope;
  const Configuration config = GatewayConfiguration();
  fuzz::WriteFile(kPacketPath, std::string_view(reinterpret_cast<const char*>(data), size));

  TestRun run(kFirstBid - 1);
  fuzz::RunExpecting([&] { run.Import(config); }, {0});

  const bool converted = AddressedToGateway(config.Settings, data, size);
  fuzz::Check(
      fuzz::Exists(kPacketPath) != converted,
      converted ? "a packet to the gateway was not deleted" : "a foreign packet was deleted");
  fuzz::Check(converted || !fuzz::Exists("mail.in"), "MAIL.IN written for a foreign packet");
  const std::string mail_in = fuzz::ReadFile("mail.in");
  const auto messages = fuzz::CheckMailInComplete(mail_in);
  // The ids of the gateway's own echomail come back are skipped, the
  // last of them perhaps behind the last message written.
  fuzz::CheckBids(messages, kFirstBid, config.Settings.BbsCall, run.counters.FtoPLoopCount);
  int counted = 0;
  for (int type = 1; type <= 4; ++type) counted += run.counters.FtoPTypeCount[type];
  fuzz::Check(counted == static_cast<int>(messages.size()),
              "the type counters do not add up to the messages written");
  return 0;
}
