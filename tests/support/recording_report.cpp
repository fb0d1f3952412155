/*
 * Stores each report call in public members for a test to compare, and takes its answers from
 * members the test sets beforehand.
 */
#include "support/recording_report.h"

#include "platform/exit_path.h"

void RecordingReport::Text(std::string_view text) {
  open_line += text;
}

void RecordingReport::Name(std::string_view name) {
  open_line += name;
}

void RecordingReport::Line(std::string_view text) {
  open_line += text;
  lines.push_back(std::move(open_line));
  // A moved-from string has unspecified contents, so it is cleared before the next line starts.
  open_line.clear();
}

void RecordingReport::Warning(std::string_view first_line, std::string_view second_line) {
  warnings.emplace_back(first_line);
  warnings.emplace_back(second_line);
}

void RecordingReport::StartProgress(RunBar bar) {
  bars.push_back(bar);
}

void RecordingReport::Progress(std::int64_t position, std::int64_t total) {
  progress.push_back({position, total});
}

void RecordingReport::AskFirstRun(BidCounter& bids) {
  ++first_run_asks;
  // Halt leaves by HaltSignal, so the counter starts only after a confirmed run.
  if (!first_run_confirmed) Halt(0);
  bids.StartFirstRun();
}

bool RecordingReport::StopRequested() {
  ++stop_asks;
  // With `stop_at_ask` 3, calls 1 and 2 answer false and later ones true.
  return stop_at_ask != 0 && stop_asks >= stop_at_ask;
}

void RecordingReport::Stop() {
  if (!open_line.empty()) Line();
  Line(" Stopped");
  HaltForStopSignal();
}
