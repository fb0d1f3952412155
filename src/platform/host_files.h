// Files by their Linux paths, for what DOS had no call for: the export
// file's lock beside FBB (a directory's names, a file's age, a file made
// whole under its name) and reads at an offset. Failures raise the DOS
// run-time error given, as everywhere in the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// The names in a directory ("" is the current one); none when it does not
// exist.
std::vector<std::string> DirectoryNames(const std::string& directory, Here where);

// Seconds since the file was last changed; none when it cannot be looked at.
std::optional<std::int64_t> FileAgeSeconds(const std::string& path);

// Up to `limit` bytes from the file's start; empty when it is missing or
// cannot be read. Anything but a regular file under the name (a link, a
// FIFO) raises error 5 naming it, as every open does (files.h).
std::string FileStart(const std::string& path, std::size_t limit, Here where = Here::current());

// Writes `text` into `draft` and renames that to `path`, which must not
// exist: `path` appears complete or not at all. 0, EEXIST when `path`
// exists, or the errno value of another failure; the draft never stays.
int CreateWholeFile(const std::string& draft, const std::string& path, std::string_view text);

// A file read at offsets of the caller's choice; a failed read, or one past
// the end, raises the disk read error.
class OffsetReader {
 public:
  OffsetReader(const std::string& path, Here where);
  ~OffsetReader();
  OffsetReader(const OffsetReader&) = delete;
  OffsetReader& operator=(const OffsetReader&) = delete;

  void ReadAt(std::int64_t offset, std::span<char> out);

 private:
  int fd_ = -1;
  Here where_;
};
