// One conversion run at a time in a working directory: a run holds an
// exclusive lock on "tarnbr.lck" there. The kernel drops the lock when the
// process ends, however it ends, so a stopped run never blocks the next one.
// The file itself stays: removing it would let a process that opened it just
// before lock a file no later run looks at.
#pragma once

#include "platform/files.h"

constexpr char kRunLockName[] = "tarnbr.lck";

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // False when another process holds the lock. Creates the file only when
  // it is missing, so a run turned away changes nothing.
  bool TryAcquire(Here where = Here::current());
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Whether another process holds the run lock, asked by one that must neither
// take it nor create its file (tarnbridge --check). A missing file is no
// lock; the look's own shared lock is gone before it returns.
bool RunLockHeldElsewhere();
