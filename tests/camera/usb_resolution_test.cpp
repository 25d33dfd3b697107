// The USB resolution hand-over: malformed entries, and a frame pass running throughout never
// reading a capture that is being replaced.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <opencv2/videoio.hpp>
#include <thread>

#include "camera/camera_fixture.h"
#include "frame/frame.h"

namespace velk::test {
namespace {

TEST(UsbResolution, EntriesAreTwoPositiveNumbers) {
  const struct {
    const char* entry;
    bool ok;
    int width, height;
  } cases[] = {{"640x480", true, 640, 480}, {"1920x1080", true, 1920, 1080},
               {"12x", false, 0, 0},        {"x480", false, 0, 0},
               {"0x480", false, 0, 0},      {"640x0", false, 0, 0},
               {"-640x480", false, 0, 0},   {"640X480", false, 0, 0},
               {"640x480x2", false, 0, 0},  {" 640x480", false, 0, 0},
               {"", false, 0, 0},           {"99999999999x1", false, 0, 0}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(parseResolution(c.entry, w, h), c.ok) << c.entry;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.entry;
      EXPECT_EQ(h, c.height) << c.entry;
    }
  }
}

class UsbHandOver : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    USBCameraAPI = 700;
    streamScriptedCamera(3);
    usb->acceptedSizes = {{640, 480}, {1280, 720}};
  }
  void TearDown() override {
    cameraSetting.streaming = false;
    CameraTest::TearDown();
  }
};

TEST_F(UsbHandOver, PassesNeverReadAReleasedCapture) {
  std::atomic<bool> stop{false};
  std::mutex counted;
  std::condition_variable passed;
  int passes = 0;  // under counted
  std::thread grabber([&] {
    while (!stop) {
      Frame();
      {
        std::lock_guard<std::mutex> hold(counted);
        ++passes;
      }
      passed.notify_all();
    }
  });
  testing::internal::CaptureStdout();
  // The test thread sleeps while the passes run: spinning here starved them on a loaded
  // machine. The deadline turns passes that stop coming into a failure rather than a wait; it
  // is generous, since under the thread sanitizer the 40-odd passes take some minutes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  int changes = 0;
  for (; changes < 20; ++changes) {
    EXPECT_TRUE(changeUsbResolution(changes % 2 ? "640x480" : "1280x720"));
    // Let the passes run on the new capture before the next change.
    std::unique_lock<std::mutex> hold(counted);
    const int seen = passes;
    if (!passed.wait_until(hold, deadline, [&] { return passes >= seen + 2; })) break;
  }
  stop = true;
  grabber.join();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(changes, 20) << "frame passes stalled: no two passes within 10 minutes of all changes";
  EXPECT_EQ(usb->readsWhileReleased, 0);
  EXPECT_EQ(usb->releases, 20);
  ASSERT_EQ(usb->opens_.size(), 21u);
  for (size_t i = 1; i < usb->opens_.size(); ++i) {
    EXPECT_EQ(usb->opens_[i].index, 3);
    EXPECT_EQ(usb->opens_[i].api, 700);
  }
  EXPECT_GT(usb->reads, 20);
  EXPECT_EQ(usb->size, std::make_pair(640, 480));
  EXPECT_EQ(cameraSetting.WidthFrame, 640);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_NE(out.find("Resolution: 1280 x 720\nResolution: 640 x 480\n"), std::string::npos);
}

TEST_F(UsbHandOver, MalformedEntryStopsNothing) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(changeUsbResolution("1280by720"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resolution not valid: 1280by720\n");
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_EQ(usb->releases, 0);
  EXPECT_EQ(usb->opens_.size(), 1u);
}

TEST_F(UsbHandOver, FailingReopenStillStreamsAgain) {
  usb->opens = false;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(changeUsbResolution("1280x720"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(usb->releases, 1);
  EXPECT_EQ(cameraSetting.WidthFrame, 1280);
  EXPECT_TRUE(cameraSetting.streaming);
}

}  // namespace
}  // namespace velk::test
