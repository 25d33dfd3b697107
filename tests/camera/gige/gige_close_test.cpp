// CloseVelk ends the library's background work: a link-loss reconnection stops its attempts,
// a worker still running is waited for, and no worker of the library runs after the return. In a
// binary of its own: the close marks the process-wide locks deleted.
#include <chrono>
#include <mutex>
#include <thread>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "camera/gige/gige_features.h"
#include "camera/gige/gige_fixture.h"
#include "ui/ui.h"

namespace velk::test {
namespace {

class CountingDialogs : public ui::DialogService {
 public:
  ui::DialogResult showModal(const std::string&) override { return ui::DialogResult::Cancelled; }
  bool showModeless(const std::string&) override { return false; }
  void messageBox(const std::string&, const std::string&) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++boxes;
  }
  std::mutex mutex;
  int boxes = 0;
};

class CloseTest : public GigETest {
 protected:
  void SetUp() override {
    GigETest::SetUp();
    InitAllCriticalSection();
    previous_ = ui::setDialogService(&dialogs);
  }
  void TearDown() override {
    ui::setDialogService(previous_);
    GigETest::TearDown();
  }
  CountingDialogs dialogs;

 private:
  ui::DialogService* previous_ = nullptr;
};

TEST_F(CloseTest, AReconnectionEndsWithTheLibrary) {
  fillFeatures(set.add("cam-0"));
  ASSERT_EQ(quietList(), 1);
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 0;
  cameraSetting.camerasGigE = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartCam(), ReturnCode::Ok);
  set.clearCalls();
  // The camera is gone for good: each attempt fails and waits a second.
  set.inject("discovery", Fault::Fail);
  set.emitLink("mem-1", platform::genicam::kLinkOffline);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (set.callCount("discovery:") == 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(set.callCount("discovery:"), 0u);
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("background work still running"), std::string::npos) << out;
  EXPECT_EQ(platform::liveWorkers(), 0);
  // Fewer attempts than an episode makes, and no box.
  EXPECT_LT(set.callCount("discovery:"), 6u);
  EXPECT_EQ(dialogs.boxes, 0);
  EXPECT_FALSE(cameraSetting.streaming);
}

TEST_F(CloseTest, AWorkerStillRunningIsWaitedForAndItsThreadJoined) {
  bool woke = false;  // written by the worker, read after the close: the join orders them
  platform::startDetachedThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    woke = true;
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("background work still running"),
            std::string::npos);
  EXPECT_TRUE(woke);
  EXPECT_EQ(platform::liveWorkers(), 0);
}

}  // namespace
}  // namespace velk::test
