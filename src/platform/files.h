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
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Here = std::source_location;

constexpr std::size_t kFileBufferSize = 64 * 1024;
constexpr std::size_t kMaxTextLine = 255;

// A text file read line by line. A line ends at CR, LF or CR LF; a 1Ah byte
// or the physical end ends the file; a line keeps its first 255 characters
// and the rest of it is skipped. Reading at the end yields an empty line.
class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  void Open(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const;
  // Eof: no character left before the end of the file (or its 1Ah).
  bool AtEnd(Here where = Here::current());
  std::string ReadLine(Here where = Here::current());
  // The next character, line ends included, without consuming it (PeekChar)
  // or consuming it (ReadChar); -1 at the end.
  int PeekChar(Here where = Here::current());
  int ReadChar(Here where = Here::current());
  // Bytes consumed so far, line ends included: the offset of the next byte.
  std::int64_t Position() const;
  void Close(Here where = Here::current());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The Part's name for TextReader::Position.
inline std::int64_t TextFilePosition(const TextReader& file) {
  return file.Position();
}

// A text file written through a 64 KiB buffer. WriteLine ends with CR LF.
class TextWriter {
 public:
  TextWriter();
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Create replaces an existing file (truncates it); Append opens an existing
  // file at its end.
  void Create(std::string_view dos_name, Here where = Here::current());
  void Append(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const;
  void Write(std::string_view text, Here where = Here::current());
  void WriteLine(std::string_view text, Here where = Here::current());
  // Flushes the buffer and makes the file's contents durable (fsync).
  void Sync(Here where = Here::current());
  // Flushes and closes; with sync, the contents are durable first.
  void Close(Here where = Here::current(), bool sync = false);
  // The file's length including what is still in the buffer.
  std::int64_t Size() const;
  // Cuts the file to `length` bytes (nothing buffered may lie beyond it).
  void Truncate(std::int64_t length, Here where = Here::current());
  const std::string& Path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A file read as a byte stream through a 64 KiB buffer.
class ByteReader {
 public:
  ByteReader();
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  void Open(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const;
  // Next byte, or -1 at the end of the file.
  int ReadByte(Here where = Here::current());
  // Up to `out.size()` bytes; returns how many were read (fewer at the end).
  std::size_t Read(std::span<std::uint8_t> out, Here where = Here::current());
  // Reads exactly out.size() bytes or raises error 100.
  void ReadExact(std::span<std::uint8_t> out, Here where = Here::current());
  bool AtEnd(Here where = Here::current());
  std::int64_t Position() const;
  std::int64_t Size() const;
  void Close(Here where = Here::current());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline std::int64_t TextFilePosition(const ByteReader& file) {
  return file.Position();
}

// A new file written as a byte stream through a 64 KiB buffer.
class ByteWriter {
 public:
  ByteWriter();
  ~ByteWriter();
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void Create(std::string_view dos_name, Here where = Here::current());
  bool IsOpen() const;
  void WriteByte(std::uint8_t byte, Here where = Here::current());
  void Write(std::span<const std::uint8_t> bytes, Here where = Here::current());
  void Write(std::string_view bytes, Here where = Here::current());
  void Sync(Here where = Here::current());
  void Close(Here where = Here::current(), bool sync = false);
  const std::string& Path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads a whole small file of fixed-size records: exactly `size` bytes from
// the start, or error 100 when the file is shorter.
std::vector<std::uint8_t> ReadRecords(std::string_view dos_name, std::size_t size,
                                      Here where = Here::current());

// Replaces a file atomically: writes a new file beside it (".<name>.tmp"),
// syncs it, renames it over the old one and syncs the directory. A failure
// leaves the old file, and the new one keeps the old one's permissions.
void ReplaceFileAtomically(std::string_view dos_name, std::span<const std::uint8_t> bytes,
                           Here where = Here::current());
void ReplaceFileAtomically(std::string_view dos_name, std::string_view bytes,
                           Here where = Here::current());

// Size in bytes of an existing file.
std::int64_t FileSize(std::string_view dos_name, Here where = Here::current());

// True when the file opens for reading and writing (or is the null device);
// a directory, or a file without write permission (DOS's read-only
// attribute, even for root), gives false. Never raises; records no OS error.
bool CanOpenReadWrite(std::string_view dos_name);

// The directory attribute of a path, when the path exists.
std::optional<bool> IsDirectoryPath(std::string_view dos_name);

// Regular files in a directory whose names match a DOS pattern ("*.PKT")
// without regard to case, sorted by name without regard to case. Names are
// returned as they stand on disk; a name holding a backslash, which no DOS
// name can express, is passed over. A missing directory gives no files.
std::vector<std::string> FindFiles(std::string_view dos_directory, std::string_view pattern);

// Deleting the null device does nothing.
void DeleteFile(std::string_view dos_name, Here where = Here::current());
// Like DOS, never replaces an existing target (error 5). The new entry is
// durable when this returns (the directory is synced).
void RenameFile(std::string_view from_dos_name, std::string_view to_dos_name,
                Here where = Here::current());
bool PathExists(std::string_view dos_name);
