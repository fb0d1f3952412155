// The export run: FBB's export file FBBMAIL into one FidoNet packet, with
// server requests answered through MAIL.IN.
#pragma once

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "mail/run_report.h"

// The counters start at 0, also when there is no export file.
void ExportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ExportCounters& counters, RunReport& report);
