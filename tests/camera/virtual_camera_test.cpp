// A virtual USB camera over a generated image sequence, through the real enumerators and
// the real capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "platform/sync.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

TEST(VirtualCamera, ListsStartsAndDeliversFramesOfTheSequence) {
  TempFolder data;
  for (int i = 0; i < 5; ++i) {
    cv::Mat image(240, 320, CV_8UC3, cv::Scalar(20, 40, 60));
    // Centres run from x = 40 to x = 240 in steps of 50, so with radius 20 each disc lies wholly
    // inside the 320-pixel width.
    cv::circle(image, {40 + 50 * i, 120}, 20, cv::Scalar(255, 255, 255), -1);
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.png", i);
    ASSERT_TRUE(cv::imwrite(data.file(name), image));
  }
  // The %03d stays unexpanded here; it has to match the names written above, frame000.png to
  // frame004.png.
  std::string cameras = "Virtual Cam=" + data.path() + "frame%03d.png";
  setenv("VELK_VIRTUAL_CAMERAS", cameras.c_str(), 1);
  USB_Camera_enabled = true;
  GigE_Camera_enabled = false;
  CXP_Camera_enabled = false;
  PathToSaveFiles = data.path();
  platform::setSleepHook([](int) {});
  ASSERT_TRUE(writeLastCamera("Virtual Cam", "USB"));

  ASSERT_EQ(ReloadListCam(false, false), ReturnCode::Ok);
  // Checking only the last entry leaves room for other USB cameras listed before it.
  EXPECT_EQ(CameraNameUSB.back(), "Virtual Cam");
  EXPECT_EQ(cameraSetting.cameraType, CameraType::USB);
  // cv::Mat takes rows first, so the 240 x 320 images above are 320 wide and 240 high.
  EXPECT_EQ(cameraSetting.WidthFrame, 320);
  EXPECT_EQ(cameraSetting.HeightFrame, 240);
  EXPECT_EQ(ResolutionCam, std::vector<std::string>{});  // a sequence takes no size

  ASSERT_EQ(StartCam(), ReturnCode::Ok);
  std::string name;
  CurrentCameraName(name);
  EXPECT_EQ(name, "Virtual Cam");
  // More reads than the sequence has frames: the virtual camera loops.
  for (int i = 0; i < 12; ++i) {
    cv::Mat image;
    // Scoped to one iteration, so the lock is released between reads and is no longer held when
    // StopCam runs.
    platform::ScopedLock pass(All_Pello);
    ASSERT_TRUE(CameraUSB().read(image)) << i;
    EXPECT_EQ(image.size(), cv::Size(320, 240));
    EXPECT_EQ(image.type(), CV_8UC3);
  }
  EXPECT_EQ(StopCam(), ReturnCode::Ok);
  EXPECT_EQ(ExitCam(), ReturnCode::Ok);
  EXPECT_FALSE(CameraUSB().isOpened());
  // With the capture closed by ExitCam, a new start has to report the missing camera.
  EXPECT_EQ(StartCam(), ReturnCode::CameraNotConnected);
}

}  // namespace
}  // namespace velk::test
