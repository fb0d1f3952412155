// The log TARNBR.LOG: three statistics lines per run, and the view of its
// last six lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "mail/run_counters.h"
#include "mail/run_report.h"

struct LogView {
  bool found = false;
  // places[0] is place 1, the newest line.
  std::array<std::string, 6> places;
};

extern const std::string_view kLogViewTitle;
extern const std::string_view kLogNotFoundText;

// Appends the run's record: its counters (the loops kept out behind each
// direction's counts, "  Loops: n", when there were any) and `last_bid`, the BidCounter
// after the save. Which file it deletes, updates or creates is told to
// `report` before the step.
void UpdateLog(const RunCounters& counters, LongInt last_bid, RunReport& report);
LogView LastLogLines();
