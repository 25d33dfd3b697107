// Settings and link losses with the simulated camera: a settings file that reaches the
// camera, the light call on a camera without auto exposure, and the reconnection after the
// camera's process is killed, with the camera back during the attempts or gone for good.
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "camera/aravis/aravis_fixture.h"

namespace velk::test {
namespace {

// Waits for a condition, polling; false when the deadline passed.
template <class Fn>
bool waitFor(Fn&& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AravisSettingsTest : public AravisTest {
 protected:
  // Writes the fake's settings file with this frame size and auto exposure off, then lets
  // the record differ from it.
  void writeSettings(int32_t index, int32_t width, int32_t height) {
    cameraSetting.cameraType = CameraType::GigE;
    cameraSetting.cameraIndex = index;
    cameraSetting.camerasGigE = index + 1;
    cameraSetting.WidthFrame = width;
    cameraSetting.HeightFrame = height;
    cameraSetting.AutoExposition = false;
    cameraSetting.FrameRateCam = 0;
    cameraSetting.BalanceWhiteMode = 0;
    SaveParam(static_cast<int>(CameraType::GigE));
    cameraSetting.WidthFrame = 512;
    cameraSetting.HeightFrame = 512;
  }
  // A started camera in the namespace's only slot.
  int32_t startFake(const FakeGvCamera& fake) {
    const int32_t index = fakeIndex(fake);
    EXPECT_EQ(index, 0);
    writeSettings(index, 320, 240);
    testing::internal::CaptureStdout();
    const int32_t init = initializationCam();
    const ReturnCode start = StartCam();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(init, 0);
    EXPECT_EQ(start, ReturnCode::Ok);
    return index;
  }
};

TEST_F(AravisSettingsTest, TheSettingsFileReachesTheCameraAndTheLightCallStopsWithoutAutoExposure) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  const int32_t index = startFake(fake);
  ASSERT_GE(index, 0);
  EXPECT_EQ(cameraSetting.WidthFrame, 320);
  std::vector<cv::Size> sizes = passes(5);
  EXPECT_GE(sizes.size(), 4u);
  for (const cv::Size& s : sizes) EXPECT_EQ(s, cv::Size(320, 240));

  // The fake has no "ExposureAuto": switching it off is the first write, and it fails.
  testing::internal::CaptureStdout();
  const int32_t light = ApplySettingsGigECamLight(index);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(light, -1);
  EXPECT_NE(out.find("Camera - set Exposure... error - code -3\n"), std::string::npos) << out;
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(pStreamSource->isGrabbing());
  EXPECT_TRUE(passes(2).empty());
}

TEST_F(AravisSettingsTest, AKilledCameraThatComesBackDuringTheAttemptsStreamsAgain) {
  std::mutex mutex;
  std::optional<FakeGvCamera> fake;
  fake.emplace();
  ASSERT_TRUE(fake->running()) << fake->error();
  ASSERT_EQ(startFake(*fake), 0);
  ASSERT_FALSE(passes(3).empty());

  // The camera comes back while the first attempt waits for it.
  std::atomic<int> waits{0};
  platform::setSleepHook([&](int ms) {
    if (ms == 1000 && waits++ == 0) {
      std::lock_guard<std::mutex> hold(mutex);
      fake.emplace();
    }
  });
  reconnectAttemptCounter = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fake->kill());
  // The heartbeat notices the loss; the attempts then run until the camera streams.
  const bool back =
      waitFor([&] { return waits > 0 && reconnectAttemptCounter == 0 && cameraSetting.streaming; },
              std::chrono::seconds(40));
  platform::waitWorkersIdle(std::chrono::seconds(20));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(back) << out;
  EXPECT_EQ(count(out, "*******  camera is offline  *******\nTry to reconnect\n"), 1u) << out;
  EXPECT_EQ(count(out, "Lost connection to camera"), 0u);
  {
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_TRUE(fake->running()) << fake->error();
  }
  EXPECT_FALSE(passes(5).empty());
  platform::setSleepHook([](int) {});
}

TEST_F(AravisSettingsTest, ACameraLeftDeadEndsInOneBox) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  ASSERT_EQ(startFake(fake), 0);
  reconnectAttemptCounter = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fake.kill());
  const bool gaveUp = waitFor([] { return reconnectAttemptCounter > 5; }, std::chrono::seconds(60));
  platform::waitWorkersIdle(std::chrono::seconds(20));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(gaveUp) << out;
  EXPECT_EQ(count(out, "*******  camera is offline  *******\n"), 1u) << out;
  EXPECT_EQ(count(out, "Error: Lost connection to camera\n"), 1u) << out;
  EXPECT_FALSE(cameraSetting.streaming);
  reconnectAttemptCounter = 0;
}

}  // namespace
}  // namespace velk::test
