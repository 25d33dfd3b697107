// The distortion dialogs' frame tick on a scripted USB camera: sizes, the last picture while
// not streaming, channel and inversion, failed reads, GigE misses, the chessboard worker's
// hand-over, the cross-hair and the coverage drawing.
#include <opencv2/imgproc.hpp>

#include "calibration/calibration_fixture.h"
#include "camera/camera.h"
#include "support/fake_usb_capture.h"

namespace {

using velk::calibration::shared;
using velk::test::ScriptedCamera;

// Calls DistFrame one tick at a time on a scripted camera and checks the returned picture, the
// printed lines and the shared flags. The script supplies the frames and the failing reads;
// Distframe holds the last picture, which a tick falls back on when it gets no new one. DetectBusy
// is set in SetUp to keep the chessboard worker out, and a tick can start one once a test clears
// it. Such a test must wait for idle workers before it looks at DistframeSearch, the frame handed
// over.
class DistTick : public velk::test::CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    USB_Camera_enabled = GigE_Camera_enabled = CXP_Camera_enabled = false;
    camera = &velk::test::installScriptedCamera();
    // Waits during a reconnect then take no time. The earlier hook is kept so that TearDown can
    // put it back.
    previousSleep = velk::platform::setSleepHook([](int) {});
    cameraSetting.InvertFrame = cameraSetting.crossMark = false;
    // With -1 the colours stay as they are, while 0 to 2 show that one channel as grey.
    varColor = -1;
    // Without this, a tick that has no frame could show the picture of an earlier test.
    Distframe = cv::Mat();
    calibration.CharucoMode = false;
    calibration.DrawCoverage = false;
    calibration.CalibrationActive = true;
    // As if a worker ran: tests that want one clear it.
    shared(calibration.DetectBusy).store(true);
  }
  void TearDown() override {
    shared(calibration.DetectBusy).store(false);
    // A worker still running here could write into state that is being cleared for the next test.
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
    cameraSetting.streaming = false;
    setCameraUSB(nullptr);
    velk::platform::setSleepHook(previousSleep);
    Distframe = cv::Mat();
    CalibrationTest::TearDown();
  }

  // One tick with its printed lines.
  cv::Mat tick(std::string* out = nullptr) {
    // The returned Mat shares its pixels with Distframe, so a caller who wants to compare it after
    // another tick has to clone it.
    testing::internal::CaptureStdout();
    cv::Mat picture = DistFrame();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return picture;
  }

  static cv::Mat uniform(int width, int height, cv::Scalar bgr) {
    // cv::Mat takes rows before columns, hence the swapped order.
    return cv::Mat(height, width, CV_8UC3, bgr);
  }

  ScriptedCamera* camera = nullptr;
  std::function<void(int)> previousSleep;
};

// Both bounds are the same, so just the pure green of the cross-hair counts; a blended coverage
// pixel such as (40, 91, 40) does not.
int greenPixels(const cv::Mat& image) {
  cv::Mat mask;
  cv::inRange(image, cv::Scalar(0, 255, 0), cv::Scalar(0, 255, 0), mask);
  return cv::countNonZero(mask);
}

TEST_F(DistTick, FramesLongerThan1280ShrinkUnlessMapsAreActive) {
  // The longer side decides: 1920 by 1080 is scaled by 2/3 to 1280 by 720, and a side of exactly
  // 1280 stays.
  struct Case {
    cv::Size frame;
    bool maps;
    cv::Size shown;
  } cases[] = {
      {{1920, 1080}, false, {1280, 720}},  {{1080, 1920}, false, {720, 1280}},
      {{1024, 1280}, false, {1024, 1280}}, {{1280, 1024}, false, {1280, 1024}},
      {{640, 480}, false, {640, 480}},     {{1920, 1080}, true, {1920, 1080}},
  };
  for (const Case& c : cases) {
    cameraSetting.WidthFrame = c.frame.width;
    cameraSetting.HeightFrame = c.frame.height;
    // The case with maps comes last, because a published correction would stay active for the
    // cases after it.
    if (c.maps) {
      cv::Mat map1, map2;
      // The centre is the middle of the 1920 by 1080 frame and the distortion is zero, so the case
      // is about size and not about bent lines.
      const cv::Mat k = (cv::Mat_<double>(3, 3) << 1500, 0, 960, 0, 1500, 540, 0, 0, 1);
      velk::core::buildUndistortMaps(k, cv::Mat::zeros(5, 1, CV_64F), c.frame, map1, map2);
      velk::core::publishLensCorrection(k, cv::Mat::zeros(5, 1, CV_64F), map1, map2, true);
    }
    camera->images = {uniform(c.frame.width, c.frame.height, cv::Scalar(90, 90, 90))};
    const cv::Mat shown = tick();
    EXPECT_EQ(shown.size(), c.shown) << c.frame << c.maps;
    EXPECT_EQ(shown.type(), CV_8UC3);
    EXPECT_EQ(shown.data, Distframe.data);
  }
}

