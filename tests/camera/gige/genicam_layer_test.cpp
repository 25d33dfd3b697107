// Link events of the GenICam layer: delivered in order on a thread of the layer, and a
// callback may unsubscribe itself.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "support/genicam_memory.h"

namespace velk::test {
namespace {

std::mutex seenMutex;
std::vector<int32_t> seen;
std::thread::id callbackThread;
std::shared_ptr<genicam::EventSubscribe> selfEnding;

void record(const genicam::ConnectArg* arg) {
  std::lock_guard<std::mutex> hold(seenMutex);
  seen.push_back(arg->event);
  callbackThread = std::this_thread::get_id();
}

void recordOnceThenLeave(const genicam::ConnectArg* arg) {
  record(arg);
  // Must not wait for the running callback, which is this one.
  selfEnding->unsubscribeConnectArgs(recordOnceThenLeave);
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.add();
    std::vector<std::shared_ptr<genicam::Camera>> cameras;
    ASSERT_EQ(genicam::getSystemInstance()->discovery(cameras), 0);
    camera = cameras.at(0);
    std::lock_guard<std::mutex> hold(seenMutex);
    seen.clear();
  }
  void TearDown() override {
    ASSERT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(5)));
    selfEnding.reset();
  }
  std::vector<int32_t> events() {
    EXPECT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(5)));
    std::lock_guard<std::mutex> hold(seenMutex);
    return seen;
  }
  MemoryCameraSet set;
  std::shared_ptr<genicam::Camera> camera;
};

TEST_F(LayerTest, EventsArriveInOrderOnALayerThread) {
  auto subscription = camera->createEventSubscribe();
  ASSERT_EQ(subscription->subscribeConnectArgs(record), 0);
  for (int32_t e : {0, 1, 0, 1}) set.emitLink("mem-1", e);
  EXPECT_EQ(events(), (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_NE(callbackThread, std::this_thread::get_id());
  EXPECT_EQ(subscription->unsubscribeConnectArgs(record), 0);
  EXPECT_LT(subscription->unsubscribeConnectArgs(record), 0);
  set.emitLink("mem-1", 0);
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(LayerTest, ACallbackMayUnsubscribeItself) {
  selfEnding = camera->createEventSubscribe();
  ASSERT_EQ(selfEnding->subscribeConnectArgs(recordOnceThenLeave), 0);
  set.emitLink("mem-1", 0);
  set.emitLink("mem-1", 1);
  EXPECT_EQ(events(), (std::vector<int32_t>{0}));
}

TEST_F(LayerTest, ASubscriptionKeepsItsCameraAlive) {
  auto subscription = camera->createEventSubscribe();
  ASSERT_EQ(subscription->subscribeConnectArgs(record), 0);
  camera.reset();
  EXPECT_EQ(set.live(Live::Camera), 1);
  set.emitLink("mem-1", 1);
  EXPECT_EQ(events(), (std::vector<int32_t>{1}));
  subscription.reset();
  EXPECT_EQ(set.live(Live::Camera), 0);
}

}  // namespace
}  // namespace velk::test
