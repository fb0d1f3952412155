#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// A file that outgrows RLIMIT_FSIZE must fail its write with EFBIG (a disk
// write error the report explains) rather than kill the process.
[[maybe_unused]] const bool kFileSizeSignalIgnored = [] {
  signal(SIGXFSZ, SIG_IGN);
  return true;
}();

constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DOS tells a missing directory (3) from a missing file (2); POSIX says
// ENOENT for both.
[[noreturn]] void RaisePathError(const std::string& path, int os_error, int fallback, Here where) {
  if (os_error == ENOENT && !IsDirectory(posix_file::DirectoryOf(path))) {
    RaiseRunError(kPathNotFound, os_error, where);
  }
  RaiseOsError(os_error, fallback, where);
}

int OpenForReading(const std::string& path, Here where) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaisePathError(path, errno, kFileAccessDenied, where);
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    RaiseRunError(kFileAccessDenied, EISDIR, where);
  }
  return fd;
}

int OpenForWriting(const std::string& path, int flags, Here where) {
  const int fd = posix_file::OpenForWriting(path, flags);
  if (fd < 0) RaisePathError(path, -fd, kFileAccessDenied, where);
  return fd;
}

// The read side shared by text and byte readers.
class InputStream {
 public:
  ~InputStream() { posix_file::CloseQuietly(fd_); }

  void Open(std::string_view dos_name, Here where) {
    Close();
    fd_ = OpenForReading(ResolveDosName(dos_name), where);
    buffer_.resize(kFileBufferSize);
  }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    posix_file::CloseQuietly(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
    buffer_start_ = 0;
    physical_end_ = false;
  }

  // Makes at least one byte available; false at the physical end.
  bool Fill(Here where) {
    RequireOpen(where);
    if (begin_ < end_) return true;
    if (physical_end_) return false;
    const ssize_t count = posix_file::ReadSome(fd_, buffer_.data(), buffer_.size());
    if (count < 0) RaiseOsError(static_cast<int>(-count), kDiskReadError, where);
    buffer_start_ += static_cast<std::int64_t>(end_);
    begin_ = 0;
    end_ = static_cast<std::size_t>(count);
    physical_end_ = count == 0;
    return count > 0;
  }

  int Peek(Here where) { return Fill(where) ? buffer_[begin_] : -1; }
  int Get(Here where) { return Fill(where) ? buffer_[begin_++] : -1; }

  // The bytes available now (after Fill) and how many of them were used.
  const std::uint8_t* Data() const { return buffer_.data() + begin_; }
  std::size_t Available() const { return end_ - begin_; }
  void Consume(std::size_t count) { begin_ += count; }

  std::int64_t Position() const { return buffer_start_ + static_cast<std::int64_t>(begin_); }

  std::int64_t Size() const {
    struct stat info;
    return fd_ >= 0 && fstat(fd_, &info) == 0 ? info.st_size : 0;
  }

 private:
  void RequireOpen(Here where) const {
    if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
  }

  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::int64_t buffer_start_ = 0;  // file offset of buffer_[0]
  bool physical_end_ = false;
};

// The write side shared by text and byte writers. Its destructor drops what
// is still buffered: a writer abandoned by a failure must not append a
// partial record on the way out.
class OutputStream {
 public:
  ~OutputStream() { posix_file::CloseQuietly(fd_); }

  // Like Rewrite and Append on an open file: the file open before is closed first.
  void Open(std::string path, int flags, Here where) {
    Close(where, false);
    written_ = 0;
    const int fd = OpenForWriting(path, flags, where);
    path_ = std::move(path);
    fd_ = fd;
    const off_t end = lseek(fd_, 0, SEEK_END);
    written_ = end > 0 ? end : 0;
    buffer_.reserve(kFileBufferSize);
  }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  std::int64_t Size() const { return written_ + static_cast<std::int64_t>(buffer_.size()); }

  // Whole buffers go out in one write each; a large block bypasses the buffer.
  void Put(const void* data, std::size_t size, Here where) {
    RequireOpen(where);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_.size() + size > kFileBufferSize && !buffer_.empty()) {
      const std::size_t room = kFileBufferSize - buffer_.size();
      buffer_.insert(buffer_.end(), bytes, bytes + room);
      bytes += room;
      size -= room;
      Flush(where);
    }
    if (size >= kFileBufferSize) {
      WriteOut(bytes, size, where);
      return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
  }

