#include "conversions/gated_line.h"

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

}  // namespace

// Every mark starts with one of these: most lines are passed at their first
// byte.
bool MayStartGatedMark(char first) {
  return first == 'S' || first == '-' || first == ' ';
}

void DefuseGatedLine(std::string& line) {
  line.erase(0, line.find_first_not_of(kKludge));
  if (line.empty() || !MayStartGatedMark(line.front())) return;
  for (const Mark& mark : kMarks) {
    const bool found = mark.whole_line ? line == mark.start : line.starts_with(mark.start);
    if (!found) continue;
    line[mark.changed] = '+';
    return;
  }
}
