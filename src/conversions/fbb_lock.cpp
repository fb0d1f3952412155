#include "conversions/fbb_lock.h"

#include <cerrno>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/own_files.h"
#include "platform/posix_file.h"
#include "platform/processes.h"
#include "platform/run_error.h"

namespace {

// What the gateway writes into its own lock and into the draft it is made
// from, with this installation's mark: what it left when it stopped is
// recognised at once and need not age for an hour, and another gateway's
// lock on the same BBS stands like FBB's.
std::string OwnLockText() {
  return "Tarnbridge " + OwnMark() + " ";
}

struct LockPlace {
  std::string prefix;     // the export file's directory, with its "/"
  std::string lock_name;  // the lock's name beside it
  std::string Path() const { return prefix + lock_name; }
  // ".<lock name>.<mark>.<pid>": hidden, no lock to FBB, and no name a
  // sysop gives a file.
  std::string DraftPrefix() const { return "." + lock_name + "." + OwnMark() + "."; }
};

// Named after the export file as it stands on disk, as FBB names its own.
LockPlace PlaceFor(std::string_view export_dos_name) {
  const std::string export_path = ResolveDosName(export_dos_name);
  const std::size_t slash = export_path.rfind('/');
  return {slash == std::string::npos ? "" : export_path.substr(0, slash + 1),
          LockNameFor(posix_file::BaseNameOf(export_path))};
}

// The lock in any letter case and the gateway's drafts, as they stand on
// disk.
struct LockFiles {
  std::string lock;
  std::vector<std::string> drafts;
};

// No directory, no lock; the export file's own test reports it.
LockFiles FindLockFiles(const LockPlace& place, Here where) {
  LockFiles found;
  for (const std::string& name : DirectoryNames(place.prefix, where)) {
    if (EqualsIgnoringCase(name, place.lock_name)) found.lock = place.prefix + name;
    const std::string draft = place.DraftPrefix();
    if (name.size() > draft.size() && EqualsIgnoringCase(name.substr(0, draft.size()), draft)) {
      found.drafts.push_back(place.prefix + name);
    }
  }
  return found;
}

bool WrittenByGateway(const std::string& path) {
  const std::string own = OwnLockText();
  return FileStart(path, own.size()) == own;
}

bool IsStale(const std::string& path) {
  const std::optional<std::int64_t> age = FileAgeSeconds(path);
  return age && *age > kStaleLockSeconds;
}

void Remove(const std::string& path, Here where) {
  const int error = posix_file::Unlink(path);
  if (error != 0 && error != ENOENT) RaiseOsError(error, kFileAccessDenied, where);
}

}  // namespace

std::string LockNameFor(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return std::string(file_name.substr(0, dot)) + ".lck";
}

void ClearLeftOverLock(std::string_view export_dos_name, Here where) {
  const LockPlace place = PlaceFor(export_dos_name);
  const LockFiles found = FindLockFiles(place, where);
  if (!found.lock.empty() && WrittenByGateway(found.lock)) Remove(found.lock, where);
  for (const std::string& draft : found.drafts) Remove(draft, where);
}

bool ExportFileLockStands(std::string_view export_dos_name, Here where) {
  const std::string lock = FindLockFiles(PlaceFor(export_dos_name), where).lock;
  return !lock.empty() && !WrittenByGateway(lock) && !IsStale(lock);
}

ExportFileLock::~ExportFileLock() {
  if (Held()) posix_file::Unlink(path_);
}

bool ExportFileLock::Acquire(std::string_view export_dos_name, Here where) {
  int error = 0;
  const Outcome outcome = Take(export_dos_name, error, where);
  if (outcome == Outcome::kNotMade) RaiseOsError(error, kFileAccessDenied, where);
  return outcome == Outcome::kTaken;
}

ExportFileLock::Outcome ExportFileLock::TryAcquire(std::string_view dos_name, Here where) {
  int error = 0;
  return Take(dos_name, error, where);
}

ExportFileLock::Outcome ExportFileLock::Take(std::string_view dos_name, int& error, Here where) {
  const LockPlace place = PlaceFor(dos_name);
  const std::string fbb_lock = FindLockFiles(place, where).lock;
  if (!fbb_lock.empty()) {
    if (!IsStale(fbb_lock)) return Outcome::kHeld;
    Remove(fbb_lock, where);
  }

  // The lock appears with its mark in place, or not at all: a gateway that
  // stops meanwhile leaves no empty lock that would look like FBB's.
  const std::string pid = std::to_string(OwnProcessId());
  const std::string draft = place.prefix + place.DraftPrefix() + pid;
  error = CreateWholeFile(draft, place.Path(), OwnLockText() + pid + "\n");
  // FBB took the lock between the look and the rename.
  if (error == EEXIST) return Outcome::kHeld;
  if (error != 0) return Outcome::kNotMade;
  path_ = place.Path();
  return Outcome::kTaken;
}

void ExportFileLock::Release(Here where) {
  if (!Held()) return;
  const std::string path = path_;
  path_.clear();
  Remove(path, where);
}
