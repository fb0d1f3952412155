#include "platform/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/own_files.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// What a directory that cannot take the file says: the move waits for the
// sysop to make room or lift the protection.
bool Refused(int os_error) {
  switch (os_error) {
    case EEXIST:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

// Copies the open `in` into `out` and makes it durable; 0 or the errno
// value of the first failure, negative when the read failed.
int CopyContents(int in, int out) {
  std::vector<char> buffer(kFileBufferSize);
  for (;;) {
    const ssize_t count = posix_file::ReadSome(in, buffer.data(), buffer.size());
    if (count < 0) return static_cast<int>(count);
    if (count == 0) break;
    const int error = posix_file::WriteAll(out, buffer.data(), static_cast<std::size_t>(count));
    if (error != 0) return error;
  }
  return posix_file::Sync(out);
}

// Copies `source` to a hidden name in the target's directory, syncs it and
// renames it to the target name, which fails if the target exists. False
// when the target's directory refuses the file; the hidden copy never stays.
bool CopyAcross(const std::string& source, const std::string& target,
                const BeforeRename& before_rename, Here where) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) RaiseFileError(source, errno, kFileAccessDenied, where);
  std::string temporary;
  const int out = CreateOwnTemporary(target, temporary);
  if (out < 0) {
    close(in);
    if (Refused(-out)) return false;
    RaiseFileError(temporary, -out, kDiskWriteError, where);
  }
  struct stat info;
  if (fstat(in, &info) == 0) fchmod(out, info.st_mode & 07777);
  int error = CopyContents(in, out);
  close(in);
  if (close(out) != 0 && error == 0) error = errno;
  if (error == 0 && before_rename) before_rename(temporary, target);
  if (error == 0) error = posix_file::RenameNoReplace(temporary, target);
  if (error != 0) {
    posix_file::Unlink(temporary);
    if (error < 0) RaiseFileError(source, -error, kDiskReadError, where);
    if (Refused(error)) return false;
    RaiseFileError(target, error, kDiskWriteError, where);
  }
  posix_file::SyncDirectoryOf(target);
  return true;
}

// The Linux path the file goes to: into the directory under the name it
// has on disk, or the new name.
std::string TargetPath(const std::string& source, std::string_view to_dos_name) {
  const std::string directory = ResolveDosName(to_dos_name);
  struct stat info;
  if (stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return directory + "/" + posix_file::BaseNameOf(source);
  }
  return ResolveDosNameForCreate(to_dos_name);
}

}  // namespace

bool MoveFile(std::string_view from_dos_name, std::string_view to_dos_name, Here where) {
  return MoveFile(from_dos_name, to_dos_name, BeforeRename(), where);
}

bool MoveFile(std::string_view from_dos_name, std::string_view to_dos_name,
              const BeforeRename& before_rename, Here where) {
  if (IsNullDeviceName(from_dos_name) || IsNullDeviceName(to_dos_name)) return false;
  const std::string source = ResolveDosName(from_dos_name);
  struct stat info;
  if (lstat(source.c_str(), &info) != 0) RaiseFileError(source, errno, kFileAccessDenied, where);
  // Only a regular file under the name is moved: a link or a FIFO is no mail.
  if (!S_ISREG(info.st_mode)) {
    RaiseRunErrorOn(source, kFileAccessDenied, S_ISDIR(info.st_mode) ? EISDIR : EACCES, where);
  }
  const std::string target = TargetPath(source, to_dos_name);
  if (lstat(target.c_str(), &info) == 0) return false;
  const int error = posix_file::RenameNoReplace(source, target);
  if (error == 0) {
    posix_file::SyncDirectoryOf(target);
    return true;
  }
  if (Refused(error)) return false;
  if (error != EXDEV) RaiseFileError(target, error, kFileAccessDenied, where);
  if (!CopyAcross(source, target, before_rename, where)) return false;
  const int unlinked = posix_file::Unlink(source);
  if (unlinked != 0) RaiseFileError(source, unlinked, kFileAccessDenied, where);
  return true;
}
