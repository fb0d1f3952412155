// The import run: the FidoNet-to-packet direction. Called by the run cycle
// after the export run; converts every inbound packet addressed to the
// gateway into MAIL.IN messages and deletes it.
#pragma once

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "mail/run_report.h"

// The MAIL.IN handed over before still lies in FBB's import directory.
bool UnimportedMailInWaits(const Configuration& config);
// False when FBB has not yet imported the MAIL.IN handed over before: then
// nothing is converted, and this run's MAIL.IN may not be handed over. The
// counters start at 0 either way.
bool ImportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ImportCounters& counters, RunReport& report);
