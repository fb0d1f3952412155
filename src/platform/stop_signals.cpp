#include "platform/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <string>

#include "platform/exit_path.h"
#include "platform/screen_hooks.h"

namespace {

volatile std::sig_atomic_t Pending = 0;

void OnStopSignal(int number) {
  Pending = number;
}

// No SA_RESTART: a wait for a key or a delay returns, so the signal is seen.
void Route(int number) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

std::string NameOf(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(number);
  }
}

}  // namespace

void InstallStopSignals() {
  Route(SIGTERM);
  Route(SIGHUP);
}

void LetInterruptStop() {
  Route(SIGINT);
}

int PendingStopSignal() {
  return Pending;
}

// The code is 0, and an unattended run counts as no failure: nothing is
// lost, and the next run goes on where this one stopped.
void StopIfSignalled() {
  const int number = Pending;
  if (number == 0) return;
  Pending = 0;
  // A progress bar leaves the cursor behind it; the line stands on its own.
  EndOpenScreenLine();
  WriteScreenLine(" Stopped by " + NameOf(number) + ", the rest is left for the next run");
  HaltForStopSignal();
}
