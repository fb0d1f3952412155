/*
 * Holds an exclusive flock on the lock file for as long as fd_ stays open. TryAcquire never waits:
 * a lock held through another open gives false, other failures raise a file error. Release closes
 * the descriptor and leaves the file in place.
 */
#include "1_platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "1_platform/posix_file.h"
#include "1_platform/run_error.h"

namespace {

int OpenLockFile(Here where) {
  int fd = posix_file::OpenForWriting(kRunLockName, O_RDWR, 0644);
  // O_CREAT counts as a mutation in OpenForWriting, so it is passed only when the file is missing.
  if (fd == -ENOENT) fd = posix_file::OpenForWriting(kRunLockName, O_RDWR | O_CREAT, 0644);
  if (fd < 0) RaiseFileError(kRunLockName, -fd, kFileAccessDenied, where);
  return fd;
}

}  // namespace

bool RunLock::TryAcquire(Here where) {
  if (Held()) return true;
  const int fd = OpenLockFile(where);
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    fd_ = fd;
    return true;
  }
  // Saved first, because the close may overwrite errno.
  const int error = errno;
  posix_file::CloseQuietly(fd);
  if (error == EWOULDBLOCK) return false;
  RaiseFileError(kRunLockName, error, kFileAccessDenied, where);
}

void RunLock::Release() {
  posix_file::CloseQuietly(fd_);
  fd_ = -1;
}
