// The import run: the FidoNet-to-packet direction. Called by the run cycle
// after the export run; converts every inbound packet addressed to the
// gateway into MAIL.IN messages and deletes it. The per-message state and the
// helpers are exposed for the tests.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "mail/run_report.h"

// The current Fido message beside the shared message state.
extern std::string ToUpper;     // the to text in capitals, first 25 characters
extern std::string MsgDate;     // the packed message's date text
extern bool IsEcho;             // the first text line begins with "AREA:"
extern bool AreaListed;         // MsgArea is one of the FtoPAreas
extern char MsgType;            // '1'..'4' once written, kNoMsgType before
extern std::string DestLine;    // addressee word of the command line
extern std::string SenderCall;  // sender word of the command line

constexpr char kNoMsgType = 0;

// The MAIL.IN handed over before still lies in FBB's import directory.
bool UnimportedMailInWaits(const Configuration& config);
// False when FBB has not yet imported the MAIL.IN handed over before: then
// nothing is converted, and this run's MAIL.IN may not be handed over. The
// counters start at 0 either way.
bool ImportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ImportCounters& counters, RunReport& report);
std::string CallForName(const Configuration& config);

void ResetImportState();
