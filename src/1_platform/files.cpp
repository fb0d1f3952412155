#include "1_platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "1_platform/background_disk.h"
#include "1_platform/byte_search.h"
#include "1_platform/dos_names.h"
#include "1_platform/helper_thread.h"
#include "1_platform/posix_file.h"
#include "1_platform/run_error.h"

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

}  // namespace

// ---- InputBuffer

namespace {

// A file is large, and read ahead, once its second read brought bytes; a
// small one (a configuration file, a packet of a few messages) never meets
// the helper thread. Larger pieces then: fewer hand-overs.
constexpr int kReadsBeforeReadingAhead = 2;
constexpr std::size_t kReadAheadSize = 256 * 1024;

}  // namespace

InputBuffer::~InputBuffer() {
  FinishReadsAhead();
  posix_file::CloseQuietly(fd_);
}

void InputBuffer::Open(std::string_view dos_name, Here where) {
  Close();
  fd_ = OpenForReading(ResolveDosName(dos_name), where);
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
  base_ = next_ = end_ = buffer_.get();
}

void InputBuffer::Close() {
  FinishReadsAhead();
  posix_file::CloseQuietly(fd_);
  fd_ = -1;
  base_ = next_ = end_ = buffer_.get();
  buffer_start_ = 0;
  physical_end_ = false;
  reads_ = 0;
}

bool InputBuffer::Refill(Here where) {
  if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
  if (physical_end_) return false;
  buffer_start_ += end_ - base_;
  const ssize_t count = ReadNext();
  next_ = end_ = base_;
  if (count < 0) RaiseOsError(static_cast<int>(-count), kDiskReadError, where);
  end_ = base_ + count;
  physical_end_ = count == 0;
  if (count > 0 && ++reads_ >= kReadsBeforeReadingAhead) StartReadsAhead();
  return count > 0;
}

// The oldest read ahead is the next piece of the file.
ssize_t InputBuffer::ReadNext() {
  if (ahead_queued_ == 0) {
    base_ = buffer_.get();
    return posix_file::ReadSome(fd_, buffer_.get(), kFileBufferSize);
  }
  AheadPiece& piece = ahead_[ahead_first_];
  // A forked child's helper threads never ran its parent's reads.
  if (ahead_owner_ != getpid()) {
    ahead_queued_ = 0;
    return -EIO;
  }
  ReadThread().WaitFor(piece.job);
  ahead_first_ = (ahead_first_ + 1) % kAheadPieces;
  --ahead_queued_;
  base_ = piece.bytes.get();
  return piece.count;
}

// Into every piece but the one being read. The helper thread runs the reads
// in order, so each takes up where the one before it ended.
void InputBuffer::StartReadsAhead() {
  if (!ahead_[0].bytes) {
    for (AheadPiece& piece : ahead_) piece.bytes = std::make_unique<std::uint8_t[]>(kReadAheadSize);
  }
  ahead_owner_ = getpid();
  const bool reading_a_piece = base_ != buffer_.get();
  while (ahead_queued_ < kAheadPieces - (reading_a_piece ? 1 : 0)) {
    AheadPiece& piece = ahead_[(ahead_first_ + ahead_queued_) % kAheadPieces];
    piece.job = ReadThread().Run([this, &piece] {
      piece.count = posix_file::ReadSome(fd_, piece.bytes.get(), kReadAheadSize);
    });
    ++ahead_queued_;
  }
}

void InputBuffer::FinishReadsAhead() {
  if (ahead_queued_ == 0) return;
  const AheadPiece& last = ahead_[(ahead_first_ + ahead_queued_ - 1) % kAheadPieces];
  if (ahead_owner_ == getpid()) ReadThread().WaitFor(last.job);
  ahead_first_ = 0;
  ahead_queued_ = 0;
}

std::int64_t InputBuffer::Size() const {
  struct stat info;
  return fd_ >= 0 && fstat(fd_, &info) == 0 ? info.st_size : 0;
}

// ---- OutputBuffer

namespace {

// How much a file grows between two of its background data syncs.
constexpr std::int64_t kBackgroundSyncStep = 4 * 1024 * 1024;
// As for reading: from the second full buffer on, a file is written behind.
constexpr int kSendsBeforeWritingBehind = 2;
constexpr std::size_t kWriteBehindSize = 256 * 1024;

// A write that found the disk full tries once more when deleted files were
// still being freed: their blocks are free once that is done.
int RetryWhenFreed(int fd, const std::uint8_t* data, std::size_t size, std::size_t done,
                   int error) {
  if (error != ENOSPC || !background_disk::FinishCloses()) return error;
  return posix_file::WriteAll(fd, data + done, size - done);
}

}  // namespace

OutputBuffer::~OutputBuffer() {
  FinishWriteBehind();
  FinishBackgroundSyncs();
  posix_file::CloseQuietly(fd_);
}