TEST_F(DistTick, NotStreamingShowsTheLastPicture) {
  cameraSetting.streaming = false;
  cameraSetting.WidthFrame = 320;
  cameraSetting.HeightFrame = 200;
  cv::Mat shown = tick();
  EXPECT_EQ(shown.size(), cv::Size(320, 200));
  // countNonZero takes a single channel, so the three are laid out as one.
  EXPECT_EQ(cv::countNonZero(shown.reshape(1)), 0);
  EXPECT_EQ(camera->reads, 0);

  cameraSetting.streaming = true;
  camera->images = {uniform(320, 200, cv::Scalar(1, 2, 3))};
  tick();
  cameraSetting.streaming = false;
  shown = tick();
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 10), cv::Vec3b(1, 2, 3));
  // Still the single read of the streaming tick: the stopped tick showed the stored picture
  // without asking the camera.
  EXPECT_EQ(camera->reads, 1);

  // No frame size yet: still a picture.
  Distframe = cv::Mat();
  cameraSetting.WidthFrame = cameraSetting.HeightFrame = 0;
  EXPECT_EQ(tick().size(), cv::Size(1, 1));
}

TEST_F(DistTick, ChannelAndInversion) {
  camera->images = {uniform(64, 48, cv::Scalar(10, 20, 30))};
  // A channel is picked and copied to all three, and inversion gives 255 minus the value: channel
  // 1 holds 20, which becomes 235.
  struct Case {
    int channel;
    bool invert;
    cv::Vec3b pixel;
  } cases[] = {
      {-1, false, {10, 20, 30}},   {0, false, {10, 10, 10}},   {2, false, {30, 30, 30}},
      {-1, true, {245, 235, 225}}, {1, true, {235, 235, 235}},
  };
  for (const Case& c : cases) {
    varColor = c.channel;
    cameraSetting.InvertFrame = c.invert;
    EXPECT_EQ(tick().at<cv::Vec3b>(5, 5), c.pixel) << c.channel << c.invert;
  }
  // A grey camera's frames come as BGR.
  camera->images = {cv::Mat(48, 64, CV_8UC1, cv::Scalar(77))};
  varColor = -1;
  cameraSetting.InvertFrame = false;
  const cv::Mat shown = tick();
  EXPECT_EQ(shown.type(), CV_8UC3);
  EXPECT_EQ(shown.at<cv::Vec3b>(5, 5), cv::Vec3b(77, 77, 77));
}

TEST_F(DistTick, AFailedReadCountsAMissAndReconnectsAtOnce) {
  camera->images = {uniform(64, 48, cv::Scalar(50, 50, 50))};
  const cv::Mat before = tick().clone();
  camera->failingReads = 1;
  int missedWhenReconnecting = -1;
  // The hook sees the miss count in the middle of the reconnect, before a good read sets it back
  // to 0. It keeps the value of the first sleep; if nothing sleeps, the -1 remains and the check
  // fails.
  velk::platform::setSleepHook([&](int) {
    if (missedWhenReconnecting < 0) missedWhenReconnecting = cameraSetting.missedFrames;
  });
  std::string out;
  const cv::Mat shown = tick(&out);
  // Searching backwards from position 0 can match only at the start, so further reconnect output
  // may follow.
  EXPECT_EQ(out.rfind("read frame failed! \nReconnect to camera \n", 0), 0u) << out;
  EXPECT_EQ(missedWhenReconnecting, 1);
  EXPECT_EQ(cv::norm(shown, before, cv::NORM_INF), 0);

  // A read marks the camera open and clears the misses.
  cameraSetting.opened = false;
  cameraSetting.missedFrames = 3;
  tick();
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_EQ(cameraSetting.missedFrames, 0);
}

TEST_F(DistTick, AGigECameraWithTenMissesIsNotGrabbed) {
  camera->images = {uniform(64, 48, cv::Scalar(50, 50, 50))};
  tick();
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.missedFrames = 10;
  std::string out;
  const cv::Mat shown = tick(&out);
  EXPECT_EQ(out, "CountMissFrame > 6 error\n");
  // A good read would have cleared the count and a failed one raised it, so an unchanged 10 means
  // that no read took place.
  EXPECT_EQ(cameraSetting.missedFrames, 10);
  EXPECT_EQ(shown.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 50, 50));
}

