/*
 * Appends one run's statistics to a text log and reads the log's tail back for display. UpdateLog
 * first drops a log that has grown too large, then opens or creates the file, so a deleted log
 * starts again with its header in the same run. LastLogLines reads the whole file front to back
 * and keeps a sliding window of six lines, which is two runs' records.
 */
#include "mail/log_file.h"

#include <cstdint>
#include <string>

#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/run_counters.h"
#include "platform/files.h"

const std::string_view kLogViewTitle = "                       * LOGFILE, LAST 2 ACTIONS *";
const std::string_view kLogNotFoundText = "              * LOG-FILE (TARNBR.LOG) NOT FOUND *";

namespace {

constexpr std::string_view kLogName = "TARNBR.LOG";
constexpr std::int64_t kLogSizeCap = 500000;
constexpr std::string_view kLogHeader =
    "***** TARNBR LOGFILE *** FIDONET <-> PACKET RADIO   GATEWAY *****************";

void CapLogSize(RunReport& report) {
  if (!FileExists(kLogName)) return;
  // A log of exactly 500000 bytes stays. The size is taken before this run's lines are added, so a
  // log may end a run above the cap and goes at the next update.
  if (FileSize(kLogName) <= kLogSizeCap) return;
  report.Line(" Deleting LOG-file  (>500Kb)");
  DeleteFile(kLogName);
}

void OpenLog(TextWriter& log, RunReport& report) {
  if (FileExists(kLogName)) {
    report.Line(" Updating LOG-file...");
    log.Append(kLogName);
    return;
  }
  report.Line(" Creating new LOG-file...");
  log.Create(kLogName);
  log.WriteLine(kLogHeader);
  log.WriteLine("");
}

std::int64_t TotalMessages(const RunCounters& counters) {
  // Widening the first operand makes the whole chain add in 64 bits, so large LongInt counters
  // cannot overflow the sum. Loop counts are not part of the total.
  std::int64_t total = std::int64_t{counters.PtoFPacketCount} + counters.PtoFEchoCount +
                       counters.PtoFNetmailCount + counters.PtoFEmailCount +
                       counters.PtoFServerCount;
  for (const LongInt count : counters.FtoPTypeCount) total += count;
  return total;
}

// Messages kept out as loops are told only when there were any, so a
// run's lines stay as they always were for the scripts that read them.
std::string LoopCount(LongInt loops) {
  return loops == 0 ? std::string() : "  Loops: " + std::to_string(loops);
}

}  // namespace

void UpdateLog(const RunCounters& counters, LongInt last_bid, RunReport& report) {
  CapLogSize(report);
  TextWriter log;
  OpenLog(log, report);
  const Table<LongInt, 4>& types = counters.FtoPTypeCount;
  log.WriteLine(FidoDateStamp() + " F>P MsgType 1/2/3/4: " + std::to_string(types[1]) + "/" +
                std::to_string(types[2]) + "/" + std::to_string(types[3]) + "/" +
                std::to_string(types[4]) + LoopCount(counters.FtoPLoopCount));
  log.WriteLine(
      "P>F Packet/Echom./Netm./Email/Server: " + std::to_string(counters.PtoFPacketCount) + "/" +
      std::to_string(counters.PtoFEchoCount) + "/" + std::to_string(counters.PtoFNetmailCount) +
      "/" + std::to_string(counters.PtoFEmailCount) + "/" +
      std::to_string(counters.PtoFServerCount) + LoopCount(counters.PtoFLoopCount));
  log.WriteLine("Last BID: " + std::to_string(last_bid) +
                ",S.Version: " + std::string(kVersionText) +
                "  Total MSG.: " + std::to_string(TotalMessages(counters)));
  log.Close(Here::current(), true);
}

LogView LastLogLines() {
  LogView view;
  if (!FileExists(kLogName)) return view;
  view.found = true;
  TextReader log;
  log.Open(kLogName);
  do {
    // Shifts from the oldest place down, so no line is overwritten before it has moved: after
    // lines A, B, C the places hold C, B, A. A log shorter than six lines leaves the last places
    // empty.
    for (std::size_t place = view.places.size() - 1; place > 0; --place) {
      view.places[place] = std::move(view.places[place - 1]);
    }
    view.places[0] = log.ReadLine();
  } while (!log.AtEnd());
  log.Close();
  return view;
}
