// File services of the DOS machine: buffered text, byte and record files,
// file size and attributes, directory search, atomic replacement. Names are
// DOS names (dos_names.h). Every operation that fails raises the DOS run-time
// error (run_error.h) with the location of the gateway's call, which is why
// each takes a defaulted std::source_location. Nothing here does a system call
// per byte or per line: streams are buffered in 64 KiB.
//
// Crash tests: with TARNBRIDGE_CRASH_AFTER=k in its environment the process
// ends with _exit(86) right before its k-th operation that changes the file
// system (a buffer written out, a sync, a rename, link or unlink, a truncation,
// an open that creates or truncates), leaving on disk what a sudden stop would.
// Every such operation is made in line, so a k names the same change on every
// run of the same installation; TARNBRIDGE_CRASH_TRACE=path lists them there,
// one line each ("k operation file"), up to the one stopped before.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Here = std::source_location;

class DirectoryHandle;

// What a file's entry says of its contents: a writer that is not done with
// it changes its size or its modification time.
struct FileStamp {
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;  // since the epoch
  bool operator==(const FileStamp&) const = default;
};

constexpr std::size_t kFileBufferSize = 64 * 1024;
constexpr std::size_t kMaxTextLine = 255;

// Every file is opened without blocking and without following a link in
// its own place: a link could point at any file of the system (or create
// one anywhere), and opening a FIFO or a device waits or acts on it. So
// only a regular file under the name itself is taken (or DOS's NUL), and
// for writing only one with a write permission (see CanOpenReadWrite).
// Anything else raises error 5 naming it and is left as it is. Links to
// directories on the way to the file keep working: only the last component
// counts. The sysop's configuration files are the one exception: their
// links are followed on purpose (ReadRecords, ReplaceFileAtomically).

// Told every byte a reader reads from its file, in the file's order, a
// buffer at a time, whatever the reader's owner takes of them: a check of a
// file's shape rides along with its one reading. For readers that do not
// seek.
class ReadWatcher {
 public:
  virtual void Saw(std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~ReadWatcher() = default;
};

// The buffered read side shared by the text and byte readers. The common
// case, a byte or a run of bytes already in the buffer, is inline: the
// conversions read every byte of their inputs through here.
class InputBuffer {
 public:
  InputBuffer() = default;
  ~InputBuffer() { Close(); }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  void Open(std::string_view dos_name, Here where);
  // The same without raising: false when the open fails or is refused.
  bool TryOpen(std::string_view dos_name);
  // A file in an open directory by its name there (directory_handle.h).
  bool TryOpen(const DirectoryHandle& directory, std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // Makes at least one byte available; false at the physical end.
  bool Fill(Here where) { return next_ != end_ || Refill(where); }
  // Makes at least `count` bytes available (at most the buffer's size),
  // fewer only at the physical end: the unread ones move to the buffer's
  // start and more are read after them, so a look ahead across the
  // buffer's end needs no copy of its own.
  void FillAhead(std::size_t count, Here where) {
    if (Available() < count) ReadAhead(count, where);
  }
  int Peek(Here where) { return Fill(where) ? *next_ : -1; }
  int Get(Here where) { return Fill(where) ? *next_++ : -1; }
  // The bytes available now (after Fill), valid until the next Fill that
  // reads, and how many of them were used.
  const std::uint8_t* Data() const { return next_; }
  std::size_t Available() const { return static_cast<std::size_t>(end_ - next_); }
  void Consume(std::size_t count) { next_ += count; }
  // The next Fill reads again at the physical end.
  void ForgetEnd() { physical_end_ = false; }
  std::int64_t Position() const { return buffer_start_ + (next_ - buffer_.get()); }
  std::int64_t Size() const;
  // The open file's stamp; nullopt when it is closed.
  std::optional<FileStamp> Stamp() const;
  const std::string& Path() const { return path_; }
  // The next read starts at `offset`: in the buffer while it holds that
  // byte, else in the file, what is buffered being dropped.
  void Seek(std::int64_t offset, Here where);
  // From the next read on, until another is set (nullptr: none).
  void Watch(ReadWatcher* watcher) { watcher_ = watcher; }

 private:
  bool Refill(Here where);
  void ReadAhead(std::size_t count, Here where);
  // Reads after the unread bytes, which move to the buffer's start first;
  // how many bytes came, 0 at the physical end.
  std::size_t ReadAfterUnread(Here where);
  void Attach(int fd, const std::string& path);

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<std::uint8_t[]> buffer_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::int64_t buffer_start_ = 0;  // file offset of buffer_[0]
  bool physical_end_ = false;
  ReadWatcher* watcher_ = nullptr;
};

// The buffered write side shared by the text and byte writers: a piece that
// fits into the buffer is copied there inline, and a full buffer goes out in
// one write. Destroying it drops what is still buffered: a writer abandoned
// by a failure must not append a partial record on the way out.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Like Rewrite and Append on an open file: the file open before is closed
  // first.
  void Open(std::string path, int flags, Here where);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  std::int64_t Size() const { return written_ + (next_ - buffer_.get()); }
  void Put(const void* data, std::size_t size, Here where) {
    // Strictly less: a full buffer, and a closed file, take the slow path.
    if (size < static_cast<std::size_t>(limit_ - next_)) {
      std::memcpy(next_, data, size);
      next_ += size;
      return;
    }
    PutSlow(data, size, where);
  }
  void PutByte(std::uint8_t byte, Here where) {
    if (static_cast<std::size_t>(limit_ - next_) > 1) {
      *next_++ = byte;
      return;
    }
    PutSlow(&byte, 1, where);
  }
  void Flush(Here where);
  void Sync(Here where);
  void Close(Here where, bool sync);
  void Truncate(std::int64_t length, Here where);
  // Writes `size` bytes over those at `offset`, which were put before:
  // in the buffer while they are still there, else in the file.
  void Overwrite(std::int64_t offset, const void* data, std::size_t size, Here where);

