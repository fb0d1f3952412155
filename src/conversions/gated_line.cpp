#include "conversions/gated_line.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr char kKludge = '\x01';

struct Mark {
  std::string_view start;
  std::size_t changed;  // the position that gets the '+'
  bool whole_line;      // also the whole line as it stands
};

// "---" alone or with a blank behind it is a tear line; "----" is not.
constexpr Mark kMarks[] = {
    {"SEEN-BY:", 4, false},
    {"--- ", 1, false},
    {"---", 1, true},
    {" * Origin:", 1, false},
};
constexpr std::size_t kLongestMark = std::string_view(" * Origin:").size();

}  // namespace

// Every mark starts with one of these: most lines are passed at their first
// byte.
bool MayStartGatedMark(char first) {
  return first == 'S' || first == '-' || first == ' ';
}

// A zero byte goes into the packet as a blank, so the marks are looked for
// in the line as it will read there: "\0* Origin:" is an origin line too.
void DefuseGatedLine(std::string& line) {
  line.erase(0, line.find_first_not_of(kKludge));
  std::replace(line.begin(), line.begin() + std::min(line.size(), kLongestMark), '\0', ' ');
  if (line.empty() || !MayStartGatedMark(line.front())) return;
  for (const Mark& mark : kMarks) {
    const bool found = mark.whole_line ? line == mark.start : line.starts_with(mark.start);
    if (!found) continue;
    line[mark.changed] = '+';
    return;
  }
}
