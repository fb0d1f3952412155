/*
 * Builds and recognises temporary file names that carry a mark taken from the working directory.
 * Creating and matching share the same prefix and suffix pieces, so a format change must reach
 * both. The mark is looked up afresh on each call, so names made before a change of working
 * directory no longer match.
 */
#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_names.h"
#include "platform/posix_file.h"

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
// A crashed process of the same number may have left its names; the next
// free one is taken.
constexpr int kAttempts = 100;

// The closing dot ends the mark: inode 2f does not match a name made for 2f0.
std::string OwnPrefixOf(std::string_view name) {
  return "." + std::string(name) + "." + OwnMark() + ".";
}

}  // namespace

std::string OwnMark() {
  struct stat info {};
  stat(".", &info);
  // Two 64-bit values need at most 2 + 16 + 1 + 16 characters and the terminator, 36 bytes.
  char mark[48];
  std::snprintf(mark, sizeof mark, "tb%llx.%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return mark;
}

int CreateOwnTemporary(const std::string& path, std::string& temporary) {
  const std::string base = posix_file::BaseNameOf(path);
  const std::string directory =
      path.find('/') == std::string::npos ? "" : posix_file::DirectoryOf(path) + "/";
  const std::string prefix = directory + OwnPrefixOf(base) + std::to_string(getpid()) + "-";
  int fd = -EEXIST;
  // Only a taken name leads to another try; any other error ends the loop at once.
  for (int attempt = 0; attempt < kAttempts && fd == -EEXIST; ++attempt) {
    temporary = prefix + std::to_string(attempt) + std::string(kTemporarySuffix);
    fd = posix_file::OpenForWriting(temporary, O_WRONLY | O_CREAT | O_EXCL);
  }
  return fd;
}

bool IsOwnTemporaryOf(std::string_view candidate, std::string_view name) {
  const std::string prefix = OwnPrefixOf(name);
  return candidate.size() > prefix.size() + kTemporarySuffix.size() &&
         EqualsIgnoringCase(candidate.substr(0, prefix.size()), prefix) &&
         candidate.ends_with(kTemporarySuffix);
}

std::string OwnUnfinishedName(std::string_view name) {
  return std::string(name) + "." + OwnMark() + std::string(kTemporarySuffix);
}

bool IsOwnUnfinished(std::string_view candidate, std::string* name) {
  const std::string suffix = "." + OwnMark() + std::string(kTemporarySuffix);
  // The length test also keeps the subtraction from wrapping below zero.
  if (candidate.size() <= suffix.size() ||
      !EqualsIgnoringCase(candidate.substr(candidate.size() - suffix.size()), suffix)) {
    return false;
  }
  if (name != nullptr) *name = candidate.substr(0, candidate.size() - suffix.size());
  return true;
}
