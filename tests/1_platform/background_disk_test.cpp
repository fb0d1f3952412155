/*
 * Checks disk work that is finished later than it is asked for: closing deleted files and syncing
 * data. The tests compare the process's open descriptors before and after, and read the results
 * that the finish calls return.
 */
#include "1_platform/background_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "1_platform/files.h"
#include "support/work_dir.h"

namespace {

// The descriptor opened for this listing is counted too, in each call alike, so it cancels out
// when two results are subtracted.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

TEST(BackgroundDiskTest, DeletedLargeFileIsGoneAtOnceAndClosedLater) {
  ScopedWorkDir dir;
  dir.WriteFile("fbbmail", std::string(3 * 1024 * 1024, 'm'));
  dir.WriteFile("small", "s");
  const int before = OpenDescriptors();
  DeleteFile("FBBMAIL");
  DeleteFile("SMALL");
  EXPECT_FALSE(dir.Exists("fbbmail"));
  EXPECT_FALSE(dir.Exists("small"));
  EXPECT_TRUE(background_disk::FinishCloses());
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(background_disk::FinishCloses());  // nothing handed over since
}

// The peak is measured after each deletion. Holding all 60 files open until the finish call would
// give a peak near 60 and fail the limit of 16.
TEST(BackgroundDiskTest, ManyDeletionsHoldFewDescriptors) {
  ScopedWorkDir dir;
  for (int i = 0; i < 60; ++i) dir.WriteFile("big" + std::to_string(i), std::string(1 << 20, 'b'));
  const int before = OpenDescriptors();
  int most = 0;
  for (int i = 0; i < 60; ++i) {
    DeleteFile("big" + std::to_string(i));
    most = std::max(most, OpenDescriptors() - before);
  }
  background_disk::FinishCloses();
  EXPECT_LE(most, 16);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(BackgroundDiskTest, DataSyncFailureIsReportedOnceToItsFile) {
  ScopedWorkDir dir;
  const int fd = open((dir.path() / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  background_disk::StartDataSync(fd);
  EXPECT_EQ(background_disk::FinishDataSyncs(fd), 0);
  close(fd);
  background_disk::StartDataSync(fd);  // a closed descriptor cannot be synced
  // Fetching the error also clears it, so the second call for the same descriptor returns 0.
  EXPECT_EQ(background_disk::FinishDataSyncs(fd), EBADF);
  EXPECT_EQ(background_disk::FinishDataSyncs(fd), 0);
}

}  // namespace
