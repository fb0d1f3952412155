// The process's termination path, as the DOS run time had it: a chain of exit
// hooks, the exit code and the error location. Halt and run-time errors unwind
// to RunProgram (called by main), which records them, runs the hooks, presents
// the last screen and returns the exit code the hooks leave.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/run_error.h"

using ExitHook = void (*)();

// Puts a hook at the head of the chain of exit hooks. The chain is the
// process's, kept here: at exit it runs from its head, so hooks run in the
// reverse order of their installation, each once, and none has to keep the
// one installed before it.
void InstallExitHook(ExitHook hook);
// The hooks installed and not yet run.
std::size_t PendingExitHooks();
extern int ExitCode;
extern std::optional<ErrorLocation> ErrorAddr;

// Ends the program with the given exit code (no error location).
[[noreturn]] void Halt(int code);
// Halt(0) for a stop signal acted on: the run ended where nothing is
// half-written, so it counts as no failure (see BodyEnded).
[[noreturn]] void HaltForStopSignal();

// Thrown by Halt; caught only by RunProgram.
struct HaltSignal {
  int code;
  bool stop_signal = false;
};

// How the body given to RunProgram or RunGuarded ended, before the exit
// hooks ran: the fatal report sets ExitCode back to 0 after its report, yet
// a caller that runs unattended must tell its own caller what happened.
enum class BodyEnd {
  kReturned,  // it ran to its end
  kStopped,   // HaltForStopSignal
  kHalted,    // Halt(0): it chose to end early
  kFailed,    // a run-time error, another failure, or a halt with a code
};
BodyEnd BodyEnded();

// Runs body; turns Halt, RunError and other failures into ExitCode and
// ErrorAddr (out of memory 203, any other exception 204, both at 0000:0000),
// runs the exit hooks, prints "Runtime error N at SSSS:OOOO." when ErrorAddr
// is still set after them, shuts the presentation down (the last screen stays
// visible) and returns the final exit code. A hook that halts or fails sets
// the code and location that the hooks after it see.
int RunProgram(const std::function<void()>& body);

// For tests: runs body through the same path (hooks included) and returns the
// exit code, without shutting the presentation down. Both start with ExitCode
// 0 and no ErrorAddr; the chain is kept, so a hook installed before the call
// runs, and it is empty again when they return.
int RunGuarded(const std::function<void()>& body);

// Test support: forgets the hooks installed and not yet run.
void ClearExitHooks();
