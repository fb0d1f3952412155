#include "mail/log_file.h"

#include <cstdint>
#include <string>

#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/bid_counter.h"
#include "mail/run_counters.h"
#include "platform/files.h"
#include "platform/text_screen.h"

const std::string_view kLogViewTitle = "                       * LOGFILE, LAST 2 ACTIONS *";
const std::string_view kLogNotFoundText = "              * LOG-FILE (TARNBR.LOG) NOT FOUND *";

namespace {

constexpr std::string_view kLogName = "TARNBR.LOG";
constexpr std::int64_t kLogSizeCap = 500000;
constexpr std::string_view kLogHeader =
    "***** TARNBR LOGFILE *** FIDONET <-> PACKET RADIO   GATEWAY *****************";

void CapLogSize() {
  if (!FileExists(kLogName)) return;
  if (FileSize(kLogName) <= kLogSizeCap) return;
  WriteLn(" Deleting LOG-file  (>500Kb)");
  RunCommand("DEL TARNBR.LOG");
}

void OpenLog(TextWriter& log) {
  if (FileExists(kLogName)) {
    WriteLn(" Updating LOG-file...");
    log.Append(kLogName);
    return;
  }
  WriteLn(" Creating new LOG-file...");
  log.Create(kLogName);
  log.WriteLine(kLogHeader);
  log.WriteLine("");
}

std::int64_t TotalMessages() {
  std::int64_t total = std::int64_t{PtoFPacketCount} + PtoFEchoCount + PtoFNetmailCount +
                       PtoFEmailCount + PtoFServerCount;
  for (const LongInt count : FtoPTypeCount) total += count;
  return total;
}

}  // namespace

void UpdateLog() {
  CapLogSize();
  TextWriter log;
  OpenLog(log);
  log.WriteLine(FidoDateStamp() + " F>P MsgType 1/2/3/4: " + std::to_string(FtoPTypeCount[1]) +
                "/" + std::to_string(FtoPTypeCount[2]) + "/" + std::to_string(FtoPTypeCount[3]) +
                "/" + std::to_string(FtoPTypeCount[4]));
  log.WriteLine("P>F Packet/Echom./Netm./Email/Server: " + std::to_string(PtoFPacketCount) + "/" +
                std::to_string(PtoFEchoCount) + "/" + std::to_string(PtoFNetmailCount) + "/" +
                std::to_string(PtoFEmailCount) + "/" + std::to_string(PtoFServerCount));
  log.WriteLine("Last BID: " + std::to_string(BidCounter) + ",S.Version: " +
                std::string(kVersionText) + "  Total MSG.: " + std::to_string(TotalMessages()));
  log.Close(Here::current(), true);
}

LogView LastLogLines() {
  LogView view;
  if (!FileExists(kLogName)) return view;
  view.found = true;
  TextReader log;
  log.Open(kLogName);
  do {
    for (std::size_t place = view.places.size() - 1; place > 0; --place) {
      view.places[place] = std::move(view.places[place - 1]);
    }
    view.places[0] = log.ReadLine();
  } while (!log.AtEnd());
  log.Close();
  return view;
}