TEST_F(DistTick, TheWorkerSearchesTheFrameWithoutTheCrossHair) {
  cameraSetting.crossMark = true;
  // Lets this tick start a real worker.
  shared(calibration.DetectBusy).store(false);
  camera->images = {uniform(640, 480, cv::Scalar(120, 120, 120))};
  const cv::Mat shown = tick();
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  EXPECT_FALSE(shared(calibration.DetectBusy).load(std::memory_order_acquire));
  ASSERT_EQ(DistframeSearch.size(), cv::Size(640, 480));
  // The worker's frame must be free of the lines, which would otherwise cross the board it
  // searches for.
  EXPECT_EQ(greenPixels(DistframeSearch), 0);
  EXPECT_EQ(shown.at<cv::Vec3b>(100, 320), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(shown.at<cv::Vec3b>(240, 17), cv::Vec3b(0, 255, 0));
  // One row of 640 pixels and one column of 480 share the pixel where they cross, giving 1119.
  EXPECT_EQ(greenPixels(shown), 640 + 480 - 1);
}

TEST_F(DistTick, WhileAWorkerRunsTicksDrawItsLastCornersAndStartNoOther) {
  // The worker is "running" (DetectBusy stays set); its last result is in Chess.
  {
    // Three corners per row and two rows: the list has to hold the 6 points that the board size
    // promises.
    Chess.BoardSize = {3, 2};
    Chess.Corners = {{100, 100}, {150, 100}, {200, 100}, {100, 150}, {150, 150}, {200, 150}};
  }
  shared(calibration.CornersFound).store(true);
  shared(calibration.PatternFound).store(true);
  camera->images = {uniform(320, 240, cv::Scalar(128, 128, 128))};
  for (int i = 0; i < 3; ++i) {
    const cv::Mat shown = tick();
    EXPECT_TRUE(DistframeSearch.empty());
    // at takes row, then column. The pixel checked here is a stored corner, and the one below lies
    // far from all six.
    EXPECT_NE(shown.at<cv::Vec3b>(100, 100), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(shown.at<cv::Vec3b>(220, 300), cv::Vec3b(128, 128, 128));
  }
  // Once the worker is done the next tick hands it the frame.
  shared(calibration.DetectBusy).store(false, std::memory_order_release);
  tick();
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  EXPECT_EQ(DistframeSearch.size(), cv::Size(320, 240));
  EXPECT_FALSE(calibration.CornersFound);  // a grey frame has no board
}

TEST_F(DistTick, CoverageBlendsGreenInsideEachStoredView) {
  calibration.DrawCoverage = true;
  // The first set spans x 20 to 120 and y 20 to 80, with its fifth point inside; the second spans
  // x 100 to 200 and y 60 to 100. They overlap for x 100 to 120 and y 60 to 80.
  Chess.ImagePoints = {{{20, 20}, {120, 20}, {120, 80}, {20, 80}, {60, 50}},
                       {{100, 60}, {200, 60}, {200, 100}, {100, 100}}};
  camera->images = {uniform(320, 240, cv::Scalar(40, 40, 40))};
  std::string out;
  tick(&out);  // no previous picture of this size: the views are skipped
  EXPECT_EQ(out, "DrawBoard\nDrawBoard\n");
  // Distframe now holds a picture of this size, so both views are drawn and nothing is printed.
  const cv::Mat shown = tick(&out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(shown.at<cv::Vec3b>(50, 60), cv::Vec3b(40, 91, 40));    // one view
  // A view adds a fifth of 255, which is 51, to green alone: 40 becomes 91, and 142 where two
  // overlap.
  EXPECT_EQ(shown.at<cv::Vec3b>(70, 110), cv::Vec3b(40, 142, 40));  // both
  EXPECT_EQ(shown.at<cv::Vec3b>(200, 300), cv::Vec3b(40, 40, 40));  // none

  // ChArUco corner sets the same way; the size changes, so this tick skips them.
  calibration.CharucoMode = true;
  // The true makes the Mat copy the points; the vector is a temporary, and its memory is gone
  // after this statement.
  Charuco.allCharucoCorners = {
      cv::Mat(std::vector<cv::Point2f>{{10, 10}, {90, 10}, {90, 60}, {10, 60}}, true)};
  camera->images = {uniform(400, 300, cv::Scalar(40, 40, 40))};
  const cv::Mat resized = tick(&out);
  // The missing detector is reported, yet the tick carries on to the coverage step and returns a
  // picture.
  EXPECT_EQ(out, "Charuco detector or board not set\nDrawBoard\n");
  EXPECT_EQ(resized.size(), cv::Size(400, 300));
  EXPECT_EQ(resized.at<cv::Vec3b>(30, 30), cv::Vec3b(40, 40, 40));
  EXPECT_EQ(tick().at<cv::Vec3b>(30, 30), cv::Vec3b(40, 91, 40));
  // The corner set is global and would be drawn in a later ChArUco test.
  Charuco = CharucoParam();
}

TEST_F(DistTick, ErrorsThatEndTheTickKeepThePreviousPicture) {
  camera->images = {uniform(64, 48, cv::Scalar(50, 50, 50))};
  const cv::Mat before = tick().clone();
  // Maps that do not fit the frame's type make the remap fail.
  velk::core::publishLensCorrection(cv::Mat::eye(3, 3, CV_64F), cv::Mat(),
                                    cv::Mat(48, 64, CV_8UC1, cv::Scalar(0)),
                                    cv::Mat(48, 64, CV_8UC1), true);
  // A new grey value tells the frame that failed from the picture that must stay.
  camera->images = {uniform(64, 48, cv::Scalar(99, 99, 99))};
  std::string out;
  const cv::Mat shown = tick(&out);
  EXPECT_NE(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(cv::norm(shown, before, cv::NORM_INF), 0);
}

}  // namespace
