#include "1_platform/run_lock_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "1_platform/dos_names.h"

bool RunLockHeldElsewhere(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  // Read only and without O_CREAT: looking must leave no file behind.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
