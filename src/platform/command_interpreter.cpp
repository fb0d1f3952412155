/*
 * Splits a command line into its first word and the rest, and carries out DEL and MOVE with direct
 * file-system calls. ExecuteCommand picks the command and hands views of the line on; they become
 * Linux paths only inside the functions that act on them. Those functions return silently when a
 * name is unsuitable or a call fails, so true from ExecuteCommand means no more than that the
 * command was known. A move tries a rename first and copies only when the rename reports EXDEV.
 */
#include "platform/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/posix_file.h"

namespace {

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Splits off the text up to the first blank.
std::string_view TakeWord(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  // substr clamps a count of npos, so a text without a blank comes back whole. Otherwise the blank
  // stays at the front of `text`: "MOVE A B" gives "MOVE" and leaves " A B", which is why callers
  // skip blanks next.
  const std::string_view word = text.substr(0, blank);
  text.remove_prefix(blank == std::string_view::npos ? text.size() : blank);
  return word;
}

bool IsEntry(const std::string& path, struct stat& info) {
  // lstat does not follow links, so a dangling link still counts as an entry: DEL removes it and
  // MOVE does not take its name.
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

void Delete(std::string_view name) {
  if (name.empty() || IsNullDeviceName(name)) return;
  const std::string path = ResolveDosName(name);
  struct stat info;
  if (!IsEntry(path, info) || S_ISDIR(info.st_mode)) return;
  posix_file::Unlink(path);
}

// Copies `source` to a hidden name in the target's directory, syncs it and
// links it in under the target name, which fails if the target exists: a
// reader of the target directory never sees part of the file.
bool CopyAcross(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const std::string temporary =
      posix_file::DirectoryOf(target) + "/." + posix_file::BaseNameOf(target) + ".tmp";
  const int out = posix_file::OpenForWriting(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (out < 0) {
    close(in);
    return false;
  }
  struct stat info;
  if (fstat(in, &info) == 0) fchmod(out, info.st_mode & 07777);
  std::vector<char> buffer(kFileBufferSize);
  int error = 0;
  for (;;) {
    const ssize_t count = posix_file::ReadSome(in, buffer.data(), buffer.size());
    if (count <= 0) {
      error = count < 0 ? static_cast<int>(-count) : 0;
      break;
    }
    error = posix_file::WriteAll(out, buffer.data(), static_cast<std::size_t>(count));
    if (error != 0) break;
  }
  close(in);
  // Synced before the rename, so that the target name never stands for data still on its way to
  // the disk. Later steps run only while error is 0, which keeps the first failure.
  if (error == 0) error = posix_file::Sync(out);
  if (close(out) != 0 && error == 0) error = errno;
  if (error == 0) error = posix_file::RenameNoReplace(temporary, target);
  if (error != 0) {
    posix_file::Unlink(temporary);
    return false;
  }
  posix_file::SyncDirectoryOf(target);
  return true;
}

void Move(std::string_view source_name, std::string_view target_name) {
  if (source_name.empty() || target_name.empty()) return;
  if (IsNullDeviceName(source_name) || IsNullDeviceName(target_name)) return;
  const std::string source = ResolveDosName(source_name);
  struct stat info;
  if (!IsEntry(source, info) || S_ISDIR(info.st_mode)) return;
  std::string target = ResolveDosName(target_name);
  // stat follows links, so a link to a directory is moved into. With IN a directory, "MOVE A.PKT
  // IN" aims at IN/A.PKT; otherwise the last component is the new file name.
  if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    target += "/" + posix_file::BaseNameOf(source);
  } else {
    target = ResolveDosNameForCreate(target_name);
  }
  if (IsEntry(target, info)) return;
  const int error = posix_file::RenameNoReplace(source, target);
  if (error == 0) {
    posix_file::SyncDirectoryOf(target);
    return;
  }
  if (error != EXDEV) return;
  // The source goes only once the copy stands under its target name; a failed copy leaves it in
  // place.
  if (CopyAcross(source, target)) posix_file::Unlink(source);
}

}  // namespace

bool ExecuteCommand(std::string_view command_line) {
  std::string_view rest = SkipBlanks(command_line);
  const std::string_view command = TakeWord(rest);
  rest = SkipBlanks(rest);
  if (EqualsIgnoringCase(command, "DEL")) {
    Delete(rest);
    return true;
  }
  if (EqualsIgnoringCase(command, "MOVE")) {
    const std::string_view source = TakeWord(rest);
    Move(source, TrimTrailingBlanks(SkipBlanks(rest)));
    return true;
  }
  return false;
}
