#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/byte_search.h"
#include "platform/directory_handle.h"
#include "platform/dos_names.h"
#include "platform/file_access.h"
#include "platform/own_files.h"
#include "platform/posix_file.h"
#include "platform/run_error.h"

namespace {

// A file that outgrows RLIMIT_FSIZE must fail its write with EFBIG (a disk
// write error the report explains) rather than kill the process.
[[maybe_unused]] const bool kFileSizeSignalIgnored = [] {
  signal(SIGXFSZ, SIG_IGN);
  return true;
}();

// Files this process created whose directory entry no sync has covered yet:
// a file closed unsynced and synced through a later open (MAIL.IN, written
// by several steps and made durable once) must still get its entry synced.
std::set<std::string> UnsyncedEntries;

constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';
// How much an output grows between two hints to the kernel to write it out:
// large enough that the hints cost nothing, small enough that the disk
// starts early.
constexpr std::int64_t kWriteOutStep = 4 * 1024 * 1024;

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DOS tells a missing directory (3) from a missing file (2); POSIX says
// ENOENT for both.
[[noreturn]] void RaisePathError(const std::string& path, int os_error, int fallback, Here where) {
  // For "in/a.pkt" a missing "in" gives kPathNotFound; if "in" is there, the error goes to
  // RaiseFileError like any other.
  if (os_error == ENOENT && !IsDirectory(posix_file::DirectoryOf(path))) {
    RaiseRunErrorOn(path, kPathNotFound, os_error, where);
  }
  RaiseFileError(path, os_error, fallback, where);
}

// 0 for an entry an open takes; otherwise the error it gives: EISDIR for a
// directory, EACCES for a link, a FIFO, a device, or a file to be written
// that has no write permission. DOS's NUL is the one device taken.
int RefusalOf(const std::string& path, const struct stat& info, bool writing) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISCHR(info.st_mode) && path == ResolveDosName("NUL")) return 0;
  if (!S_ISREG(info.st_mode)) return EACCES;
  return writing && (info.st_mode & 0222) == 0 ? EACCES : 0;
}

