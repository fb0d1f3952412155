// Writes the binary files of the demo working directory: the four
// configuration files, through the gateway's own save code so that they always
// follow the record layouts, and an inbound packet from the uplink, built from
// the packet layout. The text files beside them (FBBMAIL, the sysop's texts,
// GATE_BID.BIN) are kept by hand in examples/demo.
//
//   tarnbridge_make_demo DIRECTORY
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "mail/packet_layout.h"
#include "platform/files.h"
#include "platform/run_error.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The gateway 2:280/100 (partner call DB0FID in FBB), its uplink 2:280/1, and the BBS DB0TRB
// beside it.
constexpr Word kZone = 2;
constexpr Word kNet = 280;
constexpr Word kGatewayNode = 100;
constexpr Word kUplinkNode = 1;

// The layout a sysop would have: FBB's directories and the mailer's, all
// relative to the working directory. The settings' masks store them upper-case.
constexpr const char* kDirectories[] = {"fido/in", "fido/out", "fbb/import", "fbb/export"};
constexpr std::string_view kInboundPacket = "FIDO\\IN\\0A1B2C3D.PKT";

void FillSettings(MainSettings& s) {
  s.OrigZone = kZone;
  s.OrigNet = kNet;
  s.OrigNode = kGatewayNode;
  s.DestZone = kZone;
  s.DestNet = kNet;
  s.DestNode = kUplinkNode;
  s.BbsCall = "DB0FID";
  s.HRoute = "DB0FID.#NRW.DEU.EU";
  s.BbsLocation = "Tarnstadt";
  s.PktGetDir = "FIDO\\IN";
  s.PktPutDir = "FIDO\\OUT";
  s.MailInDir = "FBB\\IMPORT";
  s.ExportDir = "FBB\\EXPORT";
  // The gateway adds no address of its own to the origin line.
  s.Origin = "DB0TRB packet radio gateway, Tarnstadt (2:280/100)";
  s.UucpGateMode = "3";
  s.ElcomGate = {kZone, kNet, 901, 0};
  s.ReservedGate = {kZone, kNet, 902, 0};
  s.FidoMailTo = "FIDO";
}

void FillUsers(Configuration& config) {
  config.Users[1] = {"DL1ABC", "Peter Brandt", "DB0TRB",
                     "1",      "0211-555012",  "Lindenweg 3, Tarnstadt"};
  config.Users[2] = {"DK2XY", "Anna Schulz", "DB0TRB",
                     "1",     "0211-555034", "Am Markt 12, Tarnstadt"};
  // Reads packet mail through FidoNet: FidoNet mail for him is not routed to his call.
  config.Users[3] = {"DG3MNO", "Karl Weber", "DB0ABC", "0", "", "Bergstrasse 8, Nordheim"};
}

void FillAreas(Configuration& config) {
  config.FtoPAreas[1].EchoTag = "PACKET.GER";
  config.FtoPAreas[2].EchoTag = "AMSAT.GER";
  config.FtoPAreas[3].EchoTag = "HAMRADIO";
  config.PtoFAreas[1] = {"PACKET.GER", "PACKET,TCPIP,DIGI", "DL,EU,WW"};
  config.PtoFAreas[2] = {"AMSAT.GER", "AMSAT,SAT,KEPLER", "DL,EU,WW"};
  config.PtoFAreas[3] = {"HAMRADIO", "ALL,DX,CONTEST", "DL,EU,WW"};
}

// The names as the documentation spells them: the save code replaces an
// existing file under its own spelling, and would name a new one in lower case.
void SaveConfiguration(const Configuration& config) {
  for (const char* name : {"GATE_BBS.CFG", "GATE_USR.CFG", "GATE_ARP.CFG", "GATE_ARF.CFG"}) {
    std::ofstream placeholder(name, std::ios::binary);
  }
  SaveMainSettings(config);
  SaveUsers(config);
  SaveAreaLists(config);
}

// A packet as the uplink's tosser writes one for its linked node, the gateway.
Bytes PacketHeader() {
  using namespace packet_layout;
  Bytes header(kHeaderSize, 0);
  PutWord(header, kOrigNode, kUplinkNode);
  PutWord(header, kDestNode, kGatewayNode);
  PutWord(header, kYear, 2026);
  PutWord(header, kMonth, 11);  // December
  PutWord(header, kDay, 20);
  PutWord(header, kHour, 18);
  PutWord(header, kMinute, 45);
  PutWord(header, kSecond, 0);
  PutWord(header, kPacketType, kPacketTypeValue);
  PutWord(header, kOrigNet, kNet);
  PutWord(header, kDestNet, kNet);
  PutWord(header, kQOrigZone, kZone);
  PutWord(header, kQDestZone, kZone);
  PutWord(header, kCapValid, kCapValidValue);
  PutWord(header, kCapWord, kCapWordValue);
  PutWord(header, kOrigZone, kZone);
  PutWord(header, kDestZone, kZone);
  return header;
}

