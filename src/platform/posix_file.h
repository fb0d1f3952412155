// The platform's own gate to the POSIX calls that change the file system:
// every write of a buffer, sync, rename, link, unlink, truncation and every
// open that creates or truncates goes through one of these, so that a crash
// test can end the process before any chosen one of them (see files.h).
// Each returns 0 or the errno value of the failure; none raises.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace posix_file {

// Size and modification time as a stat call gave them.
FileStamp StampOf(const struct stat& info);

// A file descriptor, or -errno. Never through a link in the path's own
// place (ELOOP) and never waiting on a FIFO or device (see files.h).
int OpenForWriting(const std::string& path, int flags, mode_t mode = 0666);
// The same for reading, and only a regular file: a descriptor, or -errno
// (EACCES for a link, a FIFO, a device or a directory).
int OpenRegularForReading(const std::string& path);
// 0 when fd is a regular file, EACCES when it is anything else.
int RegularOrRefused(int fd);
int WriteAll(int fd, const void* data, std::size_t size);
// The same at `offset`, leaving the file position where it was.
int WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);
int Sync(int fd);
// Starts the kernel's write-out of `count` bytes at `from` without waiting
// for it: a hint that changes nothing on disk a crash could tell apart (no
// crash point), so that a later Sync finds little left to wait for.
void StartWriteOut(int fd, off_t from, off_t count);
int Truncate(int fd, off_t length);
// Never replaces an existing `to`; EEXIST when it exists.
int RenameNoReplace(const std::string& from, const std::string& to);
int Rename(const std::string& from, const std::string& to);
int Unlink(const std::string& path);
// The same for names in the directory open as `dir_fd`; `traced` is how the
// crash trace names the change (the paths, as for the calls above).
int RenameNoReplaceAt(int dir_fd, const std::string& from, const std::string& to,
                      const std::string& traced);
int UnlinkAt(int dir_fd, const std::string& name, const std::string& traced);
// Makes the entries of the directory open as `dir_fd` durable.
int SyncDirectory(int dir_fd);
// Makes the directory entry of `path` durable (syncs its directory).
int SyncDirectoryOf(const std::string& path);

// Reads up to size bytes, retrying interrupted calls: the count, or -errno.
ssize_t ReadSome(int fd, void* data, std::size_t size);
void CloseQuietly(int fd);

std::string DirectoryOf(const std::string& path);
// The file a path names once the links of its last component are followed;
// the path itself when it is no link.
std::string FinalTarget(std::string path);
std::string BaseNameOf(const std::string& path);

}  // namespace posix_file
