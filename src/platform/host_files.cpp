/*
 * Helpers that take host paths rather than DOS names: listing a directory, a file's age, its first
 * bytes, creating a whole file, and reads at given offsets. They share no state; only OffsetReader
 * keeps a descriptor open between calls. Some failures are raised as run-time errors, others come
 * back as an empty result or an errno value for the caller to judge.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// A link, a FIFO, a device or a directory under the name itself.
bool IsOtherThanRegular(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

std::vector<std::string> DirectoryNames(const std::string& directory, Here where) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  std::vector<std::string> names;
  if (!dir && (errno == ENOENT || errno == ENOTDIR)) return names;
  if (!dir) RaiseOsError(errno, kPathNotFound, where);
  // readdir returns null both at the end and on an error, so only an errno cleared beforehand
  // tells them apart.
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) names.emplace_back(entry->d_name);
  if (errno != 0) RaiseOsError(errno, kDiskReadError, where);
  return names;
}

std::optional<std::int64_t> FileAgeSeconds(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  // Negative when the modification time lies ahead of the clock.
  return std::time(nullptr) - info.st_mtime;
}

std::string FileStart(const std::string& path, std::size_t limit, Here where) {
  const int fd = posix_file::OpenRegularForReading(path);
  // EACCES alone is ambiguous: only an entry that is no regular file raises here, while a regular
  // file without read permission gives an empty text, like a missing one.
  if (fd == -EACCES && IsOtherThanRegular(path))
    RaiseFileError(path, EACCES, kFileAccessDenied, where);
  if (fd < 0) return {};
  std::string text(limit, '\0');
  const ssize_t got = posix_file::ReadSome(fd, text.data(), text.size());
  posix_file::CloseQuietly(fd);
  text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return text;
}

// Returns 0 or an errno value. The text is written under the draft name first, so a failed write
// never leaves a partial file at `path`.
int CreateWholeFile(const std::string& draft, const std::string& path, std::string_view text) {
  const int fd = posix_file::OpenForWriting(draft, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -fd;
  int error = posix_file::WriteAll(fd, text.data(), text.size());
  posix_file::CloseQuietly(fd);
  if (error == 0) error = posix_file::RenameNoReplace(draft, path);
  if (error != 0) posix_file::Unlink(draft);
  return error;
}

OffsetReader::OffsetReader(const std::string& path, Here where) : where_(where) {
  fd_ = posix_file::OpenRegularForReading(path);
  if (fd_ < 0) RaiseFileError(path, -fd_, kDiskReadError, where_);
}

OffsetReader::~OffsetReader() {
  if (fd_ >= 0) ::close(fd_);
}

void OffsetReader::ReadAt(std::int64_t offset, std::span<char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // A short read continues where it stopped: with 60 of 100 bytes in, the next call asks for 40
    // at offset + 60.
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseOsError(errno, kDiskReadError, where_);
    // The file ended before the span was full, which is an error here, not a short result.
    if (got == 0) RaiseRunError(kDiskReadError, 0, where_);
    done += static_cast<std::size_t>(got);
  }
}