struct PackedMessage {
  Word orig_net, orig_node;
  Word attribute;
  std::string_view date, to, from, subject;
  std::string text;  // lines joined by CR
};

constexpr Word kPrivate = 0x0001;

void AppendZeroEnded(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void AppendMessage(Bytes& out, const PackedMessage& m) {
  using namespace packet_layout;
  Bytes fixed(kMessageFixedSize, 0);
  PutWord(fixed, kMsgType, kMessageTypeValue);
  PutWord(fixed, kMsgOrigNode, m.orig_node);
  PutWord(fixed, kMsgDestNode, kGatewayNode);
  PutWord(fixed, kMsgOrigNet, m.orig_net);
  PutWord(fixed, kMsgDestNet, kNet);
  PutWord(fixed, kMsgAttribute, m.attribute);
  out.insert(out.end(), fixed.begin(), fixed.end());
  Bytes date(kDateFieldSize, 0);
  std::copy(m.date.begin(), m.date.end(), date.begin());
  out.insert(out.end(), date.begin(), date.end());
  AppendZeroEnded(out, m.to);
  AppendZeroEnded(out, m.from);
  AppendZeroEnded(out, m.subject);
  AppendZeroEnded(out, m.text);
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += '\r';
  }
  return text;
}

// An echo of a listed area to All, a netmail to a registered user, and an
// echo of an area the gateway does not list that names a registered user:
// the personal mail scan delivers it all the same.
Bytes InboundPacket() {
  Bytes packet = PacketHeader();
  AppendMessage(
      packet,
      {kNet, kUplinkNode, 0, "20 Dec 26  18:30:00", "All", "Hans Meier",
       "New digipeater on the Tarnberg",
       Lines({"AREA:PACKET.GER", "\x01MSGID: 2:246/5 6b1c0e42", "Hello all,", "",
              "the new digipeater on the Tarnberg is on the air since Saturday: 438.300 MHz, "
              "9600 baud. It links to DB0TRB every ten minutes; signal reports are welcome.",
              "", "73, Hans", "", "---", " * Origin: Nordheim Point (2:246/5)",
              "SEEN-BY: 246/5 280/1 100", "\x01PATH: 246/5 280/1"})});
  AppendMessage(packet, {246, 7, kPrivate, "20 Dec 26  18:36:12", "Peter Brandt", "Jan de Vries",
                         "Your question about the gateway",
                         Lines({"\x01INTL 2:280/100 2:246/7", "\x01MSGID: 2:246/7 2f4a9c11",
                                "Hello Peter,", "",
                                "yes, you can reach me from the packet side: send your message "
                                "to FIDO and",
                                "put these two lines at the top of its text:", "", "@AREA:NETMAIL",
                                "@TO:Jan de Vries (2:246/7)", "", "Jan", "", "---"})});
  AppendMessage(packet, {kNet, kUplinkNode, 0, "20 Dec 26  18:41:55", "Anna Schulz", "Tom Berger",
                         "Field day in June",
                         Lines({"AREA:HAM.TALK", "\x01MSGID: 2:246/9 0c3d5e7f", "Hi Anna,", "",
                                "are you and the Tarnstadt club in for the field day on the "
                                "Nordheim hill again?",
                                "", "Tom", "", "---", " * Origin: Tom's Point (2:246/9)",
                                "SEEN-BY: 246/5 9 280/1 100", "\x01PATH: 246/9 280/1"})});
  packet.insert(packet.end(), packet_layout::kEndOfPacketZeros, 0);
  return packet;
}

void WriteInboundPacket() {
  const Bytes packet = InboundPacket();
  ByteWriter writer;
  writer.Create(kInboundPacket);
  writer.Write(packet);
  writer.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tarnbridge_make_demo DIRECTORY\n", stderr);
    return 2;
  }
  const fs::path target = argv[1];
  std::error_code error;
  for (const char* dir : kDirectories) fs::create_directories(target / dir, error);
  if (error || chdir(target.c_str()) != 0) {
    std::fprintf(stderr, "tarnbridge_make_demo: cannot use %s\n", target.c_str());
    return 1;
  }
  try {
    Configuration config;
    FillSettings(config.Settings);
    FillUsers(config);
    FillAreas(config);
    SaveConfiguration(config);
    WriteInboundPacket();
  } catch (const RunError& e) {
    std::fprintf(stderr, "tarnbridge_make_demo: run-time error %d (%s)\n", e.code(),
                 std::strerror(e.os_error()));
    return 1;
  }
  return 0;
}
