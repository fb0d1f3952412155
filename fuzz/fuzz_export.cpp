// The export direction on hostile export files: the input is FBBMAIL of a
// gateway whose registered users, areas and server files make every path
// reachable (control lines, netmail, both Internet gateways, the area table,
// every server command including ALL). Whatever it holds, the run ends
// normally, the outbound packet is complete with header texts of at most
// 35, 35 and 71 characters, MAIL.IN holds only complete messages, and
// nothing is left behind: no export file, lock, circular or unfinished
// packet. Server replies go to registered users only, each with a
// bulletin number of its own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "conversions/export_run.h"
#include "fuzz_support.h"
#include "support/test_configuration.h"
#include "support/test_gateway.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExportDir[] = "EXPORT";
constexpr char kOutbound[] = "OUT";
constexpr char kExportPath[] = "EXPORT/FBBMAIL";
constexpr std::size_t kLargestWrongSize = 5;
constexpr long kFirstBid = 101;

constexpr std::size_t kPacketHeaderSize = 58;
constexpr std::size_t kMessageFixedSize = 14;
constexpr std::size_t kDateSize = 20;
constexpr std::size_t kToMax = 35;
constexpr std::size_t kFromMax = 35;
constexpr std::size_t kSubjectMax = 71;

// The gateway 2:280/2 behind 2:280/1 of the export fixtures, for the BBS
// XX0BBS that the fixtures' local users call home, with both Internet
// gateways so that every e-mail route is reachable.
Configuration GatewayConfiguration() {
  Configuration config = TestConfiguration();
  MainSettings& s = config.Settings;
  s.OrigNode = 2;
  s.BbsCall = "XX0BBS";
  s.HRoute = "#NRW.DEU.EU";
  s.ExportDir = kExportDir;
  s.PktPutDir = kOutbound;
  s.UucpGateMode = "3";
  s.ElcomGate = {2, 280, 50, 0};
  s.ReservedGate = {2, 280, 60, 0};
  SetUser(config, 1, "XX1XX", "John Miller", "XX0BBS", "1");
  config.Users[1].PhoneNumber = "0123 456789";
  config.Users[1].Address = "Main Street 1";
  SetUser(config, 2, "XX3XX", "Anna  Berg", "XX9BBS", "1");
  SetUser(config, 3, "XX4XX", "Carl Dahl", "XX0BBS", "0");
  config.Users[4].PersonalMail = "1";
  config.FtoPAreas[1].EchoTag = "HAMRADIO";
  config.PtoFAreas[1] = {"PKT.BUL", "ALL,DX", "EU,WW"};
  config.PtoFAreas[2] = {"", "+", "+"};
  config.PtoFAreas[3] = {"PKT.ANY", "+", "WW"};
  config.PtoFAreaCount = 50;
  return config;
}

// The manual is there, the BBS information is not (its error reply), the
// log has one run.
void WriteServerFiles() {
  fuzz::WriteFile("TARNBR.MAN", "Tarnbridge manual\r\n/EX is not an end here\r\n");
  fuzz::WriteFile("TARNBR.LOG", "05 Mar 26 14:00 Export: 1 1 0 0 0\r\nImport: 0 0 0 0\r\n\r\n");
}

std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

// The length of the zero-ended text at `offset`, which must end within the
// packet and within `max` characters.
std::size_t ZeroEnded(const std::string& packet, std::size_t offset, std::size_t max,
                      std::string_view what) {
  const std::size_t zero = packet.find('\0', offset);
  fuzz::Check(zero != std::string::npos, "packet: a text runs past the end");
  fuzz::Check(zero - offset <= max, what);
  return zero - offset;
}

// Walks the packet message by message as a tosser does.
void CheckPacket(const std::string& packet) {
  fuzz::Check(packet.size() >= kPacketHeaderSize + 2, "packet: shorter than its header");
  fuzz::Check(WordAt(packet, 18) == 2, "packet: not type 2");
  std::size_t at = kPacketHeaderSize;
  for (;;) {
    fuzz::Check(at + 2 <= packet.size(), "packet: no end");
    const std::uint16_t type = WordAt(packet, at);
    if (type == 0) break;
    fuzz::Check(type == 2, "packet: a message of a type other than 2");
    at += kMessageFixedSize;
    fuzz::Check(at + kDateSize <= packet.size(), "packet: date cut off");
    fuzz::Check(packet[at + kDateSize - 1] == '\0', "packet: date not zero-ended");
    at += kDateSize;
    at += ZeroEnded(packet, at, kToMax, "packet: to text over 35 characters") + 1;
    at += ZeroEnded(packet, at, kFromMax, "packet: from text over 35 characters") + 1;
    at += ZeroEnded(packet, at, kSubjectMax, "packet: subject over 71 characters") + 1;
    at += ZeroEnded(packet, at, std::string::npos, "") + 1;
  }
  fuzz::Check(at + 2 == packet.size(), "packet: bytes after its end");
}

// The server answers only registered users, at their home BBS; what it
// returns goes to the sender's call (at the home BBS for a registered one)
// and to the sysop.
void CheckReplyAddressee(const Configuration& config, const fuzz::MailInMessage& reply) {
  const std::string_view command = reply.command;
  const bool returned = reply.subject.starts_with("Undelivered: ");
  if (returned && command.starts_with("SP SYSOP < SERVER $")) return;
  if (returned && command.starts_with("SP ") &&
      command.find(" < SERVER $") == command.find_first_of(" @", 3)) {
    return;
  }
  for (const UserRecord& user : config.Users) {
    if (user.UserCall.empty()) continue;
    if (command.starts_with("SP " + user.UserCall + " @ " + user.HomeBBS + " < SERVER $")) return;
  }
  fuzz::Fail("MAIL.IN: a server reply to someone who is not a registered user");
}

std::vector<fs::path> OutboundFiles() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kOutbound)) {
    files.push_back(entry.path());
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope scope;
  const Configuration config = GatewayConfiguration();
  fuzz::MakeDir(kOutbound);
  WriteServerFiles();
  fuzz::WriteFile(kExportPath, std::string_view(reinterpret_cast<const char*>(data), size));

  TestRun run(kFirstBid - 1);
  fuzz::RunExpecting([&] { run.Export(config); }, {0});

  fuzz::Check(!fuzz::Exists(kExportPath), "the export file was not deleted");
  fuzz::Check(!fuzz::Exists("EXPORT/FBBMAIL.lck"), "the export lock was left");
  fuzz::Check(!fuzz::Exists("gate_all.imp"), "the ALL circular was left");
  const std::vector<fs::path> outbound = OutboundFiles();
  if (size <= kLargestWrongSize) {
    fuzz::Check(outbound.empty(), "a packet from an export file that was deleted unread");
  } else {
    fuzz::Check(outbound.size() == 1, "not exactly one outbound file");
    fuzz::Check(outbound[0].extension() == ".pkt", "the outbound file is not a finished packet");
    CheckPacket(fuzz::ReadFile(outbound[0]));
  }
  const std::string mail_in = fuzz::ReadFile("mail.in");
  const auto replies = fuzz::CheckMailInComplete(mail_in);
  fuzz::CheckBids(replies, kFirstBid, config.Settings.BbsCall);
  for (const fuzz::MailInMessage& reply : replies) CheckReplyAddressee(config, reply);
  return 0;
}
