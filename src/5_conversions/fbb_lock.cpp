#include "5_conversions/fbb_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "1_platform/dos_names.h"
#include "1_platform/posix_file.h"
#include "1_platform/run_error.h"

namespace {

// What the gateway writes into its own lock and into the draft it is made
// from: what a gateway that stopped left behind is recognised at once and
// need not age for an hour.
constexpr std::string_view kOwnMark = "Tarnbridge ";

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct LockPlace {
  std::string prefix;     // the export file's directory, with its "/"
  std::string lock_name;  // the lock's name beside it
  std::string Path() const { return prefix + lock_name; }
  // ".<lock name>.<pid>": hidden, and no lock to FBB.
  std::string DraftPrefix() const { return "." + lock_name + "."; }
};

// Named after the export file as it stands on disk, as FBB names its own.
LockPlace PlaceFor(std::string_view export_dos_name) {
  const std::string export_path = ResolveDosName(export_dos_name);
  const std::size_t slash = export_path.rfind('/');
  return {slash == std::string::npos ? "" : export_path.substr(0, slash + 1),
          LockNameFor(posix_file::BaseNameOf(export_path))};
}

// The lock in any letter case and the gateway's drafts, as they stand on
// disk.
struct LockFiles {
  std::string lock;
  std::vector<std::string> drafts;
};

LockFiles FindLockFiles(const LockPlace& place, Here where) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(place.prefix.empty() ? "." : place.prefix.c_str()));
  LockFiles found;
  // No directory, no lock; the export file's own test reports it.
  if (!dir && (errno == ENOENT || errno == ENOTDIR)) return found;
  if (!dir) RaiseOsError(errno, kPathNotFound, where);
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringCase(name, place.lock_name)) found.lock = place.prefix + entry->d_name;
    if (name.starts_with(place.DraftPrefix())) found.drafts.push_back(place.prefix + entry->d_name);
  }
  if (errno != 0) RaiseOsError(errno, kDiskReadError, where);
  return found;
}

bool ProcessHasEnded(long pid) {
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool LeftByStoppedGateway(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(64, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (!text.starts_with(kOwnMark)) return false;
  return ProcessHasEnded(std::strtol(text.c_str() + kOwnMark.size(), nullptr, 10));
}

bool IsStale(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return std::time(nullptr) - info.st_mtime > kStaleLockSeconds;
}

void Remove(const std::string& path, Here where) {
  const int error = posix_file::Unlink(path);
  if (error != 0 && error != ENOENT) RaiseOsError(error, kFileAccessDenied, where);
}

}  // namespace

std::string LockNameFor(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return std::string(file_name.substr(0, dot)) + ".lck";
}

void ClearLeftOverLock(std::string_view export_dos_name, Here where) {
  const LockPlace place = PlaceFor(export_dos_name);
  const LockFiles found = FindLockFiles(place, where);
  if (!found.lock.empty() && LeftByStoppedGateway(found.lock)) Remove(found.lock, where);
  const std::size_t pid_at = place.prefix.size() + place.DraftPrefix().size();
  for (const std::string& draft : found.drafts) {
    if (ProcessHasEnded(std::strtol(draft.c_str() + pid_at, nullptr, 10))) Remove(draft, where);
  }
}

ExportFileLock::~ExportFileLock() {
  if (Held()) posix_file::Unlink(path_);
}

bool ExportFileLock::Acquire(std::string_view export_dos_name, Here where) {
  const LockPlace place = PlaceFor(export_dos_name);
  const std::string fbb_lock = FindLockFiles(place, where).lock;
  if (!fbb_lock.empty()) {
    if (!IsStale(fbb_lock)) return false;
    Remove(fbb_lock, where);
  }

  // The lock appears with its mark in place, or not at all: a gateway that
  // stops meanwhile leaves no empty lock that would look like FBB's.
  const std::string draft = place.prefix + place.DraftPrefix() + std::to_string(getpid());
  const int fd = posix_file::OpenForWriting(draft, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) RaiseOsError(-fd, kFileAccessDenied, where);
  const std::string mark = std::string(kOwnMark) + std::to_string(getpid()) + "\n";
  int error = posix_file::WriteAll(fd, mark.data(), mark.size());
  posix_file::CloseQuietly(fd);
  if (error == 0) error = posix_file::RenameNoReplace(draft, place.Path());
  if (error != 0) posix_file::Unlink(draft);
  // FBB took the lock between the look and the rename.
  if (error == EEXIST) return false;
  if (error != 0) RaiseOsError(error, kFileAccessDenied, where);
  path_ = place.Path();
  return true;
}

void ExportFileLock::Release(Here where) {
  if (!Held()) return;
  const std::string path = path_;
  path_.clear();
  Remove(path, where);
}
