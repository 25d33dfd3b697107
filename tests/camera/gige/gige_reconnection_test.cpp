// Link events and the reconnection of the current GigE camera over the in-memory set, with
// the sleep hook and the dialog service recorded; and the reconnection beside frame passes,
// the grab thread and the host's start and stop.
#include <atomic>
#include <mutex>
#include <thread>

#include "api/velk_camera.h"
#include "api/velk_frame.h"
#include "camera/gige/gige_features.h"
#include "camera/gige/gige_fixture.h"
#include "frame/frame.h"
#include "support/temp_folder.h"
#include "ui/ui.h"

namespace velk::test {
namespace {

// Counts the boxes and checks, from another thread, that the library holds neither the pass
// lock nor the driver lock while one is open.
class RecordingDialogs : public ui::DialogService {
 public:
  ui::DialogResult showModal(const std::string&) override { return ui::DialogResult::Cancelled; }
  bool showModeless(const std::string&) override { return false; }
  void messageBox(const std::string& text, const std::string& caption) override {
    bool free = false;
    std::thread probe([&] {
      platform::TryLock pass(All_Pello);
      platform::TryLock driver(gigeDriverLock);
      free = pass.owns() && driver.owns();
    });
    probe.join();
    std::lock_guard<std::mutex> hold(mutex);
    boxes.push_back(caption + "|" + text);
    locksFree = locksFree && free;
  }
  std::mutex mutex;
  std::vector<std::string> boxes;
  bool locksFree = true;
};

class GigEReconnectTest : public GigETest {
 protected:
  void SetUp() override {
    GigETest::SetUp();
    savedPath_ = PathToSaveFiles;
    PathToSaveFiles = data.path();
    GigE_Camera_enabled = true;
    previousDialogs_ = ui::setDialogService(&dialogs);
    platform::setSleepHook([this](int ms) {
      std::function<void()> action;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        sleeps.push_back(ms);
        action = onSleep;
      }
      if (action) action();
    });
    reconnectAttemptCounter = 0;
  }
  void TearDown() override {
    platform::waitWorkersIdle(std::chrono::seconds(10));
    StopCam();
    platform::setSleepHook({});
    ui::setDialogService(previousDialogs_);
    PathToSaveFiles = savedPath_;
    reconnectAttemptCounter = 0;
    GigETest::TearDown();
  }

  // n cameras with every feature, the one at index streaming as the current camera.
  void streamCamera(int n, int32_t index) {
    for (int i = 0; i < n; ++i) fillFeatures(set.add("cam-" + std::to_string(i)));
    ASSERT_EQ(quietList(), n);
    cameraSetting.cameraType = CameraType::GigE;
    cameraSetting.cameraIndex = index;
    cameraSetting.camerasGigE = n;
    testing::internal::CaptureStdout();
    const ReturnCode started = StartCam();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, ReturnCode::Ok);
    set.clearCalls();
  }
  // A link loss of the device, delivered on the layer's thread; its output.
  std::string lose(const std::string& key = "mem-1") {
    testing::internal::CaptureStdout();
    set.emitLink(key, genicam::kLinkOffline);
    EXPECT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(20)));
    return testing::internal::GetCapturedStdout();
  }
  std::vector<int> takeSleeps() {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(sleeps, {});
  }
  bool frameComes() {
    set.device(0).frames.emplace_back(grey(64, 48));
    {
      platform::ScopedLock hold(Protect_frame);
      frameWithoutDrawing.release();
    }
    Frame();
    platform::ScopedLock hold(Protect_frame);
    return frameWithoutDrawing.size() == cv::Size(64, 48);
  }

  TempFolder data;
  RecordingDialogs dialogs;
  std::vector<int> sleeps;
  std::function<void()> onSleep;

 private:
  std::mutex mutex_;
  std::string savedPath_;
  ui::DialogService* previousDialogs_ = nullptr;
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(GigEReconnectTest, CameraBackOnTheSecondAttemptStreamsAgain) {
  streamCamera(1, 0);
  set.inject("discovery", Fault::Fail);
  onSleep = [this] { set.clearFaults(); };
  const std::string out = lose();
  EXPECT_EQ(out.rfind("*******  camera is offline  *******\nTry to reconnect\n", 0), 0u) << out;
  EXPECT_EQ(takeSleeps(), std::vector<int>{1000});
  EXPECT_EQ(set.callCount("discovery:"), 2u);
  EXPECT_EQ(reconnectAttemptCounter, 0);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(frameComes());
}

