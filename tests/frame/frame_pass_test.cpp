// Whole passes over a scripted USB camera: what reaches the frame images and when.
#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/calib3d.hpp>
#include <thread>
#include <opencv2/imgproc.hpp>

#include "frame/correction_chain.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"
#include "search/search.h"
#include "support/temp_folder.h"

namespace {

using velk::test::coordinateImage;
using velk::test::installScriptedCamera;

// Whole passes run through Frame() and its callers against a scripted camera that serves prepared
// images and counts the reads. A test sets the global settings, triggers a pass and then inspects
// two shared images: the frame with overlays and the one without. Both are read under
// Protect_frame, because passes may also run on another thread. The settings are global and
// outlive a test, so SetUp and TearDown put back the common ones and single tests restore the
// rest.
class FramePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAllCriticalSection();
    // The fixture only points at the scripted camera and does not free it.
    camera = &installScriptedCamera();
    cameraSetting.rotateCam = 0;
    cameraSetting.ReverseX = cameraSetting.ReverseY = cameraSetting.InvertFrame = false;
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    varColor = -1;
    qualityFrame_ = searchSetting.QualityFrame;
  }
  void TearDown() override {
    // Streaming goes off before the wait, and the wait comes before the lens maps are released, so
    // no worker is still in a pass that reads them.
    cameraSetting.streaming = false;
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
    // Also after a failed assertion: the next test starts without lens maps.
    calibration.UndistortMap1.release();
    calibration.UndistortMap2.release();
    searchSetting.QualityFrame = qualityFrame_;
  }

  // Returns a deep copy taken under the lock, so a later pass cannot change what the test is
  // looking at.
  cv::Mat drawn() {
    velk::platform::ScopedLock hold(Protect_frame);
    return frame.clone();
  }

  velk::test::ScriptedCamera* camera = nullptr;
  velk::test::TempFolder dir;

 private:
  int qualityFrame_ = 0;
};

TEST_F(FramePassTest, CorrectedFrameReachesBothImages) {
  camera->images = {coordinateImage(8, 6)};
  cameraSetting.rotateCam = 1;
  // Inversion turns the origin pixel (0, 0, 7) into (255, 255, 248).
  cameraSetting.InvertFrame = true;
  Frame();
  cv::Mat out = drawn();
  ASSERT_EQ(out.size(), cv::Size(6, 8));
  // Pixel (0, 0) turns to the top-right corner and is inverted.
  EXPECT_EQ(out.at<cv::Vec3b>(0, 5), cv::Vec3b(255, 255, 248));
  // drawn() has already given the lock back, so it is taken again here for the second image.
  velk::platform::ScopedLock hold(Protect_frame);
  EXPECT_EQ(cv::norm(frameWithoutDrawing, out, cv::NORM_INF), 0);
}

TEST_F(FramePassTest, GreyCameraGivesBgrAndMonoDropsColour) {
  camera->images = {cv::Mat(4, 4, CV_8UC1, cv::Scalar(77))};
  Frame();
  EXPECT_EQ(drawn().type(), CV_8UC3);
  EXPECT_EQ(drawn().at<cv::Vec3b>(1, 1), cv::Vec3b(77, 77, 77));

  PixelFormatCam = "Mono8";
  // Pure red has blue 0 and red 255; the two can only be equal afterwards if the colour was
  // dropped.
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 255))};
  Frame();
  const cv::Vec3b px = drawn().at<cv::Vec3b>(1, 1);
  EXPECT_EQ(px[0], px[2]);
}

TEST_F(FramePassTest, NothingHappensWhileCalibratingOrNotStreaming) {
  camera->images = {coordinateImage(8, 6)};
  // The two blocking conditions are tested one at a time. The read count shows that the pass gives
  // up before it touches the camera.
  calibration.CalibrationActive = true;
  Frame();
  EXPECT_EQ(camera->reads, 0);
  calibration.CalibrationActive = false;
  cameraSetting.streaming = false;
  Frame();
  EXPECT_EQ(camera->reads, 0);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(FramePassTest, FailedReadsKeepThePreviousFrameAndCount) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))};
  Frame();
  // The next three reads fail and the one after them succeeds again.
  camera->failingReads = 3;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) Frame();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cameraSetting.missedFrames, 3);
  EXPECT_NE(printed.find("read frame failed! \n"), std::string::npos);
  // A failed read leaves the last good image in place instead of clearing it.
  EXPECT_EQ(drawn().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  Frame();
  // One good read sets the count back to zero, so only failures in a row add up.
  EXPECT_EQ(cameraSetting.missedFrames, 0);
  EXPECT_TRUE(cameraSetting.opened);
}

