/*
 * Tries MoveFile on a real directory: onto a new name, into a directory, onto something that is
 * already there and across file systems. It answers true for a move and false when the target is
 * taken, and raises a run-time error for a source that is missing or no regular file. The tests
 * therefore look at both the result and what is left on disk at source and target.
 */
#include "platform/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/run_error.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

// Sorted, since directory_iterator gives its entries in no fixed order.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Names that a shell would take apart or expand; here they are just names.
const char* const kAwkwardNames[] = {
    "my file.txt", "a;b", "$(touch pwned)", "*", "it's \"quoted\"", "`id`", "a&&b|c>d",
};

TEST(MoveFileTest, MovesIntoADirectoryUnderTheNameOnDisk) {
  ScopedWorkDir dir;
  dir.WriteFile("mail.in", "messages");
  dir.MakeDir("fbb import");
  EXPECT_TRUE(MoveFile("MAIL.IN", "FBB IMPORT"));
  EXPECT_FALSE(dir.Exists("mail.in"));
  EXPECT_EQ(dir.ReadFile("fbb import/mail.in"), "messages");
}

TEST(MoveFileTest, MovesAwkwardNamesOntoNewNames) {
  for (const char* target : kAwkwardNames) {
    ScopedWorkDir dir;
    dir.WriteFile("$(x);y", "data");
    EXPECT_TRUE(MoveFile("$(x);y", target));
    // One entry in all shows that the source is gone and that no part of either name was run as a
    // command, which for touch would have left a file.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{target});
    EXPECT_EQ(dir.ReadFile(target), "data");
  }
}

// A target that is there keeps what it holds; a source that cannot be moved
// at all is an error, not a quiet no.
TEST(MoveFileTest, NeverOverwritesAndRaisesForWhatIsNoFile) {
  ScopedWorkDir dir;
  dir.WriteFile("mail.in", "new");
  dir.WriteFile("import/mail.in", "not yet imported");
  dir.WriteFile("other.txt", "other");
  dir.MakeDir("sub");
  fs::create_symlink("other.txt", dir.path() / "link.in");
  EXPECT_FALSE(MoveFile("MAIL.IN", "IMPORT"));
  EXPECT_FALSE(MoveFile("MAIL.IN", "OTHER.TXT"));
  // NUL counts as a target that exists, so the data is not thrown away into the device.
  EXPECT_FALSE(MoveFile("MAIL.IN", "NUL"));
  EXPECT_EQ(RunErrorCodeOf([] { MoveFile("MISSING.IN", "IMPORT"); }), kFileNotFound);
  EXPECT_EQ(RunErrorCodeOf([] { MoveFile("SUB", "IMPORT"); }), kFileAccessDenied);
  // The link leads to a regular file, yet the link itself is what counts, so it is refused.
  EXPECT_EQ(RunErrorCodeOf([] { MoveFile("LINK.IN", "SUB"); }), kFileAccessDenied);
  EXPECT_EQ(RunErrorCodeOf([] { MoveFile("MAIL.IN", "NODIR\\MAIL.IN"); }), kFileNotFound);
  EXPECT_EQ(dir.ReadFile("mail.in"), "new");
  EXPECT_EQ(dir.ReadFile("import/mail.in"), "not yet imported");
  EXPECT_EQ(dir.ReadFile("other.txt"), "other");
  EXPECT_EQ(Entries(dir.path() / "import"), std::vector<std::string>{"mail.in"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "sub") && fs::is_empty(dir.path() / "sub"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.in"));
}

TEST(MoveFileTest, CopiesAcrossFileSystemsWithoutOverwriting) {
  ScopedWorkDir dir;
  const fs::path other = "/dev/shm";
  struct stat here;
  struct stat there;
  // A rename cannot cross file systems, so the copying path is reached only when the two device
  // numbers differ.
  if (stat(dir.path().c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at " << other;
  }
  char pattern[] = "/dev/shm/tarnbridge-move-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path target = pattern;
  const std::string big(200 * 1024, 'm');
  dir.WriteFile("mail.in", big);
  // Mode 0600 is set by hand so that the copy can be seen to take over the source's permissions.
  fs::permissions(dir.path() / "mail.in", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(MoveFile("MAIL.IN", target.string()));
  EXPECT_FALSE(dir.Exists("mail.in"));
  EXPECT_EQ(Entries(target), std::vector<std::string>{"mail.in"});
  EXPECT_EQ(fs::file_size(target / "mail.in"), big.size());
  EXPECT_EQ(fs::status(target / "mail.in").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  dir.WriteFile("mail.in", "second");
  EXPECT_FALSE(MoveFile("MAIL.IN", target.string()));
  EXPECT_EQ(dir.ReadFile("mail.in"), "second");
  EXPECT_EQ(Entries(target), std::vector<std::string>{"mail.in"});
  EXPECT_EQ(fs::file_size(target / "mail.in"), big.size());
  // This directory lies outside the ScopedWorkDir, so the test has to remove it itself.
  fs::remove_all(target);
}

}  // namespace
