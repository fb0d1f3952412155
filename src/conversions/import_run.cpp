#include "conversions/import_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "conversions/body_conversion.h"
#include "conversions/import_addressing.h"
#include "conversions/safe_point.h"
#include "mail/commit_record.h"
#include "mail/message_trail.h"
#include "mail/packet_reader.h"
#include "mail/remembered_senders.h"
#include "mail/run_charsets.h"
#include "mail/run_report.h"
#include "platform/ascii_case.h"
#include "platform/clock.h"
#include "platform/directory_handle.h"
#include "platform/files.h"

namespace {

// The packets converted into MAIL.IN since its last commit. They are
// committed together, so that a backlog of small packets waits for the disk
// once per batch instead of once per packet; a stop or a crash inside a
// batch loses none of it and converts none of it twice. Only their names
// are held, whatever their number.
constexpr std::size_t kBatchPackets = 64;
constexpr std::int64_t kBatchGrowth = 4 * 1024 * 1024;

struct ConvertedPacket {
  std::string name;
  // Not empty when bytes were passed over: the packet is kept under it.
  std::string bad_name;
};

struct PacketBatch {
  std::vector<ConvertedPacket> packets;
  std::int64_t mail_in_start = 0;  // MAIL.IN's size when the batch began
  std::int64_t packets_end = 0;    // and at the end of its last whole packet