TEST_F(FramePassTest, SixthFailedReadInARowReconnects) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))};
  camera->failingReads = 6;
  // The empty hook takes the waiting out of the reconnect; the previous hook is put back at the
  // end.
  auto previous = velk::platform::setSleepHook([](int) {});
  PathToSaveFiles = dir.path();
  testing::internal::CaptureStdout();
  // The output of the first five failures is captured apart from the sixth, which shows that the
  // reconnect message comes with exactly that one.
  for (int i = 0; i < 5; ++i) Frame();
  const std::string beforeSixth = testing::internal::GetCapturedStdout();
  EXPECT_EQ(beforeSixth.find("Reconnect to camera"), std::string::npos);
  EXPECT_EQ(cameraSetting.missedFrames, 5);
  testing::internal::CaptureStdout();
  Frame();
  const std::string sixth = testing::internal::GetCapturedStdout();
  EXPECT_NE(sixth.find("read frame failed! \n"), std::string::npos);
  EXPECT_NE(sixth.find("Reconnect to camera"), std::string::npos);
  velk::platform::setSleepHook(previous);
}

TEST_F(FramePassTest, HomoFrameUsesTheWizardOrientationWithoutWarp) {
  camera->images = {coordinateImage(8, 6)};
  // The two orientations differ on purpose: a half turn for the stream and a quarter turn for the
  // wizard. The size of the result then tells which one was used.
  cameraSetting.rotateCam = 2;
  HomorotateCam = 1;
  calibrationPerspective.Homograph_enable = true;
  // This homography moves the image 3 columns to the right, so a warped result has white in
  // columns 0 to 2.
  calibrationPerspective.Homograph = (cv::Mat_<double>(3, 3) << 1, 0, 3, 0, 1, 0, 0, 0, 1);
  // With false, the wizard's quarter turn applies and the warp does not: 8 x 6 becomes 6 x 8, with
  // the origin pixel at the top right.
  cv::Mat preview = HomoFrame(false);
  ASSERT_EQ(preview.size(), cv::Size(6, 8));
  EXPECT_EQ(preview.at<cv::Vec3b>(0, 5), cv::Vec3b(0, 0, 7));
  // With true, the stream's half turn and the warp both apply, and the size stays 8 x 6.
  cv::Mat editor = HomoFrame(true);
  ASSERT_EQ(editor.size(), cv::Size(8, 6));
  EXPECT_EQ(editor.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));  // warped in from the left
  // The returned image shares its pixels with Homoframe; it is not a copy.
  EXPECT_EQ(editor.data, Homoframe.data);
  calibrationPerspective.Homograph_enable = false;
  calibrationPerspective.Homograph.release();
  HomorotateCam = 0;
}

// The wizard grabs while the stream runs: its grab waits for the pass in progress.
TEST_F(FramePassTest, HomoFrameWaitsForTheRunningPass) {
  camera->images = {coordinateImage(8, 6)};
  std::atomic<bool> held{false}, release{false};
  // This thread plays the running pass: it holds the pass lock until the test tells it to let go.
  std::thread pass([&] {
    velk::platform::ScopedLock hold(All_Pello);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> grabbed{false};
  std::thread wizard([&] {
    HomoFrame(false);
    grabbed = true;
  });
  // The pause gives the wizard thread time to reach the lock. A grab that did not wait would have
  // finished by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(grabbed);
  // No read has happened either, so the wait comes before the camera is used.
  EXPECT_EQ(camera->reads, 0);
  // The release must come before the joins, or both threads would wait forever.
  release = true;
  pass.join();
  wizard.join();
  EXPECT_TRUE(grabbed);
  EXPECT_EQ(camera->reads, 1);
}

TEST_F(FramePassTest, HomoFrameWithoutStreamingIsABlackFrameOfTheFrameSize) {
  cameraSetting.streaming = false;
  cameraSetting.WidthFrame = 64;
  cameraSetting.HeightFrame = 48;
  // Starting from an empty image makes sure that the black frame is created by this call.
  Homoframe.release();
  cv::Mat image = HomoFrame(true);
  EXPECT_EQ(image.size(), cv::Size(64, 48));
  EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
  EXPECT_EQ(camera->reads, 0);
}

TEST_F(FramePassTest, ClearingTheBufferDropsFramesThenPassesOnce) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 1, 1)),
                    cv::Mat(4, 4, CV_8UC3, cv::Scalar(2, 2, 2)),
                    cv::Mat(4, 4, CV_8UC3, cv::Scalar(3, 3, 3))};
  // Two frames are dropped and one more is passed on: three reads, and the third image is the one
  // shown.
  cameraSetting.BufferSize = 2;
  CLearGigEBuffer();
  EXPECT_EQ(camera->reads, 3);
  EXPECT_EQ(drawn().at<cv::Vec3b>(0, 0), cv::Vec3b(3, 3, 3));
  cameraSetting.BufferSize = 4;
}