// A descriptor, or -errno, for `name` in the directory open as `dir_fd`
// (AT_FDCWD: `name` is `path`; a file is only written by its path). The
// entry is looked at before the open, since opening a FIFO or a device can
// wait or act on it, and the opened file again, since the entry can change
// in between.
int OpenRegularFileAt(int dir_fd, const std::string& name, const std::string& path, int flags) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  struct stat info;
  if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      RefusalOf(path, info, writing) != 0) {
    return -RefusalOf(path, info, writing);
  }
  const int open_flags = flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd;
  if (writing) {
    fd = posix_file::OpenForWriting(path, open_flags);
  } else {
    do {
      fd = openat(dir_fd, name.c_str(), open_flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fd = -errno;
  }
  if (fd == -ELOOP) return -EACCES;
  if (fd < 0) return fd;
  const int refusal = fstat(fd, &info) == 0 ? RefusalOf(path, info, writing) : errno;
  if (refusal != 0) {
    close(fd);
    return -refusal;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenRegularFile(const std::string& path, int flags) {
  return OpenRegularFileAt(AT_FDCWD, path, path, flags);
}

int OpenRegularOrRaise(const std::string& path, int flags, Here where) {
  const int fd = OpenRegularFile(path, flags);
  if (fd < 0) RaisePathError(path, -fd, kFileAccessDenied, where);
  return fd;
}

}  // namespace

// ---- InputBuffer

void InputBuffer::Open(std::string_view dos_name, Here where) {
  Close();
  const std::string path = ResolveDosName(dos_name);
  Attach(OpenRegularOrRaise(path, O_RDONLY, where), path);
}

bool InputBuffer::TryOpen(std::string_view dos_name) {
  Close();
  const std::string path = ResolveDosName(dos_name);
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  Attach(fd, path);
  return true;
}

bool InputBuffer::TryOpen(const DirectoryHandle& directory, std::string_view name) {
  Close();
  const std::string path = directory.PathOf(name);
  if (!directory.IsOpen()) return false;
  const int fd = OpenRegularFileAt(directory.Descriptor(), std::string(name), path, O_RDONLY);
  if (fd < 0) return false;
  Attach(fd, path);
  return true;
}

void InputBuffer::Attach(int fd, const std::string& path) {
  fd_ = fd;
  path_ = path;
  // Allocated by the first successful open and kept across Close, so one object can read many
  // files. Equal next_ and end_ mean that nothing is buffered yet.
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
  next_ = end_ = buffer_.get();
}

void InputBuffer::Close() {
  posix_file::CloseQuietly(fd_);
  fd_ = -1;
  next_ = end_ = buffer_.get();
  // Position and end flag belong to the file just closed; left as they were, they would make the
  // next file start at a wrong offset or seem already at its end.
  buffer_start_ = 0;
  physical_end_ = false;
}

bool InputBuffer::Refill(Here where) {
  return ReadAfterUnread(where) > 0;
}

void InputBuffer::ReadAhead(std::size_t count, Here where) {
  count = std::min(count, kFileBufferSize);
  while (Available() < count && ReadAfterUnread(where) > 0) {
  }
}

std::size_t InputBuffer::ReadAfterUnread(Here where) {
  if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
  if (physical_end_) return 0;
  const std::size_t kept = Available();
  buffer_start_ += next_ - buffer_.get();
  if (kept > 0) std::memmove(buffer_.get(), next_, kept);
  next_ = buffer_.get();
  end_ = next_ + kept;
  std::uint8_t* const free = buffer_.get() + kept;
  const ssize_t count = posix_file::ReadSome(fd_, free, kFileBufferSize - kept);
  if (count < 0) RaiseFileError(path_, static_cast<int>(-count), kDiskReadError, where);
  end_ += count;
  physical_end_ = count == 0;
  if (watcher_ != nullptr && count > 0) watcher_->Saw({free, static_cast<std::size_t>(count)});
  return static_cast<std::size_t>(count);
}

std::int64_t InputBuffer::Size() const {
  struct stat info;
  // A closed buffer, or one whose fstat fails, reports 0 rather than raising.
  return fd_ >= 0 && fstat(fd_, &info) == 0 ? info.st_size : 0;
}

std::optional<FileStamp> InputBuffer::Stamp() const {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) return std::nullopt;
  return posix_file::StampOf(info);
}

void InputBuffer::Seek(std::int64_t offset, Here where) {
  if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
  // Back to a byte still in the buffer (a message's text read again): the
  // buffer stays, so reading on asks the file for nothing twice.
  if (offset >= buffer_start_ && offset <= buffer_start_ + (end_ - buffer_.get())) {
    next_ = buffer_.get() + (offset - buffer_start_);
    physical_end_ = false;
    return;
  }
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    RaiseOsError(errno, kDiskReadError, where);
  }
  buffer_start_ = offset;
  next_ = end_ = buffer_.get();
  physical_end_ = false;
}

// ---- OutputBuffer

OutputBuffer::~OutputBuffer() {
  // Only the descriptor is released here. Bytes still buffered are not written, so Close has to be
  // called to keep them and to learn of errors.
  posix_file::CloseQuietly(fd_);
}

void OutputBuffer::Open(std::string path, int flags, Here where) {
  Close(where, false);
  written_ = 0;
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = OpenRegularOrRaise(path, flags, where);
  new_entry_ = ((flags & O_CREAT) != 0 && !existed) || UnsyncedEntries.erase(path) > 0;
  path_ = std::move(path);
  fd_ = fd;
  const off_t end = lseek(fd_, 0, SEEK_END);
  written_ = end > 0 ? end : 0;
  unhinted_ = written_;
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
  next_ = buffer_.get();
  limit_ = next_ + kFileBufferSize;
}

void OutputBuffer::RequireOpen(Here where) const {
  if (fd_ < 0) RaiseRunError(kFileNotOpen, 0, where);
}

