// What a conversion run shows and asks, told to whoever watches it. The runs
// know only this interface; the run cycle hands them the report it chose:
// the console's draws the run window (and its lines are the transcript of an
// unattended run), a test's records what it was told.
#pragma once

#include <cstdint>
#include <string_view>

#include "mail/bid_counter.h"

// Which run's progress bar: each direction has its colours.
enum class RunBar { kExport, kImport };

class RunReport {
 public:
  virtual ~RunReport() = default;

  // Text on the current line (CP437).
  virtual void Text(std::string_view text) = 0;
  // Outside text on the current line, such as a file name: no byte of it
  // acts as a control, so it cannot break or forge a line.
  virtual void Name(std::string_view name) = 0;
  // Text that ends the current line.
  virtual void Line(std::string_view text = {}) = 0;
  // A warning of two lines that the sysop must not miss: it rings the bell
  // and waits a while for the sysop to read it.
  virtual void Warning(std::string_view first_line, std::string_view second_line) = 0;

  // A bar starts on a line of its own and stands there until Line ends it;
  // Progress tells how far the run has come, at most once per message.
  virtual void StartProgress(RunBar bar) = 0;
  virtual void Progress(std::int64_t position, std::int64_t total) = 0;

  // GATE_BID.BIN is missing: asks the sysop whether this is the first run.
  // Returns with `bids` started at 1 when it is; otherwise ends the program,
  // after storing a number the sysop gave.
  virtual void AskFirstRun(BidCounter& bids) = 0;

  // Whether a stop was asked for (a signal). Asked only at the runs' safe
  // points, where what was written is whole.
  virtual bool StopRequested() = 0;
  // Tells that the run stops and ends it: the program leaves through the
  // exit path. Called only after StopRequested.
  [[noreturn]] virtual void Stop() = 0;
};