TEST_F(FramePassTest, GrabThreadRunsBufferSizePassesPerCall) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(5, 5, 5))};
  cameraSetting.BufferSize = 4;
  // The caller owns the returned image, so each one goes into a unique_ptr.
  std::unique_ptr<cv::Mat> first(FrameC(true));
  ASSERT_TRUE(first);
  // FrameC returns while the grab thread may still be working, so the reads can only be counted
  // once the thread is idle.
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 4);
  // The copy without drawing starts passes as well: four more, eight in total. By now the earlier
  // passes are done, so its content is known.
  std::unique_ptr<cv::Mat> second(FrameClear(true));
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 8);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), cv::Size(4, 4));
  EXPECT_EQ(second->at<cv::Vec3b>(0, 0), cv::Vec3b(5, 5, 5));

  // A buffer size of 0 starts no passes, and the count stays at eight.
  cameraSetting.BufferSize = 0;
  std::unique_ptr<cv::Mat> third(FrameC(true));
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 8);
  cameraSetting.BufferSize = 4;
}

TEST_F(FramePassTest, LineGuideIsDrawnOnTheFrameOnlyWhileOn) {
  // The part covers columns 30 to 69 and rows 20 to 59, so row 40 of the image runs through its
  // middle.
  camera->images = {velk::test::partImage(100, 80, cv::Rect(30, 20, 40, 40))};
  const cv::Vec3b white(255, 255, 255);
  Frame();
  // Without the guide no byte of the scene reaches 255, so white found later must come from the
  // drawing.
  EXPECT_EQ(cv::countNonZero(drawn().reshape(1) == 255), 0);

  ShowLineInStream(true);
  rotateLineInStream(0);
  Frame();
  ShowLineInStream(false);
  const cv::Mat out = drawn();
  // From the middle of the left side to the part's left border at column 30.
  EXPECT_EQ(out.at<cv::Vec3b>(40, 0), white);
  // Rows 40 and 41 are white at column 15 but row 45 is not, so the line is thin. Column 40 lies
  // inside the part, where the line has already ended.
  EXPECT_EQ(out.at<cv::Vec3b>(40, 15), white);
  EXPECT_EQ(out.at<cv::Vec3b>(41, 15), white);
  EXPECT_NE(out.at<cv::Vec3b>(40, 40), white);
  EXPECT_NE(out.at<cv::Vec3b>(45, 15), white);
  velk::platform::ScopedLock hold(Protect_frame);
  // The undrawn image still shows the background value 20 where the line was drawn.
  EXPECT_EQ(frameWithoutDrawing.at<cv::Vec3b>(40, 15), cv::Vec3b(20, 20, 20));
}

