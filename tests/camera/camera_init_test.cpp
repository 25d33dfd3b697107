// Camera initialisation: the USB open, size probe and control probes of both backends, the
// scanner device mode, and the GigE and CoaXPress paths.
#include <opencv2/videoio.hpp>

#include "camera_fixture.h"

namespace velk::test {
namespace {

// Starts each test with a closed USB camera at index 0 named "Cam A". Tests script the fake
// capture or driver, call run(), then check the answer, the printed lines and the recorded writes.
class InitTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    cameraSetting.cameraType = CameraType::USB;
    cameraSetting.cameraIndex = 0;
    cameraSetting.opened = false;
    CurrentCameraNameUSB = "Cam A";
  }
  // Returns what initialisation printed; its numeric answer goes out through result.
  std::string run(int32_t& result) {
    testing::internal::CaptureStdout();
    result = initializationCam();
    return testing::internal::GetCapturedStdout();
  }
  static bool has(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
  }
};

TEST_F(InitTest, ResolutionProbeRunsOnceAndKeepsTheSizes) {
  // The capture takes only these two sizes, so they are the ones the probe should keep in
  // ResolutionCam.
  usb->acceptedSizes = {{640, 480}, {1280, 720}};
  cameraSetting.WidthFrame = 1280;
  cameraSetting.HeightFrame = 1024;
  // -9 is not an expected answer, so the 0 below must come from the call.
  int32_t result = -9;
  std::string out = run(result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(has(out, "Camera setting - ok. \n"));
  EXPECT_EQ(ResolutionCam, (std::vector<std::string>{"640x480", "1280x720"}));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FRAME_WIDTH).size(), 13u);  // 12 probes + stored size
  EXPECT_TRUE(cameraSetting.opened);
  // 1280x1024 is not taken: the record gets what the camera kept.
  EXPECT_EQ(cameraSetting.WidthFrame, 1280);
  EXPECT_EQ(cameraSetting.HeightFrame, 720);
  EXPECT_TRUE(has(out, "Setting USB Cam:  Cam A\nResolution: 1280 x 720\n"));

  // On the second run ResolutionCam is already filled, so the 12 probes are skipped and only the
  // stored size is written. The writes are cleared first so that the count covers this run alone.
  usb->writes.clear();
  run(result);
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FRAME_WIDTH).size(), 1u);
  EXPECT_EQ(ResolutionCam, (std::vector<std::string>{"640x480", "1280x720"}));
}

TEST_F(InitTest, OpensWithTheStoredBackend) {
  int32_t result;
  run(result);
  ASSERT_EQ(usb->opens_.size(), 1u);
  EXPECT_EQ(usb->opens_[0].api, 1400);
  // The parameters are a property and value pair. They are expected with backend 1400, while
  // backend 700 below must be opened with none.
  EXPECT_EQ(usb->opens_[0].params, (std::vector<int>{cv::CAP_PROP_HW_ACCELERATION, 0}));
  USBCameraAPI = 700;
  SaveParam(0);  // initialisation reads the backend back from the settings file
  run(result);
  EXPECT_EQ(usb->opens_[1].api, 700);
  EXPECT_TRUE(usb->opens_[1].params.empty());
  // writes was not cleared between the runs, so this list covers both of them.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_AUTO_WB), (std::vector<double>{1.0, 1.0}));
}

TEST_F(InitTest, CaptureThatDoesNotOpenIsAnError) {
  usb->opens = false;
  // Set to true first so that the check below proves a failed open clears the flag.
  cameraSetting.opened = true;
  int32_t result;
  std::string out = run(result);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(has(out, "No possible to connect camera. \n"));
  EXPECT_FALSE(cameraSetting.opened);
}

TEST_F(InitTest, MediaFoundationProbesAllAvailable) {
  // The stored values differ from the probe values, so the last write of each control can be
  // recognised as the stored one: -6 after -2 and -5, 2 after 1 and 3, 55 after 100 and 130.
  cameraSetting.Exposition = -6;
  cameraSetting.Gain = 2;
  cameraSetting.USBAutoExposure = false;
  cameraSetting.USBAutofocus = true;
  cameraSetting.USBfocusposition = 55;
  int32_t result;
  std::string out = run(result);
  EXPECT_TRUE(SettingUSB_AutoExposit && SettingUSB_Exposit && SettingUSB_Gain &&
              SettingUSB_AutoFocus && SettingUSB_Focus);
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_EXPOSURE), (std::vector<double>{-2, -5, -6}));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_GAIN), (std::vector<double>{1, 3, 2}));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FOCUS), (std::vector<double>{100, 130, 55}));
  // These lists hold probe and final writes together in exact order, so adding, dropping or moving
  // one probe step changes the expected list.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_AUTO_EXPOSURE), (std::vector<double>{1, 0, 0, 0.25}));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_AUTOFOCUS), (std::vector<double>{0, 1, 1, 0, 1}));
  EXPECT_TRUE(has(out, "AutoExposition disabled \n"));
  EXPECT_TRUE(has(out, "Exposition = -6\n"));
  EXPECT_TRUE(has(out, "Gain = 2\n"));
  EXPECT_TRUE(has(out, "AutoFocus enabled \n"));
  EXPECT_TRUE(has(out, "Focus = 55\n"));
}

