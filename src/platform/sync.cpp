#include "platform/sync.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <list>
#include <thread>

namespace velk::platform {

void CriticalSection::create() {
  created_ = true;
  ++creates_;
}

void CriticalSection::destroy() {
  if (!created_.exchange(false)) return;
  ++deletes_;
}

namespace {

std::mutex workersMutex;
std::condition_variable workersIdle;
int workers = 0;

// Every worker's thread until it is joined, so that a wait for idle workers (CloseVelk's
// among them) returns only once their threads have ended. `ended` is set, under
// workersMutex, when the worker no longer takes the lock, so a thread found ended can be
// joined under it. The list lives for the process: a thread never joined must not be
// destroyed at exit.
struct Worker {
  std::thread thread;
  bool ended = false;
};
std::list<Worker>& workerThreads() {
  static auto* list = new std::list<Worker>;
  return *list;
}

// Under workersMutex: joins the threads that ended (never the caller's own).
void joinEnded() {
  std::list<Worker>& list = workerThreads();
  for (auto it = list.begin(); it != list.end();) {
    if (!it->ended || it->thread.get_id() == std::this_thread::get_id()) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = list.erase(it);
  }
}

// At exit (or unload) the threads that ended are joined and those still running let go, so
// that a process that never waited for its workers leaves no thread unaccounted for.
struct ExitReaper {
  ~ExitReaper() {
    try {
      std::lock_guard<std::mutex> guard(workersMutex);
      joinEnded();
      for (Worker& w : workerThreads())
        if (w.thread.joinable()) w.thread.detach();
    } catch (...) {
    }
  }
} exitReaper;

std::mutex sleepMutex;
SleepHook& sleepHook() {
  static SleepHook hook;
  return hook;
}

}  // namespace

void startDetachedThread(std::function<void()> fn) {
  std::lock_guard<std::mutex> guard(workersMutex);
  joinEnded();
  std::list<Worker>& list = workerThreads();
  Worker* worker = &*list.emplace(list.end());
  ++workers;
  auto body = [fn = std::move(fn), worker]() mutable {
    try {
      fn();
    } catch (const std::exception& e) {
      std::printf("%s\n", e.what());
    } catch (...) {
      std::printf("Unknown exception\n");
    }
    // What the work holds goes before the count says it ended.
    try {
      fn = nullptr;
    } catch (...) {
    }
    std::lock_guard<std::mutex> guard(workersMutex);
    --workers;
    worker->ended = true;
    workersIdle.notify_all();
  };
  try {
    // The body waits for workersMutex, held here, before it can end.
    worker->thread = std::thread(std::move(body));
  } catch (...) {
    --workers;
    list.pop_back();
    workersIdle.notify_all();
    throw;
  }
}

int liveWorkers() {
  std::lock_guard<std::mutex> guard(workersMutex);
  return workers;
}

bool waitWorkersIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(workersMutex);
  if (!workersIdle.wait_for(lock, timeout, [] { return workers == 0; })) return false;
  // Idle means every thread ended too: none runs once this returns.
  joinEnded();
  return true;
}

void sleepMs(int ms) {
  SleepHook hook;
  {
    std::lock_guard<std::mutex> guard(sleepMutex);
    hook = sleepHook();
  }
  if (hook) {
    hook(ms);
    return;
  }
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SleepHook setSleepHook(SleepHook hook) {
  std::lock_guard<std::mutex> guard(sleepMutex);
  SleepHook previous = std::move(sleepHook());
  sleepHook() = std::move(hook);
  return previous;
}

int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t monotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velk::platform
