#include "run/health_check.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "conversions/export_reader.h"
#include "conversions/fbb_lock.h"
#include "conversions/import_run.h"
#include "mail/log_file.h"
#include "mail/packet_reader.h"
#include "platform/directory_survey.h"
#include "platform/files.h"
#include "platform/run_lock.h"
#include "run/integrity_test.h"

namespace {

constexpr std::string_view kOk = "ok";
constexpr std::string_view kFailed = "FAILED";
constexpr std::string_view kWarning = "warning";
constexpr std::string_view kInfo = "info";
constexpr std::size_t kStatusWidth = 8;
constexpr int kLogRecordLines = 3;

class Report {
 public:
  explicit Report(const ReportLine& print) : print_(print) {}

  void Line(std::string_view status, std::string_view topic, std::string_view text) const {
    std::string line(status);
    line.resize(kStatusWidth, ' ');
    line.append(topic).append(": ").append(text);
    print_(line);
  }

 private:
  const ReportLine& print_;
};

bool ReportIntegrity(const Configuration& config, const Report& report) {
  bool passed = true;
  for (const IntegrityCheck& check : IntegrityChecks()) {
    const std::string about = std::string(check.what) + " (" + check.setting(config) + ")";
    if (check.passes(config)) {
      report.Line(kOk, "integrity", about);
      continue;
    }
    passed = false;
    report.Line(kFailed, "integrity", about + ": " + std::string(check.failure));
  }
  return passed;
}

bool ReportRunLock(const Report& report) {
  if (RunLockHeldElsewhere()) {
    report.Line(kFailed, "run lock", std::string("another run holds ") + kRunLockName);
    return false;
  }
  report.Line(kOk, "run lock", std::string("no other run holds ") + kRunLockName);
  return true;
}

// A directory the integrity test finds missing is not looked into: an
// empty setting would stand for the working directory.
bool DirThere(const Report& report, std::string_view topic, std::string_view label,
              const std::string& dir) {
  if (DirExists(dir)) return true;
  report.Line(kInfo, topic, std::string(label) + " \"" + dir + "\" not found");
  return false;
}

void ReportWaitingExport(const Report& report, const std::string& name) {
  const std::int64_t size = FileSize(name);
  const std::string text = name + " waits: " + std::to_string(size) + " bytes, " +
                           std::to_string(CountExportMessages(name)) + " messages";
  if (size <= kLargestWrongSize) {
    report.Line(kWarning, "FBBMAIL", text + "; a run deletes it as too small to hold a message");
    return;
  }
  report.Line(kInfo, "FBBMAIL", text);
}

// The file a stopped run had taken is exported first, then FBBMAIL.
void ReportExportFile(const Configuration& config, const Report& report) {
  if (!DirThere(report, "FBBMAIL", "FBB-ExportfileDIR", config.Settings.ExportDir)) return;
  bool waits = false;
  for (const std::string_view file : {kTakenName, kExportName}) {
    const std::string name = config.Settings.ExportDir + "\\" + std::string(file);
    if (!FileExists(name)) continue;
    ReportWaitingExport(report, name);
    waits = true;
  }
  if (!waits) report.Line(kInfo, "FBBMAIL", "none waits in " + config.Settings.ExportDir);
}

void ReportFbbLock(const Configuration& config, const Report& report) {
  if (!DirExists(config.Settings.ExportDir)) return;
  const std::string lock = LockNameFor(kExportName);
  if (ExportFileLockStands(config.Settings.ExportDir + "\\" + std::string(kExportName))) {
    report.Line(kInfo, "FBB lock", "FBB holds " + lock + ": a run leaves FBBMAIL for the next one");
    return;
  }
  report.Line(kInfo, "FBB lock", "FBB does not hold " + lock);
}

std::optional<std::string_view> SkipReason(const Configuration& config,
                                           const SurveyedEntry& entry) {
  if (!entry.looked_at || (entry.regular && !entry.readable)) return "cannot be read";
  if (!entry.regular) return "not a regular file";
  const std::string path = config.Settings.PktGetDir + "\\" + entry.name;
  PacketReader packet;
  packet.Open(path);
  const bool ours = packet.ReadPacketHeader(config.Settings);
  packet.Close();
  if (!ours) return "not addressed to me";
  if (!CanDeleteFile(path)) return "cannot be deleted";
  return std::nullopt;
}

void ReportPackets(const Configuration& config, const Report& report) {
  if (!DirThere(report, "packets", ".PKT GetDIR", config.Settings.PktGetDir)) return;
  const std::vector<SurveyedEntry> entries = SurveyDirectory(config.Settings.PktGetDir, "*.PKT");
  std::vector<std::string> skipped;
  for (const SurveyedEntry& entry : entries) {
    if (const auto reason = SkipReason(config, entry))
      skipped.push_back(entry.name + ": " + std::string(*reason));
  }
  report.Line(kInfo, "packets",
              std::to_string(entries.size()) + " in " + config.Settings.PktGetDir + ", " +
                  std::to_string(entries.size() - skipped.size()) + " for this node, " +
                  std::to_string(skipped.size()) + " skipped");
  for (const std::string& skip : skipped) report.Line(kInfo, "packet skipped", skip);
}

// The run still goes ahead: it converts FBBMAIL and keeps its own MAIL.IN
// until FBB has taken the last one.
void ReportMailIn(const Configuration& config, const Report& report) {
  if (!DirThere(report, "MAIL.IN", "MAIL.IN-DIR", config.Settings.MailInDir)) return;
  if (UnimportedMailInWaits(config)) {
    report.Line(kWarning, "MAIL.IN",
                "an unimported MAIL.IN waits in " + config.Settings.MailInDir +
                    ": a run converts no packets and hands no MAIL.IN over");
    return;
  }
  report.Line(kOk, "MAIL.IN", "none waits unimported in " + config.Settings.MailInDir);
}

void ReportLastRun(const Report& report) {
  const LogView log = LastLogLines();
  if (!log.found) {
    report.Line(kInfo, "last run", "TARNBR.LOG not found");
    return;
  }
  for (int place = kLogRecordLines - 1; place >= 0; --place) {
    report.Line(kInfo, "last run", log.places[place]);
  }
}

}  // namespace

bool HealthCheck(const ReportLine& print) {
  const Report report(print);
  const Configuration config = TrimConfiguration(LoadConfiguration());
  const bool passed = ReportIntegrity(config, report);
  const bool free = ReportRunLock(report);
  ReportExportFile(config, report);
  ReportFbbLock(config, report);
  ReportPackets(config, report);
  ReportMailIn(config, report);
  ReportLastRun(report);
  const bool go = passed && free;
  report.Line(go ? kOk : kFailed, "result",
              go ? "a run would go ahead" : "a run would not go ahead");
  return go;
}