 private:
  void PutSlow(const void* data, std::size_t size, Here where);
  void RequireOpen(Here where) const;
  void WriteOut(const void* data, std::size_t size, Here where);

  int fd_ = -1;
  // Created by this open: its directory entry is synced with the first sync,
  // so a synced new file (MAIL.IN) survives a power loss under its name.
  bool new_entry_ = false;
  std::string path_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint8_t* next_ = nullptr;
  std::uint8_t* limit_ = nullptr;  // end of the buffer; next_ while closed
  std::int64_t written_ = 0;       // bytes sent to the file, i.e. the offset of buffer_[0]
  std::int64_t unhinted_ = 0;      // offset from which the kernel was not yet told to write out
};

// What a 1Ah byte means to a TextReader: the end of a DOS text file, or, in
// a file whose writer puts it inside messages (FBB's export file), a byte
// like any other, read as a blank, unless it is the file's last byte.
enum class SubByte { kEndsFile, kReadAsBlank };

// A text file read line by line. A line ends at CR, LF or CR LF; a 1Ah byte
// (unless opened with SubByte::kReadAsBlank) or the physical end ends the
// file; ReadLine keeps a line's first 255 characters and skips the rest of
// it. Reading at the end yields an empty line.
class TextReader {
 public:
  void Open(std::string_view dos_name, Here where = Here::current());
  void Open(std::string_view dos_name, SubByte sub, Here where = Here::current());
  bool IsOpen() const { return in_.IsOpen(); }
  // Eof: no character left before the end of the file (or its 1Ah).
  bool AtEnd(Here where = Here::current());
  // Looks again once the end was met, for a file another process may have
  // appended to since: true when there is more to read.
  bool GrewPastEnd(Here where = Here::current()) {
    in_.ForgetEnd();
    return !AtEnd(where);
  }
  std::string ReadLine(Here where = Here::current());
  // The same into `line`, whose storage is reused from line to line.
  void ReadLine(std::string& line, Here where = Here::current());
  // A line of any length in bounded pieces: appends up to `most` characters
  // of the current line to `text`. True when the line is complete, its end
  // consumed (or the file's end reached); false when more of it follows, for
  // the next call to continue.
  bool ReadLinePiece(std::string& text, std::size_t most, Here where = Here::current());
  // The bytes of the current line at hand in the buffer, up to the first of
  // its end, a 1Ah and `also` (a byte the caller writes otherwise), for the
  // caller to use in place: one search finds the run. Empty when one of
  // those bytes is next or the file has ended. Skip consumes `count` of them.
  std::span<const std::uint8_t> LineRun(std::uint8_t also, Here where = Here::current());
  void Skip(std::size_t count) { in_.Consume(count); }
  // Consumes the line end (CR, LF or CR LF) when one is next.
  void SkipLineEnd(Here where = Here::current());
  // The next character, line ends included, without consuming it (PeekChar)
  // or consuming it (ReadChar); -1 at the end.
  int PeekChar(Here where = Here::current());
  int ReadChar(Here where = Here::current());
  // Bytes consumed so far, line ends included: the offset of the next byte.
  std::int64_t Position() const { return in_.Position(); }
  // Reads on from an offset that Position gave, to read lines again.
  void Seek(std::int64_t position, Here where = Here::current()) { in_.Seek(position, where); }
  void Close(Here where = Here::current());

