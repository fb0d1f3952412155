/*
 * Turns DOS names into Linux paths by walking them from left to right against the directories on
 * disk, and compares names the DOS way. The null device is recognised before any lookup. Each
 * component is tried as written first, and its directory is read only when that spelling is
 * absent. Nothing is remembered between calls, so a path reflects the disk as it was during the
 * walk.
 */
#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/ascii_case.h"

namespace {

constexpr std::string_view kNullDevicePath = "/dev/null";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Only the two characters go: "C:\X" stays absolute as "\X", while "C:X" becomes "X", relative to
// the working directory.
std::string_view WithoutDrive(std::string_view name) {
  const bool has_drive = name.size() >= 2 && name[1] == ':' &&
                         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (has_drive) name.remove_prefix(2);
  return name;
}

std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the end to close the last component. Repeated and trailing
  // separators add nothing: "\A\\B\" gives "A" and "B". The parts are views into the caller's
  // text, which must outlive them.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    if (i > start) parts.push_back(name.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

std::string_view LastComponent(std::string_view name) {
  const auto parts = Components(WithoutDrive(name));
  return parts.empty() ? std::string_view{} : parts.back();
}

// A link counts as itself, so a dangling one exists. Any failure of the call counts as absence.
bool EntryExists(const std::string& path) {
  struct stat info;
  return fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// An empty directory means the working directory and must not gain a slash, which would make the
// path absolute.
std::string Join(const std::string& directory, std::string_view component) {
  if (directory.empty()) return std::string(component);
  if (directory == "/") return "/" + std::string(component);
  return directory + "/" + std::string(component);
}

// The entry of `directory` spelt like `component` but for letter case; the
// first in byte order when several are, so that the choice is repeatable.
std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                            std::string_view component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!EqualsIgnoringCase(name, component)) continue;
    // The name is copied because the next readdir may overwrite the entry it points into.
    if (!best || name < *best) best = std::string(name);
  }
  closedir(dir);
  return best;
}

struct MappedName {
  std::string path;
  bool last_found = false;  // the last component exists in some spelling
};

// Maps every component; once one is not found the rest are kept as written,
// since nothing below a missing directory can exist.
MappedName MapComponents(std::string_view dos_name) {
  const std::string_view name = WithoutDrive(dos_name);
  MappedName mapped;
  // An empty name, or a bare drive such as "C:", maps to the empty path.
  if (name.empty()) return mapped;
  if (IsSeparator(name.front())) mapped.path = "/";
  bool searching = true;
  for (const std::string_view component : Components(name)) {
    std::string exact = Join(mapped.path, component);
    // If /mail holds in.pkt, "\Mail\IN.PKT" fails here twice and is found by the directory search
    // as /mail/in.pkt.
    if (!searching || component == "." || component == ".." || EntryExists(exact)) {
      mapped.path = std::move(exact);
      mapped.last_found = searching;
      continue;
    }
    const auto spelling = FindIgnoringCase(mapped.path, component);
    // Once this turns false, the remaining components take the branch above, and last_found stays
    // false.
    searching = spelling.has_value();
    mapped.last_found = searching;
    mapped.path = Join(mapped.path, spelling ? std::string_view(*spelling) : component);
  }
  return mapped;
}

}  // namespace

bool IsNullDeviceName(std::string_view dos_name) {
  // The whole last component must match: "C:\X\nul" is the null device, "NUL.TXT" is not.
  return EqualsIgnoringCase(LastComponent(dos_name), "NUL");
}

std::string ResolveDosName(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return std::string(kNullDevicePath);
  return MapComponents(dos_name).path;
}

std::string ResolveDosNameForCreate(std::string_view dos_name) {
  if (IsNullDeviceName(dos_name)) return std::string(kNullDevicePath);
  MappedName mapped = MapComponents(dos_name);
  // An existing target keeps its spelling, so that creating it replaces that file instead of
  // adding a second one differing in case.
  if (mapped.last_found || mapped.path.empty()) return mapped.path;
  const std::size_t slash = mapped.path.rfind('/');
  // Only the last component is lowered: "\Out\NEW.TXT" gives /Out/new.txt when no spelling of Out
  // exists.
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::transform(mapped.path.begin() + static_cast<std::ptrdiff_t>(start), mapped.path.end(),
                 mapped.path.begin() + static_cast<std::ptrdiff_t>(start), LowCase);
  return mapped.path;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowCase(a[i]) != LowCase(b[i])) return false;
  }
  return true;
}

bool LessIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so that bytes from 80h up sort after ASCII whether or not char is
    // signed.
    const auto x = static_cast<unsigned char>(LowCase(a[i]));
    const auto y = static_cast<unsigned char>(LowCase(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  // Without this case the pattern would demand a dot, and a name such as "README" would not match.
  if (pattern == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || LowCase(pattern[p]) == LowCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing, and its place is kept for retries. With "*.pkt" and
      // "a.b.pkt" the first dot matches but "b" does not, so the star grows until it covers "a.b".
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;  // let the last "*" take one more character
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters left over other than stars mean no match: "AB?" does not match "AB".
  return p == pattern.size();
}
