#include "conversions/export_run.h"

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "conversions/classify.h"
#include "conversions/export_reader.h"
#include "conversions/fbb_lock.h"
#include "conversions/packet_writer.h"
#include "conversions/safe_point.h"
#include "conversions/server.h"
#include "mail/commit_record.h"
#include "mail/remembered_senders.h"
#include "mail/run_report.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/posix_file.h"
#include "platform/random.h"

namespace {

// The server's answers take bulletin numbers; a large FBBMAIL holds no more
// than one request in so many bytes, as a rule.
constexpr std::int64_t kExportBytesPerBid = 64 * 1024;
constexpr int kNameLetters = 5;
constexpr int kLetterRange = 25;
constexpr std::string_view kServerName = "SERVER";

// Where the run's output goes beside the packet: the server's answers and
// the returned messages into MAIL.IN with their bulletin numbers, the
// counts, and what the run shows; and the authors answers go to.
struct ExportOutput {
  MailInWriter& mail_in;
  BidCounter& bids;
  ExportCounters& counters;
  RunReport& report;
  const RememberedSenders& senders;
  LongInt returned = 0;
};

void Count(ExportCount counted, ExportCounters& counters) {
  switch (counted) {
    case ExportCount::kNone:
      return;
    case ExportCount::kPacket:
      ++counters.PtoFPacketCount;
      return;
    case ExportCount::kEcho:
      ++counters.PtoFEchoCount;
      return;
    case ExportCount::kNetmail:
      ++counters.PtoFNetmailCount;
      return;
    case ExportCount::kEmail:
      ++counters.PtoFEmailCount;
      return;
  }
}

// Where a run that ran out of bulletin numbers stopped in the export file:
// the start of the request it could not answer in full.
struct ExportStop {
  bool bids_used_up = false;
  std::int64_t offset = 0;
};

// The next message; a request the numbers left might not answer in full
// stays unanswered, with `stop` saying where it starts.
void ConvertNextMessage(const Configuration& config, TextReader& file, PacketWriter& packet,
                        std::int64_t size, ExportOutput& out, ExportStop& stop) {
  const std::int64_t start = TextFilePosition(file);
  ExportMessage message = ReadHeaderLine(file);
  StopIfRequested(out.report, out.mail_in);
  out.report.Progress(TextFilePosition(file), size);
  ReadSubjectLine(file, message);
  if (IsOwnImport(message, config)) {
    ++out.counters.PtoFLoopCount;
    SkipExportMessageText(file);
    return;
  }
  if (message.MsgTo.find(kServerName) != std::string::npos) {
    if (out.bids.BidsLeftThisRun() < LargestServerAnswer(config)) {
      stop = {true, start};
      return;
    }
    out.counters.PtoFServerCount +=
        AnswerServerRequest(message, config, file, out.mail_in, out.bids);
    return;
  }
  const ExportRoute route = ClassifyMessage(message, config, out.senders, file);
  if (route.Returned != Undelivered::kNo) {
    if (out.bids.BidsLeftThisRun() < kReturnedBids) {
      stop = {true, start};
      return;
    }
    ReturnUndelivered(message, route.Returned, config, file, out.mail_in, out.bids);
    ++out.returned;
    return;
  }
  Count(route.Counted, out.counters);
  packet.WriteMessage(message, route, file);
}

// After the packet's bar: what the run kept out of the packet.
void ReportKeptOut(LongInt loops, LongInt returned, RunReport& report) {
  if (loops > 0) {
    report.Line(" Skipped  : " + std::to_string(loops) +
                " message(s) this gateway imported itself (come back by a forward rule)");
  }
  if (returned > 0) {
    report.Line(" Returned : " + std::to_string(returned) +
                " private message(s) no rule delivers, to their senders");
  }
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
    if (!PathExists(path) && !PathExists(OwnUnfinishedName(path))) return name;
  }
}

// Removes the unfinished packet when the run stops on an error, so nothing
// half-written is left behind.
class UnfinishedPacket {
 public:
  explicit UnfinishedPacket(const PacketWriter& packet) : packet_(packet) {}
  ~UnfinishedPacket() {
    if (!done_) posix_file::Unlink(packet_.Path());
  }
  UnfinishedPacket(const UnfinishedPacket&) = delete;
  UnfinishedPacket& operator=(const UnfinishedPacket&) = delete;
  void Done() { done_ = true; }

 private:
  const PacketWriter& packet_;
  bool done_ = false;
};

