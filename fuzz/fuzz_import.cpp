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
#include "support/test_gateway.h"

namespace {

constexpr char kInbound[] = "INBOUND";
constexpr char kPacketPath[] = "INBOUND/00c0ffee.pkt";
constexpr long kFirstBid = 101;

// The gateway 2:280/1.0, the address the packets of the test fixtures go to.
void ConfigureGateway() {
  Settings.OrigZone = 2;
  Settings.OrigNet = 280;
  Settings.OrigNode = 1;
  Settings.DestZone = 2;
  Settings.DestNet = 280;
  Settings.DestNode = 100;
  Settings.BbsCall = "XX0BBS";
  Settings.HRoute = "#NRW.DEU.EU";
  Settings.BbsLocation = "Tarnbridge";
  Settings.FidoMailTo = "FIDO";
  Settings.PktGetDir = kInbound;
  Settings.MailInDir = "FBBIMP";
  SetUser(1, "XX1XX", "John Miller", "XX0BBS", "1");
  SetUser(2, "XX3XX", "Jane Roe", "XX9BBS", "0");
  SetUser(3, "DL1ABC", "Hans Muster", "XX0BBS", "1");
  Users[4].PersonalMail = "1";
  FtoPAreas[1].EchoTag = "PKT.BUL";
  FtoPAreas[2].EchoTag = "HAMRADIO";
  FtoPAreas[3].EchoTag = "PR_PRIVATE";
  PtoFAreaCount = 50;
}

std::uint16_t WordAt(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// Read straight from the header bytes: destNode, destNet, QDstZone,
// destPoint against the gateway's own address.
bool AddressedToGateway(const std::uint8_t* data, std::size_t size) {
  return size >= 58 && WordAt(data, 2) == Settings.OrigNode &&
         WordAt(data, 22) == Settings.OrigNet && WordAt(data, 36) == Settings.OrigZone &&
         WordAt(data, 52) == Settings.OrigPoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope scope;
  ConfigureGateway();
  fuzz::WriteFile(kPacketPath, std::string_view(reinterpret_cast<const char*>(data), size));

  TestRun run(kFirstBid - 1);
  fuzz::RunExpecting([&run] { run.Import(); }, {0});

  const bool converted = AddressedToGateway(data, size);
  fuzz::Check(
      fuzz::Exists(kPacketPath) != converted,
      converted ? "a packet to the gateway was not deleted" : "a foreign packet was deleted");
  fuzz::Check(converted || !fuzz::Exists("mail.in"), "MAIL.IN written for a foreign packet");
  const std::string mail_in = fuzz::ReadFile("mail.in");
  const auto messages = fuzz::CheckMailInComplete(mail_in);
  fuzz::CheckBids(messages, kFirstBid, Settings.BbsCall);
  int counted = 0;
  for (int type = 1; type <= 4; ++type) counted += run.counters.FtoPTypeCount[type];
  fuzz::Check(counted == static_cast<int>(messages.size()),
              "the type counters do not add up to the messages written");
  return 0;
}
