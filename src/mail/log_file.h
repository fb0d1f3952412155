// The log TARNBR.LOG: three statistics lines per run, and the view of its
// last six lines.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "mail/run_counters.h"

struct LogView {
  bool found = false;
  // places[0] is place 1, the newest line.
  std::array<std::string, 6> places;
};

extern const std::string_view kLogViewTitle;
extern const std::string_view kLogNotFoundText;

// Shows one console line of the log update (which file it deletes, updates
// or creates) before the step it names.
using ShowLine = std::function<void(std::string_view)>;

// Appends the run's record: its counters and `last_bid`, the BidCounter
// after the save.
void UpdateLog(const RunCounters& counters, LongInt last_bid, const ShowLine& show);
LogView LastLogLines();
