#include "conversions/import_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "conversions/body_conversion.h"
#include "conversions/import_addressing.h"
#include "conversions/safe_point.h"
#include "mail/message_state.h"
#include "mail/packet_reader.h"
#include "mail/run_report.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

std::string ToUpper;
std::string MsgDate;
bool IsEcho = false;
bool AreaListed = false;
char MsgType = kNoMsgType;
std::string DestLine;
std::string SenderCall;

namespace {

constexpr std::size_t kToUpperLength = 25;
constexpr std::size_t kAreaOffset = 5;
constexpr char kPrivateArea[] = "PR_PRIVATE";

// Where the run's messages go: the MAIL.IN writer, their bulletin numbers
// and their counts; and what the run shows.
struct ImportOutput {
  MailInWriter& mail_in;
  BidCounter& bids;
  ImportCounters& counters;
  RunReport& report;
};

std::string PacketPath(const Configuration& config, const std::string& name) {
  return config.Settings.PktGetDir + "\\" + name;
}

// Whoever delivered the packet chose its name: its bytes are shown as
// glyphs, never as console controls.
void WriteNameLine(std::string_view before, const std::string& name, std::string_view after,
                   RunReport& report) {
  report.Text(before);
  report.Name(name);
  report.Line(after);
}

void WarnHandOverBlocked(RunReport& report) {
  report.Warning(">> WARNING: There is still an unimported MAIL.IN File in the MAIL.IN-DIR !!",
                 "            Fido-Packets will be converted to Packet on an other time...");
}

// Assigned in place: the message state keeps its storage from message to
// message.
void FillMessageState(const PackedMessage& message) {
  MsgTo = message.MsgTo;
  ToUpper.assign(MsgTo, 0, kToUpperLength);
  UpCaseInPlace(ToUpper);
  TrimTailInPlace(ToUpper);
  MsgFrom = message.MsgFrom;
  MsgSubject = message.MsgSubject;
  MsgDate = message.MsgDate;
  IsEcho = message.IsEcho();
  const std::string_view first_line = message.FirstLine;
  const bool area_line = !message.FirstLineIsText() && first_line.size() > kAreaOffset;
  MsgArea.assign(area_line ? first_line.substr(kAreaOffset) : "");
  TrimTailInPlace(MsgArea);
  MsgType = kNoMsgType;
}

// Types 1 to 3 exclude each other; 0 when none applies.
int PrimaryType() {
  if (AreaListed) return UserFound ? 2 : 1;
  return UserFound ? 3 : 0;
}

// One MAIL.IN message under MsgType, with the bulletin number NextBid gave
// it; `first_text_line`, when not empty, comes before the text.
void WriteImportedMessage(const Configuration& config, MailInWriter& mail_in, PacketReader& packet,
                          const PackedMessage& message, std::string_view bid_text, char kind,
                          std::string_view first_text_line) {
  mail_in.StartMailInMessage(config.Settings, kind, DestLine, SenderCall, MsgSubject, bid_text);
  mail_in.WriteRoutingLine(config.Settings, bid_text);
  // Put together in one buffer that keeps its storage from message to message.
  static std::string line;
  line.assign("* AREA: ").append(MsgArea).append(" * ").append(MsgFrom).append(" -> ");
  line.append(MsgTo);
  mail_in.WriteMailInLine(line);
  line.assign("* MSGTYPE: ").append(1, MsgType).append("  * ").append(MsgDate).append(" * ");
  line.append(kVersionText);
  mail_in.WriteMailInLine(line);
  mail_in.WriteMailInLine("");
  if (!first_text_line.empty()) mail_in.WriteMailInLine(first_text_line);
  ConvertBody(packet, mail_in, message);
  mail_in.EndMailInMessage();
}

// A listed area's mail to a user who takes no personal mail counts as a
// bulletin; mail for the sysop counts as type 3.
int CounterOf(const Configuration& config, int type) {
  if (type == kToSysop) return 3;
  return type == 2 && !AddresseeTakesPersonalMail(config) ? 1 : type;
}

void ImportAs(const Configuration& config, PacketReader& packet, const PackedMessage& message,
              int type, ImportOutput& out) {
  ++out.counters.FtoPTypeCount[CounterOf(config, type)];
  BuildAddressing(config, type);
  const std::string& bid = out.bids.NextBid();
  MsgType = static_cast<char>('0' + (type == kToSysop ? 3 : type));
  // The sysop learns whom the FidoNet sender meant.
  static std::string to_line;
  to_line.assign(type == kToSysop ? "To: " : "").append(type == kToSysop ? MsgTo : "");
  WriteImportedMessage(config, out.mail_in, packet, message, bid, type == 1 ? 'B' : 'P', to_line);
}

// Netmail always reaches someone: a packet address as PR_PRIVATE's mail,
// anything else the sysop. Echomail of unlisted areas stays undelivered.
void ImportUndeliveredNetmail(const Configuration& config, PacketReader& packet,
                              const PackedMessage& message, ImportOutput& out) {
  if (IsEcho || MsgType != kNoMsgType) return;
  ImportAs(config, packet, message, IsCallAtBbs(MsgTo) ? 4 : kToSysop, out);
}

// `message` is read into again for every message, keeping its storage.
void ImportMessage(const Configuration& config, PacketReader& packet, PackedMessage& message,
                   std::int64_t size, ImportOutput& out) {
  StopIfRequested(out.report, out.mail_in);
  out.report.Progress(packet.Position(), size);
  packet.ReadMessage(message);
  FillMessageState(message);
  LookUpAddressee(config);
  if (int type = PrimaryType(); type != 0) ImportAs(config, packet, message, type, out);
  if (MsgArea == kPrivateArea && MsgType == kNoMsgType) ImportAs(config, packet, message, 4, out);
  ImportUndeliveredNetmail(config, packet, message, out);
}

// Echomail becomes bulletins, each with a number: a packet holds no more
// than one message in so many bytes, as a rule.
constexpr std::int64_t kPacketBytesPerBid = 1024;

// The packets converted into MAIL.IN since it was last synced. They are
// deleted together after the next sync, so that a backlog of small packets
// waits for the disk once per batch instead of once per packet: a crash
// imports at most one batch twice and loses none. Only their names are
// held, whatever their number.
constexpr std::size_t kBatchPackets = 64;
constexpr std::int64_t kBatchGrowth = 4 * 1024 * 1024;

struct ConvertedPacket {
  std::string name;
  bool whole = true;  // false: bytes were passed over, the packet is kept as .bad
};

struct PacketBatch {
  std::vector<ConvertedPacket> packets;
  std::int64_t mail_in_start = 0;  // MAIL.IN's size when the batch began

