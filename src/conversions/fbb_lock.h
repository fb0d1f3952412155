// FBB's lock convention for its export and import files: while FBB writes
// FBBMAIL or imports MAIL.IN it holds a lock file of the same name with the
// extension "lck" added or replaced, and it leaves the file alone while such
// a lock exists. The export run holds that lock itself while it takes the
// export file away by renaming it, so a message FBB appends meanwhile goes
// into a new file and is never deleted unread; the hand-over holds it
// beside MAIL.IN while it moves the file in. A lock another gateway on the
// same BBS holds counts as FBB's.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

// A lock older than this is left over from a crash; FBB removes it too.
constexpr long kStaleLockSeconds = 60 * 60;

class ExportFileLock {
 public:
  ExportFileLock() = default;
  // A lock still held is removed: a run that stops on an error must not
  // keep FBB from writing.
  ~ExportFileLock();
  ExportFileLock(const ExportFileLock&) = delete;
  ExportFileLock& operator=(const ExportFileLock&) = delete;

  // Takes the lock of an existing export file. False when FBB holds it (a
  // stale lock is removed first and does not count).
  bool Acquire(std::string_view export_dos_name, Here where = Here::current());
  // The same for a file that FBB imports, where a directory that takes no
  // new file (read-only, full) is no error: the caller leaves the file for
  // later.
  enum class Outcome { kTaken, kHeld, kNotMade };
  Outcome TryAcquire(std::string_view dos_name, Here where = Here::current());
  void Release(Here where = Here::current());
  bool Held() const { return !path_.empty(); }

 private:
  Outcome Take(std::string_view dos_name, int& error, Here where);

  std::string path_;
};

// Removes what an earlier run of the gateway left of its lock on the export
// file (the lock and its drafts), so FBB need not wait for it to age. Only
// under the run lock (run_lock.h): no other run can then hold one, so a
// lock in the gateway's own hand is left over whatever process it names.
void ClearLeftOverLock(std::string_view export_dos_name, Here where = Here::current());

// Whether an export run would find the export file locked, looked at
// without changing anything: a lock stands that is neither stale nor left
// by a gateway that stopped.
bool ExportFileLockStands(std::string_view export_dos_name, Here where = Here::current());

// The lock's name for a file name: "lck" added as the extension, or put in
// place of the one there is.
std::string LockNameFor(std::string_view file_name);
