#include "common/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace morvex {

namespace {

std::atomic<int> fixed_threads{0};

}  // namespace

void FixBuildThreads(int threads) { fixed_threads.store(std::max(0, threads)); }

int BuildThreads() {
  if (int fixed = fixed_threads.load(); fixed > 0) return fixed;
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

BuildWorkers::BuildWorkers(int threads) : threads_(std::max(1, threads)) {
  if (threads_ > 1) workers_.reserve(static_cast<size_t>(threads_));
}

BuildWorkers::~BuildWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BuildWorkers::Submit(BuildJob& job) {
  if (threads_ > 1) {
    bool start = false;
    {
      std::lock_guard lock(mutex_);
      job.done_ = false;
      waiting_.push_back(&job);
      // A worker is started only when none is free to take the job, so that
      // work that the workers keep up with starts no more of them than it
      // needs: starting a thread costs more than a small job.
      start = free_ < waiting_.size() && workers_.size() < static_cast<size_t>(threads_);
    }
    if (!start) {
      work_.notify_one();
      return;
    }
    try {
      const int worker = static_cast<int>(workers_.size());
      {
        // A worker on its way counts as free: jobs handed over while it
        // starts do not start further ones.
        std::lock_guard lock(mutex_);
        ++free_;
      }
      workers_.emplace_back([this, worker] { Work(worker); });
      return;
    } catch (const std::system_error&) {
      // No further thread: the workers there are do the work, or, with
      // none, the job runs here.
      std::lock_guard lock(mutex_);
      --free_;
      if (!workers_.empty()) {
        work_.notify_one();
        return;
      }
      waiting_.pop_back();
    }
  }
  job.Run(0);
  std::lock_guard lock(mutex_);
  job.done_ = true;
}

void BuildWorkers::Wait(BuildJob& job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job.done_; });
}

bool BuildWorkers::Done(BuildJob& job) {
  std::lock_guard lock(mutex_);
  return job.done_;
}

void BuildWorkers::Work(int worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    BuildJob* job = waiting_.front();
    waiting_.pop_front();
    --free_;
    lock.unlock();
    job->Run(worker);
    lock.lock();
    ++free_;
    job->done_ = true;
    done_.notify_all();
  }
}

}  // namespace morvex
