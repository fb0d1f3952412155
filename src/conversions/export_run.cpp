#include "conversions/export_run.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/message_state.h"
#include "mail/packet.h"
#include "mail/run_report.h"
#include "conversions/classify.h"
#include "conversions/export_body.h"
#include "conversions/export_header.h"
#include "conversions/export_reader.h"
#include "conversions/fbb_lock.h"
#include "conversions/safe_point.h"
#include "conversions/server.h"
#include "platform/files.h"
#include "platform/posix_file.h"
#include "platform/random.h"

namespace {

// The server's answers take bulletin numbers; a large FBBMAIL holds no more
// than one request in so many bytes, as a rule.
constexpr std::int64_t kExportBytesPerBid = 64 * 1024;
constexpr int kNameLetters = 5;
constexpr int kLetterRange = 25;
constexpr std::string_view kServerName = "SERVER";
// Not a packet's extension: a mailer never takes the packet before it is
// complete.
constexpr std::string_view kUnfinishedSuffix = ".tmp";
constexpr char kCr = '\r';
constexpr char kKludge = '\x01';

// The pieces of a message text are put together in one buffer that keeps
// its storage from message to message.
std::string& EmptyTextBuffer() {
  static std::string text;
  text.clear();
  return text;
}

void AppendNumber(std::string& text, unsigned value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

// Our own address's numbers as texts, put together once per export file:
// every message carries them several times.
struct OwnAddressTexts {
  std::string zone;
  std::string net_node;
  std::string point;
};
OwnAddressTexts Own;

void SetOwnAddressTexts(const Configuration& config) {
  Own = {};
  AppendNumber(Own.zone, config.Settings.OrigZone);
  AppendNumber(Own.net_node, config.Settings.OrigNet);
  Own.net_node += '/';
  AppendNumber(Own.net_node, config.Settings.OrigNode);
  AppendNumber(Own.point, config.Settings.OrigPoint);
}

void AppendNetNode(std::string& text) {
  text += Own.net_node;
}

void AppendKludge(std::string& text, std::string_view name) {
  text += kCr;
  text += kKludge;
  text += name;
}

// The AREA line or the netmail kludges, then MSGID and PID; each line gets
// its CR from what follows it.
void WriteLeadingLines(ByteWriter& packet) {
  std::string& text = EmptyTextBuffer();
  if (!IsNetmail) {
    text += "AREA:";
    text += MsgArea;
  } else {
    text += kKludge;
    text += "INTL ";
    text += DestAddr.ZoneText;
    text += ':';
    text += DestAddr.NetText;
    text += '/';
    text += DestAddr.NodeText;
    text += ' ';
    text += Own.zone;
    text += ':';
    AppendNetNode(text);
    if (DestAddr.Point != 0) {
      AppendKludge(text, "TOPT ");
      text += DestAddr.PointText;
    }
    AppendKludge(text, "FMPT ");
    text += Own.point;
  }
  AppendKludge(text, "MSGID: ");
  text += Own.zone;
  text += ':';
  AppendNetNode(text);
  text += '.';
  text += Own.point;
  text += ' ';
  AppendMsgidSerial(text);
  AppendKludge(text, "PID: ");
  text += kVersionText;
  WritePacketText(packet, text);
}

void WriteClosingLines(const Configuration& config, ByteWriter& packet) {
  std::string& text = EmptyTextBuffer();
  text += kCr;
  text += "--- ";
  text += kVersionText;
  text += "\r * Origin: ";
  text += config.Settings.Origin;
  text += "\rSEEN-BY: ";
  AppendNetNode(text);
  text += kCr;
  text += kKludge;
  text += "PATH: ";
  AppendNetNode(text);
  text += kCr;
  WritePacketText(packet, text);
  packet.WriteByte(0);
}

void WriteMessage(const Configuration& config, ByteWriter& packet) {
  const Word node = IsNetmail ? DestAddr.Node : config.Settings.DestNode;
  const Word net = IsNetmail ? DestAddr.Net : config.Settings.DestNet;
  WriteMessageHeader(packet, config.Settings, node, net, IsEmail ? "UUCP" : MsgTo, MsgFrom,
                     MsgSubject);
  WriteLeadingLines(packet);
  StartBody(packet);
  if (IsEmail) WritePacketText(packet, "TO: " + MsgTo + "\r\n\r\n");
  CopyBody(packet);
  WriteClosingLines(config, packet);
  IsNetmail = false;
  IsEmail = false;
}

// Where the run's output goes beside the packet: the server's answers into
// MAIL.IN with their bulletin numbers, the counts, and what the run shows.
struct ExportOutput {
  MailInWriter& mail_in;
  BidCounter& bids;
  ExportCounters& counters;
  RunReport& report;
};

void ConvertNextMessage(const Configuration& config, ByteWriter& packet, std::int64_t size,
                        ExportOutput& out) {
  ReadExportLine();
  StopIfRequested(out.report, out.mail_in);
  out.report.Progress(TextFilePosition(ExportFile), size);
  ParseHeaderLine();
  MsgSubject = ExportFile.ReadLine();
  FilterSubject();
  if (MsgTo.find(kServerName) != std::string::npos) {
    AnswerServerRequest(config, out.mail_in, out.bids, out.counters);
    return;
  }
  ClassifyMessage(config, out.counters);
  WriteMessage(config, packet);
}

// "FBF" and five letters; a name already taken in the outbound directory
// is drawn again, so a packet the mailer has not sent yet is never
// overwritten.
std::string DrawPacketName(const Configuration& config) {
  for (;;) {
    std::string name = "FBF";
    for (int i = 0; i < kNameLetters; ++i) name += static_cast<char>('a' + Random(kLetterRange));
    name += ".PKT";
    const std::string path = config.Settings.PktPutDir + "\\" + name;
    if (!PathExists(path) && !PathExists(path + std::string(kUnfinishedSuffix))) return name;
  }
}

// Removes the unfinished packet when the run stops on an error, so nothing
// half-written is left behind.
class UnfinishedPacket {
 public:
  explicit UnfinishedPacket(const ByteWriter& packet) : packet_(packet) {}
  ~UnfinishedPacket() {
    if (!done_) posix_file::Unlink(packet_.Path());
  }
  UnfinishedPacket(const UnfinishedPacket&) = delete;
  UnfinishedPacket& operator=(const UnfinishedPacket&) = delete;
  void Done() { done_ = true; }

 private:
  const ByteWriter& packet_;
  bool done_ = false;
};

// One packet of the export file from where it stands to its end.
void WriteExportPacket(const Configuration& config, std::int64_t size, ExportOutput& out) {
  SetOwnAddressTexts(config);
  Randomize();
  const std::string packet_name = config.Settings.PktPutDir + "\\" + DrawPacketName(config);
  const std::string unfinished_name = packet_name + std::string(kUnfinishedSuffix);
  out.report.Line(" Creating " + packet_name + "    ");

  ByteWriter packet;
  packet.Create(unfinished_name);
  UnfinishedPacket unfinished(packet);
  WritePacketHeader(packet, config.Settings);
  out.report.StartProgress(RunBar::kExport);
  do {
    ConvertNextMessage(config, packet, size, out);
  } while (!ExportFile.AtEnd());
  EndPacket(packet);
  packet.Close(Here::current(), true);
  RenameFile(unfinished_name, packet_name);
  unfinished.Done();

  StopIfRequested(out.report, out.mail_in);
  out.report.Progress(size, size);
  out.report.Line();
}

// A writer that opened FBBMAIL before the run took it may still append to
// the taken file: what it adds after a packet has ended goes into another
// packet, until nothing more comes.
void ConvertExportFile(const Configuration& config, const std::string& export_name,
                       std::int64_t size, ExportOutput& out) {
  ExportFile.Open(export_name, kRegularOnly);
  WriteExportPacket(config, size, out);
  while (ExportFile.GrewPastEnd()) WriteExportPacket(config, FileSize(export_name), out);
  ExportFile.Close();
}

// Anything but FBB's own file (a link could show any file of the system as
// echomail) stays as it is, and so does one FBB could not append to.
bool IsPlainWritableFile(const std::string& name, RunReport& report) {
  if (EntryOf(name) == FileEntry::kWritable) return true;
  report.Line(" Skipping " + name + "  (Not a plain writable file, left alone)");
  return false;
}

// FBB's writers, those that honour its lock and those that do not, append
// to FBBMAIL by name. Renamed to the run's own name under the lock, the file
// takes no more messages by name: whatever comes next starts a new FBBMAIL
// for the next run, and nothing the run deletes can hold a message unread.
bool TakeExportFile(const std::string& export_name, const std::string& taken_name,
                    RunReport& report) {
  if (EntryOf(export_name) == FileEntry::kMissing) {
    report.Line(">> NOT FOUND : Exportfile " + export_name);
    return false;
  }
  if (!IsPlainWritableFile(export_name, report)) return false;
  ExportFileLock lock;
  if (!lock.Acquire(export_name)) {
    report.Line(" FBBMAIL is locked by FBB, left for the next run");
    return false;
  }
  RenameFile(export_name, taken_name);
  lock.Release();
  return true;
}

void ExportTakenFile(const Configuration& config, const std::string& taken_name,
                     ExportOutput& out) {
  const std::int64_t size = FileSize(taken_name);
  if (size <= kLargestWrongSize) {
    out.report.Line(" Deleting FBBMAIL-exportfile, Filesize <= 5 (must be wrong)");
    DeleteFile(taken_name);
    return;
  }
  out.bids.ReserveBids(static_cast<LongInt>(size / kExportBytesPerBid));
  ConvertExportFile(config, taken_name, size, out);
  // The server's answers are durable before their requests go.
  out.mail_in.SyncMailIn();
  out.report.Line(" Deleting FBBMAIL... (FBB-EXPORTFILE)");
  DeleteFile(taken_name);
}

}  // namespace

void ExportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ExportCounters& counters, RunReport& report) {
  counters = {};
  ExportOutput out{mail_in, bids, counters, report};
  const std::string export_name = config.Settings.ExportDir + "\\" + std::string(kExportName);
  const std::string taken_name = config.Settings.ExportDir + "\\" + std::string(kTakenName);
  ClearLeftOverLock(export_name);
  // A file taken by a run that stopped goes first, FBBMAIL after it.
  if (EntryOf(taken_name) != FileEntry::kMissing && IsPlainWritableFile(taken_name, report)) {
    ExportTakenFile(config, taken_name, out);
  }
  if (TakeExportFile(export_name, taken_name, report)) ExportTakenFile(config, taken_name, out);
}
