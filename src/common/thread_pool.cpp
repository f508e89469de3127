#include "common/thread_pool.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace morvex {

int BuildThreads() {
  if (const char* setting = std::getenv("MORVEX_THREADS")) {
    std::string_view text = setting;
    int value = 0;
    bool whole = !text.empty() && text.size() <= 3;
    for (char c : text) {
      if (c < '0' || c > '9') whole = false;
      value = value * 10 + (c - '0');
    }
    if (whole && value >= 1) return std::min(value, 256);
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

ThreadPool::ThreadPool(int threads) : threads_(threads > 0 ? threads : BuildThreads()) {
  MutexLock lock(mutex_);
  workers_.reserve(static_cast<size_t>(threads_));
}

ThreadPool::~ThreadPool() {
  std::vector<std::thread> workers;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    io_waiting_.clear();
    workers = std::move(workers_);
  }
  work_.SignalAll();
  for (std::thread& worker : workers) worker.join();
}

void ThreadPool::Submit(PoolJob& job) { Hand(job, /*io=*/false); }

void ThreadPool::SubmitIo(PoolJob& job) { Hand(job, /*io=*/true); }

void ThreadPool::Hand(PoolJob& job, bool io) {
  MutexLock lock(mutex_);
  job.done_ = false;
  std::deque<PoolJob*>& queue = io ? io_waiting_ : waiting_;
  queue.push_back(&job);
  // A worker is started only when none is free to take the job, so that
  // work that the workers keep up with starts no more of them than it
  // needs: starting a thread costs more than a small job.
  if (free_ >= WaitingJobs() || workers_.size() >= static_cast<size_t>(threads_)) {
    lock.Unlock();
    work_.Signal();
    return;
  }
  const int worker = static_cast<int>(workers_.size());
  // A worker on its way counts as free: jobs handed over while it starts do
  // not start further ones.
  ++free_;
  try {
    workers_.emplace_back([this, worker] { Work(worker); });
    return;
  } catch (const std::system_error&) {
    // No further thread: the workers there are do the work, or, with none,
    // the job runs here.
    --free_;
    if (!workers_.empty()) {
      lock.Unlock();
      work_.Signal();
      return;
    }
    queue.pop_back();
  }
  lock.Unlock();
  job.Run(0);
  lock.Lock();
  job.done_ = true;
}

void ThreadPool::Wait(PoolJob& job) {
  MutexLock lock(mutex_);
  while (!job.done_) done_.Wait(mutex_);
}

bool ThreadPool::Done(PoolJob& job) {
  MutexLock lock(mutex_);
  return job.done_;
}

int ThreadPool::started() {
  MutexLock lock(mutex_);
  return static_cast<int>(workers_.size());
}

void ThreadPool::Work(int worker) {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stopping_ && WaitingJobs() == 0) work_.Wait(mutex_);
    if (stopping_) return;
    std::deque<PoolJob*>& queue = io_waiting_.empty() ? waiting_ : io_waiting_;
    PoolJob* job = queue.front();
    queue.pop_front();
    --free_;
    lock.Unlock();
    job->Run(worker);
    lock.Lock();
    ++free_;
    job->done_ = true;
    done_.SignalAll();
  }
}

}  // namespace morvex