  bool Full(std::int64_t mail_in_size) const {
    return packets.size() >= kBatchPackets || mail_in_size - mail_in_start >= kBatchGrowth;
  }
};

// Where the run's packets are, and its messages go: the MAIL.IN writer,
// their bulletin numbers and their counts; the batch they are committed
// with; what the run shows; the charsets it has met; and the authors to
// remember, with the trail of the message being converted (what its text
// says); the body conversion, and the buffer of the lines the run makes up,
// which keep their storage from message to message.
struct ImportOutput {
  DirectoryHandle& inbound;
  MailInWriter& mail_in;
  BidCounter& bids;
  ImportCounters& counters;
  RunReport& report;
  RunCharsets& charsets;
  // Named once the progress bar's line has ended.
  std::vector<std::string>& unknown_charsets;
  RememberedSendersWriter& senders;
  MessageTrail& trail;
  BodyConversion& body;
  PacketBatch batch;
  std::string info_line;
};

// How the console names a packet: by the setting's spelling.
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

// `line` keeps its storage from message to message.
void WriteInfoLines(MailInWriter& mail_in, const PackedMessage& message, MsgType type,
                    std::string& line) {
  line.assign("* AREA: ").append(MsgArea(message)).append(" * ");
  line.append(message.MsgFrom).append(" -> ").append(message.MsgTo);
  mail_in.WriteMailInLine(line);
  line.assign("* MSGTYPE: ").append(std::to_string(MsgTypeNumber(type))).append("  * ");
  line.append(message.MsgDate).append(" * ").append(kVersionText);
  mail_in.WriteMailInLine(line);
}

// A charset the run cannot convert is named once.
void NoteCharset(const PackedMessage& message, ImportOutput& out) {
  if (message.Charset && out.charsets.FirstMention(*message.Charset)) {
    out.unknown_charsets.push_back(message.Charset->name);
  }
}

void ReportUnknownCharsets(ImportOutput& out) {
  for (const std::string& name : out.unknown_charsets) {
    WriteNameLine(" Charset  : ", name, "  (Unknown, its messages keep their bytes)", out.report);
  }
  out.unknown_charsets.clear();
}

void ReportLoops(LongInt loops, RunReport& report) {
  if (loops == 0) return;
  report.Line(" Skipped  : " + std::to_string(loops) +
              " echomail(s) of this gateway come back (its node in their PATH)");
}

// One MAIL.IN message as `addressing` says, with the bulletin number
// NextBid gave it; the rest of its text is still to be read from `packet`.
// Its end line is the caller's: the text may show it is not to be imported.
void WriteImportedMessage(const MainSettings& settings, PacketReader& packet,
                          const PackedMessage& message, const ImportAddressing& addressing,
                          std::string_view bid_text, ImportOutput& out) {
  MailInWriter& mail_in = out.mail_in;
  const char kind = addressing.Type == MsgType::kListedArea ? 'B' : 'P';
  mail_in.StartMailInMessage(settings, kind, addressing.DestLine, addressing.SenderCall,
                             message.MsgSubject, bid_text);
  mail_in.WriteRoutingLine(settings, bid_text);
  WriteInfoLines(mail_in, message, addressing.Type, out.info_line);
  mail_in.WriteMailInLine("");
  // The sysop learns whom the FidoNet sender meant.
  if (addressing.Type == MsgType::kToSysop) {
    mail_in.WriteMailInLine(out.info_line.assign("To: ").append(message.MsgTo));
  }
  out.body.ConvertBody(packet, mail_in, message, out.trail);
}

// An answer from the packet side goes to the author's address, found in the
// message's text; a message without one cannot be answered through us.
void RememberSender(const Configuration& config, const PackedMessage& message,
                    const ImportAddressing& addressing, ImportOutput& out) {
  const std::optional<FidoAddress> address = out.trail.AuthorAddress(
      message.IsEcho(), message.MsgOrigNet, message.MsgOrigNode, config.Settings.OrigZone);
  if (!address) return;
  out.senders.Remember(
      {addressing.SenderCall, message.MsgFrom, *address, out.trail.Msgid(), message.MsgSubject});
}

// The base name in lower case with ".bad", as tossers keep a damaged packet;
// when that is taken, on disk or by a packet of the batch, "_1", "_2" ...
// after the base. The run makes the name up, so it is looked for as it is
// spelt.
std::string FreeBadName(const DirectoryHandle& inbound, const std::string& name,
                        const PacketBatch& batch) {
  std::string base = name.substr(0, name.rfind('.'));
  LowCaseInPlace(base);
  const auto taken = [&](const std::string& bad) {
    return inbound.Holds(bad) ||
           std::ranges::find(batch.packets, bad, &ConvertedPacket::bad_name) != batch.packets.end();
  };
  std::string bad = base + ".bad";
  for (int number = 1; taken(bad); ++number) bad = base + "_" + std::to_string(number) + ".bad";
  return bad;
}

// The batch's messages committed, with `parts` converted so far; then its
// packets go, the damaged ones kept for the sysop as .bad, and the record
// is replaced at once without them: while it names a packet already
// deleted, a crash would have the next run delete a new packet a mailer
// delivered under that name, so that time is kept as short as it can be.
void CommitBatch(const Configuration& config, ImportOutput& out,
                 std::vector<ConvertedPart> parts = {}) {
  if (out.batch.packets.empty() && parts.empty()) return;
  CommitActions actions;
  actions.Parts = std::move(parts);
  for (const ConvertedPacket& packet : out.batch.packets) {
    // By their paths on disk, which are found again without a look
    // through the inbound.
    const std::string path = out.inbound.PathOf(packet.name);
    if (packet.bad_name.empty()) {
      actions.Deletions.push_back(path);
    } else {
      actions.Renames.push_back({path, out.inbound.PathOf(packet.bad_name)});
    }
  }
  // An entry for a message rolled back later does no harm; a committed
  // message without its entry would lose its answers.
  out.senders.Save();
  const CommitRecord record = out.mail_in.CommitMailIn(actions);
  for (const ConvertedPacket& packet : out.batch.packets) {
    if (packet.bad_name.empty()) {
      WriteNameLine(" Deleting : ", PacketPath(config, packet.name), "...", out.report);
    } else {
      out.report.Text(" Damaged  : ");
      out.report.Name(PacketPath(config, packet.name));
      out.report.Text(" kept as ");
      out.report.Name(packet.bad_name);
      out.report.Line();
    }
  }
  CarryOutCommit(record);
  out.batch.packets.clear();
}

// MAIL.IN back to where the packet being converted began: its messages go,
// the packet stays for the next run.
void RollBackPacket(ImportOutput& out) {
  out.mail_in.RollBackMailIn(out.batch.packets_end);
}

// Inside a packet, whose messages go; the batch's whole packets are
// committed first.
void StopInBatch(const Configuration& config, ImportOutput& out) {
  if (!out.report.StopRequested()) return;
  RollBackPacket(out);
  CommitBatch(config, out);
  out.report.Stop();
}

// `message` is read into again for every message, keeping its storage.
// False, with nothing written, when the message would need a bulletin
// number this run has no more of.
bool ImportMessage(const Configuration& config, PacketReader& packet, PackedMessage& message,
                   std::int64_t size, ImportOutput& out) {
  StopInBatch(config, out);
  out.report.Progress(packet.Position(), size);
  packet.ReadMessage(message, out.charsets);
  NoteCharset(message, out);
  const std::optional<ImportAddressing> addressing = AddressImportedMessage(message, config);
  if (!addressing) return true;
  if (out.bids.BidsLeftThisRun() == 0) return false;
  const std::string& bid = out.bids.NextBid();
  const std::int64_t start = out.mail_in.Size();
  WriteImportedMessage(config.Settings, packet, message, *addressing, bid, out);
  // Our own echomail come back from FidoNet is in FBB already; under a new
  // bulletin id FBB would take it again. Its id is not used again.
  if (message.IsEcho() && out.trail.PathHoldsOwnNode()) {
    out.mail_in.DropMessageFrom(start);
    ++out.counters.FtoPLoopCount;
    return true;
  }
  out.mail_in.EndMailInMessage();
  ++out.counters.FtoPTypeCount[addressing->CountedIn];
  RememberSender(config, message, *addressing, out);
  return true;
}

// Echomail becomes bulletins, each with a number: a packet holds no more
// than one message in so many bytes, as a rule.
constexpr std::int64_t kPacketBytesPerBid = 1024;

// Whether the run goes on after a packet.
enum class Converted { kWhole, kBidsUsedUp };

// The messages from `start` on; kBidsUsedUp when the run's bulletin numbers
// ran out, with `stopped_at` where the next run goes on.
Converted ConvertMessages(const Configuration& config, PacketReader& packet, std::int64_t size,
                          ImportOutput& out, std::int64_t& stopped_at) {
  PackedMessage message;
  for (;;) {
    stopped_at = packet.Position();
    if (!packet.FindNextMessage()) return Converted::kWhole;
    if (!ImportMessage(config, packet, message, size, out)) return Converted::kBidsUsedUp;
  }
}

// The part converted is committed with the batch before it.
void KeepPart(const Configuration& config, const std::string& name, std::int64_t size,
              std::int64_t stopped_at, ImportOutput& out) {
  out.report.Line();
  ReportUnknownCharsets(out);
  WriteNameLine(" Waiting  : ", name, "  (No more bulletin ids in this run, the rest next run)",
                out.report);
  CommitBatch(config, out, {{out.inbound.PathOf(name), size, stopped_at}});
}

// A mailer, or a move across file systems, may still be writing a packet:
// one that changed while it was read, or one that ends damaged and was
// changed in the last few seconds, is left for the next run instead of
// being kept as .bad half converted. Writers deliver a packet in one go, so
// a damaged packet untouched this long is damaged for good; runs come
// minutes apart, so it waits at most a run longer for its .bad. A whole
// packet is converted however new it is: its bytes are complete.
constexpr std::int64_t kSettleMilliseconds = 5000;

bool StillBeingWritten(const DirectoryHandle& inbound, const std::string& name,
                       const std::optional<FileStamp>& before, bool whole) {
  const std::optional<FileStamp> after = inbound.Stamp(name);
  if (!before || !after || *before != *after) return true;
  if (whole) return false;
  constexpr std::int64_t kNsPerMillisecond = 1'000'000;
  const std::int64_t age =
      static_cast<std::int64_t>(ClockMilliseconds()) - after->ModifiedNs / kNsPerMillisecond;
  // A stamp ahead of the clock (a writer on another host) says nothing.
  return age >= 0 && age < kSettleMilliseconds;
}

// `stamp` is the open packet's, taken before its messages are read.
Converted ConvertPacket(const Configuration& config, const std::string& name, PacketReader& packet,
                        const std::optional<FileStamp>& stamp, std::int64_t start,
                        ImportOutput& out) {
  const std::int64_t size = stamp ? stamp->Size : 0;
  out.bids.ReserveBids(
      static_cast<LongInt>(std::min<std::int64_t>(size / kPacketBytesPerBid, INT32_MAX)));
  out.report.Text(" Converting ");
  out.report.Name(name);
  out.report.Text(" to MAIL.IN   ");
  if (!out.mail_in.IsOpen()) out.mail_in.OpenMailIn();
  out.batch.packets_end = out.mail_in.Size();
  if (out.batch.packets.empty()) out.batch.mail_in_start = out.batch.packets_end;
  out.report.Line();
  out.report.StartProgress(RunBar::kImport);
  packet.SkipTo(start);
  std::int64_t stopped_at = 0;
  const LongInt loops_before = out.counters.FtoPLoopCount;
  if (ConvertMessages(config, packet, size, out, stopped_at) == Converted::kBidsUsedUp) {
    packet.Close();
    KeepPart(config, name, size, stopped_at, out);
    ReportLoops(out.counters.FtoPLoopCount - loops_before, out.report);
    return Converted::kBidsUsedUp;
  }
  const bool whole = packet.Whole();
  packet.Close();
  if (StillBeingWritten(out.inbound, name, stamp, whole)) {
    RollBackPacket(out);
    out.report.Line();
    WriteNameLine(" Waiting  : ", name, "  (Still being written, left for the next run)",
                  out.report);
    return Converted::kWhole;
  }
  out.batch.packets.push_back({name, whole ? "" : FreeBadName(out.inbound, name, out.batch)});
  out.batch.packets_end = out.mail_in.Size();
  // A stop now commits this packet with the batch.
  StopInBatch(config, out);
  out.report.Progress(size, size);
  out.report.Line();
  ReportUnknownCharsets(out);
  ReportLoops(out.counters.FtoPLoopCount - loops_before, out.report);
  return Converted::kWhole;
}

Converted ImportPacket(const Configuration& config, const CommitRecord& record,
                       const std::string& name, ImportOutput& out) {
  WriteNameLine(" Checking : ", PacketPath(config, name), "", out.report);
  PacketReader packet;
  switch (JudgeInboundPacket(config, out.inbound, name, packet)) {
    case InboundPacket::kConverted:
      break;
    case InboundPacket::kCannotBeRead:
      WriteNameLine(" Skipping : ", name, "  (Cannot be read, left alone)", out.report);
      return Converted::kWhole;
    case InboundPacket::kNotAddressedToMe:
      WriteNameLine(" Skipping : ", name, "  (Not addressed to me)", out.report);
      return Converted::kWhole;
    case InboundPacket::kCannotBeDeleted:
      WriteNameLine(" Skipping : ", name, "  (Cannot be deleted, left alone)", out.report);
      return Converted::kWhole;
  }
  // The file as it was opened: a writer still at it changes it after this.
  const std::optional<FileStamp> stamp = packet.Stamp();
  const std::int64_t start =
      ConvertedPartOf(record, out.inbound.PathOf(name), stamp ? stamp->Size : 0);
  if (start > 0)
    WriteNameLine(" Resuming : ", name, "  (Its first part is in MAIL.IN)", out.report);
  const Converted converted = ConvertPacket(config, name, packet, stamp, start, out);
  if (out.mail_in.IsOpen() && out.batch.Full(out.mail_in.Size())) CommitBatch(config, out);
  return converted;
}

}  // namespace