// A piece that overfills the buffer completes it and sends it; a piece of a
// buffer's size or more then bypasses it.
void OutputBuffer::PutSlow(const void* data, std::size_t size, Here where) {
  // Close makes limit_ equal to next_, so a closed buffer has no room left, and this check turns a
  // write to it into kFileNotOpen.
  RequireOpen(where);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t buffered = static_cast<std::size_t>(next_ - buffer_.get());
  // If the buffer had 8 bytes and held 6, a piece of 5 would put 2 in, send all 8 and leave 3
  // buffered. An empty buffer skips this step, so a large piece goes out without being copied.
  if (buffered + size > kFileBufferSize && buffered > 0) {
    const std::size_t room = kFileBufferSize - buffered;
    std::memcpy(next_, bytes, room);
    next_ += room;
    bytes += room;
    size -= room;
    Flush(where);
  }
  if (size >= kFileBufferSize) {
    WriteOut(bytes, size, where);
    return;
  }
  std::memcpy(next_, bytes, size);
  next_ += size;
}

void OutputBuffer::Flush(Here where) {
  RequireOpen(where);
  const std::size_t buffered = static_cast<std::size_t>(next_ - buffer_.get());
  if (buffered == 0) return;
  // Emptied first: a failed write must not be sent again by a later flush.
  next_ = buffer_.get();
  WriteOut(buffer_.get(), buffered, where);
}

void OutputBuffer::WriteOut(const void* data, std::size_t size, Here where) {
  const int error = posix_file::WriteAll(fd_, data, size);
  if (error != 0) RaiseFileError(path_, error, kDiskWriteError, where);
  written_ += static_cast<std::int64_t>(size);
  // The disk works while the run converts: a sync at the end would
  // otherwise wait for all of a large output at once.
  if (written_ - unhinted_ >= kWriteOutStep) {
    posix_file::StartWriteOut(fd_, static_cast<off_t>(unhinted_),
                              static_cast<off_t>(written_ - unhinted_));
    unhinted_ = written_;
  }
}

void OutputBuffer::Sync(Here where) {
  // The order is buffer, file, then directory: an entry made durable before its data could survive
  // a crash and name an incomplete file.
  Flush(where);
  int error = posix_file::Sync(fd_);
  if (error == 0 && new_entry_) error = posix_file::SyncDirectoryOf(path_);
  if (error != 0) RaiseFileError(path_, error, kDiskWriteError, where);
  // Cleared only after both syncs succeed, so that after a failure the next Sync tries the
  // directory again.
  new_entry_ = false;
}

void OutputBuffer::Close(Here where, bool sync) {
  // Closing twice does nothing, which lets Open call Close without asking.
  if (!IsOpen()) return;
  if (sync) {
    Sync(where);
  } else {
    Flush(where);
  }
  // Passes the duty on: a later Open of the same path takes it from the set, and its Sync then
  // covers the entry.
  if (new_entry_) UnsyncedEntries.insert(path_);
  new_entry_ = false;
  const int fd = fd_;
  // The object is marked closed before close is checked, so an error raised below cannot lead to a
  // second close of the same number. EINTR is not an error here, since Linux has released the
  // descriptor by then.
  fd_ = -1;
  limit_ = next_ = buffer_.get();
  if (close(fd) != 0 && errno != EINTR) RaiseFileError(path_, errno, kDiskWriteError, where);
}

void OutputBuffer::Overwrite(std::int64_t offset, const void* data, std::size_t size, Here where) {
  RequireOpen(where);
  if (offset >= written_) {
    std::memcpy(buffer_.get() + (offset - written_), data, size);
    return;
  }
  // A piece that begins in the file and ends in the buffer goes out first.
  Flush(where);
  const int error = posix_file::WriteAllAt(fd_, data, size, static_cast<off_t>(offset));
  if (error != 0) RaiseFileError(path_, error, kDiskWriteError, where);
}

void OutputBuffer::Truncate(std::int64_t length, Here where) {
  Flush(where);
  const int error = posix_file::Truncate(fd_, static_cast<off_t>(length));
  if (error != 0) RaiseFileError(path_, error, kDiskWriteError, where);
  lseek(fd_, static_cast<off_t>(length), SEEK_SET);
  written_ = length;
  unhinted_ = std::min(unhinted_, length);
}

// ---- TextReader

namespace {

// A 1Ah that PeekChar or ReadChar reaches is one read as a blank: one that
// ends the file is never reached.
int AsRead(int byte) {
  return byte == kEndOfFileMark ? ' ' : byte;
}

// Each 1Ah of `text` from `from` on becomes the blank it is read as; one
// search passes over a piece without any, as nearly every piece is.
void BlankSubBytes(std::string& text, std::size_t from) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
  for (std::size_t at = from; at < text.size(); ++at) {
    at += byte_search::FindFirstOf(bytes + at, text.size() - at, kEndOfFileMark);
    if (at == text.size()) return;
    bytes[at] = ' ';
  }
}

}  // namespace

