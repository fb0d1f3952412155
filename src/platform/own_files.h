// The names of the gateway's own temporary files. Two gateways on one BBS
// may share a directory (FBB's import directory, a PutDIR), and a sysop may
// keep files of any name there; so each name carries this installation's
// mark, the identity of its working directory, which no sysop types and no
// other gateway shares, and the process's own part, and it is created
// exclusively. Only a name with the mark is ever removed as a leftover,
// under the run lock, when no run of this gateway can still be writing it.
#pragma once

#include <string>
#include <string_view>

// "tb" + the working directory's device and inode in hexadecimal.
std::string OwnMark();

// A hidden temporary file for `path` in its directory,
// ".<name>.<mark>.<pid>-<n>.tmp", created exclusively for writing: a
// descriptor (and the name in `temporary`), or -errno.
int CreateOwnTemporary(const std::string& path, std::string& temporary);

// Whether the directory entry `candidate` is one of this installation's
// temporary files for a file called `name` (its letter case aside).
bool IsOwnTemporaryOf(std::string_view candidate, std::string_view name);

// "<name>.<mark>.tmp": a file written under this name and renamed to `name`
// when it is whole (the outbound packet). One run of an installation at a
// time writes it, so the mark alone keeps it apart from another gateway's.
std::string OwnUnfinishedName(std::string_view name);
// Whether `candidate` is such a name, and then the name it is for.
bool IsOwnUnfinished(std::string_view candidate, std::string* name = nullptr);
