// The distortion tick end to end: rendered board views as a virtual USB camera, opened by the
// camera manager, ticked with a take request per tick until the lens is calibrated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>

#include "api/velk_camera.h"
#include "calibration/charuco_fixture.h"
#include "camera/camera.h"
#include "support/temp_folder.h"

namespace {

using velk::calibration::shared;

// Calibrates a known lens along the whole path: rendered views are saved as numbered images,
// opened as a virtual camera and read by DistFrame until a lens correction is in force. A take
// request goes with each tick, and the result is compared with the lens that rendered the views.
// The camera has to be started before the first tick.
class TickEndToEnd : public velk::test::CharucoTest {
 protected:
  void SetUp() override {
    CharucoTest::SetUp();
    PathToSaveFiles = data.path();
    USB_Camera_enabled = true;
    GigE_Camera_enabled = CXP_Camera_enabled = false;
  }
  void TearDown() override {
    // The camera stops first, so no frames arrive while the dialog and the base fixture are taken
    // down.
    StopCam();
    ExitCam();
    velk::calibration::closeDistortionDialog();
    unsetenv("VELK_VIRTUAL_CAMERAS");
    CharucoTest::TearDown();
  }

  // Writes the views as view00.png... and makes them the current, streaming camera.
  void startVirtualCamera(const std::vector<cv::Mat>& views) {
    // ASSERT macros return from the current function, so this one must be void, and its caller
    // carries on after a failure.
    for (size_t i = 0; i < views.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "view%02d.png", int(i));
      ASSERT_TRUE(cv::imwrite(data.file(name), views[i]));
    }
    // Set before the reload, which looks for cameras. The name before the equals sign must match
    // the one written as the last camera below.
    setenv("VELK_VIRTUAL_CAMERAS", ("Boards=" + data.file("view%02d.png")).c_str(), 1);
    ASSERT_TRUE(writeLastCamera("Boards", "USB"));
    testing::internal::CaptureStdout();
    // Both codes are kept and checked after the capture has ended, since an ASSERT that returned
    // earlier would leave it open.
    const ReturnCode reload = ReloadListCam(false, false);
    const ReturnCode start = StartCam();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reload, ReturnCode::Ok);
    ASSERT_EQ(start, ReturnCode::Ok);
    ASSERT_EQ(cameraSetting.WidthFrame, views[0].cols);
  }

  // Ticks with a take request each until the lens is calibrated; the number of ticks.
  int tickUntilCalibrated(int most) {
    for (int i = 1; i <= most; ++i) {
      // A stored view uses up the request, so it is raised again for the next tick.
      shared(calibration.TakePoints).store(true);
      testing::internal::CaptureStdout();
      const cv::Mat shown = DistFrame();
      // A worker still busy would make the next tick skip its search, and the correction read
      // below might not be there yet.
      EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(60)));
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(shown.size(), cv::Size(cameraSetting.WidthFrame, cameraSetting.HeightFrame));
      if (velk::calibration::lensCorrection().enabled) return i;
    }
    return -1;
  }

  velk::test::TempFolder data;
};

TEST_F(TickEndToEnd, ChessboardViewsCalibrateThroughTheWorker) {
  velk::test::LensModel lens;
  lens.dist = {-0.2, 0, 0, 0, 0};
  std::vector<cv::Mat> views;
  for (const auto& pose : velk::test::seededPoses(lens, {9, 6}, 12, 51))
    views.push_back(velk::test::renderBoardView(lens, {9, 6}, pose).image);
  calibration.Nunber_X = 9;
  calibration.Nunber_Y = 6;
  velk::calibration::loadChessDialog();
  startVirtualCamera(views);

  // Ten ticks for ten views: no frame was missed, and two of the twelve are spare.
  EXPECT_EQ(tickUntilCalibrated(12), 10);
  const auto model = velk::calibration::lensCorrection();
  // 11 is one percent of the true 1100.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 1100, 11);
  EXPECT_NEAR(model.cameraMatrix.at<double>(1, 1), 1100, 11);
  // Compared exactly, because the centre is expected at half the frame, 1280 / 2 and 1024 / 2, and
  // not at a fitted value.
  EXPECT_EQ(model.cameraMatrix.at<double>(0, 2), 640);
  EXPECT_EQ(model.cameraMatrix.at<double>(1, 2), 512);
  EXPECT_EQ(model.map1.size(), cv::Size(1280, 1024));
  EXPECT_LT(calibration.Error, 0.5);
  EXPECT_TRUE(velk::calibration::chessSnapshot().ImagePoints.empty());
}

TEST_F(TickEndToEnd, CharucoViewsCalibrateInTheTick) {
  std::vector<cv::Mat> views;
  for (const auto& view : velk::test::charucoViews({}, 10)) views.push_back(view.image);
  startVirtualCamera(views);

  EXPECT_EQ(tickUntilCalibrated(12), 10);
  const auto model = velk::calibration::lensCorrection();
  // About 1632.65; the 1e-6 tolerance leaves no room for an estimated focal length.
  EXPECT_NEAR(model.cameraMatrix.at<double>(0, 0), 8 / 0.0049, 1e-6);
  EXPECT_EQ(model.cameraMatrix.at<double>(0, 2), 640);
  const auto lens = velk::test::charucoLens();
  // The same arguments give the same views again, now used to check that their corners straighten
  // to within 0.3.
  for (const auto& view : velk::test::charucoViews({}, 10))
    EXPECT_LT(undistortionError(lens, view.corners), 0.3);

  // Reset switches the undistortion off and starts over.
  velk::calibration::resetCharucoDialog();
  EXPECT_FALSE(velk::calibration::lensCorrection().enabled);
  EXPECT_EQ(calibration.FramesTaken, 0);
  EXPECT_TRUE(Charuco.allImgs.empty());
}

}  // namespace
