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

// Every worker's thread until it is joined; `ended` is set, under workersMutex, when it no
// longer takes the lock, so a thread found ended can be joined under it. The list lives for
// the process: a thread never joined must not be destroyed at exit.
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

std::mutex sleepMutex;
std::condition_variable sleepWake;
// Under sleepMutex: a sleep ends when a stopWorkers begins after it, or runs while it begins.
uint64_t stopGeneration = 0;
int stopping = 0;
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
  return workersIdle.wait_for(lock, timeout, [] { return workers == 0; });
}

bool stopWorkers(std::chrono::milliseconds timeout) {
  {
    std::lock_guard<std::mutex> guard(sleepMutex);
    ++stopGeneration;
    ++stopping;
  }
  sleepWake.notify_all();
  bool idle = false;
  {
    std::unique_lock<std::mutex> lock(workersMutex);
    idle = workersIdle.wait_for(lock, timeout, [] { return workers == 0; });
    joinEnded();
  }
  std::lock_guard<std::mutex> guard(sleepMutex);
  --stopping;
  return idle;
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
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(sleepMutex);
  const uint64_t generation = stopGeneration;
  sleepWake.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return stopping > 0 || stopGeneration != generation; });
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
