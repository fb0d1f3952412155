#include "conversions/info_bulletin.h"

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "platform/files.h"
#include "platform/text_screen.h"

namespace {

constexpr char kInfoFile[] = "TARNBR.INF";
constexpr LongInt kBusyRunMessages = 10;

LongInt ImportedMessages() {
  LongInt sum = 0;
  for (const LongInt count : FtoPTypeCount) sum += count;
  return sum;
}

}  // namespace

void PostInfoBulletin() {
  if (!FileExists(kInfoFile)) return;
  if (ImportedMessages() < kBusyRunMessages) return;
  TextReader info;
  info.Open(kInfoFile);
  WriteLn(" Creating INFO-message for Packet-users");
  OpenMailIn();
  NextBid();
  StartMailInMessage('B', "INFO @ " + Settings.FidoMailTo, "SERVER",
                     "INFO Packet <-> Fido Gateway !", true);
  WriteRoutingLine();
  WriteMailInLines(info);
  EndMailInMessage();
  CloseMailIn();
  info.Close();
}