TEST_F(GigEReconnectTest, CameraGoneForGoodGivesSixAttemptsAndOneBoxThenOneAttempt) {
  streamCamera(1, 0);
  set.inject("discovery", Fault::Fail);
  lose();
  EXPECT_EQ(takeSleeps(), std::vector<int>(6, 1000));
  EXPECT_EQ(set.callCount("discovery:"), 6u);
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"Error|Lost connection to camera"});
  EXPECT_TRUE(dialogs.locksFree);
  EXPECT_GT(reconnectAttemptCounter, 5);
  EXPECT_FALSE(cameraSetting.streaming);

  // The cable goes back in and the host starts the camera; a later loss makes one attempt
  // and shows the box at once.
  set.clearFaults();
  ASSERT_EQ(quietList(), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartCam(), ReturnCode::Ok);
  testing::internal::GetCapturedStdout();
  set.clearCalls();
  set.inject("discovery", Fault::Fail);
  lose();
  EXPECT_EQ(takeSleeps(), std::vector<int>{1000});
  EXPECT_EQ(set.callCount("discovery:"), 1u);
  EXPECT_EQ(dialogs.boxes.size(), 2u);
}

TEST_F(GigEReconnectTest, AnIndexBeyondTheCamerasFoundIsAFailedAttemptWithoutInitialisation) {
  streamCamera(2, 1);
  cameraSetting.cameraIndex = 2;
  reconnectAttemptCounter = 6;  // after an earlier box: one attempt
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReconnectGigECamera(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(takeSleeps(), std::vector<int>{1000});
  EXPECT_EQ(set.callCount("discovery:"), 1u);
  EXPECT_EQ(set.callCount("connect:mem-1") + set.callCount("connect:mem-2"), 0u);
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(reconnectAttemptCounter, 7);
  // The rebuild replaced the list but not the counts of the manager.
  EXPECT_EQ(cameraSetting.camerasGigE, 2);
}

TEST_F(GigEReconnectTest, ALossDuringAnEpisodeWaitsForIt) {
  streamCamera(1, 0);
  set.inject("discovery", Fault::Fail);
  std::atomic<bool> secondDone{false}, overlapped{false};
  std::thread second;
  onSleep = [&] {
    if (second.joinable()) return;
    // The first attempt waits for the camera with no lock held; a second loss now must not
    // start attempts of its own until this episode ends.
    second = std::thread([&] {
      ReconnectGigECamera();
      secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    overlapped = secondDone.load();
    set.clearFaults();
  };
  lose();
  second.join();
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(secondDone);
  // Two attempts of the first episode, then the second's one.
  EXPECT_EQ(set.callCount("discovery:"), 3u);
  EXPECT_EQ(reconnectAttemptCounter, 0);
  EXPECT_TRUE(cameraSetting.streaming);
}

TEST_F(GigEReconnectTest, OnlineAndOtherEventsOnlyPrint) {
  streamCamera(1, 0);
  struct Case {
    int32_t event;
    const char* out;
  } cases[] = {{1, "*******  camera is online  *******\n"}, {7, ""}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const genicam::ConnectArg arg{c.event};
    testing::internal::CaptureStdout();
    onDeviceLinkNotify2(&arg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
  onDeviceLinkNotify2(nullptr);
  EXPECT_TRUE(set.calls().empty());
  EXPECT_TRUE(takeSleeps().empty());
  EXPECT_TRUE(cameraSetting.streaming);
}

TEST_F(GigEReconnectTest, TheHeadlessServicePrintsTheBoxOnOneLine) {
  ui::setDialogService(nullptr);
  streamCamera(1, 0);
  set.inject("discovery", Fault::Fail);
  const std::string out = lose();
  EXPECT_EQ(count(out, "Error: Lost connection to camera\n"), 1u) << out;
  ui::setDialogService(&dialogs);
}

// Losses while the grab thread runs passes and the host stops and starts the camera: the
// tools see no race, nothing deadlocks and every round ends in bounded time.
TEST_F(GigEReconnectTest, LossesBesideTheGrabThreadAndTheHostsStartAndStop) {
  streamCamera(1, 0);
  for (int i = 0; i < 400; ++i) set.device(0).frames.emplace_back(grey(320, 240, i % 256));
  onSleep = [this] { set.clearFaults(); };
  const int64_t start = platform::monotonicMs();
  testing::internal::CaptureStdout();
  for (int round = 0; round < 6; ++round) {
    cameraSetting.BufferSize = 16;
    if (round % 2) set.inject("discovery", Fault::Fail);
    delete FrameClear(false);
    std::thread host([] {
      for (int i = 0; i < 3; ++i) {
        StopCam();
        StartCam();
      }
    });
    set.emitLink("mem-1", genicam::kLinkOffline);
    host.join();
    ASSERT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(30))) << round;
    ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
    set.clearFaults();
    if (!cameraSetting.streaming) {
      quietList();
      StartCam();
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  // A loss that came after the host's stop found nobody subscribed; the others reconnected.
  EXPECT_GE(count(out, "Try to reconnect\n"), 1u);
  EXPECT_LT(platform::monotonicMs() - start, 60000);
  EXPECT_TRUE(cameraSetting.streaming);
}

}  // namespace
}  // namespace velk::test
