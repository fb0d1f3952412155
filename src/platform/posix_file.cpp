#include "platform/posix_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace posix_file {

namespace {

// TARNBRIDGE_CRASH_AFTER=k ends the process with status 86 right before its
// k-th mutating call: crash tests check what a sudden stop leaves on disk.
long CrashAfter() {
  static const long limit = [] {
    const char* value = std::getenv("TARNBRIDGE_CRASH_AFTER");
    return value == nullptr ? 0L : std::strtol(value, nullptr, 10);
  }();
  return limit;
}

void BeforeMutation() {
  static long count = 0;
  if (CrashAfter() > 0 && ++count >= CrashAfter()) _exit(86);
}

int ErrnoOf(int result) {
  return result == 0 ? 0 : errno;
}

}  // namespace

int OpenForWriting(const std::string& path, int flags, mode_t mode) {
  if ((flags & (O_CREAT | O_TRUNC)) != 0) BeforeMutation();
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? fd : -errno;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  BeforeMutation();
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int Sync(int fd) {
  BeforeMutation();
  return ErrnoOf(fsync(fd));
}

int Truncate(int fd, off_t length) {
  BeforeMutation();
  return ErrnoOf(ftruncate(fd, length));
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  BeforeMutation();
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing
  // target too; one without hard links leaves only a check before the rename.
  if (link(from.c_str(), to.c_str()) == 0) return ErrnoOf(unlink(from.c_str()));
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  if (access(to.c_str(), F_OK) == 0) return EEXIST;
  return ErrnoOf(rename(from.c_str(), to.c_str()));
}

int Rename(const std::string& from, const std::string& to) {
  BeforeMutation();
  return ErrnoOf(rename(from.c_str(), to.c_str()));
}

int Link(const std::string& from, const std::string& to) {
  BeforeMutation();
  return ErrnoOf(link(from.c_str(), to.c_str()));
}

int Unlink(const std::string& path) {
  BeforeMutation();
  return ErrnoOf(unlink(path.c_str()));
}

int SyncDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = Sync(fd);
  close(fd);
  // Some file systems cannot sync a directory; their entries are as durable as they get.
  return error == EINVAL ? 0 : error;
}

void StartWriteBack(int fd, off_t offset, off_t length) {
  sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

ssize_t ReadSome(int fd, void* data, std::size_t size) {
  ssize_t count;
  do {
    count = read(fd, data, size);
  } while (count < 0 && errno == EINTR);
  return count >= 0 ? count : -errno;
}

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace posix_file