// The offset of the first CR, LF or (ending the file) 1Ah in [data, data +
// size), or size.
std::size_t TextReader::FindLineStop(const std::uint8_t* data, std::size_t size) const {
  if (sub_ == SubByte::kReadAsBlank) {
    return byte_search::FindFirstOf(data, size, kCarriageReturn, kLineFeed, kLineFeed);
  }
  return byte_search::FindFirstOf(data, size, kCarriageReturn, kLineFeed, kEndOfFileMark);
}

bool TextReader::IsLineStop(std::uint8_t byte) const {
  return byte == kCarriageReturn || byte == kLineFeed ||
         (byte == kEndOfFileMark && sub_ == SubByte::kEndsFile);
}

void TextReader::Open(std::string_view dos_name, Here where) {
  sub_ = SubByte::kEndsFile;
  in_.Open(dos_name, where);
}
void TextReader::Open(std::string_view dos_name, SubByte sub, Here where) {
  sub_ = sub;
  in_.Open(dos_name, where);
}

// Even where a 1Ah is an ordinary byte, one as the file's very last byte is
// the end mark DOS editors and copies put there, not text.
bool TextReader::AtEnd(Here where) {
  const int next = in_.Peek(where);
  if (next < 0) return true;
  if (next != kEndOfFileMark) return false;
  return sub_ == SubByte::kEndsFile || (in_.Available() == 1 && in_.Position() + 1 >= in_.Size());
}

// The search looks no further than one byte past the room: what lies
// beyond is for the caller's next read.
bool TextReader::CopyLineText(std::string& text, std::size_t most, Here where) {
  std::size_t room = most;
  while (in_.Fill(where)) {
    const std::size_t available = in_.Available();
    const std::size_t stop = FindLineStop(in_.Data(), std::min(available, room + 1));
    const std::size_t take = std::min(stop, room);
    const std::size_t from = text.size();
    text.append(reinterpret_cast<const char*>(in_.Data()), take);
    if (sub_ == SubByte::kReadAsBlank) BlankSubBytes(text, from);
    in_.Consume(take);
    room -= take;
    if (take < available) return take == stop;
    if (room == 0) return !in_.Fill(where) || IsLineStop(*in_.Data());
  }
  return true;
}

// Up to but not including the line's end (or the 1Ah that ends the file).
void TextReader::SkipLineText(Here where) {
  while (in_.Fill(where)) {
    const std::size_t available = in_.Available();
    const std::size_t stop = FindLineStop(in_.Data(), available);
    in_.Consume(stop);
    if (stop < available) return;
  }
}

std::span<const std::uint8_t> TextReader::LineRun(std::uint8_t also, Here where) {
  if (!in_.Fill(where)) return {};
  const std::size_t run = byte_search::FindFirstOf(in_.Data(), in_.Available(), kCarriageReturn,
                                                   kLineFeed, kEndOfFileMark, also);
  return std::span(in_.Data(), run);
}

void TextReader::SkipLineEnd(Here where) {
  // Takes LF, CR or CR LF as one line end. After a CR the peek may refill the buffer, so a pair
  // split between two reads still counts once. A 1Ah is left in place for AtEnd.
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
  // At the end the line is merely empty, which looks like a blank line; callers tell the two apart
  // with AtEnd.
  if (AtEnd(where)) {
    line.clear();
    return;
  }
  line.clear();
  // Text beyond kMaxTextLine is dropped, so that the next call starts at the next line and not in
  // the middle of this one.
  if (!CopyLineText(line, kMaxTextLine, where)) SkipLineText(where);
  SkipLineEnd(where);
}

// Lets a caller take a long line in parts: false means more of the same line follows, true that
// its end was consumed. Text is appended, not replaced. At the end of the file it gives true and
// adds nothing, so AtEnd has to be asked first.
bool TextReader::ReadLinePiece(std::string& text, std::size_t most, Here where) {
  if (!CopyLineText(text, most, where)) return false;
  SkipLineEnd(where);
  return true;
}

