// SIGTERM and SIGHUP (a shutdown, the terminal closed under the console,
// cron's timeout), and SIGINT when nobody sits at the console, end the
// program at the next point where nothing is half-written, not at once: the
// handlers only note the signal, and the gateway asks at its safe points
// (between messages and steps, while it waits for a key or a delay). The
// program then ends through the exit path, so what a run holds (its locks,
// its unfinished packet) is removed on the way and the terminal restored.
#pragma once

// SIGTERM and SIGHUP; before the terminal starts, so that its library
// leaves them to us.
void InstallStopSignals();
// SIGINT too, for an unattended run; in the console it stays the break key.
void LetInterruptStop();

// The signal noted and not yet acted on; 0 when none.
int PendingStopSignal();
// At a safe point: after a stop signal, writes " Stopped by SIGTERM, the
// rest is left for the next run" (the signal's name) and halts with code 0.
void StopIfSignalled();