  void Flush(Here where) {
    RequireOpen(where);
    if (buffer_.empty()) return;
    std::vector<std::uint8_t> pending;
    pending.swap(buffer_);
    buffer_.reserve(kFileBufferSize);
    WriteOut(pending.data(), pending.size(), where);
  }

  void Sync(Here where) {
    Flush(where);
    const int error = posix_file::Sync(fd_);
    if (error != 0) RaiseOsError(error, kDiskWriteError, where);
  }

  void Close(Here where, bool sync) {
    if (!IsOpen()) return;
    if (sync) {
      Sync(where);
    } else {
      Flush(where);
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) RaiseOsError(errno, kDiskWriteError, where);
  }

  void Truncate(std::int64_t length, Here where) {
    Flush(where);
    const int error = posix_file::Truncate(fd_, static_cast<off_t>(length));
    if (error != 0) RaiseOsError(error, kDiskWriteError, where);
    lseek(fd_, static_cast<off_t>(length), SEEK_SET);
    written_ = length;
  }

 private:
  void RequireOpen(Here where) const {
    if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
  }

  void WriteOut(const void* data, std::size_t size, Here where) {
    const int error = posix_file::WriteAll(fd_, data, size);
    if (error != 0) RaiseOsError(error, kDiskWriteError, where);
    written_ += static_cast<std::int64_t>(size);
  }

  int fd_ = -1;
  std::string path_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t written_ = 0;  // bytes in the file, i.e. the offset of buffer_[0]
};

}  // namespace

// ---- TextReader

struct TextReader::Impl {
  InputStream in;

  bool AtEnd(Here where) {
    const int next = in.Peek(where);
    return next < 0 || next == kEndOfFileMark;
  }

  // Copies the line's first characters and skips the rest of it, up to but
  // not including its line end (or the 1Ah that ends the file).
  std::string TakeLineText(Here where) {
    std::string line;
    while (in.Fill(where)) {
      const std::uint8_t* data = in.Data();
      const std::size_t available = in.Available();
      std::size_t stop = 0;
      while (stop < available && data[stop] != kCarriageReturn && data[stop] != kLineFeed &&
             data[stop] != kEndOfFileMark) {
        ++stop;
      }
      const std::size_t keep = std::min(stop, kMaxTextLine - line.size());
      line.append(reinterpret_cast<const char*>(data), keep);
      in.Consume(stop);
      if (stop < available) break;
    }
    return line;
  }

  void SkipLineEnd(Here where) {
    const int end = in.Peek(where);
    if (end == kLineFeed) {
      in.Consume(1);
    } else if (end == kCarriageReturn) {
      in.Consume(1);
      if (in.Peek(where) == kLineFeed) in.Consume(1);
    }
  }
};

TextReader::TextReader() : impl_(std::make_unique<Impl>()) {}
TextReader::~TextReader() = default;

void TextReader::Open(std::string_view dos_name, Here where) {
  impl_->in.Open(dos_name, where);
}
bool TextReader::IsOpen() const {
  return impl_->in.IsOpen();
}
bool TextReader::AtEnd(Here where) {
  return impl_->AtEnd(where);
}

std::string TextReader::ReadLine(Here where) {
  if (impl_->AtEnd(where)) return {};
  std::string line = impl_->TakeLineText(where);
  impl_->SkipLineEnd(where);
  return line;
}

int TextReader::PeekChar(Here where) {
  return impl_->AtEnd(where) ? -1 : impl_->in.Peek(where);
}
int TextReader::ReadChar(Here where) {
  return impl_->AtEnd(where) ? -1 : impl_->in.Get(where);
}
std::int64_t TextReader::Position() const {
  return impl_->in.Position();
}
void TextReader::Close(Here) {
  impl_->in.Close();
}

// ---- TextWriter

struct TextWriter::Impl {
  OutputStream out;
};

TextWriter::TextWriter() : impl_(std::make_unique<Impl>()) {}
TextWriter::~TextWriter() = default;

