// Runs a function on a thread with a small stack, as a host's worker thread may have. The
// stack sits on top of a wide inaccessible band, so a function that needs more stack than
// given faults at once instead of writing over whatever lies below.
#pragma once

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <functional>

namespace velk::test {

// False when the thread could not be started.
inline bool runOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
  constexpr std::size_t kGuard = 1 << 20;
  const std::size_t total = kGuard + stackBytes;
  void* area = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  bool started = mprotect(area, kGuard, PROT_NONE) == 0;
  pthread_attr_t attr;
  started = started && pthread_attr_init(&attr) == 0;
  if (started) {
    pthread_attr_setstack(&attr, static_cast<char*>(area) + kGuard, stackBytes);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
      (*static_cast<const std::function<void()>*>(arg))();
      return nullptr;
    };
    started = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  munmap(area, total);
  return started;
}

}  // namespace velk::test
