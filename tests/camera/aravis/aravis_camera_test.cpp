// The GigE driver over Aravis with the simulated camera on 127.0.0.1: listing, the host's
// choice by name, streaming, the trigger, a lossy link and a camera that disappears.
#include <gtest/gtest.h>

#include <set>

#include "api/velk_camera.h"
#include "api/velk_frame.h"
#include "calibration/calibration.h"
#include "camera/aravis/aravis_fixture.h"
#include "camera/gige/gige.h"
#include "core/core.h"
#include "frame/frame.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Takes the GigE driver from listing to a lost link against a simulated camera that each test
// starts for itself. The first two tests follow the host's path: they store the camera's name, let
// ReloadListCam and StartCam pick it, and then get pictures through passes or DistFrame. The other
// two call StartGigECamera and GrabGigEFrame directly to see the raw grab codes. recordSize reads
// the global camera record at each call, so it follows whatever the reload put there.
cv::Size recordSize() { return {cameraSetting.WidthFrame, cameraSetting.HeightFrame}; }

TEST_F(AravisTest, FakeIsListedChosenByNameAndStreams) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  const int32_t index = fakeIndex(fake);
  ASSERT_GE(index, 0);
  EXPECT_EQ(GetGigECameraSettingString(index, CameraProperty::VendorName), "Aravis");
  EXPECT_EQ(GetGigECameraSettingString(index, CameraProperty::ModelName), "Fake");
  EXPECT_EQ(GetGigECameraSettingString(index, CameraProperty::IPAddress), "127.0.0.1");
  EXPECT_EQ(GetGigECameraSettingString(index, CameraProperty::AccessStatus), "");
  EXPECT_EQ(GetGigECameraSettingString(index, CameraProperty::IPConfigurationValid), "Valid");
  const std::string name = GetGigECameraSettingString(index, CameraProperty::DeviceUserID);
  // The host finds the camera by this name, so an empty one would make the choice below
  // meaningless.
  ASSERT_FALSE(name.empty());

  ASSERT_TRUE(writeLastCamera(name, ""));
  // There is no StopCam between the rounds, so the second reload and start meet a camera that is
  // already streaming.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The two results are kept and asserted after the capture has ended, so a failed assertion
    // does not leave stdout captured.
    testing::internal::CaptureStdout();
    ReturnCode reload = ReloadListCam(false, false);
    ReturnCode start = StartCam();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reload, ReturnCode::Ok);
    ASSERT_EQ(cameraSetting.cameraType, CameraType::GigE);
    ASSERT_EQ(start, ReturnCode::Ok);
    std::vector<cv::Size> sizes = passes(5);
    // One of the five passes may come back without a frame.
    EXPECT_GE(sizes.size(), 4u);
    // The settings file's size (its defaults here) reached the camera.
    for (const cv::Size& s : sizes) EXPECT_EQ(s, recordSize());
    // While this process holds it, the camera still lists as free.
    EXPECT_EQ(GetGigECameraSettingString(cameraSetting.cameraIndex, CameraProperty::AccessStatus),
              "");
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(Software_trigger_execute(cameraSetting.cameraIndex), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Execute triggerSoftware ok.\n");
  EXPECT_EQ(StopCam(), ReturnCode::Ok);
}

TEST_F(AravisTest, TheDistortionTickGrabsItsOwnFrames) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  const int32_t index = fakeIndex(fake);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(writeLastCamera(GetGigECameraSettingString(index, CameraProperty::DeviceUserID), ""));
  testing::internal::CaptureStdout();
  ReturnCode reload = ReloadListCam(false, false);
  ReturnCode start = StartCam();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(reload, ReturnCode::Ok);
  ASSERT_EQ(start, ReturnCode::Ok);
  ASSERT_EQ(cameraSetting.cameraType, CameraType::GigE);

  // The chessboard dialog's ticks: each hands its frame to the worker, which finds no board.
  velk::calibration::loadChessDialog();
  int pictures = 0;
  for (int i = 0; i < 6; ++i) {
    // Emptied before each tick, so a picture counted below has to come from a frame grabbed in
    // that tick.
    Distframe = cv::Mat();
    testing::internal::CaptureStdout();
    const cv::Mat shown = DistFrame();
    testing::internal::GetCapturedStdout();
    // The search runs on a worker; waiting here keeps ticks from overlapping and lets the checks
    // after the loop read its results at rest.
    EXPECT_TRUE(platform::waitWorkersIdle(std::chrono::seconds(10)));
    ASSERT_EQ(shown.type(), CV_8UC3);
    EXPECT_EQ(shown.size(), recordSize());
    // countNonZero takes a single channel only, so reshape lays the three colour channels side by
    // side. An all-black picture does not count.
    if (cv::countNonZero(shown.reshape(1)) > 0) ++pictures;
  }
  EXPECT_GE(pictures, 4);
  EXPECT_EQ(DistframeSearch.size(), recordSize());
  EXPECT_FALSE(::calibration.CornersFound);
  EXPECT_EQ(::calibration.FramesTaken, 0);
  velk::calibration::closeDistortionDialog();
  EXPECT_EQ(StopCam(), ReturnCode::Ok);
}

TEST_F(AravisTest, LossyLinkGrabsAnswerOnlyKnownCodesAndFramesGoBack) {
  FakeGvCamera fake({"-r", "300"});
  ASSERT_TRUE(fake.running()) << fake.error();
  const int32_t index = fakeIndex(fake);
  ASSERT_GE(index, 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartGigECamera(index), ReturnCode::Ok);
  // A multiset keeps repeated codes, so the counts of 0 and -2 can be added up and compared with
  // the fixture's 4 buffers.
  std::multiset<int32_t> answers;
  cv::Mat image;
  for (int i = 0; i < 16; ++i) {
    answers.insert(GrabGigEFrame(image));
    // Holds after failed grabs too: whatever the answer, no frame may stay behind in the global
    // pointer.
    EXPECT_EQ(pFrame, nullptr);
  }
  testing::internal::GetCapturedStdout();
  for (int32_t a : answers) EXPECT_TRUE(a == 0 || a == -1 || a == -2) << a;
  // More frames came than there are buffers: each one went back to the stream.
  EXPECT_GT(answers.count(0) + answers.count(-2), 4u);
  EXPECT_EQ(StopGigECamera(index), ReturnCode::Ok);
}

TEST_F(AravisTest, ACameraThatDisappearsWhileStreamingFailsItsGrabs) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  const int32_t index = fakeIndex(fake);
  ASSERT_GE(index, 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartGigECamera(index), ReturnCode::Ok);
  cv::Mat image;
  int32_t first = GrabGigEFrame(image);
  // A second try, since the first grab after the start may miss.
  if (first != 0) first = GrabGigEFrame(image);
  EXPECT_EQ(first, 0);
  ASSERT_TRUE(fake.kill());
  int32_t last = 0;
  // Only the last of the four answers is judged, because frames received before the kill can still
  // be handed out by the earlier grabs.
  for (int i = 0; i < 4; ++i) last = GrabGigEFrame(image);
  EXPECT_EQ(last, -1);
  StopGigECamera(index);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace velk::test
