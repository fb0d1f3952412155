// The machine the gateway runs on, as a test finds it: the platform keeps
// the state of the text screen and keyboard, the clock's record, the exit
// hooks and code, and the last run-time error, for the whole process.
#pragma once

// Puts that state back to its start values, as for a program just started:
// an empty screen and keyboard, no recorded clock reads or exit hooks, exit
// code 0, and no error address, OS error or error file.
void ResetMachine();
