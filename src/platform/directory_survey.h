// A look at every entry of a directory that matches a DOS pattern, the ones
// a directory search passes over included, without opening any for more
// than a moment: tarnbridge --check tells which inbound packets a run skips.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SurveyedEntry {
  std::string name;       // as it stands on disk
  bool looked_at = true;  // false when even its kind cannot be told
  bool regular = false;
  bool readable = false;  // a regular file that opens for reading
};

// Sorted by name without regard to case, like FindFiles; a name holding a
// backslash is passed over as there. A missing directory gives none.
std::vector<SurveyedEntry> SurveyDirectory(std::string_view dos_directory,
                                           std::string_view pattern);
