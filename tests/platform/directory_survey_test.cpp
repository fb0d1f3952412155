/*
 * Checks that a directory survey returns the entries matching a DOS pattern, sorted without regard
 * to case, with flags for what each one is. The files are laid out in a scratch directory in one
 * spelling and asked for in another, so the lookup of the directory itself is covered too.
 */
#include "platform/directory_survey.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

struct Seen {
  std::string name;
  bool looked_at;
  bool regular;
  bool readable;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Survey(std::string_view dir, std::string_view pattern) {
  std::vector<Seen> seen;
  for (const SurveyedEntry& e : SurveyDirectory(dir, pattern)) {
    seen.push_back({e.name, e.looked_at, e.regular, e.readable});
  }
  return seen;
}

TEST(DirectorySurveyTest, EveryMatchingEntryWithItsKindInNameOrder) {
  ScopedWorkDir dir;
  dir.WriteFile("in/b.pkt", "x");
  dir.WriteFile("in/A.PKT", "x");
  dir.WriteFile("in/c.txt", "x");
  // This name fits the pattern but is left out of the result: in a DOS name the backslash would be
  // read as a directory separator.
  dir.WriteFile("in/back\\slash.pkt", "x");
  dir.MakeDir("in/d.pkt");
  // The link's target does not exist. The entry is still listed, but not looked at, so its other
  // flags stay false.
  fs::create_symlink("nowhere", "in/e.pkt");
  EXPECT_EQ(Survey("IN", "*.PKT"), (std::vector<Seen>{{"A.PKT", true, true, true},
                                                      {"b.pkt", true, true, true},
                                                      {"d.pkt", true, false, false},
                                                      {"e.pkt", false, false, false}}));
  EXPECT_EQ(FindFiles("IN", "*.PKT"), (std::vector<std::string>{"A.PKT", "b.pkt", "e.pkt"}))
      << "a directory search finds every entry but directories";
  EXPECT_TRUE(Survey("MISSING", "*.PKT").empty());
}

TEST(DirectorySurveyTest, AFileWithoutReadPermissionIsNotReadable) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScopedWorkDir dir;
  dir.WriteFile("in/a.pkt", "x");
  // With write permission alone the entry is still looked at and regular; just the last flag turns
  // false.
  fs::permissions("in/a.pkt", fs::perms::owner_write);
  EXPECT_EQ(Survey("IN", "*.PKT"), (std::vector<Seen>{{"a.pkt", true, true, false}}));
}

}  // namespace