 private:
  // Appends up to `most` characters of the line and consumes them; true
  // when the line's end (or the file's) follows them.
  bool CopyLineText(std::string& text, std::size_t most, Here where);
  void SkipLineText(Here where);
  std::size_t FindLineStop(const std::uint8_t* data, std::size_t size) const;
  bool IsLineStop(std::uint8_t byte) const;

  InputBuffer in_;
  SubByte sub_ = SubByte::kEndsFile;
};

// TextReader::Position under the name the runs have always used for it.
inline std::int64_t TextFilePosition(const TextReader& file) {
  return file.Position();
}

// A text file written through a 64 KiB buffer. WriteLine ends with CR LF.
class TextWriter {
 public:
  // Create replaces an existing file (truncates it); Append opens an existing
  // file at its end.
  void Create(std::string_view dos_name, Here where = Here::current());
  void Append(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const { return out_.IsOpen(); }
  void Write(std::string_view text, Here where = Here::current()) {
    out_.Put(text.data(), text.size(), where);
  }
  void WriteLine(std::string_view text, Here where = Here::current()) {
    Write(text, where);
    Write("\r\n", where);
  }
  // Flushes the buffer and makes the file's contents durable (fsync).
  void Sync(Here where = Here::current());
  // Flushes and closes; with sync, the contents are durable first.
  void Close(Here where = Here::current(), bool sync = false);
  // The file's length including what is still in the buffer.
  std::int64_t Size() const { return out_.Size(); }
  // Cuts the file to `length` bytes (nothing buffered may lie beyond it).
  void Truncate(std::int64_t length, Here where = Here::current());
  const std::string& Path() const { return out_.Path(); }

 private:
  OutputBuffer out_;
};

// A file read as a byte stream through a 64 KiB buffer.
class ByteReader {
 public:
  void Open(std::string_view dos_name, Here where = Here::current());
  // False, leaving the reader closed, when the open fails or is refused.
  bool TryOpen(std::string_view dos_name);
  bool TryOpen(const DirectoryHandle& directory, std::string_view name);
  bool IsOpen() const { return in_.IsOpen(); }
  // Next byte, or -1 at the end of the file.
  int ReadByte(Here where = Here::current()) { return in_.Get(where); }
  // The next byte without consuming it, or -1 at the end of the file.
  int PeekByte(Here where = Here::current()) { return in_.Peek(where); }
  // The bytes that can be read now without a system call: at least one,
  // unless the file has ended. Skip consumes the first `count` of them.
  std::span<const std::uint8_t> Buffered(Here where = Here::current()) {
    return in_.Fill(where) ? std::span(in_.Data(), in_.Available())
                           : std::span<const std::uint8_t>();
  }
  void Skip(std::size_t count) { in_.Consume(count); }
  // The same with at least `count` bytes (at most kFileBufferSize), fewer
  // only when the file ends first; those after the first Buffered ones may
  // cost a read.
  std::span<const std::uint8_t> Ahead(std::size_t count, Here where = Here::current()) {
    in_.FillAhead(count, where);
    return {in_.Data(), in_.Available()};
  }
  // Up to `out.size()` bytes; returns how many were read (fewer at the end).
  std::size_t Read(std::span<std::uint8_t> out, Here where = Here::current());
  bool AtEnd(Here where = Here::current()) { return !in_.Fill(where); }
  std::int64_t Position() const { return in_.Position(); }
  std::int64_t Size() const { return in_.Size(); }
  std::optional<FileStamp> Stamp() const { return in_.Stamp(); }
  void Watch(ReadWatcher* watcher) { in_.Watch(watcher); }
  void Close(Here where = Here::current());

