#include "console/console_report.h"

#include <string>

#include "console/console_colours.h"
#include "console/first_run_dialog.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/stop_signals.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr int kRunTextColour = colour::kWhite;
constexpr int kBarRestColour = colour::kCyan;
constexpr int kWarningColour = colour::kLightRed + 16;  // blinking
constexpr int kWarningBackground = colour::kBlue;
constexpr unsigned kWarningPauseMs = 10000;

int FillColourOf(RunBar bar) {
  return bar == RunBar::kExport ? colour::kRed : colour::kYellow;
}

}  // namespace

void ConsoleReport::Text(std::string_view text) {
  Write(text);
}

void ConsoleReport::Name(std::string_view name) {
  WriteGlyphs(name);
}

void ConsoleReport::Line(std::string_view text) {
  WriteLn(text);
}

void ConsoleReport::Warning(std::string_view first_line, std::string_view second_line) {
  TextColor(kWarningColour);
  TextBackground(kWarningBackground);
  WriteLn(std::string(first_line) + '\a');
  WriteLn(second_line);
  TextColor(kRunTextColour);
  if (attended_) Delay(kWarningPauseMs);
}

// The bar goes one blank in from the window's edge.
void ConsoleReport::StartProgress(RunBar bar) {
  Write(" ");
  bar_ = bar;
  bar_column_ = WhereX();
  bar_row_ = WhereY();
}

void ConsoleReport::Progress(std::int64_t position, std::int64_t total) {
  drawn_.Draw(position, total, bar_column_, bar_row_, FillColourOf(bar_), kBarRestColour);
  TextColor(kRunTextColour);
}

void ConsoleReport::AskFirstRun(BidCounter& bids) {
  FirstRunDialog(bids);
}

bool ConsoleReport::StopRequested() {
  return PendingStopSignal() != 0;
}

// StopIfSignalled writes the stop line on a line of its own and halts; Stop
// comes only after StopRequested, so a signal is noted.
void ConsoleReport::Stop() {
  StopIfSignalled();
  HaltForStopSignal();
}
