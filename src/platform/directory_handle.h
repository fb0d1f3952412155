// A directory a run works in (the inbound of packets, above all), looked up
// once and then held open: its files are named by their names on disk,
// relative to its descriptor. Only the directory's own DOS name, which
// comes from the settings, is searched for without regard to case; a name
// read from the directory or made up by the run (".bad") is taken as it
// stands, so that naming a file costs no look through the directory, however
// many files it holds. Its renames are made durable by Sync, which a run
// calls once for a batch of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

class DirectoryHandle {
 public:
  // The directory a DOS name resolves to (dos_names.h; "" is the working
  // directory). A missing one, or one that cannot be read, leaves the handle
  // closed: it then holds no files.
  explicit DirectoryHandle(std::string_view dos_directory);
  // A directory by its Linux path, taken as it stands.
  static DirectoryHandle AtPath(std::string path);
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&& other) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&&) = delete;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The Linux path of a file in it, for messages and the crash trace.
  std::string PathOf(std::string_view name) const;

  // Its files whose names match a DOS pattern, as FindFiles (files.h) lists
  // them: any entry but a directory, sorted without regard to case.
  std::vector<std::string> FindFiles(std::string_view pattern) const;
  // Whether an entry of exactly this name exists (a link counts as itself).
  bool Holds(std::string_view name) const;
  // The stamp of the entry (a link is not followed); nullopt when it is gone.
  std::optional<FileStamp> Stamp(std::string_view name) const;
  // Whether Delete would remove the file, as CanDeleteFile judges it; the
  // directory's own rights as they were at the handle's first question.
  bool CanDelete(std::string_view name) const;
  void Delete(std::string_view name, Here where = Here::current());
  // The same for a file that may be gone already: false then.
  bool DeleteIfThere(std::string_view name, Here where = Here::current());
  // Never replaces an existing `to` (error 5). Not durable before Sync.
  void Rename(std::string_view from, std::string_view to, Here where = Here::current());
  // The same for a `from` that may be gone already, or a `to` that may be
  // taken: what became of it, told instead of raised.
  enum class Renamed { kDone, kSourceGone, kTargetTaken };
  Renamed RenameIfFree(std::string_view from, std::string_view to, Here where = Here::current());
  // Makes the changes of its entries durable.
  void Sync(Here where = Here::current());

 private:
  DirectoryHandle(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  // What the judged user may do to the directory's entries.
  struct EntryRights {
    bool may_change = false;  // write and search
    bool sticky = false;
    std::uint32_t owner = 0;
  };
  EntryRights JudgeEntryRights() const;

  std::string path_;  // as resolved; "" for the working directory
  int fd_ = -1;
  mutable std::optional<EntryRights> entry_rights_;
};