TEST_F(InitTest, MediaFoundationGainThatKeepsOnlyOneIsNotAvailable) {
  // The capture takes 1 but refuses 3, so the second probe value does not hold and gain counts as
  // not available. The stored gain is then not written: the list ends at 3.
  usb->acceptedValues[cv::CAP_PROP_GAIN] = {1.0};
  int32_t result;
  std::string out = run(result);
  EXPECT_FALSE(SettingUSB_Gain);
  EXPECT_TRUE(has(out, "Gain not available \n"));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_GAIN), (std::vector<double>{1, 3}));
}

TEST_F(InitTest, DirectShowProbesFollowTheCurrentValues) {
  // With this backend availability follows from what the controls currently read, not from trial
  // values. The first run therefore finds nothing, and the second finds all five controls after
  // they are given non-zero readings.
  USBCameraAPI = 700;
  int32_t result;
  std::string out = run(result);  // every control reads 0
  EXPECT_FALSE(SettingUSB_AutoExposit || SettingUSB_Exposit || SettingUSB_Gain ||
               SettingUSB_AutoFocus || SettingUSB_Focus);
  for (const char* line :
       {"AutoExposition not available \n", "Exposition not available \n", "Gain not available \n",
        "AutoFocus not available \n", "Focus not available \n"})
    EXPECT_TRUE(has(out, line)) << line;

  usb->values = {{cv::CAP_PROP_AUTO_EXPOSURE, 1},
                 {cv::CAP_PROP_EXPOSURE, -4},
                 {cv::CAP_PROP_GAIN, 5},
                 {cv::CAP_PROP_AUTOFOCUS, 1},
                 {cv::CAP_PROP_FOCUS, 10}};
  usb->acceptedValues[cv::CAP_PROP_AUTO_EXPOSURE] = {1, 0.25};  // 3.0 is refused
  cameraSetting.USBAutoExposure = true;
  cameraSetting.USBAutofocus = false;
  cameraSetting.Exposition = 20000;
  cameraSetting.Gain = 7;
  cameraSetting.USBfocusposition = 33;
  SaveParam(0);  // initialisation applies what the settings file holds
  // Drops the writes of the first run, so the single-entry lists below belong to the second.
  usb->writes.clear();
  out = run(result);
  EXPECT_TRUE(SettingUSB_AutoExposit && SettingUSB_Exposit && SettingUSB_Gain &&
              SettingUSB_AutoFocus && SettingUSB_Focus);
  EXPECT_TRUE(has(out, "AutoExposition disabled \n"));
  // The settings file asked for automatic exposure, but the capture refused the value, so the
  // record is corrected to match the camera.
  EXPECT_FALSE(cameraSetting.USBAutoExposure);
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_EXPOSURE), std::vector<double>{20000});  // as stored
  // One entry only: the stored gain is written straight away, without the 1 and 3 of the other
  // backend.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_GAIN), std::vector<double>{7});
  EXPECT_TRUE(has(out, "AutoFocus disabled \n"));
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FOCUS), std::vector<double>{33});
}

TEST_F(InitTest, AFailingProbeDoesNotStopTheOthers) {
  // Access to the gain property throws. Initialisation must catch that for this control alone,
  // mark it not available and still answer 0.
  usb->throwingProperties = {cv::CAP_PROP_GAIN};
  int32_t result;
  std::string out = run(result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(has(out, "Test Gain param failed \n"));
  EXPECT_FALSE(SettingUSB_Gain);
  EXPECT_TRUE(SettingUSB_Focus);
}

TEST_F(InitTest, KestrumModeFixesSizeAndExposure) {
  Kestrum = true;
  // The two devices get ids 0 and 1. The index starts at 0, the webcam, so an open at 1 shows that
  // the scanner was looked up and not taken from the record.
  mediaFoundation.add("Webcam");
  mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_eb1a&pid_299f&mi_00#x");
  usb->acceptedSizes = {{640, 480}, {1280, 720}};
  cameraSetting.Exposition = 20000;
  int32_t result;
  std::string out = run(result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(usb->opens_.back().index, 1);  // moved to the scanner device
  // 640x480 is accepted by the capture too, but this mode lists its one fixed size.
  EXPECT_EQ(ResolutionCam, std::vector<std::string>{"1280x720"});
  EXPECT_EQ(cameraSetting.WidthFrame, 1280);
  EXPECT_EQ(cameraSetting.HeightFrame, 720);
  // The stored exposure of 20000 is not used here; the mode writes its own fixed value once.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_EXPOSURE), std::vector<double>{-7.0});
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_AUTO_EXPOSURE), (std::vector<double>{-1, 0}));
  EXPECT_TRUE(SettingUSB_Exposit);
  EXPECT_FALSE(SettingUSB_AutoExposit);
  EXPECT_FALSE(has(out, "AutoExposition"));

  // With the scanner gone only the webcam at index 0 remains. Initialisation must answer 1 and not
  // fall back to that other device.
  mediaFoundation.devices.erase(1);
  cameraSetting.cameraIndex = 0;
  EXPECT_EQ(initializationCam(), 1);
  EXPECT_FALSE(cameraSetting.opened);
}

