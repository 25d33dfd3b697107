// The stream under load: the simulator fills buffers at full speed on its own thread while
// the host grabs; stops come while another thread grabs.
#include <atomic>
#include <opencv2/core.hpp>
#include <thread>

#include "cxp_fixture.h"

namespace velk::test {
namespace {

class StreamThreads : public CxpTest {
 protected:
  void SetUp() override {
    CxpTest::SetUp();
    startAndList();
    sim.set_manual_frames(0);
    sim.set_frame_interval_us(0);
  }
  void startStream() {
    ReturnCode r = ReturnCode::Error;
    quietly([&] { r = StartCXPCamera(0); });
    ASSERT_EQ(r, ReturnCode::Ok);
  }
};

// True when every pixel of a BGR frame has one value.
bool uniform(const cv::Mat& image) {
  double low = 0, high = 0;
  cv::minMaxLoc(image.reshape(1), &low, &high);
  return low == high;
}

TEST_F(StreamThreads, EveryGrabbedFrameIsWhole) {
  startStream();
  int grabbed = 0, torn = 0;
  cv::Mat image;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until && grabbed < 400) {
    if (GrabCXPFrame(image) != 0) continue;
    ++grabbed;
    if (!uniform(image)) ++torn;
  }
  quietly([] { StopCXPCamera(0); });
  EXPECT_GT(grabbed, 0);
  EXPECT_EQ(torn, 0) << "of " << grabbed;
}

TEST_F(StreamThreads, StopWhileAnotherThreadGrabs) {
  for (int round = 0; round < 5; ++round) {
    startStream();
    std::atomic<bool> done{false};
    std::atomic<int> grabbed{0}, torn{0};
    std::thread grabber([&] {
      cv::Mat image;
      while (!done) {
        if (GrabCXPFrame(image) != 0) continue;
        ++grabbed;
        if (!uniform(image)) ++torn;
      }
    });
    while (grabbed < 3) std::this_thread::yield();
    ReturnCode r = ReturnCode::Error;
    quietly([&] { r = StopCXPCamera(0); });
    EXPECT_EQ(r, ReturnCode::Ok);
    cv::Mat after;
    EXPECT_EQ(GrabCXPFrame(after), -1);
    done = true;
    grabber.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(sim.streams(), 0);
  }
}

}  // namespace
}  // namespace velk::test
