// The one mutex the threads of a build share state under, annotated so that
// clang (-Wthread-safety) checks that every field marked GUARDED_BY is used
// with its mutex held and every function marked REQUIRES is called so. The
// annotations are empty on other compilers, where they are only read.
#ifndef MORVEX_COMMON_MUTEX_H_
#define MORVEX_COMMON_MUTEX_H_

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define MORVEX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MORVEX_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) MORVEX_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY MORVEX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) MORVEX_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) MORVEX_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) MORVEX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MORVEX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MORVEX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MORVEX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS MORVEX_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace morvex {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex from its making to its end; Unlock and Lock let it go for a
// stretch in between (work done outside the lock).
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() {
    held_ = false;
    mutex_.Unlock();
  }
  void Lock() ACQUIRE() {
    mutex_.Lock();
    held_ = true;
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

// A condition variable waited on with a Mutex held: the wait lets the mutex
// go and holds it again before it returns. Waits are written as loops
// (`while (!ready_) cv.Wait(mutex_);`), so that the condition is read where
// the analysis sees the mutex held.
class CondVar {
 public:
  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_MUTEX_H_
