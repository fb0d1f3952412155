// Threads of the platform's own, each running its jobs one after another.
// The gateway's logic stays on its one thread; the buffered files hand these
// the system calls that only wait or copy: reads ahead and writes behind of
// large files, data syncs, the freeing of deleted files (background_disk.h).
// The job and its caller share nothing until the caller has waited for it.
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class HelperThread {
 public:
  using Job = std::function<void()>;

  // Queues `job`; returns its number, which grows by one per job.
  std::uint64_t Run(Job job);
  // Returns once the job with that number, and every one before it, has run.
  void WaitFor(std::uint64_t number);
  // The number of the last job queued, 0 before the first.
  std::uint64_t LastQueued();

 private:
  void Start();
  void Work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable ran_;
  std::deque<Job> jobs_;
  std::uint64_t queued_count_ = 0;
  std::uint64_t ran_count_ = 0;
  bool started_ = false;
};

// One T for this process, made on first use. A forked child has none of its
// parent's threads, whatever they were doing: it gets a T of its own, and the
// copy of its parent's stays reachable, untouched (it may be mid-change).
// Used from the gateway's thread only.
template <typename T>
T& PerProcess() {
  static auto* all = new std::vector<std::pair<pid_t, T*>>;
  if (all->empty() || all->back().first != getpid()) all->emplace_back(getpid(), new T);
  return *all->back().second;
}

// One each for reads, writes and the disk's slow work, so that a sync that
// takes milliseconds never holds up a read the conversion waits for. A
// forked child gets threads of its own. The threads are never destroyed:
// one may be inside a job while the process exits.
HelperThread& ReadThread();
HelperThread& WriteThread();
HelperThread& DiskThread();
