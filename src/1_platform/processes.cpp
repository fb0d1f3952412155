/*
 * Gives this process's number and tests with signal 0, which delivers nothing, whether another has
 * ended.
 */
#include "1_platform/processes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

long OwnProcessId() {
  return static_cast<long>(getpid());
}

bool ProcessHasEnded(long pid) {
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
