// The run window's report: a run's lines, bars and warnings drawn in the
// console's texts and colours. Unattended, the same lines are the
// transcript the presentation writes, and a warning waits for nobody.
#pragma once

#include "console/progress.h"
#include "mail/run_report.h"

class ConsoleReport : public RunReport {
 public:
  explicit ConsoleReport(bool attended = true) : attended_(attended) {}

  void Text(std::string_view text) override;
  void Name(std::string_view name) override;
  void Line(std::string_view text = {}) override;
  void Warning(std::string_view first_line, std::string_view second_line) override;
  void StartProgress(RunBar bar) override;
  void Progress(std::int64_t position, std::int64_t total) override;
  void AskFirstRun(BidCounter& bids) override;
  bool StopRequested() override;
  [[noreturn]] void Stop() override;

 private:
  bool attended_;
  RunBar bar_ = RunBar::kExport;
  int bar_column_ = 0;
  int bar_row_ = 0;
  ProgressBar drawn_;
};
