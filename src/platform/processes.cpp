/*
 * Gives the calling process's id, widened from pid_t to long.
 */
#include "platform/processes.h"

#include <unistd.h>

long OwnProcessId() {
  return static_cast<long>(getpid());
}