void TextWriter::Create(std::string_view dos_name, Here where) {
  impl_->out.Open(ResolveDosNameForCreate(dos_name), O_WRONLY | O_CREAT | O_TRUNC, where);
}
void TextWriter::Append(std::string_view dos_name, Here where) {
  impl_->out.Open(ResolveDosName(dos_name), O_WRONLY | O_APPEND, where);
}
bool TextWriter::IsOpen() const {
  return impl_->out.IsOpen();
}
void TextWriter::Write(std::string_view text, Here where) {
  impl_->out.Put(text.data(), text.size(), where);
}
void TextWriter::WriteLine(std::string_view text, Here where) {
  Write(text, where);
  Write("\r\n", where);
}
void TextWriter::Sync(Here where) {
  impl_->out.Sync(where);
}
void TextWriter::Close(Here where, bool sync) {
  impl_->out.Close(where, sync);
}
std::int64_t TextWriter::Size() const {
  return impl_->out.Size();
}
void TextWriter::Truncate(std::int64_t length, Here where) {
  impl_->out.Truncate(length, where);
}
const std::string& TextWriter::Path() const {
  return impl_->out.Path();
}

// ---- ByteReader

struct ByteReader::Impl {
  InputStream in;
};

ByteReader::ByteReader() : impl_(std::make_unique<Impl>()) {}
ByteReader::~ByteReader() = default;

void ByteReader::Open(std::string_view dos_name, Here where) {
  impl_->in.Open(dos_name, where);
}
bool ByteReader::IsOpen() const {
  return impl_->in.IsOpen();
}
int ByteReader::ReadByte(Here where) {
  return impl_->in.Get(where);
}

std::size_t ByteReader::Read(std::span<std::uint8_t> out, Here where) {
  std::size_t done = 0;
  while (done < out.size() && impl_->in.Fill(where)) {
    const std::size_t count = std::min(out.size() - done, impl_->in.Available());
    std::memcpy(out.data() + done, impl_->in.Data(), count);
    impl_->in.Consume(count);
    done += count;
  }
  return done;
}

void ByteReader::ReadExact(std::span<std::uint8_t> out, Here where) {
  if (Read(out, where) != out.size()) RaiseRunError(kDiskReadError, 0, where);
}

bool ByteReader::AtEnd(Here where) {
  return !impl_->in.Fill(where);
}
std::int64_t ByteReader::Position() const {
  return impl_->in.Position();
}
std::int64_t ByteReader::Size() const {
  return impl_->in.Size();
}
void ByteReader::Close(Here) {
  impl_->in.Close();
}

// ---- ByteWriter

struct ByteWriter::Impl {
  OutputStream out;
};

ByteWriter::ByteWriter() : impl_(std::make_unique<Impl>()) {}
ByteWriter::~ByteWriter() = default;

void ByteWriter::Create(std::string_view dos_name, Here where) {
  impl_->out.Open(ResolveDosNameForCreate(dos_name), O_WRONLY | O_CREAT | O_TRUNC, where);
}
bool ByteWriter::IsOpen() const {
  return impl_->out.IsOpen();
}
void ByteWriter::WriteByte(std::uint8_t byte, Here where) {
  impl_->out.Put(&byte, 1, where);
}
void ByteWriter::Write(std::span<const std::uint8_t> bytes, Here where) {
  impl_->out.Put(bytes.data(), bytes.size(), where);
}
void ByteWriter::Write(std::string_view bytes, Here where) {
  impl_->out.Put(bytes.data(), bytes.size(), where);
}
void ByteWriter::Sync(Here where) {
  impl_->out.Sync(where);
}
void ByteWriter::Close(Here where, bool sync) {
  impl_->out.Close(where, sync);
}
const std::string& ByteWriter::Path() const {
  return impl_->out.Path();
}

// ---- Whole files

std::vector<std::uint8_t> ReadRecords(std::string_view dos_name, std::size_t size, Here where) {
  ByteReader file;
  file.Open(dos_name, where);
  std::vector<std::uint8_t> records(size);
  file.ReadExact(records, where);
  file.Close(where);
  return records;
}

