/*
 * Looks at the configuration, files, directories, locks and packets a gateway run would meet and
 * tells whether such a run would go ahead. HealthCheck finds the working directory's owner, has
 * access judged for that user, and lets ReportAll call one function per topic. They put their
 * findings into a shared Report, which keeps the lines and the gravest status so far. The
 * configuration has to load first, as many later looks take their paths from it. Nothing is
 * printed until the looks are over, because the first line sums them up.
 */
#include "run/health_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fatal/fatal_report.h"
#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/bid_counter.h"
#include "mail/commit_record.h"
#include "mail/log_file.h"
#include "mail/packet_reader.h"
#include "conversions/export_reader.h"
#include "conversions/fbb_lock.h"
#include "conversions/import_run.h"
#include "run/integrity_test.h"
#include "platform/directory_handle.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/run_lock.h"

namespace {

constexpr std::string_view kOk = "ok";
constexpr std::string_view kFailed = "FAILED";
constexpr std::string_view kWarning = "warning";
constexpr std::string_view kInfo = "info";
// The longest status, "warning", has 7 characters, so 8 leaves one blank before the topic. A
// longer status would be cut by the resize in Plain.
constexpr std::size_t kStatusWidth = 8;
// ReportLastRun reads this many entries of LogView's places, so it must not exceed what they hold.
constexpr int kLogRecordLines = 3;
constexpr char kLogName[] = "TARNBR.LOG";
constexpr char kBidFileName[] = "GATE_BID.BIN";

// Collects the lines, so that the first line can sum them up; a warning or
// a failure raises the status and goes into that summary.
class Report {
 public:
  // The status text itself decides what is raised: "ok" and "info" leave the status as it is.
  // Callers therefore pass one of the constants above, not wording of their own.
  void Line(std::string_view status, std::string_view topic, std::string_view text) {
    Plain(status, topic, text);
    if (status == kFailed) Raise(CheckStatus::kCritical, topic, text);
    if (status == kWarning) Raise(CheckStatus::kWarning, topic, text);
  }
  // The line is shown as info, which raises nothing by itself; the separate Raise then makes the
  // status unknown.
  void Unknown(std::string_view topic, std::string_view text) {
    Line(kInfo, topic, text);
    Raise(CheckStatus::kUnknown, topic, text);
  }
  // A line that sums up the others and raises nothing.
  void Plain(std::string_view status, std::string_view topic, std::string_view text) {
    std::string line(status);
    // Pads the status to a fixed column: "ok" gets 6 blanks after it, "warning" gets 1, so the
    // topics line up.
    line.resize(kStatusWidth, ' ');
    line.append(topic).append(": ").append(text);
    lines_.push_back(line);
  }
  CheckStatus Status() const { return status_; }

  void PrintTo(const ReportLine& print) const {
    print(FirstLine());
    for (const std::string& line : lines_) print(line);
  }

 private:
  // Keeps only the findings of the gravest status. After a warning, a first failure clears the
  // summary and stands alone, a second failure joins it, and a later warning stays out of it,
  // though its line is still printed. This relies on the values of CheckStatus rising with
  // gravity.
  void Raise(CheckStatus status, std::string_view topic, std::string_view text) {
    if (status < status_) return;
    if (status > status_) summary_.clear();
    status_ = status;
    summary_.push_back(std::string(topic) + ": " + std::string(text));
  }

  std::string FirstLine() const {
    // Both arrays are indexed by the number of the status, so their order must match the
    // enumerators of CheckStatus, counted from 0. A new status needs an entry in each.
    static constexpr std::string_view kNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    static constexpr std::string_view kLeads[] = {
        "a run would go ahead", "a run would go ahead, but ",
        "a run would not go ahead: ", "the check could not look: "};
    const auto at = static_cast<std::size_t>(status_);
    std::string line = "TARNBRIDGE " + std::string(kNames[at]) + " - " + std::string(kLeads[at]);
    // Two warnings give "a run would go ahead, but log: x; commit: y". With OK the summary is
    // empty, since Raise is called only with graver statuses, and so that lead ends without a
    // separator.
    for (std::size_t i = 0; i < summary_.size(); ++i) line += (i > 0 ? "; " : "") + summary_[i];
    return line;
  }

