/*
 * Once a run has imported enough messages, writes one bulletin to MAIL.IN under the next bulletin
 * number, with a text file's lines as its body.
 */
#include "conversions/info_bulletin.h"

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "platform/files.h"

namespace {

constexpr char kInfoFile[] = "TARNBR.INF";
constexpr LongInt kBusyRunMessages = 10;

// Echomail dropped as a loop is counted in FtoPLoopCount alone, so it adds nothing here.
LongInt ImportedMessages(const ImportCounters& counters) {
  LongInt sum = 0;
  for (const LongInt count : counters.FtoPTypeCount) sum += count;
  return sum;
}

}  // namespace

void PostInfoBulletin(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                      const ImportCounters& counters, RunReport& report) {
  if (!FileExists(kInfoFile)) return;
  // Nine messages post nothing, ten do. ImportRun zeroes the counters even when it is blocked, so
  // such a run returns before MAIL.IN is opened.
  if (ImportedMessages(counters) < kBusyRunMessages) return;
  TextReader info;
  info.Open(kInfoFile);
  report.Line(" Creating INFO-message for Packet-users");
  mail_in.OpenMailIn();
  const std::string& bid = bids.NextBid();
  mail_in.StartMailInMessage(config.Settings, 'B', "INFO @ " + config.Settings.FidoMailTo, "SERVER",
                             "INFO Packet <-> Fido Gateway !", bid);
  mail_in.WriteRoutingLine(config.Settings, bid);
  mail_in.WriteMailInLines(info);
  mail_in.EndMailInMessage();
  mail_in.CloseMailIn();
  info.Close();
}