namespace {

// Hidden and without a packet's extension, so that neither a mailer nor FBB
// takes a half-written replacement for a file of its own.
std::string TemporaryNameFor(const std::string& path) {
  const std::string directory = posix_file::DirectoryOf(path);
  const std::string name = "." + posix_file::BaseNameOf(path) + ".tmp";
  return path.find('/') == std::string::npos ? name : directory + "/" + name;
}

void KeepPermissionsOf(const std::string& original, int fd) {
  struct stat info;
  if (stat(original.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
}

// Removes the temporary file and raises: the original stays as it was.
[[noreturn]] void AbandonReplacement(int fd, const std::string& temporary, int os_error,
                                     int fallback, Here where) {
  posix_file::CloseQuietly(fd);
  posix_file::Unlink(temporary);
  RaiseOsError(os_error, fallback, where);
}

}  // namespace

void ReplaceFileAtomically(std::string_view dos_name, std::span<const std::uint8_t> bytes,
                           Here where) {
  if (IsNullDeviceName(dos_name)) return;
  const std::string path = ResolveDosNameForCreate(dos_name);
  const std::string temporary = TemporaryNameFor(path);
  const int fd = OpenForWriting(temporary, O_WRONLY | O_CREAT | O_TRUNC, where);
  KeepPermissionsOf(path, fd);
  int error = posix_file::WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0) error = posix_file::Sync(fd);
  if (error != 0) AbandonReplacement(fd, temporary, error, kDiskWriteError, where);
  if (close(fd) != 0) AbandonReplacement(-1, temporary, errno, kDiskWriteError, where);
  error = posix_file::Rename(temporary, path);
  if (error != 0) AbandonReplacement(-1, temporary, error, kFileAccessDenied, where);
  error = posix_file::SyncDirectoryOf(path);
  if (error != 0) RaiseOsError(error, kDiskWriteError, where);
}

void ReplaceFileAtomically(std::string_view dos_name, std::string_view bytes, Here where) {
  ReplaceFileAtomically(
      dos_name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      where);
}

// ---- Names and directories

std::int64_t FileSize(std::string_view dos_name, Here where) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) RaisePathError(path, errno, kFileAccessDenied, where);
  return S_ISREG(info.st_mode) ? info.st_size : 0;
}

bool CanOpenReadWrite(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return true;
  const std::string path = ResolveDosName(dos_name);
  bool writable = false;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    struct stat info;
    // A file without any write permission counts as write-protected even for
    // a process (root) that the kernel would let write it.
    writable = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) && (info.st_mode & 0222) != 0;
    close(fd);
  }
  return writable;
}

std::optional<bool> IsDirectoryPath(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return S_ISDIR(info.st_mode);
}

namespace {

bool NameOrder(const std::string& a, const std::string& b) {
  if (LessIgnoringCase(a, b)) return true;
  if (LessIgnoringCase(b, a)) return false;
  return a < b;
}

}  // namespace

std::vector<std::string> FindFiles(std::string_view dos_directory, std::string_view pattern) {
  std::string directory = ResolveDosName(dos_directory);
  if (directory.empty()) directory = ".";
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // A name holding the DOS separator cannot be named back: joined to its
    // directory it would map to a file elsewhere.
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
    if (!MatchesDosPattern(pattern, name)) continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NameOrder);
  return names;
}

void DeleteFile(std::string_view dos_name, Here where) {
  if (IsNullDeviceName(dos_name)) return;
  const std::string path = ResolveDosName(dos_name);
  const int error = posix_file::Unlink(path);
  if (error != 0) RaisePathError(path, error, kFileAccessDenied, where);
}

void RenameFile(std::string_view from_dos_name, std::string_view to_dos_name, Here where) {
  const std::string from = ResolveDosName(from_dos_name);
  const std::string to = ResolveDosNameForCreate(to_dos_name);
  int error = posix_file::RenameNoReplace(from, to);
  if (error != 0) {
    const bool source_there = access(from.c_str(), F_OK) == 0;
    RaisePathError(source_there ? to : from, error, kFileAccessDenied, where);
  }
  error = posix_file::SyncDirectoryOf(to);
  if (error != 0) RaiseOsError(error, kDiskWriteError, where);
}

bool PathExists(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return true;
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}