int TextReader::PeekChar(Here where) {
  return AtEnd(where) ? -1 : AsRead(in_.Peek(where));
}
int TextReader::ReadChar(Here where) {
  return AtEnd(where) ? -1 : AsRead(in_.Get(where));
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
bool ByteReader::TryOpen(std::string_view dos_name) {
  return in_.TryOpen(dos_name);
}
bool ByteReader::TryOpen(const DirectoryHandle& directory, std::string_view name) {
  return in_.TryOpen(directory, name);
}

std::size_t ByteReader::Read(std::span<std::uint8_t> out, Here where) {
  std::size_t done = 0;
  // Goes round until `out` is full or the file ends, so a short count means the end of the file;
  // read errors raise instead.
  while (done < out.size() && in_.Fill(where)) {
    const std::size_t count = std::min(out.size() - done, in_.Available());
    std::memcpy(out.data() + done, in_.Data(), count);
    in_.Consume(count);
    done += count;
  }
  return done;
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
  // The sysop's own link is followed on purpose (a save replaces its
  // target too); the file it leads to must be a regular one all the same.
  const std::string path = posix_file::FinalTarget(ResolveDosName(dos_name));
  const int fd = OpenRegularOrRaise(path, O_RDONLY, where);
  std::vector<std::uint8_t> records(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = posix_file::ReadSome(fd, records.data() + done, size - done);
    if (count <= 0) {
      posix_file::CloseQuietly(fd);
      if (count < 0) RaiseFileError(path, static_cast<int>(-count), kDiskReadError, where);
      RaiseRunErrorOn(path, kDiskReadError, 0, where);
    }
    done += static_cast<std::size_t>(count);
  }
  posix_file::CloseQuietly(fd);
  return records;
}

namespace {

void KeepPermissionsOf(const std::string& original, int fd) {
  struct stat info;
  // When there is no original yet, stat fails and the new file keeps the mode it was created with.
  if (stat(original.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
}

// Removes the temporary file and raises: the original stays as it was.
[[noreturn]] void AbandonReplacement(int fd, const std::string& temporary, int os_error,
                                     int fallback, Here where) {
  posix_file::CloseQuietly(fd);
  posix_file::Unlink(temporary);
  RaiseFileError(temporary, os_error, fallback, where);
}

}  // namespace

void ReplaceFileAtomically(std::string_view dos_name, std::span<const std::uint8_t> bytes,
                           Here where) {
  ReplaceFileAtomically(
      dos_name,
      [bytes](ReplacementFile& file) {
        file.Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
      },
      where);
}

void ReplaceFileAtomically(std::string_view dos_name, std::string_view bytes, Here where) {
  ReplaceFileAtomically(
      dos_name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      where);
}

void ReplacementFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kReplacementBufferSize) Flush();
  if (bytes.size() >= kReplacementBufferSize) {
    if (error_ == 0) error_ = posix_file::WriteAll(fd_, bytes.data(), bytes.size());
    return;
  }
  if (buffer_.capacity() < kReplacementBufferSize) buffer_.reserve(kReplacementBufferSize);
  buffer_.append(bytes);
}

int ReplacementFile::Flush() {
  if (error_ == 0 && !buffer_.empty()) {
    error_ = posix_file::WriteAll(fd_, buffer_.data(), buffer_.size());
  }
  buffer_.clear();
  return error_;
}

void ReplaceFileAtomically(std::string_view dos_name,
                           const std::function<void(ReplacementFile&)>& write, Here where) {
  if (IsNullDeviceName(dos_name)) return;
  // A file kept elsewhere through a link stays a link: its target is replaced.
  const std::string path = posix_file::FinalTarget(ResolveDosNameForCreate(dos_name));
  // Hidden and without a packet's extension, so that neither a mailer nor
  // FBB takes a half-written replacement for a file of its own.
  std::string temporary;
  const int fd = CreateOwnTemporary(path, temporary);
  if (fd < 0) RaisePathError(temporary, -fd, kFileAccessDenied, where);
  KeepPermissionsOf(path, fd);
  ReplacementFile file(fd);
  try {
    write(file);
  } catch (...) {
    posix_file::CloseQuietly(fd);
    posix_file::Unlink(temporary);
    throw;
  }
  int error = file.Flush();
  if (error == 0) error = posix_file::Sync(fd);
  if (error != 0) AbandonReplacement(fd, temporary, error, kDiskWriteError, where);
  if (close(fd) != 0) AbandonReplacement(-1, temporary, errno, kDiskWriteError, where);
  error = posix_file::Rename(temporary, path);
  if (error != 0) AbandonReplacement(-1, temporary, error, kFileAccessDenied, where);
  error = posix_file::SyncDirectoryOf(path);
  if (error != 0) RaiseFileError(path, error, kDiskWriteError, where);
}

// ---- Names and directories

std::int64_t FileSize(std::string_view dos_name, Here where) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) RaisePathError(path, errno, kFileAccessDenied, where);
  // Directories and devices count as 0, because st_size is not a length of contents for them.
  return S_ISREG(info.st_mode) ? info.st_size : 0;
}

