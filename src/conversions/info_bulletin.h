// The INFO bulletin posted after busy runs.
#pragma once

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "mail/run_report.h"

// Posted when TARNBR.INF exists and the import run converted at least ten
// messages.
void PostInfoBulletin(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                      const ImportCounters& counters, RunReport& report);
