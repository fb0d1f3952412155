/*
 * Lists the directory entries whose names match a DOS pattern and notes for each what kind it is
 * and whether it opens for reading. SurveyDirectory calls Look while the directory stream is still
 * open, because Look works relative to its descriptor, and sorts the result at the end.
 */
#include "platform/directory_survey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_names.h"

namespace {

SurveyedEntry Look(int dir_fd, const char* name) {
  SurveyedEntry entry{name};
  struct stat info;
  // Links are followed, so a dangling link fails here and counts as not looked at.
  if (fstatat(dir_fd, name, &info, 0) != 0) {
    entry.looked_at = false;
    return entry;
  }
  entry.regular = S_ISREG(info.st_mode);
  // Opening a FIFO could wait and opening a device could act on it, so neither is tried.
  if (!entry.regular) return entry;
  const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  entry.readable = fd >= 0;
  if (fd >= 0) close(fd);
  return entry;
}

}  // namespace

std::vector<SurveyedEntry> SurveyDirectory(std::string_view dos_directory,
                                           std::string_view pattern) {
  std::string directory = ResolveDosName(dos_directory);
  if (directory.empty()) directory = ".";
  std::vector<SurveyedEntry> entries;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* found = readdir(dir)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
    if (MatchesDosPattern(pattern, name)) entries.push_back(Look(dirfd(dir), found->d_name));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const SurveyedEntry& a, const SurveyedEntry& b) {
    if (LessIgnoringCase(a.name, b.name)) return true;
    if (LessIgnoringCase(b.name, a.name)) return false;
    return a.name < b.name;
  });
  return entries;
}
