// The log TARNBR.LOG: three statistics lines per run, and the view of its
// last six lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct LogView {
  bool found = false;
  // places[0] is place 1, the newest line.
  std::array<std::string, 6> places;
};

extern const std::string_view kLogViewTitle;
extern const std::string_view kLogNotFoundText;

void UpdateLog();
LogView LastLogLines();