// Passes with and without an overlay, in turn, over lens maps that move nothing (so the pass
// writes into its own reused buffers): the drawing reaches only the drawn frame, and the host's
// two copies are images of their own.
TEST_F(FramePassTest, DrawnAndUndrawnStayApartWhateverThePassesBefore) {
  const cv::Mat scene = velk::test::partImage(100, 80, cv::Rect(30, 20, 40, 40));
  cv::Mat mapX(scene.size(), CV_32FC1), mapY(scene.size(), CV_32FC1);
  for (int y = 0; y < scene.rows; ++y)
    for (int x = 0; x < scene.cols; ++x) {
      // Each map entry points at its own pixel, so the remap runs but changes nothing.
      mapX.at<float>(y, x) = static_cast<float>(x);
      mapY.at<float>(y, x) = static_cast<float>(y);
    }
  calibration.UndistortMap1 = mapX;
  calibration.UndistortMap2 = mapY;
  calibration.Dist_enable = true;
  camera->images = {scene};
  rotateLineInStream(0);
  const cv::Vec3b white(255, 255, 255), dark(20, 20, 20);
  // The sequence contains every change between off and on, and also each state twice in a row, so
  // a leftover line from an earlier pass would be noticed.
  for (bool guide : {false, true, false, false, true, true, false}) {
    ShowLineInStream(guide);
    Frame();
    ShowLineInStream(false);
    velk::platform::ScopedLock hold(Protect_frame);
    EXPECT_EQ(cv::norm(frameWithoutDrawing, scene, cv::NORM_INF), 0) << guide;
    EXPECT_EQ(frame.at<cv::Vec3b>(40, 15), guide ? white : dark) << guide;
  }

  cameraSetting.streaming = false;  // the copies below start no grab thread
  // Quality 10 keeps the full size, so the copies can be compared with the scene pixel by pixel.
  searchSetting.QualityFrame = 10;
  std::unique_ptr<cv::Mat> drawnCopy(FrameC(true)), clearCopy(FrameClear(true));
  ASSERT_TRUE(drawnCopy && clearCopy);
  ASSERT_EQ(drawnCopy->size(), scene.size());
  // Overwriting one copy must not reach the other, and copies fetched afterwards must still show
  // the scene.
  drawnCopy->setTo(cv::Scalar(1, 2, 3));
  EXPECT_EQ(cv::norm(*clearCopy, scene, cv::NORM_INF), 0);
  clearCopy->setTo(cv::Scalar(4, 5, 6));
  std::unique_ptr<cv::Mat> drawnAgain(FrameC(true)), clearAgain(FrameClear(true));
  EXPECT_EQ(cv::norm(*drawnAgain, scene, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(*clearAgain, scene, cv::NORM_INF), 0);
}

// The chain step by step on BGR, as each step is defined, for comparing with the pass.
cv::Mat stepByStep(cv::Mat image) {
  using namespace velk::frame;
  convertPixelFormat(image, PixelFormatCam);
  keepChannel(image, varColor.load());
  if (cameraSetting.InvertFrame) invert(image);
  if (calibration.Dist_enable)
    undistort(image, calibration.UndistortMap1, calibration.UndistortMap2);
  // The turn comes before the mirror, which is told the number of turns. The warp follows last
  // because it works on the oriented image.
  rotateQuarterTurns(image, cameraSetting.rotateCam);
  mirror(image, cameraSetting.rotateCam, cameraSetting.ReverseX, cameraSetting.ReverseY);
  if (calibrationPerspective.Homograph_enable)
    warpPerspective(image, calibrationPerspective.Homograph);
  return image;
}

TEST_F(FramePassTest, PassGivesTheChainStepByStepAndKeepsHeldFrames) {
  const cv::Size size(90, 70);
  cv::Mat K = (cv::Mat_<double>(3, 3) << 90, 0, 40, 0, 90, 38, 0, 0, 1);
  cv::Mat D = (cv::Mat_<double>(5, 1) << -0.3, 0.09, 0, 0, 0);
  cv::Mat newK = cv::getOptimalNewCameraMatrix(K, D, size, 1.0, size);
  // The maps go straight into the global calibration, where both the pass and stepByStep read
  // them.
  cv::initUndistortRectifyMap(K, D, cv::Mat(), newK, size, CV_16SC2, calibration.UndistortMap1,
                              calibration.UndistortMap2);
  calibrationPerspective.Homograph = (cv::Mat_<double>(3, 3) << 1, 0.05, 3, 0.02, 1, -2, 0, 0, 1);
  cv::Mat colour(size, CV_8UC3), grey(size, CV_8UC1);
  cv::randu(colour, 0, 255);
  cv::randu(grey, 0, 255);
  // The cases mix grey and colour cameras with channel choice, inversion, lens maps, turns,
  // mirrors and warp, so that steps are tested together and also with neighbours switched off.
  const struct {
    const char* format;
    bool colourCamera;
    int channel;
    bool invert, dist;
    int turns;
    bool rx, ry, warp;
  } cases[] = {
      {"BGR8", true, -1, false, true, 1, false, false, true},
      {"BGR8", true, 2, true, true, 3, true, false, false},
      {"BGR8", false, -1, false, true, 1, false, false, true},
      {"BGR8", false, 1, true, true, 2, false, true, true},
      {"Mono8", true, 0, false, true, 1, true, true, false},
      {"Mono8", false, -1, false, false, 1, false, true, true},
      {"Mono8", false, -1, true, false, 0, false, false, false},
      {"BGR8", true, -1, false, false, 3, true, false, true},
  };
  for (const auto& c : cases) {
    PixelFormatCam = c.format;
    varColor = c.channel;
    cameraSetting.InvertFrame = c.invert;
    calibration.Dist_enable = c.dist;
    cameraSetting.rotateCam = c.turns;
    cameraSetting.ReverseX = c.rx;
    cameraSetting.ReverseY = c.ry;
    calibrationPerspective.Homograph_enable = c.warp;
    const cv::Mat input = c.colourCamera ? colour : grey;
    // The settings must be in place before this call, since stepByStep reads the same globals as
    // the pass. The clone protects colour and grey, whose pixels input shares.
    const cv::Mat expected = stepByStep(input.clone());
    cv::Mat held, heldUndrawn;
    // The second pass writes into what the first one left, the third into what the
    // second one left while the first one's images are still held.
    for (int pass = 0; pass < 3; ++pass) {
      // The middle pass sees a flat image, so buffers get other content and the third pass cannot
      // succeed on leftovers of the first.
      camera->images = {pass == 1 ? cv::Mat(input.size(), input.type(), cv::Scalar::all(1))
                                  : input};
      Frame();
      velk::platform::ScopedLock hold(Protect_frame);
      if (pass == 1) continue;
      ASSERT_EQ(frame.type(), CV_8UC3) << c.format;
      EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << c.format << " turns " << c.turns;
      EXPECT_EQ(cv::norm(frameWithoutDrawing, expected, cv::NORM_INF), 0) << c.format;
      if (pass == 0) {
        // Assigning a cv::Mat shares the pixels. If a later pass wrote into these buffers, the
        // held images would change and the checks after the loop would fail.
        held = frame;
        heldUndrawn = frameWithoutDrawing;
      }
    }
    EXPECT_EQ(cv::norm(held, expected, cv::NORM_INF), 0) << c.format << " turns " << c.turns;
    EXPECT_EQ(cv::norm(heldUndrawn, expected, cv::NORM_INF), 0) << c.format;
  }
  calibration.UndistortMap1.release();
  calibration.UndistortMap2.release();
  calibrationPerspective.Homograph.release();
  PixelFormatCam = "BGR8";
}

TEST_F(FramePassTest, PlaceholderBeforeTheFirstPass) {
  cameraSetting.streaming = false;
  cameraSetting.WidthFrame = 320;
  cameraSetting.HeightFrame = 200;
  std::unique_ptr<cv::Mat> drawnCopy(FrameC(true));
  std::unique_ptr<cv::Mat> clearCopy(FrameClear(false));
  ASSERT_TRUE(drawnCopy && clearCopy);
  // With true the placeholder keeps 320 x 200; with false it is a square of the longer side, 320 x
  // 320.
  EXPECT_EQ(drawnCopy->size(), cv::Size(320, 200));
  EXPECT_GT(cv::countNonZero(drawnCopy->reshape(1)), 0);  // "Wait data"
  EXPECT_EQ(clearCopy->size(), cv::Size(320, 320));
  EXPECT_EQ(cv::countNonZero(clearCopy->reshape(1)), 0);
  EXPECT_EQ(camera->reads, 0);
}

// The older contour overlay runs after the other overlays: the first pass starts its worker,
// the next draws what it found on the drawn frame only.
TEST_F(FramePassTest, ContourOverlayDrawsOnTheDrawnFrame) {
  cv::Mat scene(600, 800, CV_8UC3, cv::Scalar(20, 20, 20));
  cv::RotatedRect rect({400, 300}, {180, 250}, 20);
  cv::Point2f corners[4];
  rect.points(corners);
  std::vector<cv::Point> polygon(corners, corners + 4);
  cv::fillConvexPoly(scene, polygon, cv::Scalar(200, 200, 200), cv::LINE_AA);
  camera->images = {scene};
  calibration.Correlation_mm_px = 1;
  contourSetting.resetSettings();
  ShowContour = true;
  Frame();
  // The contour is found on another thread. Without this wait the second pass might run before
  // there is anything to draw.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
  Frame();
  ShowContour = false;
  cv::Mat green;
  // Only exact (0, 255, 0) counts; the grey scene has no such pixel.
  cv::inRange(drawn(), cv::Scalar(0, 255, 0), cv::Scalar(0, 255, 0), green);
  // The outline is about 2 * (180 + 250) = 860 pixels long, or some 2580 pixels at that width, so
  // 500 leaves a wide margin.
  EXPECT_GT(cv::countNonZero(green), 500);  // the 3 pixel wide outline
  velk::platform::ScopedLock hold(Protect_frame);
  cv::inRange(frameWithoutDrawing, cv::Scalar(0, 255, 0), cv::Scalar(0, 255, 0), green);
  EXPECT_EQ(cv::countNonZero(green), 0);
}

}  // namespace
