#include "convert/fbb_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/dos_names.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The path of the file in the directory `prefix` names whose name matches
// `lock_name` in any letter case, as it stands on disk; empty when there is
// none.
std::string FindLockFile(const std::string& prefix, const std::string& lock_name, Here where) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(prefix.empty() ? "." : prefix.c_str()));
  if (!dir) RaiseOsError(errno, kPathNotFound, where);
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (EqualsIgnoringCase(entry->d_name, lock_name)) return prefix + entry->d_name;
  }
  if (errno != 0) RaiseOsError(errno, kDiskReadError, where);
  return {};
}

bool IsStale(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return std::time(nullptr) - info.st_mtime > kStaleLockSeconds;
}

}  // namespace

std::string LockNameFor(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return std::string(file_name.substr(0, dot)) + ".lck";
}

ExportFileLock::~ExportFileLock() {
  if (Held()) posix_file::Unlink(path_);
}

bool ExportFileLock::Acquire(std::string_view export_dos_name, Here where) {
  // Named after the export file as it stands on disk, as FBB names its own.
  const std::string export_path = ResolveDosName(export_dos_name);
  const std::size_t slash = export_path.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : export_path.substr(0, slash + 1);
  const std::string lock_name = LockNameFor(posix_file::BaseNameOf(export_path));
  const std::string lock_path = prefix + lock_name;

  const std::string fbb_lock = FindLockFile(prefix, lock_name, where);
  if (!fbb_lock.empty()) {
    if (!IsStale(fbb_lock)) return false;
    const int error = posix_file::Unlink(fbb_lock);
    if (error != 0 && error != ENOENT) RaiseOsError(error, kFileAccessDenied, where);
  }

  const int fd = posix_file::OpenForWriting(lock_path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  // FBB took the lock between the look and the create.
  if (fd == -EEXIST) return false;
  if (fd < 0) RaiseOsError(-fd, kFileAccessDenied, where);
  posix_file::CloseQuietly(fd);
  path_ = lock_path;
  return true;
}

void ExportFileLock::Release(Here where) {
  if (!Held()) return;
  const int error = posix_file::Unlink(path_);
  path_.clear();
  if (error != 0 && error != ENOENT) RaiseOsError(error, kFileAccessDenied, where);
}