// Renamed into the outbound, the packet is published: the commit before
// the rename records it together with the server's answers and with what
// becomes of the taken file, so that a run stopped after it never exports
// the same messages again. The taken file goes when this packet holds its
// last message; otherwise the record says how far it is converted.
// Returns whether more of the file follows.
bool PublishPacket(const std::string& unfinished_name, const std::string& packet_name,
                   const std::string& taken_name, TextReader& file, const ExportStop& stop,
                   ExportOutput& out) {
  CommitActions actions;
  actions.Renames.push_back(
      {ResolveDosName(unfinished_name), ResolveDosNameForCreate(packet_name)});
  const bool more = !stop.bids_used_up && file.GrewPastEnd();
  if (stop.bids_used_up || more) {
    const std::int64_t offset = stop.bids_used_up ? stop.offset : TextFilePosition(file);
    actions.Parts.push_back({ResolveDosName(taken_name), FileSize(taken_name), offset});
  } else {
    actions.Deletions.push_back(ResolveDosName(taken_name));
  }
  const CommitRecord record = out.mail_in.CommitMailIn(actions);
  if (!actions.Deletions.empty()) out.report.Line(" Deleting FBBMAIL... (FBB-EXPORTFILE)");
  CarryOutCommit(record);
  return more;
}

// One packet of the export file from where it stands to its end, or to a
// request the bulletin ids left cannot answer; whether more follows.
bool WriteExportPacket(const Configuration& config, const std::string& taken_name, TextReader& file,
                       std::int64_t size, ExportOutput& out, ExportStop& stop) {
  Randomize();
  const std::string packet_name = config.Settings.PktPutDir + "\\" + DrawPacketName(config);
  // Not a packet's extension, so a mailer never takes the packet before it
  // is complete; with this installation's mark, so no other gateway's run
  // takes it for a leftover of its own in a shared outbound.
  const std::string unfinished_name = OwnUnfinishedName(packet_name);
  out.report.Line(" Creating " + packet_name + "    ");

  PacketWriter packet(config);
  packet.Create(unfinished_name);
  UnfinishedPacket unfinished(packet);
  packet.WriteHeader();
  const LongInt loops_before = out.counters.PtoFLoopCount;
  const LongInt returned_before = out.returned;
  out.report.StartProgress(RunBar::kExport);
  do {
    ConvertNextMessage(config, file, packet, size, out, stop);
  } while (!stop.bids_used_up && !file.AtEnd());
  packet.Finish();
  out.report.Progress(size, size);
  out.report.Line();
  ReportKeptOut(out.counters.PtoFLoopCount - loops_before, out.returned - returned_before,
                out.report);
  // From here on the packet is the commit's: should the commit fail, the
  // next run removes it as a leftover; once recorded, it is published.
  unfinished.Done();
  return PublishPacket(unfinished_name, packet_name, taken_name, file, stop, out);
}

// A writer that opened FBBMAIL before the run took it may still append to
// the taken file: what it adds after a packet has ended goes into another
// packet, until nothing more comes.
ExportStop ConvertExportFile(const Configuration& config, const std::string& taken_name,
                             std::int64_t start, std::int64_t size, ExportOutput& out) {
  TextReader file;
  OpenExportFile(file, taken_name);
  file.Seek(start);
  ExportStop stop;
  while (WriteExportPacket(config, taken_name, file, size, out, stop)) size = FileSize(taken_name);
  file.Close();
  return stop;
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

// False when the run's bulletin numbers ran out: the taken file stays, with
// a record of how far it is converted.
bool ExportTakenFile(const Configuration& config, const std::string& taken_name,
                     ExportOutput& out) {
  const std::int64_t size = FileSize(taken_name);
  if (size <= kLargestWrongSize) {
    out.report.Line(" Deleting FBBMAIL-exportfile, Filesize <= 5 (must be wrong)");
    DeleteFile(taken_name);
    return true;
  }
  out.bids.ReserveBids(static_cast<LongInt>(size / kExportBytesPerBid));
  // Read again for each taken file: the one before may have left its part.
  const std::int64_t start = ConvertedPartOf(ReadCommitRecord().value_or(CommitRecord{}),
                                             ResolveDosName(taken_name), size,
                                             PartSize::kMayHaveGrown);
  if (start > 0) out.report.Line(" Resuming FBBMAIL  (Its first part is converted)");
  if (!ConvertExportFile(config, taken_name, start, size, out).bids_used_up) return true;
  out.report.Line(" Waiting  : FBBMAIL  (No more bulletin ids in this run, the rest next run)");
  return false;
}

}  // namespace

void ExportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ExportCounters& counters, RunReport& report) {
  counters = {};
  RememberedSenders senders;
  senders.Load();
  ExportOutput out{mail_in, bids, counters, report, senders};
  const std::string export_name = config.Settings.ExportDir + "\\" + std::string(kExportName);
  const std::string taken_name = config.Settings.ExportDir + "\\" + std::string(kTakenName);
  ClearLeftOverLock(export_name);
  // A file taken by a run that stopped goes first, FBBMAIL after it.
  // A taken file that waits for more numbers keeps FBBMAIL waiting too.
  if (EntryOf(taken_name) != FileEntry::kMissing && IsPlainWritableFile(taken_name, report) &&
      !ExportTakenFile(config, taken_name, out)) {
    return;
  }
  if (TakeExportFile(export_name, taken_name, report)) ExportTakenFile(config, taken_name, out);
}