  bool Full(const MailInWriter& mail_in) const {
    return packets.size() >= kBatchPackets || mail_in.Size() - mail_in_start >= kBatchGrowth;
  }
};

void ConvertPacket(const Configuration& config, const std::string& name, PacketReader& packet,
                   PacketBatch& batch, ImportOutput& out) {
  const std::int64_t size = packet.Size();
  out.bids.ReserveBids(
      static_cast<LongInt>(std::min<std::int64_t>(size / kPacketBytesPerBid, INT32_MAX)));
  out.report.Text(" Converting ");
  out.report.Name(name);
  out.report.Text(" to MAIL.IN   ");
  if (!out.mail_in.IsOpen()) {
    out.mail_in.OpenMailIn();
    batch.mail_in_start = out.mail_in.Size();
  }
  out.report.Line();
  out.report.StartProgress(RunBar::kImport);
  PackedMessage message;
  while (packet.FindNextMessage()) ImportMessage(config, packet, message, size, out);
  StopIfRequested(out.report, out.mail_in);
  out.report.Progress(size, size);
  out.report.Line();
  packet.Close();
  batch.packets.push_back({name, PacketIsWhole(PacketPath(config, name))});
}

// The base name in lower case with ".bad", as tossers keep a damaged packet;
// when that is taken, "_1", "_2" ... after the base.
std::string FreeBadName(const Configuration& config, const std::string& name) {
  std::string base = name.substr(0, name.rfind('.'));
  LowCaseInPlace(base);
  std::string bad = base + ".bad";
  for (int number = 1; PathExists(PacketPath(config, bad)); ++number) {
    bad = base + "_" + std::to_string(number) + ".bad";
  }
  return bad;
}

// What the reader passed over stays on disk for the sysop.
void KeepDamaged(const Configuration& config, const std::string& name, RunReport& report) {
  const std::string bad = FreeBadName(config, name);
  report.Text(" Damaged  : ");
  report.Name(PacketPath(config, name));
  report.Text(" kept as ");
  report.Name(bad);
  report.Line();
  RenameFile(PacketPath(config, name), PacketPath(config, bad));
}

// The packets go only once MAIL.IN holds their messages durably.
void DeleteBatch(const Configuration& config, PacketBatch& batch, ImportOutput& out) {
  if (batch.packets.empty()) return;
  out.mail_in.CloseMailIn();
  for (const ConvertedPacket& packet : batch.packets) {
    if (!packet.whole) {
      KeepDamaged(config, packet.name, out.report);
      continue;
    }
    WriteNameLine(" Deleting : ", PacketPath(config, packet.name), "...", out.report);
    DeleteFile(PacketPath(config, packet.name));
  }
  batch.packets.clear();
}

void ImportPacket(const Configuration& config, const std::string& name, PacketBatch& batch,
                  ImportOutput& out) {
  WriteNameLine(" Checking : ", PacketPath(config, name), "", out.report);
  // A packet this run may not read (a mailer's of another user, a link,
  // no regular file) stays for its owner; the others go on.
  PacketReader packet;
  if (!packet.TryOpen(PacketPath(config, name))) {
    WriteNameLine(" Skipping : ", name, "  (Cannot be read, left alone)", out.report);
    return;
  }
  if (!packet.ReadPacketHeader(config.Settings)) {
    packet.Close();
    WriteNameLine(" Skipping : ", name, "  (Not addressed to me)", out.report);
    return;
  }
  ConvertPacket(config, name, packet, batch, out);
  if (batch.Full(out.mail_in)) DeleteBatch(config, batch, out);
}

}  // namespace

bool UnimportedMailInWaits(const Configuration& config) {
  return WritableFileExists(config.Settings.MailInDir + "\\MAIL.IN");
}

bool ImportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ImportCounters& counters, RunReport& report) {
  counters = {};
  if (UnimportedMailInWaits(config)) {
    WarnHandOverBlocked(report);
    return false;
  }
  ImportOutput out{mail_in, bids, counters, report};
  PacketBatch batch;
  for (const std::string& name : FindFiles(config.Settings.PktGetDir, "*.PKT")) {
    ImportPacket(config, name, batch, out);
  }
  DeleteBatch(config, batch, out);
  return true;
}

void ResetImportState() {
  ToUpper.clear();
  MsgDate.clear();
  IsEcho = false;
  AreaListed = false;
  MsgType = kNoMsgType;
  DestLine.clear();
  SenderCall.clear();
}
