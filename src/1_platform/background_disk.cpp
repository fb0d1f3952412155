#include "1_platform/background_disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "1_platform/helper_thread.h"

namespace background_disk {

namespace {

// What the gateway's thread and the disk thread's jobs share.
struct DiskWork {
  std::mutex mutex;
  std::unordered_set<int> sync_waiting;              // queued, not yet begun
  std::unordered_map<int, std::uint64_t> last_sync;  // per descriptor: its last job
  std::unordered_map<int, int> sync_errors;          // per descriptor: the first failure
  std::uint64_t last_close = 0;
  std::uint64_t closes_waited_for = 0;
  int closes_pending = 0;
};

// Each waiting close holds a descriptor: a disk slower than the deletions
// must not use them all up.
constexpr int kMostPendingCloses = 16;

DiskWork& Work() {
  return PerProcess<DiskWork>();
}

int SyncData(int fd) {
  int result;
  do {
    result = fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  // A file that cannot be synced (NUL) is as durable as it gets.
  return result == 0 || errno == EINVAL ? 0 : errno;
}

}  // namespace

void StartDataSync(int fd) {
  DiskWork& work = Work();
  std::lock_guard lock(work.mutex);
  // A sync not yet begun covers what was written until it begins.
  if (!work.sync_waiting.insert(fd).second) return;
  work.last_sync[fd] = DiskThread().Run([&work, fd] {
    {
      std::lock_guard begun(work.mutex);
      work.sync_waiting.erase(fd);
    }
    const int error = SyncData(fd);
    if (error == 0) return;
    std::lock_guard failed(work.mutex);
    work.sync_errors.emplace(fd, error);
  });
}

int FinishDataSyncs(int fd) {
  DiskWork& work = Work();
  std::uint64_t last = 0;
  {
    std::lock_guard lock(work.mutex);
    const auto found = work.last_sync.find(fd);
    if (found == work.last_sync.end()) return 0;
    last = found->second;
    work.last_sync.erase(found);
  }
  DiskThread().WaitFor(last);
  std::lock_guard lock(work.mutex);
  const auto error = work.sync_errors.find(fd);
  if (error == work.sync_errors.end()) return 0;
  const int value = error->second;
  work.sync_errors.erase(error);
  return value;
}

void CloseLater(int fd) {
  DiskWork& work = Work();
  std::unique_lock lock(work.mutex);
  if (work.closes_pending >= kMostPendingCloses) {
    lock.unlock();
    close(fd);
    return;
  }
  ++work.closes_pending;
  work.last_close = DiskThread().Run([&work, fd] {
    close(fd);
    std::lock_guard done(work.mutex);
    --work.closes_pending;
  });
}

bool FinishCloses() {
  DiskWork& work = Work();
  std::uint64_t last = 0;
  {
    std::lock_guard lock(work.mutex);
    if (work.last_close == work.closes_waited_for) return false;
    last = work.closes_waited_for = work.last_close;
  }
  DiskThread().WaitFor(last);
  return true;
}

}  // namespace background_disk
