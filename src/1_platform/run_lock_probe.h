// Whether a conversion run holds the run lock, asked by a process that must
// not take it or create its file (tarnbridge --check).
#pragma once

#include <string_view>

// True when another open of the existing lock file holds an exclusive
// flock(2) on it. A missing file is no lock; the probe's own shared lock is
// released before it returns.
bool RunLockHeldElsewhere(std::string_view dos_name);