void OutputBuffer::Open(std::string path, int flags, Here where) {
  Close(where, false);
  written_ = 0;
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = OpenForWriting(path, flags, where);
  new_entry_ = (flags & O_CREAT) != 0 && !existed;
  path_ = std::move(path);
  fd_ = fd;
  const off_t end = lseek(fd_, 0, SEEK_END);
  written_ = end > 0 ? end : 0;
  synced_to_ = written_;
  sends_ = 0;
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
  base_ = next_ = buffer_.get();
  limit_ = next_ + kFileBufferSize;
}

void OutputBuffer::RequireOpen(Here where) const {
  if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
}

// A piece that overfills the buffer completes it and sends it; a piece of a
// buffer's size or more then bypasses it.
void OutputBuffer::PutSlow(const void* data, std::size_t size, Here where) {
  RequireOpen(where);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t buffered = static_cast<std::size_t>(next_ - base_);
  if (buffered + size > Capacity() && buffered > 0) {
    const std::size_t room = Capacity() - buffered;
    std::memcpy(next_, bytes, room);
    next_ += room;
    bytes += room;
    size -= room;
    SendBuffer(where);
  }
  if (size >= Capacity()) {
    WriteOut(bytes, size, where);
    return;
  }
  std::memcpy(next_, bytes, size);
  next_ += size;
}

void OutputBuffer::SendBuffer(Here where) {
  if (++sends_ < kSendsBeforeWritingBehind) {
    Flush(where);
    return;
  }
  RaiseWriteBehindError(where);
  WriteBehind();
}

// The full buffer goes to the helper thread; the other large buffer, whose
// write was waited for, takes the next bytes.
void OutputBuffer::WriteBehind() {
  if (!behind_[0]) {
    for (auto& buffer : behind_) buffer = std::make_unique<std::uint8_t[]>(kWriteBehindSize);
  }
  behind_data_ = base_;
  behind_size_ = static_cast<std::size_t>(next_ - base_);
  behind_owner_ = getpid();
  behind_job_ = WriteThread().Run([this] {
    behind_done_ = 0;
    behind_error_ = posix_file::WriteAll(fd_, behind_data_, behind_size_, &behind_done_);
  });
  written_ += static_cast<std::int64_t>(behind_size_);
  base_ = next_ = base_ == behind_[0].get() ? behind_[1].get() : behind_[0].get();
  limit_ = base_ + kWriteBehindSize;
}

int OutputBuffer::FinishWriteBehind() {
  if (behind_job_ == 0) return 0;
  // A forked child's helper threads never ran its parent's writes.
  if (behind_owner_ != getpid()) {
    behind_job_ = 0;
    return EIO;
  }
  WriteThread().WaitFor(behind_job_);
  behind_job_ = 0;
  const int error = RetryWhenFreed(fd_, behind_data_, behind_size_, behind_done_, behind_error_);
  if (error == 0) StartSyncWhenDue();
  return error;
}

void OutputBuffer::RaiseWriteBehindError(Here where) {
  if (const int error = FinishWriteBehind(); error != 0) {
    RaiseOsError(error, kDiskWriteError, where);
  }
}

void OutputBuffer::Flush(Here where) {
  RequireOpen(where);
  RaiseWriteBehindError(where);
  const std::size_t buffered = static_cast<std::size_t>(next_ - base_);
  if (buffered == 0) return;
  // Emptied first: a failed write must not be sent again by a later flush.
  next_ = base_;
  WriteOut(base_, buffered, where);
}

void OutputBuffer::WriteOut(const void* data, std::size_t size, Here where) {
  RaiseWriteBehindError(where);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  int error = posix_file::WriteAll(fd_, bytes, size, &done);
  error = RetryWhenFreed(fd_, bytes, size, done, error);
  if (error != 0) RaiseOsError(error, kDiskWriteError, where);
  written_ += static_cast<std::int64_t>(size);
  StartSyncWhenDue();
}

// Written bytes, not yet synced, past the step start a sync on the helper thread.
void OutputBuffer::StartSyncWhenDue() {
  if (written_ - synced_to_ < kBackgroundSyncStep) return;
  background_disk::StartDataSync(fd_);
  syncing_in_background_ = true;
  synced_to_ = written_;
}

int OutputBuffer::FinishBackgroundSyncs() {
  if (!syncing_in_background_) return 0;
  syncing_in_background_ = false;
  return background_disk::FinishDataSyncs(fd_);
}

void OutputBuffer::Sync(Here where) {
  Flush(where);
  int error = FinishBackgroundSyncs();
  if (error == 0) error = posix_file::Sync(fd_);
  if (error == 0 && new_entry_) error = posix_file::SyncDirectoryOf(path_);
  if (error != 0) RaiseOsError(error, kDiskWriteError, where);
  new_entry_ = false;
}

