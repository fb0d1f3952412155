// Runs one disabled test of this test program in a child process that the
// crash hook stops before its `crash_before`-th change to the file system
// (TARNBRIDGE_CRASH_AFTER), in the current directory, output discarded.
#pragma once

#include <string>

// `test` is the child's full name ("Suite.DISABLED_Name"); returns its exit
// status, or -signal when a signal ended it (-SIGKILL: the crash hook's).
int RunCrashingChild(const std::string& test, int crash_before);
