#include "platform/background_disk.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace background_disk {

namespace {

struct Job {
  bool close = false;
  int fd = -1;
};

class Helper {
 public:
  void StartDataSync(int fd) {
    std::lock_guard lock(mutex_);
    // A sync not yet begun covers what was written until it begins.
    if (!sync_queued_.insert(fd).second) return;
    ++syncs_[fd];
    Add(Job{false, fd});
  }

  int FinishDataSyncs(int fd) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return syncs_.find(fd) == syncs_.end(); });
    const auto error = errors_.find(fd);
    if (error == errors_.end()) return 0;
    const int value = error->second;
    errors_.erase(error);
    return value;
  }

  void CloseLater(int fd) {
    std::lock_guard lock(mutex_);
    ++closes_;
    Add(Job{true, fd});
  }

  bool FinishCloses() {
    std::unique_lock lock(mutex_);
    const bool any = closes_ > 0;
    done_.wait(lock, [&] { return closes_ == 0; });
    return any;
  }

 private:
  // Called with the mutex held.
  void Add(Job job) {
    queue_.push_back(job);
    if (!started_) Start();
    work_.notify_one();
  }

  // Signals stay with the gateway's thread: Ctrl-C is its keyboard's.
  void Start() {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([this] { Work(); }).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    started_ = true;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty(); });
      const Job job = queue_.front();
      queue_.pop_front();
      if (!job.close) sync_queued_.erase(job.fd);
      lock.unlock();
      const int error = job.close ? CloseFile(job.fd) : SyncData(job.fd);
      lock.lock();
      Finish(job, error);
      done_.notify_all();
    }
  }

  static int SyncData(int fd) {
    int result;
    do {
      result = fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    // A file that cannot be synced (NUL) is as durable as it gets.
    return result == 0 || errno == EINVAL ? 0 : errno;
  }

  static int CloseFile(int fd) {
    close(fd);
    return 0;
  }

  void Finish(const Job& job, int error) {
    if (job.close) {
      --closes_;
      return;
    }
    if (error != 0) errors_.emplace(job.fd, error);
    if (--syncs_[job.fd] == 0) syncs_.erase(job.fd);
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  std::unordered_set<int> sync_queued_;
  std::unordered_map<int, int> syncs_;   // per descriptor: queued or running
  std::unordered_map<int, int> errors_;  // per descriptor: the first failure
  int closes_ = 0;
  bool started_ = false;
};

// A forked child has no helper thread, whatever its parent's helper was
// doing: it gets a helper of its own. The parent's stays reachable, and
// untouched: its state was copied mid-flight.
Helper& TheHelper() {
  static std::vector<Helper*>* helpers = new std::vector<Helper*>;
  static pid_t owner = 0;
  if (helpers->empty() || owner != getpid()) {
    helpers->push_back(new Helper);
    owner = getpid();
  }
  return *helpers->back();
}

}  // namespace

void StartDataSync(int fd) {
  TheHelper().StartDataSync(fd);
}

int FinishDataSyncs(int fd) {
  return TheHelper().FinishDataSyncs(fd);
}

void CloseLater(int fd) {
  TheHelper().CloseLater(fd);
}

bool FinishCloses() {
  return TheHelper().FinishCloses();
}

}  // namespace background_disk