 private:
  InputBuffer in_;
};

inline std::int64_t TextFilePosition(const ByteReader& file) {
  return file.Position();
}

// A new file written as a byte stream through a 64 KiB buffer.
class ByteWriter {
 public:
  void Create(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const { return out_.IsOpen(); }
  void WriteByte(std::uint8_t byte, Here where = Here::current()) { out_.PutByte(byte, where); }
  void Write(std::span<const std::uint8_t> bytes, Here where = Here::current()) {
    out_.Put(bytes.data(), bytes.size(), where);
  }
  void Write(std::string_view bytes, Here where = Here::current()) {
    out_.Put(bytes.data(), bytes.size(), where);
  }
  void Sync(Here where = Here::current());
  void Close(Here where = Here::current(), bool sync = false);
  const std::string& Path() const { return out_.Path(); }
  // The bytes written so far, as the offset of the next one.
  std::int64_t Size() const { return out_.Size(); }
  // A field whose value is known only later (the charset a message's text
  // turns out to need) is written at its place once it is.
  void Overwrite(std::int64_t offset, std::string_view bytes, Here where = Here::current()) {
    out_.Overwrite(offset, bytes.data(), bytes.size(), where);
  }

 private:
  OutputBuffer out_;
};

// Reads a whole small file of fixed-size records: exactly `size` bytes from
// the start, or error 100 when the file is shorter. A link in its place is
// followed, like ReplaceFileAtomically's, to a regular file.
std::vector<std::uint8_t> ReadRecords(std::string_view dos_name, std::size_t size,
                                      Here where = Here::current());

// Replaces a file atomically: writes a new file beside it (".<name>.tmp"),
// syncs it, renames it over the old one and syncs the directory. A failure
// leaves the old file, and the new one keeps the old one's permissions. A
// name that is a link stays one: the file it points to is replaced.
void ReplaceFileAtomically(std::string_view dos_name, std::span<const std::uint8_t> bytes,
                           Here where = Here::current());
void ReplaceFileAtomically(std::string_view dos_name, std::string_view bytes,
                           Here where = Here::current());

// The new contents of a file too big to hold, handed to ReplaceFileAtomically
// piece by piece: they go out through a buffer of kReplacementBufferSize,
// small as a replacement is rare and the run holds its other buffers then.
inline constexpr std::size_t kReplacementBufferSize = 16 * 1024;

class ReplacementFile {
 public:
  void Write(std::string_view bytes);
  void WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
  }

 private:
  friend void ReplaceFileAtomically(std::string_view dos_name,
                                    const std::function<void(ReplacementFile&)>& write, Here where);
  explicit ReplacementFile(int fd) : fd_(fd) {}
  // The first error of a write, or 0.
  int Flush();

  int fd_;
  std::string buffer_;
  int error_ = 0;
};

// The same with contents that `write` writes. When it raises, the old file
// stays as it was.
void ReplaceFileAtomically(std::string_view dos_name,
                           const std::function<void(ReplacementFile&)>& write,
                           Here where = Here::current());

// Size in bytes of an existing file.
std::int64_t FileSize(std::string_view dos_name, Here where = Here::current());

// True when the file would open for reading and writing (or is the null
// device), judged without opening it for the judged user (file_access.h);
// a directory, or a file without write permission (DOS's read-only
// attribute, even for root), gives false. A link is followed. Never raises.
bool CanOpenReadWrite(std::string_view dos_name);
// Whether an open for writing would take the file under the name itself:
// a regular file, no link, with a write permission that the judged user
// may use. False for a missing one.
bool CanWriteFile(std::string_view dos_name);
// The same for an open for reading.
bool CanReadFile(std::string_view dos_name);
// Whether this process (not the judged user) may open the file for
// reading, tried without blocking and without following a link.
bool OpensForReading(std::string_view dos_name);
// The name's absolute Linux path with every link resolved; empty when it
// does not exist.
std::string FullPathOf(std::string_view dos_name);
// Whether the judged user may make a new file in the directory ("" for the
// working directory), which exists.
bool CanCreateIn(std::string_view dos_directory);

// What the name's own entry is (a link is not followed): kOther for a link,
// a directory, a FIFO or a device; kReadOnly for a regular file without any
// write permission.
enum class FileEntry { kMissing, kWritable, kReadOnly, kOther };
FileEntry EntryOf(std::string_view dos_name);

// For a file whose absence makes it anew (MAIL.IN, GATE_BID.BIN): false
// when it is missing, true for a regular file with a write permission;
// anything else there stops the run with error 5, its name recorded for
// the report, so that nothing is overwritten or begun again.
bool WritableFileExists(std::string_view dos_name, Here where = Here::current());

// The directory attribute of a path, when the path exists.
std::optional<bool> IsDirectoryPath(std::string_view dos_name);

// Files in a directory whose names match a DOS pattern ("*.PKT") without
// regard to case, sorted by name without regard to case. As on DOS, a file
// is any entry that is no directory: a link, a FIFO or a device is listed
// for the caller's open to refuse. Names are returned as they stand on
// disk; a name holding a backslash, which no DOS name can express, is
// passed over. A missing directory gives no files.
std::vector<std::string> FindFiles(std::string_view dos_directory, std::string_view pattern);

// Whether DeleteFile would remove the file, judged without changing
// anything: the judged user may write and search its directory
// (not on a read-only file system), and, in a sticky directory, owns the
// file or the directory.
bool CanDeleteFile(std::string_view dos_name);
// Deleting the null device does nothing.
void DeleteFile(std::string_view dos_name, Here where = Here::current());
// Like DOS, never replaces an existing target (error 5). The new entry is
// durable when this returns (the directory is synced).
void RenameFile(std::string_view from_dos_name, std::string_view to_dos_name,
                Here where = Here::current());
bool PathExists(std::string_view dos_name);