InboundPacket JudgeInboundPacket(const Configuration& config, const DirectoryHandle& inbound,
                                 const std::string& name, PacketReader& packet) {
  // A packet this run may not read (a mailer's of another user, a link,
  // no regular file) stays for its owner; the others go on.
  if (!packet.TryOpen(inbound, name)) return InboundPacket::kCannotBeRead;
  if (!packet.ReadPacketHeader(config.Settings)) {
    packet.Close();
    return InboundPacket::kNotAddressedToMe;
  }
  // Converted but left, it would be converted again by every run.
  if (!inbound.CanDelete(name)) {
    packet.Close();
    return InboundPacket::kCannotBeDeleted;
  }
  return InboundPacket::kConverted;
}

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
  DirectoryHandle inbound(config.Settings.PktGetDir);
  RunCharsets charsets;
  std::vector<std::string> unknown_charsets;
  RememberedSendersWriter senders;
  senders.Load();
  MessageTrail trail(config.Settings.OrigNet, config.Settings.OrigNode);
  BodyConversion body;
  ImportOutput out{inbound,          mail_in, bids,  counters, report, charsets,
                   unknown_charsets, senders, trail, body,     {},     {}};
  // Only this run changes the parts, and it ends when it records one.
  const CommitRecord record = ReadCommitRecord().value_or(CommitRecord{});
  for (const std::string& name : inbound.FindFiles("*.PKT")) {
    if (ImportPacket(config, record, name, out) == Converted::kBidsUsedUp) break;
  }
  CommitBatch(config, out);
  return true;
}
