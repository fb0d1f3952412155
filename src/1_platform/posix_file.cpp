#include "1_platform/posix_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "1_platform/background_disk.h"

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

// Writes behind come from a helper thread.
void BeforeMutation() {
  static std::atomic<long> count = 0;
  if (CrashAfter() > 0 && ++count >= CrashAfter()) _exit(86);
}

int ErrnoOf(int result) {
  return result == 0 ? 0 : errno;
}

// From this size on a file's blocks are freed on the helper thread.
constexpr off_t kFreeLaterSize = 1024 * 1024;

// A descriptor holding a large regular file's inode, or -1.
int HoldLargeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kFreeLaterSize) return fd;
  close(fd);
  return -1;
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

int WriteAll(int fd, const void* data, std::size_t size, std::size_t* written) {
  BeforeMutation();
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t count = write(fd, bytes + done, size - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  if (written != nullptr) *written = done;
  return error;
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

// The file system frees a file's blocks in its last close, which for a
// large file takes long (discarding them, on some disks): held open, the file
// leaves its directory at once and is freed on the helper thread.
int Unlink(const std::string& path) {
  BeforeMutation();
  const int held = HoldLargeFile(path);
  const int error = ErrnoOf(unlink(path.c_str()));
  if (held >= 0) background_disk::CloseLater(held);
  return error;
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
