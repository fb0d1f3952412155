// Whose access the file services judge when they tell, without trying,
// whether an open, a new file or a deletion would be allowed
// (CanOpenReadWrite, CanWriteFile, CanCreateIn, CanDeleteFile in files.h).
// A run judges for its own process. tarnbridge --check judges for the
// gateway's user, the owner of the working directory, so that a monitoring
// user who may only read gets the answer the gateway's own run would get.
// The judgement reads the owner, group and mode bits and a read-only mount;
// ACLs are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AccessUser {
  std::uint32_t uid = 0;
  std::vector<std::uint32_t> groups;  // the primary group first
  std::string name;                   // the login name, or the number without one
};

// The process's effective user and groups, without a name: a run asks for
// them at every judgement, and the user database is not read for that.
AccessUser ProcessUser();
// The owner of an existing directory ("" for the working directory) with
// the groups the user database gives that user (the directory's group when
// it knows no such user).
std::optional<AccessUser> OwnerOfDirectory(std::string_view dos_directory);

// The judgements from now on are made for `user`; the machine starts with
// the process's own user.
void JudgeAccessFor(const AccessUser& user);
void JudgeAccessForProcess();
const AccessUser& JudgedUser();

enum AccessWant : unsigned { kMayRead = 4, kMayWrite = 2, kMaySearch = 1 };

// The rule itself: whether `user` may read, write or search (the wanted
// bits together) an entry with this mode, owner and group. The owner's bits
// apply to its owner, the group's to a member, the others' to everyone
// else; root may do anything (a file's missing write bits are the callers'
// own concern).
bool ModeAllows(std::uint32_t mode, std::uint32_t owner, std::uint32_t group, unsigned want,
                const AccessUser& user);

// The same for the judged user on an entry of the file system (its Linux
// path; a link is followed only when `follow_link`), false when it is not
// there; writing is also refused on a read-only mount.
bool JudgedUserMay(const std::string& path, bool follow_link, unsigned want);
// The same for `name` in the directory open as `dir_fd` ("." for itself).
bool JudgedUserMayAt(int dir_fd, const std::string& name, bool follow_link, unsigned want);
