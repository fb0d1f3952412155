#include "platform/exit_path.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/screen_hooks.h"

int ExitCode = 0;
std::optional<ErrorLocation> ErrorAddr;

namespace {

BodyEnd LastBodyEnd = BodyEnd::kReturned;

}  // namespace

void Halt(int code) {
  throw HaltSignal{code};
}

void HaltForStopSignal() {
  throw HaltSignal{0, true};
}

BodyEnd BodyEnded() {
  return LastBodyEnd;
}

namespace {

std::vector<ExitHook> ExitHooks;

// Runs `step`, turning every way it can stop into ExitCode and ErrorAddr.
// Faults that carry no location of their own get segment 0.
template <typename Step>
BodyEnd RecordStop(const Step& step) {
  try {
    step();
    return BodyEnd::kReturned;
  } catch (const HaltSignal& halt) {
    ExitCode = halt.code;
    ErrorAddr.reset();
    if (halt.stop_signal) return BodyEnd::kStopped;
    return halt.code == 0 ? BodyEnd::kHalted : BodyEnd::kFailed;
  } catch (const RunError& error) {
    ExitCode = error.code();
    ErrorAddr = error.where();
  } catch (const std::bad_alloc&) {
    ExitCode = kHeapOverflowError;
    ErrorAddr = ErrorLocation{};
  } catch (...) {
    ExitCode = kInvalidPointerOperation;
    ErrorAddr = ErrorLocation{};
  }
  return BodyEnd::kFailed;
}

// A hook may itself halt or fail; like the DOS run time, the chain then goes
// on with the new exit code and location.
void RunExitHooks() {
  while (!ExitHooks.empty()) {
    const ExitHook hook = ExitHooks.back();
    ExitHooks.pop_back();
    RecordStop(hook);
  }
}

void ReportUnhandledError() {
  if (!ErrorAddr) return;
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.", ExitCode, ErrorAddr->segment,
                ErrorAddr->offset);
  WriteScreenLine(line);
}

}  // namespace

void InstallExitHook(ExitHook hook) {
  ExitHooks.push_back(hook);
}

std::size_t PendingExitHooks() {
  return ExitHooks.size();
}

void ClearExitHooks() {
  ExitHooks.clear();
}

int RunGuarded(const std::function<void()>& body) {
  ExitCode = 0;
  ErrorAddr.reset();
  LastBodyEnd = RecordStop(body);
  // A halt with a code (the break key) is reported over whatever screen the
  // program showed, the console's frame included; the restored terminal
  // shows the report alone.
  if (LastBodyEnd == BodyEnd::kFailed && !ErrorAddr) KeepClosingScreenText();
  RunExitHooks();
  ReportUnhandledError();
  return ExitCode;
}

int RunProgram(const std::function<void()>& body) {
  const int code = RunGuarded(body);
  ShutdownScreen();
  return code;
}
