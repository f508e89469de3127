// The worker threads of a run: one pool, made once by the main loop and
// handed to every build in its context, that converts many lines of an
// export at once while the build's own thread keeps to the order the export
// gives, and does the files' background reading and writing.
//
// A job is handed over with Submit and taken back with Wait. A conversion
// job never touches a file or the console, so that everything a build
// writes and reports comes from the build's own thread.
#ifndef MORVEX_COMMON_THREAD_POOL_H_
#define MORVEX_COMMON_THREAD_POOL_H_

#include <deque>
#include <thread>
#include <vector>

#include "common/mutex.h"

namespace morvex {

// The number of threads that convert an export's lines: MORVEX_THREADS when
// it holds a whole number from 1 on (at most 256), else one per core, at
// least one. Read once, when the run starts.
int BuildThreads();

// Work one worker does on its own.
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  // Runs on worker `worker` (0 to threads-1), alone on this job.
  virtual void Run(int worker) = 0;

 private:
  friend class ThreadPool;
  bool done_ = true;  // under the pool's mutex
};

// Up to `threads` worker threads, started as the jobs need them: a job
// handed over while every worker started is busy starts one more. Where no
// thread can be started at all, a job runs within Submit.
class ThreadPool {
 public:
  // `threads` from 1 on; 0: BuildThreads().
  explicit ThreadPool(int threads);
  ~ThreadPool();  // lets the running jobs end, drops the waiting ones, joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The most worker threads it starts. With one, a build converts on its
  // own thread and the worker does only the background reading and writing.
  int threads() const { return threads_; }
  // `job` must stay alive until Wait returns for it or the pool is gone,
  // and must not be handed over again before it has run.
  void Submit(PoolJob& job) EXCLUDES(mutex_);
  // Submit for a file's background reading or writing: the job goes before
  // every conversion waiting, so that a pool whose workers are all busy
  // converting takes it up next and the reading never waits behind the
  // batches it feeds. Such a job must not wait for another job.
  void SubmitIo(PoolJob& job) EXCLUDES(mutex_);
  // Returns once `job` has run; its results are then the caller's to read.
  void Wait(PoolJob& job) EXCLUDES(mutex_);
  // Whether `job` has run (Wait would return at once).
  bool Done(PoolJob& job) EXCLUDES(mutex_);
  // The most worker threads that ran at once so far.
  int started() EXCLUDES(mutex_);

 private:
  void Hand(PoolJob& job, bool io) EXCLUDES(mutex_);
  void Work(int worker) EXCLUDES(mutex_);
  size_t WaitingJobs() const REQUIRES(mutex_) { return waiting_.size() + io_waiting_.size(); }

  const int threads_;
  Mutex mutex_;
  CondVar work_;  // a job is waiting or the workers stop
  CondVar done_;  // a job has run
  std::deque<PoolJob*> waiting_ GUARDED_BY(mutex_);
  std::deque<PoolJob*> io_waiting_ GUARDED_BY(mutex_);  // taken before waiting_
  size_t free_ GUARDED_BY(mutex_) = 0;                  // workers started and not running a job
  bool stopping_ GUARDED_BY(mutex_) = false;
  // Started by Submit on the threads that hand jobs over, joined when the
  // pool goes.
  std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace morvex

#endif  // MORVEX_COMMON_THREAD_POOL_H_
