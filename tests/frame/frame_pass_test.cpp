// Whole passes over a scripted USB camera: what reaches the frame images and when.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "frame/frame.h"
#include "scripted_camera.h"
#include "search/search.h"
#include "support/temp_folder.h"

namespace {

using velk::test::coordinateImage;
using velk::test::installScriptedCamera;

class FramePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAllCriticalSection();
    camera = &installScriptedCamera();
    cameraSetting.rotateCam = 0;
    cameraSetting.ReverseX = cameraSetting.ReverseY = cameraSetting.InvertFrame = false;
    calibration.CalibrationActive = false;
    calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    varColor = -1;
  }
  void TearDown() override {
    cameraSetting.streaming = false;
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
  }

  cv::Mat drawn() {
    velk::platform::ScopedLock hold(Protect_frame);
    return frame.clone();
  }

  velk::test::ScriptedCamera* camera = nullptr;
  velk::test::TempFolder dir;
};

TEST_F(FramePassTest, CorrectedFrameReachesBothImages) {
  camera->images = {coordinateImage(8, 6)};
  cameraSetting.rotateCam = 1;
  cameraSetting.InvertFrame = true;
  Frame();
  cv::Mat out = drawn();
  ASSERT_EQ(out.size(), cv::Size(6, 8));
  // Pixel (0, 0) turns to the top-right corner and is inverted.
  EXPECT_EQ(out.at<cv::Vec3b>(0, 5), cv::Vec3b(255, 255, 248));
  velk::platform::ScopedLock hold(Protect_frame);
  EXPECT_EQ(cv::norm(frameWithoutDrawing, out, cv::NORM_INF), 0);
}

TEST_F(FramePassTest, GreyCameraGivesBgrAndMonoDropsColour) {
  camera->images = {cv::Mat(4, 4, CV_8UC1, cv::Scalar(77))};
  Frame();
  EXPECT_EQ(drawn().type(), CV_8UC3);
  EXPECT_EQ(drawn().at<cv::Vec3b>(1, 1), cv::Vec3b(77, 77, 77));

  PixelFormatCam = "Mono8";
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 255))};
  Frame();
  const cv::Vec3b px = drawn().at<cv::Vec3b>(1, 1);
  EXPECT_EQ(px[0], px[2]);
}

TEST_F(FramePassTest, NothingHappensWhileCalibratingOrNotStreaming) {
  camera->images = {coordinateImage(8, 6)};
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
  camera->failingReads = 3;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) Frame();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cameraSetting.missedFrames, 3);
  EXPECT_NE(printed.find("read frame failed! \n"), std::string::npos);
  EXPECT_EQ(drawn().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  Frame();
  EXPECT_EQ(cameraSetting.missedFrames, 0);
  EXPECT_TRUE(cameraSetting.opened);
}

TEST_F(FramePassTest, SixthFailedReadInARowReconnects) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))};
  camera->failingReads = 6;
  auto previous = velk::platform::setSleepHook([](int) {});
  PathToSaveFiles = dir.path();
  testing::internal::CaptureStdout();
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
  cameraSetting.rotateCam = 2;
  HomorotateCam = 1;
  calibrationPerspective.Homograph_enable = true;
  calibrationPerspective.Homograph = (cv::Mat_<double>(3, 3) << 1, 0, 3, 0, 1, 0, 0, 0, 1);
  cv::Mat preview = HomoFrame(false);
  ASSERT_EQ(preview.size(), cv::Size(6, 8));
  EXPECT_EQ(preview.at<cv::Vec3b>(0, 5), cv::Vec3b(0, 0, 7));
  cv::Mat editor = HomoFrame(true);
  ASSERT_EQ(editor.size(), cv::Size(8, 6));
  EXPECT_EQ(editor.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));  // warped in from the left
  EXPECT_EQ(editor.data, Homoframe.data);
  calibrationPerspective.Homograph_enable = false;
  calibrationPerspective.Homograph.release();
  HomorotateCam = 0;
}

TEST_F(FramePassTest, HomoFrameWithoutStreamingIsABlackFrameOfTheFrameSize) {
  cameraSetting.streaming = false;
  cameraSetting.WidthFrame = 64;
  cameraSetting.HeightFrame = 48;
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
  cameraSetting.BufferSize = 2;
  CLearGigEBuffer();
  EXPECT_EQ(camera->reads, 3);
  EXPECT_EQ(drawn().at<cv::Vec3b>(0, 0), cv::Vec3b(3, 3, 3));
  cameraSetting.BufferSize = 4;
}

TEST_F(FramePassTest, GrabThreadRunsBufferSizePassesPerCall) {
  camera->images = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(5, 5, 5))};
  cameraSetting.BufferSize = 4;
  std::unique_ptr<cv::Mat> first(FrameC(true));
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 4);
  std::unique_ptr<cv::Mat> second(FrameClear(true));
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 8);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), cv::Size(4, 4));
  EXPECT_EQ(second->at<cv::Vec3b>(0, 0), cv::Vec3b(5, 5, 5));

  cameraSetting.BufferSize = 0;
  std::unique_ptr<cv::Mat> third(FrameC(true));
  ASSERT_TRUE(waitGrabThreadIdle(std::chrono::seconds(5)));
  EXPECT_EQ(camera->reads, 8);
  cameraSetting.BufferSize = 4;
}

TEST_F(FramePassTest, LineGuideIsDrawnOnTheFrameOnlyWhileOn) {
  camera->images = {velk::test::partImage(100, 80, cv::Rect(30, 20, 40, 40))};
  const cv::Vec3b white(255, 255, 255);
  Frame();
  EXPECT_EQ(cv::countNonZero(drawn().reshape(1) == 255), 0);

  ShowLineInStream(true);
  rotateLineInStream(0);
  Frame();
  ShowLineInStream(false);
  const cv::Mat out = drawn();
  // From the middle of the left side to the part's left border at column 30.
  EXPECT_EQ(out.at<cv::Vec3b>(40, 0), white);
  EXPECT_EQ(out.at<cv::Vec3b>(40, 15), white);
  EXPECT_EQ(out.at<cv::Vec3b>(41, 15), white);
  EXPECT_NE(out.at<cv::Vec3b>(40, 40), white);
  EXPECT_NE(out.at<cv::Vec3b>(45, 15), white);
  velk::platform::ScopedLock hold(Protect_frame);
  EXPECT_EQ(frameWithoutDrawing.at<cv::Vec3b>(40, 15), cv::Vec3b(20, 20, 20));
}

TEST_F(FramePassTest, PlaceholderBeforeTheFirstPass) {
  cameraSetting.streaming = false;
  cameraSetting.WidthFrame = 320;
  cameraSetting.HeightFrame = 200;
  std::unique_ptr<cv::Mat> drawnCopy(FrameC(true));
  std::unique_ptr<cv::Mat> clearCopy(FrameClear(false));
  ASSERT_TRUE(drawnCopy && clearCopy);
  EXPECT_EQ(drawnCopy->size(), cv::Size(320, 200));
  EXPECT_GT(cv::countNonZero(drawnCopy->reshape(1)), 0);  // "Wait data"
  EXPECT_EQ(clearCopy->size(), cv::Size(320, 320));
  EXPECT_EQ(cv::countNonZero(clearCopy->reshape(1)), 0);
  EXPECT_EQ(camera->reads, 0);
}

}  // namespace
