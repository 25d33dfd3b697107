// Locks, worker threads, sleeping and clocks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace velk::platform {

// A recursive lock with tracked creation and deletion. The mutex itself lives as long as the
// object (static storage for the process-wide locks), so a thread still inside a lock that was
// "deleted" never touches freed memory; deletion only changes the bookkeeping.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void create();
  void destroy();
  bool isCreated() const { return created_.load(); }
  int createCount() const { return creates_.load(); }
  int deleteCount() const { return deletes_.load(); }

  void enter() { mutex_.lock(); }
  bool tryEnter() { return mutex_.try_lock(); }
  void leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<bool> created_{false};
  std::atomic<int> creates_{0};
  std::atomic<int> deletes_{0};
};

// Holds a CriticalSection for a scope; released on every path, exceptions included.
class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
  ~ScopedLock() { cs_.leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& cs_;
};

// Like ScopedLock but only tries: owns() says whether the lock was taken.
class TryLock {
 public:
  explicit TryLock(CriticalSection& cs) : cs_(cs), owns_(cs.tryEnter()) {}
  ~TryLock() {
    if (owns_) cs_.leave();
  }
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;
  bool owns() const { return owns_; }

 private:
  CriticalSection& cs_;
  bool owns_;
};

// Starts a detached worker. Whatever it throws is caught and printed; the live-worker count
// covers it from start to end.
void startDetachedThread(std::function<void()> fn);
int liveWorkers();
// Waits until no worker started through startDetachedThread runs; false on timeout.
bool waitWorkersIdle(std::chrono::milliseconds timeout);

// Sleeps for ms milliseconds through the current sleep hook (tests replace it).
void sleepMs(int ms);
using SleepHook = std::function<void(int)>;
// Installs a hook and returns the previous one; an empty hook restores the real sleep.
SleepHook setSleepHook(SleepHook hook);

// Monotonic clocks.
int64_t monotonicMs();
int64_t monotonicUs();

}  // namespace velk::platform