void OutputBuffer::Close(Here where, bool sync) {
  if (!IsOpen()) return;
  if (sync) {
    Sync(where);
  } else {
    Flush(where);
    // Data known to be lost is a failed write, synced or not.
    if (const int error = FinishBackgroundSyncs(); error != 0) {
      RaiseOsError(error, kDiskWriteError, where);
    }
  }
  const int fd = fd_;
  fd_ = -1;
  base_ = limit_ = next_ = buffer_.get();
  if (close(fd) != 0 && errno != EINTR) RaiseOsError(errno, kDiskWriteError, where);
}

void OutputBuffer::Truncate(std::int64_t length, Here where) {
  Flush(where);
  const int error = posix_file::Truncate(fd_, static_cast<off_t>(length));
  if (error != 0) RaiseOsError(error, kDiskWriteError, where);
  lseek(fd_, static_cast<off_t>(length), SEEK_SET);
  written_ = length;
  synced_to_ = std::min(synced_to_, written_);
}

// ---- TextReader

namespace {

// The offset of the first CR, LF or 1Ah in [data, data + size), or size.
std::size_t FindLineStop(const std::uint8_t* data, std::size_t size) {
  return byte_search::FindFirstOf(data, size, kCarriageReturn, kLineFeed, kEndOfFileMark);
}

}  // namespace

void TextReader::Open(std::string_view dos_name, Here where) {
  in_.Open(dos_name, where);
}

bool TextReader::AtEnd(Here where) {
  const int next = in_.Peek(where);
  return next < 0 || next == kEndOfFileMark;
}

// Copies the line's first characters and skips the rest of it, up to but
// not including its line end (or the 1Ah that ends the file).
void TextReader::TakeLineText(std::string& line, Here where) {
  line.clear();
  while (in_.Fill(where)) {
    const std::uint8_t* data = in_.Data();
    const std::size_t available = in_.Available();
    const std::size_t stop = FindLineStop(data, available);
    const std::size_t keep = std::min(stop, kMaxTextLine - line.size());
    line.append(reinterpret_cast<const char*>(data), keep);
    in_.Consume(stop);
    if (stop < available) break;
  }
}

void TextReader::SkipLineEnd(Here where) {
  const int end = in_.Peek(where);
  if (end == kLineFeed) {
    in_.Consume(1);
  } else if (end == kCarriageReturn) {
    in_.Consume(1);
    if (in_.Peek(where) == kLineFeed) in_.Consume(1);
  }
}

std::string TextReader::ReadLine(Here where) {
  std::string line;
  ReadLine(line, where);
  return line;
}

void TextReader::ReadLine(std::string& line, Here where) {
  if (AtEnd(where)) {
    line.clear();
    return;
  }
  TakeLineText(line, where);
  SkipLineEnd(where);
}

std::optional<std::string_view> TextReader::TakeBufferedLine() {
  const std::uint8_t* data = in_.Data();
  const std::size_t available = in_.Available();
  if (available == 0 || data[0] == kEndOfFileMark) return std::nullopt;
  return TakeLineEndingAt(FindLineStop(data, available));
}

std::optional<std::string_view> TextReader::TakeBufferedLine(bool& holds_zero) {
  const std::uint8_t* data = in_.Data();
  const std::size_t available = in_.Available();
  holds_zero = false;
  if (available == 0 || data[0] == kEndOfFileMark) return std::nullopt;
  std::size_t stop =
      byte_search::FindFirstOf(data, available, kCarriageReturn, kLineFeed, kEndOfFileMark, '\0');
  if (stop < available && data[stop] == '\0') {
    holds_zero = true;
    stop += 1 + FindLineStop(data + stop + 1, available - stop - 1);
  }
  return TakeLineEndingAt(stop);
}

// The line in the buffer up to `stop`, its first line end or 1Ah.
std::optional<std::string_view> TextReader::TakeLineEndingAt(std::size_t stop) {
  const std::uint8_t* data = in_.Data();
  const std::size_t available = in_.Available();
  if (stop == available) return std::nullopt;
  std::size_t end = stop + 1;
  if (data[stop] == kCarriageReturn) {
    // Whether an LF follows is known only once it is in the buffer.
    if (end == available) return std::nullopt;
    if (data[end] == kLineFeed) ++end;
  } else if (data[stop] == kEndOfFileMark) {
    end = stop;
  }
  in_.Consume(end);
  return std::string_view(reinterpret_cast<const char*>(data), std::min(stop, kMaxTextLine));
}

int TextReader::PeekChar(Here where) {
  return AtEnd(where) ? -1 : in_.Peek(where);
}
int TextReader::ReadChar(Here where) {
  return AtEnd(where) ? -1 : in_.Get(where);
}
void TextReader::Close(Here) {
  in_.Close();
}

