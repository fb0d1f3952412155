#include "platform/posix_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace posix_file {

namespace {

// TARNBRIDGE_CRASH_AFTER=k kills the process (SIGKILL) right before its
// k-th mutating call: crash tests check what a sudden stop leaves on disk.
// TARNBRIDGE_CRASH_TRACE=path appends a line "k operation file" to that
// file for each such call, the one stopped before included, so that a test
// (or whoever reads a failing one) learns which change a k names.
struct CrashHook {
  long after = 0;
  int trace = -1;
  long count = 0;
};

CrashHook& Hook() {
  static CrashHook hook = [] {
    CrashHook made;
    if (const char* after = std::getenv("TARNBRIDGE_CRASH_AFTER")) {
      made.after = std::strtol(after, nullptr, 10);
    }
    if (const char* trace = std::getenv("TARNBRIDGE_CRASH_TRACE")) {
      made.trace = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    return made;
  }();
  return hook;
}

// Relative to the working directory when it lies below it, so that traces
// of installations in different directories compare equal.
std::string TracedName(std::string name) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  if (name == cwd) return ".";
  const std::string prefix = std::string(cwd) + "/";
  return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

std::string NameOfDescriptor(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length < 0 ? "fd " + std::to_string(fd) : std::string(target, length);
}

void Trace(int trace, long number, std::string_view operation, const std::string& name) {
  const std::string line =
      std::to_string(number) + " " + std::string(operation) + " " + TracedName(name) + "\n";
  // A line that cannot be written is missing from the trace; the count stays right.
  [[maybe_unused]] const ssize_t written = write(trace, line.data(), line.size());
}

void BeforeMutation(std::string_view operation, const std::string& name) {
  CrashHook& hook = Hook();
  if (hook.after <= 0 && hook.trace < 0) return;
  ++hook.count;
  if (hook.trace >= 0) Trace(hook.trace, hook.count, operation, name);
  if (hook.after > 0 && hook.count >= hook.after) kill(getpid(), SIGKILL);
}

void BeforeMutation(std::string_view operation, int fd) {
  const CrashHook& hook = Hook();
  if (hook.after <= 0 && hook.trace < 0) return;
  BeforeMutation(operation, hook.trace >= 0 ? NameOfDescriptor(fd) : std::string());
}

int ErrnoOf(int result) {
  return result == 0 ? 0 : errno;
}

}  // namespace

FileStamp StampOf(const struct stat& info) {
  constexpr std::int64_t kNsPerSecond = 1'000'000'000;
  return FileStamp{
      static_cast<std::int64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec};
}

int OpenForWriting(const std::string& path, int flags, mode_t mode) {
  if ((flags & (O_CREAT | O_TRUNC)) != 0) BeforeMutation("open", path);
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? fd : -errno;
}

int OpenRegularForReading(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? -EACCES : -errno;
  const int refusal = RegularOrRefused(fd);
  if (refusal == 0) return fd;
  close(fd);
  return -refusal;
}

int RegularOrRefused(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  return S_ISREG(info.st_mode) ? 0 : EACCES;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  BeforeMutation("write", fd);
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
  return error;
}

int WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  BeforeMutation("write", fd);
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(count);
  }
  return 0;
}

int Sync(int fd) {
  BeforeMutation("sync", fd);
  return ErrnoOf(fsync(fd));
}

void StartWriteOut(int fd, off_t from, off_t count) {
  // Only a hint: a file system without it still syncs everything later.
  sync_file_range(fd, from, count, SYNC_FILE_RANGE_WRITE);
}

int Truncate(int fd, off_t length) {
  BeforeMutation("truncate", fd);
  return ErrnoOf(ftruncate(fd, length));
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from, to, from + " " + to);
}

int RenameNoReplaceAt(int dir_fd, const std::string& from, const std::string& to,
                      const std::string& traced) {
  BeforeMutation("rename", traced);
  const char* old_name = from.c_str();
  const char* new_name = to.c_str();
  if (renameat2(dir_fd, old_name, dir_fd, new_name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing
  // target too; one without hard links leaves only a check before the rename.
  if (linkat(dir_fd, old_name, dir_fd, new_name, 0) == 0) {
    return ErrnoOf(unlinkat(dir_fd, old_name, 0));
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  if (faccessat(dir_fd, new_name, F_OK, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ErrnoOf(renameat(dir_fd, old_name, dir_fd, new_name));
}

int Rename(const std::string& from, const std::string& to) {
  BeforeMutation("rename", from + " " + to);
  return ErrnoOf(rename(from.c_str(), to.c_str()));
}

int Unlink(const std::string& path) {
  return UnlinkAt(AT_FDCWD, path, path);
}

int UnlinkAt(int dir_fd, const std::string& name, const std::string& traced) {
  BeforeMutation("unlink", traced);
  return ErrnoOf(unlinkat(dir_fd, name.c_str(), 0));
}

int SyncDirectory(int dir_fd) {
  const int error = Sync(dir_fd);
  // Some file systems cannot sync a directory; their entries are as durable as they get.
  return error == EINVAL ? 0 : error;
}

int SyncDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = SyncDirectory(fd);
  close(fd);
  return error;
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

std::string FinalTarget(std::string path) {
  // As many links in a row as the kernel follows.
  constexpr int kMaxLinks = 40;
  for (int links = 0; links < kMaxLinks; ++links) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return path;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace posix_file
