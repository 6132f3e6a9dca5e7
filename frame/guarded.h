#pragma once
// A lock the compiler checks: clang's thread-safety analysis knows which
// fields each Mutex guards (GUARDED_BY), which functions need it held
// (REQUIRES) and which take it (MutexLock), and fails the clang builds when
// a guarded field is touched without it (-Werror=thread-safety). Other
// compilers see plain locks.

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define LINKWEFT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LINKWEFT_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) LINKWEFT_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY LINKWEFT_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) LINKWEFT_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) LINKWEFT_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) LINKWEFT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) LINKWEFT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) LINKWEFT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LINKWEFT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS LINKWEFT_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace linkweft {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds `mutex` while it lives, but where it is let go for a while.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // For a call that must not hold it (a read, a digest).
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

 private:
  friend class CondVar;
  std::unique_lock<std::mutex> lock_;
};

// Waits under a MutexLock: the lock is let go while it waits and held
// again when it returns, so the caller's loop tests its condition held.
class CondVar {
 public:
  void wait(MutexLock& held) { changed_.wait(held.lock_); }
  // As wait, returning after `most` at the latest.
  template <class Duration>
  void wait_for(MutexLock& held, Duration most) {
    changed_.wait_for(held.lock_, most);
  }
  void notify_all() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace linkweft
