/*
 * Checks that RunLockHeldElsewhere reports a run only while another open description holds an
 * exclusive lock on tarnbr.lck. HeldLock plays that other run and lets go at the end of its scope;
 * the probe must neither create the file nor keep a lock.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "support/work_dir.h"

namespace {

// flock(2) locks belong to an open file description, so a second open in
// this process stands for the run that holds the lock.
class HeldLock {
 public:
  HeldLock(const char* path, int operation) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
    // LOCK_NB makes a conflict fail at once, so locked() is false instead of the test hanging.
    locked_ = fd_ >= 0 && flock(fd_, operation | LOCK_NB) == 0;
  }
  ~HeldLock() {
    // Closing the only descriptor of this open releases the lock.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST(RunLockTest, AMissingLockIsNotHeldAndNotCreated) {
  ScopedWorkDir dir;
  EXPECT_FALSE(RunLockHeldElsewhere());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RunLockTest, OnlyAnExclusiveLockCountsAndTheProbeKeepsNone) {
  ScopedWorkDir dir;
  dir.WriteFile("tarnbr.lck", "");
  EXPECT_FALSE(RunLockHeldElsewhere()) << "a file nobody locks";
  {
    HeldLock shared("tarnbr.lck", LOCK_SH);
    ASSERT_TRUE(shared.locked());
    EXPECT_FALSE(RunLockHeldElsewhere()) << "a shared lock is no run";
  }
  {
    HeldLock run("tarnbr.lck", LOCK_EX);
    ASSERT_TRUE(run.locked());
    EXPECT_TRUE(RunLockHeldElsewhere());
  }
  EXPECT_FALSE(RunLockHeldElsewhere());
  HeldLock after("tarnbr.lck", LOCK_EX);
  EXPECT_TRUE(after.locked()) << "the probe left its own lock behind";
}

}  // namespace
