/*
 * Runs the host file helpers against real files in a scoped work directory. The guard comes first
 * in every test, because the relative names passed to the helpers must reach the files written
 * through it. Missing names are tried beside present ones, and each helper answers them in its own
 * way: an empty result, no value, an errno number or a raised run error.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/processes.h"
#include "platform/run_error.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

TEST(HostFilesTest, DirectoryNamesListsAllAndAMissingDirectoryNone) {
  ScopedWorkDir dir;
  dir.WriteFile("sub/a.lck", "");
  dir.WriteFile("sub/.a.lck.12", "");
  std::vector<std::string> names = DirectoryNames("sub/", Here::current());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".a.lck.12", "a.lck"}));
  EXPECT_TRUE(DirectoryNames("missing/", Here::current()).empty());
  EXPECT_TRUE(DirectoryNames("sub/a.lck/", Here::current()).empty()) << "a file is no directory";
}

TEST(HostFilesTest, AgeAndStartOfAFileAndOfNone) {
  ScopedWorkDir dir;
  dir.WriteFile("lock", "Tarnbridge 42\nmore");
  const std::optional<std::int64_t> age = FileAgeSeconds("lock");
  ASSERT_TRUE(age.has_value());
  EXPECT_LE(*age, 5);
  std::filesystem::last_write_time(
      "lock", std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // Two hours are 7200 seconds; the bound of 7195 leaves room for rounding between the file time
  // and the clock.
  EXPECT_GE(FileAgeSeconds("lock").value_or(0), 2 * 3600 - 5);
  EXPECT_FALSE(FileAgeSeconds("missing").has_value());
  // The first 13 bytes end just before the newline; a limit of 64 is beyond the end and gives the
  // whole content.
  EXPECT_EQ(FileStart("lock", 13), "Tarnbridge 42");
  EXPECT_EQ(FileStart("lock", 64), "Tarnbridge 42\nmore");
  EXPECT_EQ(FileStart("missing", 64), "");
}

TEST(HostFilesTest, AWholeFileAppearsOnlyUnderAFreeName) {
  ScopedWorkDir dir;
  EXPECT_EQ(CreateWholeFile(".new.1", "new", "text\n"), 0);
  EXPECT_EQ(dir.ReadFile("new"), "text\n");
  EXPECT_EQ(CreateWholeFile(".new.2", "new", "other\n"), EEXIST);
  EXPECT_EQ(dir.ReadFile("new"), "text\n");
  EXPECT_FALSE(dir.Exists(".new.1"));
  EXPECT_FALSE(dir.Exists(".new.2")) << "the draft never stays";
  EXPECT_EQ(CreateWholeFile("missing/.d", "missing/x", "x"), ENOENT);
}

TEST(HostFilesTest, OffsetReaderReadsWhereAskedAndRaisesPastTheEnd) {
  ScopedWorkDir dir;
  dir.WriteFile("data", "0123456789");
  OffsetReader file("data", Here::current());
  std::array<char, 4> out;
  file.ReadAt(3, out);
  EXPECT_EQ(std::string(out.data(), out.size()), "3456");
  file.ReadAt(0, out);
  EXPECT_EQ(std::string(out.data(), out.size()), "0123");
  // Four bytes from offset 8 would need bytes 8 to 11, but the file ends after byte 9: a partial
  // read is an error too.
  EXPECT_EQ(RunErrorCodeOf([&] { file.ReadAt(8, out); }), kDiskReadError);
  EXPECT_EQ(RunErrorCodeOf([] { OffsetReader missing("missing", Here::current()); }),
            kFileNotFound);
}

}  // namespace