TEST_F(InitTest, GigEOpenCloseAndTheOneCameraIndex) {
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.camerasGigE = 1;
  // Index 3 is out of step with a camera count of 1. The calls below show it replaced by 0, the
  // only valid index.
  cameraSetting.cameraIndex = 3;
  gige.cameras = {{"G1", ""}};
  EXPECT_EQ(initializationCam(), 0);
  // Initialisation opens the camera just to apply the settings and closes it again, so opened is
  // false after a success.
  EXPECT_EQ(gige.calls, (std::vector<std::string>{"open 0", "apply 0", "close 0"}));
  EXPECT_FALSE(cameraSetting.opened);

  gige.calls.clear();
  gige.openAnswer = -5;
  int32_t result;
  std::string out = run(result);
  // A failed open passes the driver's own code through. Nothing is applied, closed or printed
  // after it.
  EXPECT_EQ(result, -5);
  EXPECT_EQ(out, "");
  EXPECT_EQ(gige.calls, std::vector<std::string>{"open 0"});

  // A count of 0 turns the index into -1. Separately, the scripted close failure becomes the
  // answer of the whole call.
  cameraSetting.camerasGigE = 0;
  gige.openAnswer = 0;
  gige.closeAnswer = -1;
  EXPECT_EQ(initializationCam(), -1);
  EXPECT_EQ(cameraSetting.cameraIndex, -1);
}

TEST_F(InitTest, CoaXPressCloseFailureAnswersMinusOneSilently) {
  cameraSetting.cameraType = CameraType::CoaXPress;
  // Open and apply succeed, so only the close can produce the -1.
  cxp.closeAnswer = -1;
  int32_t result;
  std::string out = run(result);
  EXPECT_EQ(result, -1);
  // The listless driver cannot name the camera, so no settings file is used; the failed
  // close itself prints nothing.
  const std::string noName = "Camera name not available: no settings file\n";
  // The message may be printed more than once, so each copy is removed before the rest is compared
  // with an empty string.
  for (auto pos = out.find(noName); pos != std::string::npos; pos = out.find(noName))
    out.erase(pos, noName.size());
  EXPECT_EQ(out, "");
  EXPECT_EQ(cxp.calls, (std::vector<std::string>{"open 0", "apply 0", "close 0"}));
}

TEST_F(InitTest, SmartInitialisationByKind) {
  // USB and CoaXPress answer 1. An unlisted kind answers 0, and so does GigE, which goes through
  // the driver's light settings call.
  EXPECT_EQ(SmartInitializationCam(), 1);
  cameraSetting.cameraType = CameraType::CoaXPress;
  EXPECT_EQ(SmartInitializationCam(), 1);
  cameraSetting.cameraType = static_cast<CameraType>(4);
  EXPECT_EQ(SmartInitializationCam(), 0);
  cameraSetting.cameraType = CameraType::GigE;
  EXPECT_EQ(SmartInitializationCam(), 0);
  EXPECT_EQ(gige.calls.back(), "light 0");

  // The capture starts here because only the texts of the two apply calls are checked; they tell
  // the fast update from the full one.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ApplyCamSettingsFast(), ReturnCode::Ok);
  EXPECT_EQ(ApplyCamSettings(), ReturnCode::Ok);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(out, "\nUpdate settigs - fast \n"));
  EXPECT_TRUE(has(out, "\nUpdate settigs\n"));
}

TEST_F(InitTest, SettingsFileOfTheLensWhenItExists) {
  EXPECT_EQ(currentSettingsFilePath(), data.file("Cam A_setting.yml"));
  // The lens has no file yet, so the path falls back to the camera's plain settings file until the
  // lens file is written below.
  LensID = "_wide";
  EXPECT_EQ(currentSettingsFilePath(), data.file("Cam A_setting.yml"));
  data.write("Cam A_wide_setting.yml", "%YAML:1.0\n");
  EXPECT_EQ(currentSettingsFilePath(), data.file("Cam A_wide_setting.yml"));
  // The camera name becomes part of a file name, so a name with parent-folder parts must not carry
  // them into the path.
  CurrentCameraNameUSB = "../evil";
  EXPECT_EQ(currentSettingsFilePath().find(".."), std::string::npos);
}

}  // namespace
}  // namespace velk::test
