// A run report for tests: keeps what a run told, answers its stop question
// as the test set it, and draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/run_report.h"

class RecordingReport : public RunReport {
 public:
  struct Told {
    std::int64_t position;
    std::int64_t total;
    bool operator==(const Told&) const = default;
  };

  void Text(std::string_view text) override;
  void Name(std::string_view name) override;
  void Line(std::string_view text = {}) override;
  void Warning(std::string_view first_line, std::string_view second_line) override;
  void StartProgress(RunBar bar) override;
  void Progress(std::int64_t position, std::int64_t total) override;
  // Starts the first run when `first_run_confirmed`, else halts (HaltSignal,
  // code 0) as the sysop's no does.
  void AskFirstRun(BidCounter& bids) override;
  bool StopRequested() override;
  // Records " Stopped" as a line and halts as a stop signal does
  // (HaltSignal, code 0).
  [[noreturn]] void Stop() override;

  // The ended lines, each whole; a line still open is in `open_line`.
  std::vector<std::string> lines;
  std::string open_line;
  // Each warning's two lines, in order.
  std::vector<std::string> warnings;
  std::vector<RunBar> bars;
  std::vector<Told> progress;
  bool first_run_confirmed = false;
  int first_run_asks = 0;
  // StopRequested answers true from its `stop_at_ask`-th call on (from 1);
  // 0: never.
  int stop_at_ask = 0;
  int stop_asks = 0;
};
