/*
 * Judges from an entry's status alone, never by opening it, whether a user could read, write or
 * search it. JudgedUserMay passes its path to JudgedUserMayAt, which looks the entry up, checks
 * the mount for writes and leaves the mode bits to ModeAllows. The user judged sits in one
 * process-wide slot, so JudgeAccessFor affects every later judgement until JudgeAccessForProcess
 * empties it.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_names.h"

namespace {

// Unset: the process's own user, asked anew each time, since a test may
// change the process's user under it.
std::optional<AccessUser>& JudgedSlot() {
  static std::optional<AccessUser> judged;
  return judged;
}

std::string NameOfUser(std::uint32_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

std::vector<std::uint32_t> GroupsOf(std::uint32_t uid, std::uint32_t fallback_group) {
  const passwd* entry = getpwuid(uid);
  if (entry == nullptr) return {fallback_group};
  // Copied out because a later user database lookup may overwrite the entry getpwuid returned.
  const std::string name = entry->pw_name;
  const gid_t primary = entry->pw_gid;
  int count = 16;
  std::vector<gid_t> found(count);
  // With too small an array the call fails and sets count to the number needed: a user in 20
  // groups fails at 16, then fits at 20. On success count is the number found, so the resize below
  // also trims unused slots.
  if (getgrouplist(name.c_str(), primary, found.data(), &count) < 0) {
    found.resize(count);
    getgrouplist(name.c_str(), primary, found.data(), &count);
  }
  found.resize(count);
  std::vector<std::uint32_t> groups{primary};
  for (const gid_t group : found) {
    if (group != primary) groups.push_back(group);
  }
  return groups;
}

// The mount of the directory open as `dir_fd`, or of `path` for AT_FDCWD.
bool OnReadOnlyMount(int dir_fd, const std::string& path) {
  struct statvfs info;
  const int looked = dir_fd == AT_FDCWD ? statvfs(path.c_str(), &info) : fstatvfs(dir_fd, &info);
  return looked == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

AccessUser ProcessUser() {
  AccessUser user{geteuid(), {getegid()}, {}};
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  if (count > 0 && getgroups(count, groups.data()) == count) {
    for (const gid_t group : groups) {
      if (group != user.groups.front()) user.groups.push_back(group);
    }
  }
  return user;
}

std::optional<AccessUser> OwnerOfDirectory(std::string_view dos_directory) {
  std::string path = ResolveDosName(dos_directory);
  if (path.empty()) path = ".";
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return AccessUser{info.st_uid, GroupsOf(info.st_uid, info.st_gid), NameOfUser(info.st_uid)};
}

void JudgeAccessFor(const AccessUser& user) {
  JudgedSlot() = user;
}

void JudgeAccessForProcess() {
  JudgedSlot().reset();
}

const AccessUser& JudgedUser() {
  std::optional<AccessUser>& judged = JudgedSlot();
  if (!judged) {
    // Refilled at each call while no user is set, so a reference kept from an earlier call changes
    // with it.
    static AccessUser process;
    process = ProcessUser();
    return process;
  }
  return *judged;
}

bool ModeAllows(std::uint32_t mode, std::uint32_t owner, std::uint32_t group, unsigned want,
                const AccessUser& user) {
  if (user.uid == 0) return true;
  unsigned shift = 0;
  if (user.uid == owner) {
    shift = 6;
  } else if (std::ranges::find(user.groups, group) != user.groups.end()) {
    shift = 3;
  }
  // Just one class of bits counts, even if a later one grants more. With mode 0640, a group member
  // wanting read and write (6) has 0640 >> 3 & 6 = 4, not 6, and is refused.
  return ((mode >> shift) & want) == want;
}

bool JudgedUserMay(const std::string& path, bool follow_link, unsigned want) {
  return JudgedUserMayAt(AT_FDCWD, path, follow_link, want);
}

bool JudgedUserMayAt(int dir_fd, const std::string& name, bool follow_link, unsigned want) {
  struct stat info;
  if (fstatat(dir_fd, name.c_str(), &info, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if ((want & kMayWrite) != 0 && OnReadOnlyMount(dir_fd, name)) return false;
  return ModeAllows(info.st_mode, info.st_uid, info.st_gid, want, JudgedUser());
}
