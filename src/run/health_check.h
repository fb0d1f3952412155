// tarnbridge --check, for monitoring: what a conversion run would find now,
// told without changing anything (no file created, moved or deleted, no
// lock taken, no console), through the run's own predicates, with every file
// opened read-only and without blocking. Access is judged for the gateway's
// user, the owner of the working directory, so that a monitoring user who
// may only read gets the same answer.
//
// The first line follows the monitoring plugins' convention:
//   TARNBRIDGE OK - ...   (or WARNING, CRITICAL, UNKNOWN)
// Then one line per finding:
//   STATUS  TOPIC: TEXT
// STATUS is "ok", "FAILED", "warning" or "info", padded to eight columns;
// the last line has the topic "result".
#pragma once

#include <functional>
#include <string>

// Receives each line, CP437 text without its line end.
using ReportLine = std::function<void(const std::string& line)>;

// The plugins' status codes: kWarning for what a run leaves for later (a
// run in progress, packets that stay in the inbound, an unimported or a
// stuck MAIL.IN, a forward path FBB cannot write to), kCritical when a run
// would not go ahead or would stop with an error, kUnknown when the check
// itself could not look.
enum class CheckStatus { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// Loads the configuration as a run does and reports.
CheckStatus HealthCheck(const ReportLine& print);
