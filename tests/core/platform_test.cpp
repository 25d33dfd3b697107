// The platform layer the core stands on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"

namespace {

using namespace velk::platform;

// Exercises path joining, file-name cleaning, recursive locks, detached workers, the sleep hook
// and library loading, one test each with no shared fixture. The lock tests probe from a second
// thread, because a recursive lock lets its owner in again and would prove nothing. The worker
// count and the sleep hook belong to the whole process, so those tests wait for idle workers or
// put the previous hook back before they end.
TEST(Paths, JoinKeepsPlainConcatenation) {
  EXPECT_EQ(joinPath("Data/", "a.yml"), "Data/a.yml");
  EXPECT_EQ(joinPath("Data\\", "a.yml"), "Data/a.yml");
  // No separator is added: a folder must bring its own, or its last part runs into the file name.
  EXPECT_EQ(joinPath("C:\\x\\cam", "a.yml"), "C:/x/cama.yml");
  EXPECT_EQ(joinPath("", "a.yml"), "a.yml");
}

TEST(Paths, SafeComponentNeverLeavesItsFolder) {
  // A pair of dots and a slash each become one underscore, so "../../" gives four; "..." gives
  // "_." because only its first two dots pair up.
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"Cam-01 A", "Cam-01 A"}, {"../../etc/passwd", "____etc_passwd"},
               {"a/b\\c", "a_b_c"},      {"x\ny\x01", "x_y_"},
               {"...", "_."},            {"", ""}};
  for (auto& c : cases) {
    const std::string safe = safeFileComponent(c.in);
    EXPECT_EQ(safe, c.out) << c.in;
    EXPECT_EQ(safe.find('/'), std::string::npos);
    EXPECT_EQ(safe.find(".."), std::string::npos);
  }
}

TEST(Locks, RecursiveTryEnterFromOtherThread) {
  CriticalSection cs;
  cs.create();
  cs.enter();
  cs.enter();  // recursive for the owner
  bool otherGot = true;
  std::thread([&] { otherGot = cs.tryEnter(); }).join();
  EXPECT_FALSE(otherGot);
  cs.leave();
  cs.leave();
  std::thread([&] {
    otherGot = cs.tryEnter();
    if (otherGot) cs.leave();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(Locks, ScopedLockReleasesOnException) {
  CriticalSection cs;
  try {
    ScopedLock hold(cs);
    throw 1;
  } catch (int) {
  }
  bool got = false;
  std::thread([&] {
    got = cs.tryEnter();
    if (got) cs.leave();
  }).join();
  EXPECT_TRUE(got);
}

TEST(Workers, ThrowingWorkerIsCaughtAndCounted) {
  std::atomic<bool> release{false};
  testing::internal::CaptureStdout();
  startDetachedThread([&] {
    while (!release) std::this_thread::yield();
    throw std::runtime_error("worker failed");
  });
  startDetachedThread([] { throw 42; });
  // The first worker still spins on release, so the short wait has to time out.
  EXPECT_FALSE(waitWorkersIdle(std::chrono::milliseconds(20)));
  EXPECT_GE(liveWorkers(), 1);
  release = true;
  // The worker holds release by reference, so it must finish before this scope ends.
  EXPECT_TRUE(waitWorkersIdle(std::chrono::seconds(5)));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("worker failed"), std::string::npos);
  EXPECT_NE(printed.find("Unknown exception"), std::string::npos);
  EXPECT_EQ(liveWorkers(), 0);
}

TEST(Sleep, HookReplacesTheRealSleep) {
  int slept = 0;
  auto previous = setSleepHook([&](int ms) { slept += ms; });
  const int64_t start = monotonicMs();
  sleepMs(5000);
  EXPECT_EQ(slept, 5000);
  EXPECT_LT(monotonicMs() - start, 1000);
  setSleepHook(previous);
}

TEST(DynamicLibraries, OnlyAbsolutePathsLoad) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.open("libc.so.6"));
  EXPECT_NE(lib.error().find("absolute"), std::string::npos);
  EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.isOpen());
}

}  // namespace
