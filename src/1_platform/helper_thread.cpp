/*
 * Runs queued jobs one at a time, in order, on a detached thread that the first job starts. Since
 * jobs finish in the order Run numbered them, WaitFor needs only a count of finished ones. One
 * mutex guards the queue and both counts.
 */
#include "1_platform/helper_thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>
#include <utility>

std::uint64_t HelperThread::Run(Job job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (!started_) Start();
  queued_.notify_one();
  return ++queued_count_;
}

// A job must not wait for its own number: the count rises only after it returns.
void HelperThread::WaitFor(std::uint64_t number) {
  std::unique_lock lock(mutex_);
  ran_.wait(lock, [&] { return ran_count_ >= number; });
}

std::uint64_t HelperThread::LastQueued() {
  std::lock_guard lock(mutex_);
  return queued_count_;
}

// Signals stay with the gateway's thread: Ctrl-C is its keyboard's.
void HelperThread::Start() {
  sigset_t all, before;
  sigfillset(&all);
  // The new thread inherits this mask.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread([this] { Work(); }).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  started_ = true;
}

void HelperThread::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return !jobs_.empty(); });
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked, so that Run can queue more meanwhile.
    lock.unlock();
    job();
    lock.lock();
    ++ran_count_;
    ran_.notify_all();
  }
}

namespace {

// Job numbers count per thread: wait on the one that gave the number.
struct ProcessThreads {
  HelperThread read;
  HelperThread write;
  HelperThread disk;
};

}  // namespace

HelperThread& ReadThread() {
  return PerProcess<ProcessThreads>().read;
}

HelperThread& WriteThread() {
  return PerProcess<ProcessThreads>().write;
}

HelperThread& DiskThread() {
  return PerProcess<ProcessThreads>().disk;
}
