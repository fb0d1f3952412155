#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// Only a regular file under the name: a link in its place (dangling, it
// would create its target anywhere) or a FIFO is refused with error 5.
int OpenLockFile(Here where) {
  int fd = posix_file::OpenForWriting(kRunLockName, O_RDWR, 0644);
  if (fd == -ENOENT) fd = posix_file::OpenForWriting(kRunLockName, O_RDWR | O_CREAT, 0644);
  if (fd == -ELOOP) fd = -EACCES;
  if (fd >= 0 && posix_file::RegularOrRefused(fd) != 0) {
    posix_file::CloseQuietly(fd);
    fd = -EACCES;
  }
  if (fd < 0) RaiseFileError(kRunLockName, -fd, kFileAccessDenied, where);
  return fd;
}

// A look by RunLockHeldElsewhere holds a shared lock for an instant; a run
// that starts just then waits that instant out instead of being turned away.
constexpr int kLockTries = 3;
constexpr long kLockRetryNanoseconds = 50'000'000;

int LockExclusively(int fd) {
  for (int tries = 1;; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || tries == kLockTries) return errno;
    const timespec pause{0, kLockRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

bool RunLock::TryAcquire(Here where) {
  if (Held()) return true;
  const int fd = OpenLockFile(where);
  const int error = LockExclusively(fd);
  if (error == 0) {
    fd_ = fd;
    return true;
  }
  posix_file::CloseQuietly(fd);
  if (error == EWOULDBLOCK) return false;
  RaiseFileError(kRunLockName, error, kFileAccessDenied, where);
}

void RunLock::Release() {
  posix_file::CloseQuietly(fd_);
  fd_ = -1;
}

bool RunLockHeldElsewhere() {
  // Read only and without O_CREAT: looking must leave no file behind.
  const int fd = posix_file::OpenRegularForReading(kRunLockName);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