  std::vector<std::string> lines_;
  std::vector<std::string> summary_;
  CheckStatus status_ = CheckStatus::kOk;
};

// What a run that met the same error would report: the error and its file.
std::string ErrorSaid(const RunError& error) {
  std::string text =
      "Runtime error " + std::to_string(error.code()) + " (" + ErrorText(error.code()) + ")";
  // The file name is not part of the RunError, so call this while the error is being handled,
  // before other file work might replace the name.
  if (!LastErrorFile().empty()) text += " on " + LastErrorFile();
  return text;
}

// A file the gateway's user may read but the checking user may not: the
// run would not meet the error the check met.
bool OnlyTheCheckIsDenied(const RunError& error) {
  const std::string& file = LastErrorFile();
  // CanReadFile answers for the gateway's user while a JudgedAs is alive; OpensForReading has to
  // answer for the checking process, or the two could not be told apart.
  return error.code() == kFileAccessDenied && !file.empty() && CanReadFile(file) &&
         !OpensForReading(file);
}

// Runs one of the run's own looks; the error a run would stop with is a
// failure, named with its file.
template <typename Look>
bool Looked(Report& report, std::string_view topic, std::string_view consequence,
            const Look& look) {
  // Only a RunError becomes a line; another exception passes through. When this returns false the
  // finding is already in the report, so a caller just returns.
  try {
    look();
    return true;
  } catch (const RunError& error) {
    if (OnlyTheCheckIsDenied(error)) {
      report.Unknown(topic, LastErrorFile() + " not readable for this user");
    } else {
      report.Line(kFailed, topic, ErrorSaid(error) + ": " + std::string(consequence));
    }
    return false;
  }
}

constexpr std::string_view kRunStops = "a run stops with the fatal error report";

// Quoted("MAIL.IN-DIR", "C:\IN") gives MAIL.IN-DIR "C:\IN", which ties a directory to the setting
// it came from.
std::string Quoted(std::string_view label, std::string_view value) {
  return std::string(label) + " \"" + std::string(value) + "\"";
}

void ReportGatewayUser(Report& report, const AccessUser& user) {
  report.Line(kInfo, "gateway user", user.name + ", the owner of the working directory");
}

// The loop goes on after a failed check, so one report names all the failures. A failure does not
// end ReportAll either, which is why later functions test for themselves whether a directory
// exists.
void ReportIntegrity(const Configuration& config, Report& report) {
  for (const IntegrityCheck& check : IntegrityChecks()) {
    const std::string about = std::string(check.what) + " (" + check.setting(config) + ")";
    if (check.passes(config)) {
      report.Line(kOk, "integrity", about);
      continue;
    }
    report.Line(kFailed, "integrity", about + ": " + std::string(check.failure));
  }
}

// A missing GATE_BID.BIN is a first run: unattended, the first-run dialog
// finds no sysop and the run halts.
void ReportBidCounter(Report& report) {
  BidCounter bids;
  BidFile loaded = BidFile::kLoaded;
  if (!Looked(report, "bulletin ids", kRunStops, [&] { loaded = bids.LoadBidCounter(); })) return;
  if (loaded == BidFile::kMissing) {
    report.Line(
        kFailed, "bulletin ids",
        std::string(kBidFileName) + " not found: an unattended run halts at the first-run dialog");
    return;
  }
  // The number shown is one below the counter's value: a Value() of 101 is reported as 100.
  report.Line(kOk, "bulletin ids",
              std::string(kBidFileName) + " holds " + std::to_string(bids.Value() - 1));
}

// What a stopped run committed and left undone: the next run finishes it
// before it converts anything.
void ReportCommitRecord(Report& report) {
  std::optional<CommitRecord> record;
  if (!Looked(report, "commit", kRunStops, [&] { record = ReadCommitRecord(); })) return;
  // No record, or a record with nothing pending, is the normal case and adds no line.
  if (!record || !record->Pending()) return;
  report.Line(kWarning, "commit",
              "the next run finishes what a stopped run committed: " +
                  std::to_string(record->Renames.size()) + " renames, " +
                  std::to_string(record->Deletions.size()) + " deletions");
}

// The outcomes are tested by gravity: the lock cannot be taken, another run holds it, it is free.
// An existing lock file must be writable; a missing one only needs a working directory that takes
// new files, which is what the empty name stands for.
void ReportRunLock(Report& report, const AccessUser& user) {
  const bool there = EntryOf(kRunLockName) != FileEntry::kMissing;
  if (there ? !CanWriteFile(kRunLockName) : !CanCreateIn("")) {
    report.Line(kFailed, "run lock",
                std::string(kRunLockName) + " cannot be locked by " + user.name +
                    " (a link, no regular file or not writable): a run stops with error 5");
    return;
  }
  if (RunLockHeldElsewhere()) {
    report.Line(kWarning, "run lock",
                std::string("another run holds ") + kRunLockName + ": a run now does nothing");
    return;
  }
  report.Line(kOk, "run lock", std::string("no other run holds ") + kRunLockName);
}

// The status and the consequence are used only when the directory takes no new file. Both are
// views that own nothing, so they need text that outlives the table, such as the constants and
// literals used here; label and dir are copies.
struct GatewayDirectory {
  std::string label;
  std::string dir;
  std::string_view status_when_closed;
  std::string_view consequence;
};

// Each directory the run writes into, named on its own line.
void ReportDirectories(const Configuration& config, Report& report, const AccessUser& user) {
  const MainSettings& s = config.Settings;
  // FAILED marks the directories whose closing stops a run; the two with a warning only leave mail
  // waiting while the run goes on.
  const GatewayDirectory dirs[] = {
      {"working directory", "", kFailed,
       "a run cannot lock, keep its bulletin ids, log or write MAIL.IN"},
      {Quoted("FBB-ExportfileDIR", s.ExportDir), s.ExportDir, kFailed,
       "a run stops with error 5 when it takes FBBMAIL"},
      {Quoted(".PKT PutDIR", s.PktPutDir), s.PktPutDir, kFailed,
       "a run stops with error 5 when it writes a packet"},
      {Quoted(".PKT GetDIR", s.PktGetDir), s.PktGetDir, kWarning,
       "the inbound packets stay unconverted"},
      {Quoted("MAIL.IN-DIR", s.MailInDir), s.MailInDir, kWarning,
       "MAIL.IN stays in the working directory"},
  };
  for (const GatewayDirectory& d : dirs) {
    // The working directory has the empty name and skips the existence test, so it gets a line
    // each time.
    if (!d.dir.empty() && !DirExists(d.dir)) continue;  // the integrity test tells
    if (CanCreateIn(d.dir)) {
      report.Line(kOk, "directory", d.label + " writable for " + user.name);
      continue;
    }
    report.Line(d.status_when_closed, "directory",
                d.label + " not writable for " + user.name + ": " + std::string(d.consequence));
  }
}

// FBB lower-cases the whole path of its forward file, so a capital letter
// anywhere in it sends FBB's forward elsewhere while FBB says "Forwarding".
void ReportForwardPath(const Configuration& config, Report& report) {
  if (!DirExists(config.Settings.ExportDir)) return;
  const std::string path = FullPathOf(config.Settings.ExportDir);
  // The full path is tested, parents included: /srv/Mail/out gives a warning because of the M,
  // /srv/mail/out adds no line. Only A to Z count, not capitals outside ASCII.
  if (std::ranges::none_of(path, [](char c) { return c >= 'A' && c <= 'Z'; })) return;
  report.Line(kWarning, "FBB forward",
              "FBB-ExportfileDIR is " + path +
                  " on disk: FBB lower-cases the path of a forward C line and forwards nothing "
                  "into it; keep its path in lower case");
}

// TARNBR.LOG is appended to at the end of every run.
void ReportLogFile(Report& report, const AccessUser& user) {
  // A missing log is no finding here: whether it can be created depends on the working directory,
  // which ReportDirectories tests. A writable log adds no line either.
  if (EntryOf(kLogName) == FileEntry::kMissing || CanWriteFile(kLogName)) return;
  report.Line(kFailed, "log",
              std::string(kLogName) + " is a link, no regular file or not writable for " +
                  user.name + ": a run stops with error 5 when it logs");
}

// A MAIL.IN here is handed over at the end of the next run, unless FBB's
// directory takes no new file.
void ReportMailInHere(const Configuration& config, Report& report, const AccessUser& user) {
  bool waits = false;
  // The look runs inside Looked because it can itself raise the error a run would stop with.
  // Without a MAIL.IN, waits stays false and no line is added.
  if (!Looked(report, "MAIL.IN", kRunStops, [&] { waits = WritableFileExists("MAIL.IN"); })) return;
  if (!waits) return;
  const std::string size = std::to_string(FileSize("MAIL.IN")) + " bytes";
  // This comes before the look at the target directory: a run that stops at the file never gets as
  // far as handing it over.
  if (!CanWriteFile("MAIL.IN")) {
    report.Line(kFailed, "MAIL.IN",
                "MAIL.IN in the working directory is not writable for " + user.name +
                    ": a run stops with error 5");
    return;
  }
  if (DirExists(config.Settings.MailInDir) && !CanCreateIn(config.Settings.MailInDir)) {
    report.Line(kWarning, "MAIL.IN",
                "MAIL.IN waits in the working directory (" + size +
                    "): " + config.Settings.MailInDir + " takes no new file");
    return;
  }
  report.Line(kInfo, "MAIL.IN",
              "MAIL.IN waits in the working directory (" + size + "): a run hands it over");
}

// The messages are counted only where the checking user may read them.
void ReportWaitingExport(Report& report, const std::string& name) {
  const std::int64_t size = FileSize(name);
  std::string text = name + " waits: " + std::to_string(size) + " bytes";
  try {
    // The count finishes before anything is appended. When it throws, the text still ends at the
    // byte size and the handler adds the reason; the size test below needs no count and works
    // either way.
    text += ", " + std::to_string(CountExportMessages(name)) + " messages";
  } catch (const RunError& error) {
    text += " (not read: " + ErrorSaid(error) + ")";
  }
  // The limit itself still counts as too small; one byte more gives the info line.
  if (size <= kLargestWrongSize) {
    report.Line(kWarning, "FBBMAIL", text + "; a run deletes it as too small to hold a message");
    return;
  }
  report.Line(kInfo, "FBBMAIL", text);
}

// The file a stopped run had taken is exported first, then FBBMAIL; a run
// takes either only as FBB's own plain file, and renames FBBMAIL to the
// taken file's name, which another entry there refuses.
void ReportExportFiles(const Configuration& config, Report& report) {
  if (!DirExists(config.Settings.ExportDir)) return;
  const std::string taken = config.Settings.ExportDir + "\\" + std::string(kTakenName);
  const std::string fbbmail = config.Settings.ExportDir + "\\" + std::string(kExportName);
  // Each entry is looked up once, so the tests below agree with one another even if a file comes
  // or goes meanwhile.
  const FileEntry taken_entry = EntryOf(taken);
  const FileEntry fbbmail_entry = EntryOf(fbbmail);
  constexpr std::string_view kNotPlain = " is a link, no regular file or write-protected";
  if (taken_entry == FileEntry::kWritable) ReportWaitingExport(report, taken);
  if (taken_entry == FileEntry::kReadOnly || taken_entry == FileEntry::kOther) {
    // The same unusable entry weighs differently: with a writable FBBMAIL the run tries the rename
    // and stops, without one there is nothing to rename, so a warning is enough.
    if (fbbmail_entry == FileEntry::kWritable) {
      report.Line(kFailed, "FBBMAIL",
                  taken + std::string(kNotPlain) +
                      ": a run leaves it and stops with error 5 when it takes FBBMAIL");
    } else {
      report.Line(kWarning, "FBBMAIL", taken + std::string(kNotPlain) + ": a run leaves it alone");
    }
  }
  if (fbbmail_entry == FileEntry::kWritable) ReportWaitingExport(report, fbbmail);
  if (fbbmail_entry == FileEntry::kReadOnly || fbbmail_entry == FileEntry::kOther) {
    report.Line(kWarning, "FBBMAIL", fbbmail + std::string(kNotPlain) + ": a run leaves it alone");
  }
  // Both must be missing before the report says that none waits; an unusable entry has had its own
  // line above.
  if (taken_entry == FileEntry::kMissing && fbbmail_entry == FileEntry::kMissing) {
    report.Line(kInfo, "FBBMAIL", "none waits in " + config.Settings.ExportDir);
  }
}

void ReportFbbLock(const Configuration& config, Report& report) {
  if (!DirExists(config.Settings.ExportDir)) return;
  // The lock's name serves the messages only; the look itself is given the path of the export
  // file.
  const std::string lock = LockNameFor(kExportName);
  bool stands = false;
  if (!Looked(report, "FBB lock", kRunStops, [&] {
        stands = ExportFileLockStands(config.Settings.ExportDir + "\\" + std::string(kExportName));
      })) {
    return;
  }
  // A lock that stands is info and raises nothing, since the run merely leaves the export file for
  // a later one.
  if (stands) {
    report.Line(kInfo, "FBB lock", "FBB holds " + lock + ": a run leaves FBBMAIL for the next one");
    return;
  }
  report.Line(kInfo, "FBB lock", "FBB does not hold " + lock);
}

// Builds zone:net/node.point and shows the point even when it is 0, as in 2:240/1.0. A packet
// whose destination was not read has no address, so the text says so instead.
std::string AddressText(const std::optional<FidoAddress>& to) {
  if (!to) return "an unknown address";
  const FidoAddress& a = *to;
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// What the run would do with one inbound packet, when it leaves it: a
// warning line's text; a packet the gateway's user may read but this user
// may not cannot be judged here.
struct PacketLeft {
  bool unknown = false;
  std::string text;
};

std::optional<PacketLeft> JudgePacket(const Configuration& config, const DirectoryHandle& inbound,
                                      const std::string& name, const AccessUser& user) {
  PacketReader packet;
  const InboundPacket judged = JudgeInboundPacket(config, inbound, name, packet);
  // The judgement may leave the packet open or closed, hence the test. The destination is asked
  // for after the closing, so the reader has to keep it past Close.
  if (packet.IsOpen()) packet.Close();
  const std::string address = AddressText(packet.Destination());
  switch (judged) {
    case InboundPacket::kConverted:
      // No value means that the run converts the packet; ReportPackets then counts it as one for
      // this node.
      return std::nullopt;
    case InboundPacket::kCannotBeRead:
      // The gateway's user can read the file, so it was the check's own rights that fell short:
      // the result is unknown, not a warning about the run.
      if (CanReadFile(config.Settings.PktGetDir + "\\" + name)) {
        return PacketLeft{true, name + ": not readable for this user"};
      }
      return PacketLeft{false, name +
                                   ": cannot be read (for an unknown address): a link, no "
                                   "regular file or not readable for " +
                                   user.name + ", left in the inbound"};
    case InboundPacket::kNotAddressedToMe:
      return PacketLeft{false,
                        name + ": not addressed to me (for " + address + "): left in the inbound"};
    case InboundPacket::kCannotBeDeleted:
      return PacketLeft{false,
                        name + ": cannot be deleted (for " + address + "): left in the inbound"};
  }
  return std::nullopt;
}

void ReportPackets(const Configuration& config, Report& report, const AccessUser& user) {
  if (!DirExists(config.Settings.PktGetDir)) return;
  const DirectoryHandle inbound(config.Settings.PktGetDir);
  // The directory exists but does not open for the checking user. That says nothing about the
  // gateway's user, so the status becomes unknown rather than critical.
  if (!inbound.IsOpen()) {
    report.Unknown("packets", config.Settings.PktGetDir + " cannot be listed by this user");
    return;
  }
  const std::vector<std::string> names = inbound.FindFiles("*.PKT");
  // The packets are judged before a line is added, because the line with the totals goes above
  // those of the single packets.
  std::vector<PacketLeft> left;
  for (const std::string& name : names) {
    if (auto judged = JudgePacket(config, inbound, name, user)) left.push_back(std::move(*judged));
  }
  // With 5 packets, 2 of them in left, the line says 3 for this node and 2 skipped. A packet this
  // user could not read counts among the skipped.
  report.Line(kInfo, "packets",
              std::to_string(names.size()) + " in " + config.Settings.PktGetDir + ", " +
                  std::to_string(names.size() - left.size()) + " for this node, " +
                  std::to_string(left.size()) + " skipped");
  for (const PacketLeft& packet : left) {
    if (packet.unknown) {
      report.Unknown("packet", packet.text);
    } else {
      report.Line(kWarning, "packet", packet.text);
    }
  }
}

// The run still goes ahead: it converts FBBMAIL and keeps its own MAIL.IN
// until FBB has taken the last one.
void ReportMailIn(const Configuration& config, Report& report) {
  // This looks into the configured target directory, ReportMailInHere into the working directory.
  // Both use the topic MAIL.IN, so a report can hold a line from each.
  if (!DirExists(config.Settings.MailInDir)) return;
  bool waits = false;
  if (!Looked(report, "MAIL.IN", kRunStops, [&] { waits = UnimportedMailInWaits(config); })) {
    return;
  }
  if (waits) {
    report.Line(kWarning, "MAIL.IN",
                "an unimported MAIL.IN waits in " + config.Settings.MailInDir +
                    ": a run converts no packets and hands no MAIL.IN over");
    return;
  }
  report.Line(kOk, "MAIL.IN", "none waits unimported in " + config.Settings.MailInDir);
}

// A look back that never changes the status: a log that is missing or cannot be read gives an info
// line. That is why the error is caught here and not by Looked, which would report a failure.
void ReportLastRun(Report& report) {
  LogView log;
  try {
    log = LastLogLines();
  } catch (const RunError& error) {
    report.Line(kInfo, "last run", std::string(kLogName) + " not read: " + ErrorSaid(error));
    return;
  }
  if (!log.found) {
    report.Line(kInfo, "last run", std::string(kLogName) + " not found");
    return;
  }
  // Goes from place 2 down to place 0, so the entry at place 0 is printed last.
  for (int place = kLogRecordLines - 1; place >= 0; --place) {
    report.Line(kInfo, "last run", log.places[place]);
  }
}

// Uses Plain, so the closing line neither raises the status nor enters the summary. Critical and
// unknown both show FAILED and differ only in their text.
void ReportResult(Report& report) {
  switch (report.Status()) {
    case CheckStatus::kOk:
      report.Plain(kOk, "result", "a run would go ahead");
      return;
    case CheckStatus::kWarning:
      report.Plain(kWarning, "result", "a run would go ahead, with the warnings above");
      return;
    case CheckStatus::kCritical:
      report.Plain(kFailed, "result", "a run would not go ahead");
      return;
    case CheckStatus::kUnknown:
      report.Plain(kFailed, "result", "the check could not look");
      return;
  }
}

// Loaded as a run loads it; a file that stops the run stops the check here.
bool LoadAsARun(Configuration& config, Report& report) {
  // The configuration is assigned only after loading and trimming have both succeeded, so no later
  // function works with a half-loaded one.
  return Looked(report, "configuration", kRunStops,
                [&] { config = TrimConfiguration(LoadConfiguration()); });
}

// Once the configuration is loaded, the functions run one after another whatever the earlier ones
// found. Only a RunError that one of them lets through cuts the list short; HealthCheck catches
// it.
void ReportAll(Report& report, const AccessUser& user) {
  ReportGatewayUser(report, user);
  Configuration config;
  if (!LoadAsARun(config, report)) return;
  ReportIntegrity(config, report);
  ReportBidCounter(report);
  ReportRunLock(report, user);
  ReportCommitRecord(report);
  ReportDirectories(config, report, user);
  ReportLogFile(report, user);
  ReportMailInHere(config, report, user);
  ReportExportFiles(config, report);
  ReportFbbLock(config, report);
  ReportForwardPath(config, report);
  ReportPackets(config, report, user);
  ReportMailIn(config, report);
  ReportLastRun(report);
}

// Access is judged for the gateway's user only for the check's length.
class JudgedAs {
 public:
  // The destructor ends the judging on every way out, an exception included. It goes back to the
  // process's own rights, not to a user set before, so these objects must not be nested: the inner
  // one would end the outer one's effect.
  explicit JudgedAs(const AccessUser& user) { JudgeAccessFor(user); }
  ~JudgedAs() { JudgeAccessForProcess(); }
  // A copy would switch back to the process's rights as soon as it was destroyed, while the first
  // object was still in use.
  JudgedAs(const JudgedAs&) = delete;
  JudgedAs& operator=(const JudgedAs&) = delete;
};

}  // namespace

CheckStatus HealthCheck(const ReportLine& print) {
  Report report;
  // The empty name means the working directory. Without an owner there is no user to judge access
  // for, so no look is made and the status is unknown.
  const std::optional<AccessUser> user = OwnerOfDirectory("");
  if (!user) {
    report.Unknown("gateway user", "the working directory cannot be looked at");
  } else {
    // This needs a name: a temporary would be destroyed at the end of its statement, before
    // ReportAll runs.
    const JudgedAs judged(*user);
    try {
      ReportAll(report, *user);
    } catch (const RunError& error) {
      // The lines collected before the error stay in the report. Unknown ranks above critical, so
      // this finding replaces a summary of failures.
      report.Unknown("check", ErrorSaid(error));
    }
  }
  // The result line reads the final status, so it comes after the looks and before the printing.
  // The status returned is the one the first line names.
  ReportResult(report);
  report.PrintTo(print);
  return report.Status();
}
