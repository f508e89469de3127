// Worker threads for the builds: a fixed set of threads that run jobs
// handed to them, so that a build converts many lines of an export at once
// while its own thread keeps to the order the export gives.
//
// The build's thread hands a job over with Submit and takes it back with
// Wait; a job never touches a file or the console, so that everything a
// build writes and reports comes from the build's own thread.
#ifndef MORVEX_COMMON_WORKER_THREADS_H_
#define MORVEX_COMMON_WORKER_THREADS_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace morvex {

// The number of threads that convert an export's lines: MORVEX_THREADS when
// it holds a whole number from 1 on (at most 256), else one per core, at
// least one.
int BuildThreads();
// For tests: fixes the number BuildThreads gives (0: back to the setting).
void FixBuildThreads(int threads);

// Work one worker does on its own: the batch it converts.
class BuildJob {
 public:
  virtual ~BuildJob() = default;
  // Runs on worker `worker` (0 to threads-1), alone on this job.
  virtual void Run(int worker) = 0;

 private:
  friend class BuildWorkers;
  bool done_ = false;  // guarded by the workers' mutex
};

// Up to `threads` worker threads, started as the jobs need them: a job
// handed over while every worker started is busy starts one more.
class BuildWorkers {
 public:
  // With one thread, a job runs within Submit on the calling thread.
  explicit BuildWorkers(int threads);
  ~BuildWorkers();  // lets the running jobs end, drops the waiting ones, joins
  BuildWorkers(const BuildWorkers&) = delete;
  BuildWorkers& operator=(const BuildWorkers&) = delete;

  // The most worker threads it starts.
  int threads() const { return threads_; }
  // `job` must stay alive until Wait returns for it or the workers are gone.
  void Submit(BuildJob& job);
  // Returns once `job` has run; its results are then the caller's to read.
  void Wait(BuildJob& job);
  // Whether `job` has run (Wait would return at once).
  bool Done(BuildJob& job);

 private:
  void Work(int worker);

  const int threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a job is waiting or the workers stop
  std::condition_variable done_;  // a job has run
  std::deque<BuildJob*> waiting_;
  size_t free_ = 0;  // workers started and not running a job
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_WORKER_THREADS_H_