FileEntry EntryOf(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  // Links are not followed, so a link is kOther even when it points to a regular file or to
  // nothing.
  if (path.empty() || lstat(path.c_str(), &info) != 0) return FileEntry::kMissing;
  if (!S_ISREG(info.st_mode)) return FileEntry::kOther;
  return (info.st_mode & 0222) != 0 ? FileEntry::kWritable : FileEntry::kReadOnly;
}

bool WritableFileExists(std::string_view dos_name, Here where) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) != 0) return false;
  const int refusal = RefusalOf(path, info, true);
  if (refusal != 0) RaisePathError(path, refusal, kFileAccessDenied, where);
  return true;
}

bool CanOpenReadWrite(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return true;
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  // Looked at, not opened: a FIFO or a device must not hold a look up, and
  // --check judges for the gateway's user, who need not be this process.
  // A file without any write permission counts as write-protected even for
  // a process (root) that the kernel would let write it.
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode) || (info.st_mode & 0222) == 0) return false;
  return JudgedUserMay(path, true, kMayRead | kMayWrite);
}

bool CanWriteFile(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) != 0) return false;
  return RefusalOf(path, info, true) == 0 && JudgedUserMay(path, false, kMayWrite);
}

bool CanReadFile(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) != 0) return false;
  return RefusalOf(path, info, false) == 0 && JudgedUserMay(path, false, kMayRead);
}

bool OpensForReading(std::string_view dos_name) {
  const int fd = OpenRegularFile(ResolveDosName(dos_name), O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string FullPathOf(std::string_view dos_name) {
  std::string path = ResolveDosName(dos_name);
  if (path.empty()) path = ".";
  char full[PATH_MAX];
  return realpath(path.c_str(), full) != nullptr ? std::string(full) : std::string();
}

bool CanCreateIn(std::string_view dos_directory) {
  std::string directory = ResolveDosName(dos_directory);
  if (directory.empty()) directory = ".";
  struct stat info;
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         JudgedUserMay(directory, true, kMayWrite | kMaySearch);
}

std::optional<bool> IsDirectoryPath(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  // No value means that nothing is there or it cannot be examined, which differs from false, an
  // entry of another kind.
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return S_ISDIR(info.st_mode);
}

std::vector<std::string> FindFiles(std::string_view dos_directory, std::string_view pattern) {
  return DirectoryHandle(dos_directory).FindFiles(pattern);
}

bool CanDeleteFile(std::string_view dos_name) {
  const std::string path = ResolveDosName(dos_name);
  return DirectoryHandle::AtPath(posix_file::DirectoryOf(path))
      .CanDelete(posix_file::BaseNameOf(path));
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
    // Picks the path to blame: with the source still present the trouble lies with the target, for
    // instance a name already taken.
    const bool source_there = access(from.c_str(), F_OK) == 0;
    RaisePathError(source_there ? to : from, error, kFileAccessDenied, where);
  }
  error = posix_file::SyncDirectoryOf(to);
  if (error != 0) RaiseFileError(to, error, kDiskWriteError, where);
}

bool PathExists(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return true;
  const std::string path = ResolveDosName(dos_name);
  struct stat info;
  // Links are followed, so a dangling link does not exist here, although EntryOf reports it as
  // kOther.
  return !path.empty() && stat(path.c_str(), &info) == 0;
}
