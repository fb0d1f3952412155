// tarnbridge --check, for monitoring: what a conversion run would find now,
// told without changing anything (no file created, moved or deleted, no
// lock taken, no console). One line per finding:
//   STATUS  TOPIC: TEXT
// STATUS is "ok", "FAILED", "warning" or "info", padded to eight columns;
// the last line has the topic "result".
#pragma once

#include <functional>
#include <string>

// Receives each line, CP437 text without its line end.
using ReportLine = std::function<void(const std::string& line)>;

// Loads the configuration as a run does and reports; true when a run would
// go ahead: the integrity test passes and no other run holds the run lock.
bool HealthCheck(const ReportLine& print);
