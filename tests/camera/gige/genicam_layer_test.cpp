// Link events of the GenICam layer: delivered in order on a thread of the layer, and a
// callback may unsubscribe itself. Feature nodes of the in-memory set.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "support/genicam_memory.h"

namespace velk::test {
namespace {

// Checks how the camera layer delivers link events and how feature nodes behave, on cameras kept
// in memory. A test emits an event, a worker thread calls the callback, and the callback stores
// what it got in the globals below, because it is a plain function that cannot carry a test's own
// state. The mutex guards those results, and events() waits for the workers to finish before it
// copies them. The node test uses the same fixture but no events.
std::mutex seenMutex;
std::vector<int32_t> seen;
std::thread::id callbackThread;
// Global so that the callback can reach the subscription it ends; it must be set before the first
// event is emitted.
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
  // The camera is added before discovery, which would otherwise return an empty list. The results
  // are cleared because the globals outlive a single test.
  void SetUp() override {
    set.add();
    std::vector<std::shared_ptr<genicam::Camera>> cameras;
    ASSERT_EQ(genicam::getSystemInstance()->discovery(cameras), 0);
    camera = cameras.at(0);
    std::lock_guard<std::mutex> hold(seenMutex);
    seen.clear();
  }
  void TearDown() override {
    // Workers must be idle before the subscription is dropped, since a callback still running
    // would use selfEnding.
    ASSERT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(5)));
    selfEnding.reset();
  }
  std::vector<int32_t> events() {
    // Waits before taking the mutex: a running callback needs it to store its event, so waiting
    // while holding it would block the worker until the time is up.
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
  // Safe to compare here because events() has already waited for the last callback.
  EXPECT_NE(callbackThread, std::this_thread::get_id());
  EXPECT_EQ(subscription->unsubscribeConnectArgs(record), 0);
  // A second removal finds nothing subscribed and answers with a negative value.
  EXPECT_LT(subscription->unsubscribeConnectArgs(record), 0);
  set.emitLink("mem-1", 0);
  // The count stays at 4, so the event sent after the removal was not delivered.
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(LayerTest, ACallbackMayUnsubscribeItself) {
  selfEnding = camera->createEventSubscribe();
  ASSERT_EQ(selfEnding->subscribeConnectArgs(recordOnceThenLeave), 0);
  set.emitLink("mem-1", 0);
  set.emitLink("mem-1", 1);
  // Both events were sent, but the first callback removed the subscription, so the second one is
  // missing.
  EXPECT_EQ(events(), (std::vector<int32_t>{0}));
}

TEST_F(LayerTest, ASubscriptionKeepsItsCameraAlive) {
  auto subscription = camera->createEventSubscribe();
  ASSERT_EQ(subscription->subscribeConnectArgs(record), 0);
  camera.reset();
  // The fixture's pointer is gone, so the remaining camera object is held by the subscription; it
  // disappears when that is released below.
  EXPECT_EQ(set.live(Live::Camera), 1);
  set.emitLink("mem-1", 1);
  EXPECT_EQ(events(), (std::vector<int32_t>{1}));
  subscription.reset();
  EXPECT_EQ(set.live(Live::Camera), 0);
}

// A node is made only for a feature of its kind, and is available only while its camera
// object is connected.
TEST_F(LayerTest, NodesFollowTheFeatureKindAndTheConnection) {
  MemoryDevice& d = set.device(0);
  d.features["Width"] = MemoryFeature{MemoryFeature::Kind::Int};
  d.features["Gain"] = MemoryFeature{MemoryFeature::Kind::Double};
  EXPECT_EQ(camera->createIntNode("Height"), nullptr);
  EXPECT_EQ(camera->createDoubleNode("Width"), nullptr);
  // Feature names are case-sensitive, so "width" doesn't find "Width".
  EXPECT_EQ(camera->createIntNode("width"), nullptr);
  auto width = camera->createIntNode("Width");
  ASSERT_NE(width, nullptr);
  EXPECT_FALSE(width->isAvailable());
  ASSERT_EQ(camera->connect(genicam::AccessPermission::Control), 0);
  EXPECT_TRUE(width->isAvailable());
  EXPECT_EQ(width->setValue(640), 0);
  // The limit is lowered after the node was made, and the node still applies it: 700 exceeds 600
  // and is refused.
  d.features["Width"].intMax = 600;
  EXPECT_EQ(width->setValue(700), -1);
  set.inject("nodeWrite:mem-1:Width", Fault::Fail, -9);
  EXPECT_EQ(width->setValue(320), -9);
  auto gain = camera->createDoubleNode("Gain");
  EXPECT_EQ(gain->setValue(2.5), 0);
  // The refused 700 is recorded as an attempt, while the 320 stopped by the injected fault is not.
  EXPECT_EQ(set.writes(), (std::vector<std::string>{"Width=640", "Width=700", "Gain=2.5"}));
  int64_t v = 0;
  EXPECT_EQ(width->getValue(v), 0);
  // Neither failed write changed the value set first.
  EXPECT_EQ(v, 640);
  EXPECT_EQ(camera->disConnect(), 0);
  EXPECT_FALSE(gain->isAvailable());
}

}  // namespace
}  // namespace velk::test
