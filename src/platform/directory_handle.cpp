#include "platform/directory_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"
#include "platform/file_access.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

int OpenDirectory(const std::string& path) {
  return open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool NameOrder(const std::string& a, const std::string& b) {
  if (LessIgnoringCase(a, b)) return true;
  if (LessIgnoringCase(b, a)) return false;
  return a < b;
}

}  // namespace

DirectoryHandle::DirectoryHandle(std::string_view dos_directory)
    : path_(ResolveDosName(dos_directory)), fd_(OpenDirectory(path_)) {}

DirectoryHandle DirectoryHandle::AtPath(std::string path) {
  const int fd = OpenDirectory(path);
  return DirectoryHandle(std::move(path), fd);
}

DirectoryHandle::~DirectoryHandle() {
  posix_file::CloseQuietly(fd_);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), entry_rights_(other.entry_rights_) {
  other.fd_ = -1;
}

std::string DirectoryHandle::PathOf(std::string_view name) const {
  if (path_.empty()) return std::string(name);
  if (path_.ends_with('/')) return path_ + std::string(name);
  return path_ + "/" + std::string(name);
}

std::vector<std::string> DirectoryHandle::FindFiles(std::string_view pattern) const {
  std::vector<std::string> names;
  // A descriptor of its own for the listing, read from the start.
  const int listing = fd_ < 0 ? -1 : openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
  if (dir == nullptr) {
    posix_file::CloseQuietly(listing);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // A name holding the DOS separator cannot be named back: joined to its
    // directory it would map to a file elsewhere.
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
    if (!MatchesDosPattern(pattern, name)) continue;
    // An entry the listing says is a plain file needs no look of its own,
    // which keeps a backlog's listing at a few calls. Otherwise a link's
    // target decides whether it is a directory; a dangling one is a file.
    if (entry->d_type != DT_REG) {
      struct stat info;
      if (fstatat(fd_, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) continue;
      if (fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    }
    names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NameOrder);
  return names;
}

bool DirectoryHandle::Holds(std::string_view name) const {
  struct stat info;
  return fd_ >= 0 && fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<FileStamp> DirectoryHandle::Stamp(std::string_view name) const {
  struct stat info;
  if (fd_ < 0 || fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return posix_file::StampOf(info);
}

// Write and search access for the judged user (file_access.h; not on a read-only file
// system), and in a sticky directory the file's or the directory's owner.
// The directory's part is the same for each of its files: it is judged once
// for the handle, not once for each packet of a backlog.
DirectoryHandle::EntryRights DirectoryHandle::JudgeEntryRights() const {
  EntryRights rights;
  struct stat dir_info;
  if (!JudgedUserMayAt(fd_, ".", true, kMayWrite | kMaySearch) || fstat(fd_, &dir_info) != 0) {
    return rights;
  }
  rights.may_change = true;
  rights.sticky = (dir_info.st_mode & S_ISVTX) != 0;
  rights.owner = dir_info.st_uid;
  return rights;
}

bool DirectoryHandle::CanDelete(std::string_view name) const {
  if (fd_ < 0) return false;
  if (!entry_rights_) entry_rights_ = JudgeEntryRights();
  struct stat file_info;
  if (!entry_rights_->may_change ||
      fstatat(fd_, std::string(name).c_str(), &file_info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!entry_rights_->sticky) return true;
  const std::uint32_t user = JudgedUser().uid;
  return user == 0 || file_info.st_uid == user || entry_rights_->owner == user;
}

void DirectoryHandle::Delete(std::string_view name, Here where) {
  const std::string path = PathOf(name);
  if (fd_ < 0) RaiseRunErrorOn(path, kPathNotFound, ENOENT, where);
  const int error = posix_file::UnlinkAt(fd_, std::string(name), path);
  if (error != 0) RaiseFileError(path, error, kFileAccessDenied, where);
}

bool DirectoryHandle::DeleteIfThere(std::string_view name, Here where) {
  if (fd_ < 0) return false;
  const std::string path = PathOf(name);
  const int error = posix_file::UnlinkAt(fd_, std::string(name), path);
  if (error == ENOENT) return false;
  if (error != 0) RaiseFileError(path, error, kFileAccessDenied, where);
  return true;
}

void DirectoryHandle::Rename(std::string_view from, std::string_view to, Here where) {
  const std::string from_path = PathOf(from);
  const std::string to_path = PathOf(to);
  if (fd_ < 0) RaiseRunErrorOn(from_path, kPathNotFound, ENOENT, where);
  const int error = posix_file::RenameNoReplaceAt(fd_, std::string(from), std::string(to),
                                                  from_path + " " + to_path);
  if (error == 0) return;
  RaiseFileError(Holds(from) ? to_path : from_path, error, kFileAccessDenied, where);
}

DirectoryHandle::Renamed DirectoryHandle::RenameIfFree(std::string_view from, std::string_view to,
                                                       Here where) {
  if (fd_ < 0) return Renamed::kSourceGone;
  const std::string from_path = PathOf(from);
  const std::string to_path = PathOf(to);
  const int error = posix_file::RenameNoReplaceAt(fd_, std::string(from), std::string(to),
                                                  from_path + " " + to_path);
  if (error == 0) return Renamed::kDone;
  if (error == ENOENT) return Renamed::kSourceGone;
  if (error == EEXIST) return Renamed::kTargetTaken;
  RaiseFileError(Holds(from) ? to_path : from_path, error, kFileAccessDenied, where);
}

void DirectoryHandle::Sync(Here where) {
  if (fd_ < 0) return;
  const int error = posix_file::SyncDirectory(fd_);
  if (error != 0) RaiseFileError(path_.empty() ? "." : path_, error, kDiskWriteError, where);
}