// ---- TextWriter

void TextWriter::Create(std::string_view dos_name, Here where) {
  out_.Open(ResolveDosNameForCreate(dos_name), O_WRONLY | O_CREAT | O_TRUNC, where);
}
void TextWriter::Append(std::string_view dos_name, Here where) {
  out_.Open(ResolveDosName(dos_name), O_WRONLY | O_APPEND, where);
}
void TextWriter::Sync(Here where) {
  out_.Sync(where);
}
void TextWriter::Close(Here where, bool sync) {
  out_.Close(where, sync);
}
void TextWriter::Truncate(std::int64_t length, Here where) {
  out_.Truncate(length, where);
}

// ---- ByteReader

void ByteReader::Open(std::string_view dos_name, Here where) {
  in_.Open(dos_name, where);
}

std::size_t ByteReader::Read(std::span<std::uint8_t> out, Here where) {
  std::size_t done = 0;
  while (done < out.size() && in_.Fill(where)) {
    const std::size_t count = std::min(out.size() - done, in_.Available());
    std::memcpy(out.data() + done, in_.Data(), count);
    in_.Consume(count);
    done += count;
  }
  return done;
}

void ByteReader::ReadExact(std::span<std::uint8_t> out, Here where) {
  if (Read(out, where) != out.size()) RaiseRunError(kDiskReadError, 0, where);
}

void ByteReader::Close(Here) {
  in_.Close();
}

// ---- ByteWriter

void ByteWriter::Create(std::string_view dos_name, Here where) {
  out_.Open(ResolveDosNameForCreate(dos_name), O_WRONLY | O_CREAT | O_TRUNC, where);
}
void ByteWriter::Sync(Here where) {
  out_.Sync(where);
}
void ByteWriter::Close(Here where, bool sync) {
  out_.Close(where, sync);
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

// What failed in a replacement: the error and the DOS code it stands for.
struct ReplaceFailure {
  int os_error = 0;
  int fallback = 0;
  bool opening = false;  // the temporary file could not be created
};

// Removes the temporary file: the original stays as it was.
ReplaceFailure AbandonReplacement(int fd, const std::string& temporary, int os_error,
                                  int fallback) {
  posix_file::CloseQuietly(fd);
  posix_file::Unlink(temporary);
  return {os_error, fallback};
}

// Raises nothing, so that a helper thread can run it too.
ReplaceFailure ReplaceResolvedFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string temporary = TemporaryNameFor(path);
  const int fd = posix_file::OpenForWriting(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return {-fd, kFileAccessDenied, true};
  KeepPermissionsOf(path, fd);
  int error = posix_file::WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0) error = posix_file::Sync(fd);
  if (error != 0) return AbandonReplacement(fd, temporary, error, kDiskWriteError);
  if (close(fd) != 0) return AbandonReplacement(-1, temporary, errno, kDiskWriteError);
  error = posix_file::Rename(temporary, path);
  if (error != 0) return AbandonReplacement(-1, temporary, error, kFileAccessDenied);
  error = posix_file::SyncDirectoryOf(path);
  if (error != 0) return {error, kDiskWriteError};
  return {};
}

}  // namespace

void ReplaceFileAtomically(std::string_view dos_name, std::span<const std::uint8_t> bytes,
                           Here where) {
  if (IsNullDeviceName(dos_name)) return;
  const std::string path = ResolveDosNameForCreate(dos_name);
  const ReplaceFailure failure = ReplaceResolvedFile(path, bytes);
  if (failure.opening) {
    RaisePathError(TemporaryNameFor(path), failure.os_error, failure.fallback, where);
  }
  if (failure.os_error != 0) RaiseOsError(failure.os_error, failure.fallback, where);
}

void ReplaceFileAtomically(std::string_view dos_name, std::string_view bytes, Here where) {
  ReplaceFileAtomically(
      dos_name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      where);
}

BackgroundReplacement::~BackgroundReplacement() {
  Finish();
}

void BackgroundReplacement::Start(std::string_view dos_name, std::string bytes) {
  Finish();
  if (IsNullDeviceName(dos_name)) return;
  path_ = ResolveDosNameForCreate(dos_name);
  bytes_ = std::move(bytes);
  owner_ = getpid();
  job_ = DiskThread().Run([this] {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
    failed_ = ReplaceResolvedFile(path_, std::span(data, bytes_.size())).os_error != 0;
  });
}

bool BackgroundReplacement::Finish() {
  if (job_ == 0) return false;
  // A forked child's helper threads never ran its parent's replacement.
  const bool ran = owner_ == getpid();
  if (ran) DiskThread().WaitFor(job_);
  job_ = 0;
  return ran && !failed_;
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
