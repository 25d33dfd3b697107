#include "platform/sync.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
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

std::mutex sleepMutex;
SleepHook& sleepHook() {
  static SleepHook hook;
  return hook;
}

}  // namespace

void startDetachedThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(workersMutex);
    ++workers;
  }
  auto body = [fn = std::move(fn)]() {
    try {
      fn();
    } catch (const std::exception& e) {
      std::printf("%s\n", e.what());
    } catch (...) {
      std::printf("Unknown exception\n");
    }
    std::lock_guard<std::mutex> guard(workersMutex);
    --workers;
    workersIdle.notify_all();
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (...) {
    std::lock_guard<std::mutex> guard(workersMutex);
    --workers;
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
