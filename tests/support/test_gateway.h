// The common start of the gateways that the conversion tests configure.
#pragma once

#include <string>

#include "config/config_store.h"
#include "console/console_report.h"
#include "conversions/export_run.h"
#include "conversions/import_run.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "platform/clock.h"

// The machine back to its start, the test presentation with an empty
// transcript, and the clock stopped at `now`.
void ResetTestGateway(const DateTime& now);
// What the run cycle hands a conversion run: the MAIL.IN writer, a
// bulletin counter that hands out `bid_counter` + 1 first (101 unless
// given), the run's counters, and the console's report, whose transcript
// and cells the tests read.
struct TestRun {
  explicit TestRun(LongInt bid_counter = 100) { bids.Set(bid_counter); }
  void Export(const Configuration& config) { ExportRun(config, mail_in, bids, counters, report); }
  bool Import(const Configuration& config) {
    return ImportRun(config, mail_in, bids, counters, report);
  }

  MailInWriter mail_in;
  BidCounter bids;
  RunCounters counters;
  ConsoleReport report;
};

// Registers user entry `i` of `config` with the fields the conversions read.
void SetUser(Configuration& config, int i, std::string call, std::string name, std::string home,
             std::string personal);
