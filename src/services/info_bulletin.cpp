/*
 * Writes one bulletin into MAIL.IN from the text of the info file, provided that file exists and
 * the run imported enough messages.
 */
#include "services/info_bulletin.h"

#include "convert/mail_in.h"
#include "convert/run_counters.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "run/config_store.h"
#include "run/shared_helpers.h"
#include "services/bid_counter.h"

namespace {

constexpr char kInfoFile[] = "TARNBR.INF";
constexpr Integer kBusyRunMessages = 10;

Integer ImportedMessages() {
  Integer sum = 0;
  for (int i = 1; i <= FtoPTypeCount.kSize; ++i) sum = static_cast<Integer>(sum + FtoPTypeCount[i]);
  return sum;
}

}  // namespace

void PostInfoBulletin() {
  if (!FileExists(kInfoFile)) return;
  // Type counts of 4, 3 and 2 give 9 and no bulletin; one more message gives 10 and the bulletin
  // is written.
  if (ImportedMessages() < kBusyRunMessages) return;
  TextReader info;
  info.Open(kInfoFile);
  WriteLn(" Creating INFO-message for Packet-users");
  OpenMailIn();
  // Taken after both tests, so a skipped bulletin uses up no number.
  NextBid();
  StartMailInMessage('B', "INFO @ " + Settings.FidoMailTo, "SERVER",
                     "INFO Packet <-> Fido Gateway !", true);
  WriteRoutingLine();
  // An empty file still gives one (empty) body line.
  do {
    WriteMailInLine(info.ReadLine());
  } while (!info.AtEnd());
  EndMailInMessage();
  CloseMailIn();
  info.Close();
}
