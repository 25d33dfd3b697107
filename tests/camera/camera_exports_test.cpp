// The small camera exports: record access, channel, frame rate, names, lens names, the
// dialog openers and the software trigger.
#include "camera_fixture.h"

namespace velk::test {
namespace {

// GetSettings must hand out the address of the global record itself, and SetSettings must write
// into that record. The channel is stored as given, -1 included.
TEST_F(CameraTest, SettingsRecordAccess) {
  EXPECT_EQ(GetSettings(), &cameraSetting);
  CamSeting s = cameraSetting;
  s.cameraIndex = 7;
  s.streaming = true;
  s.Gain = 4.5;
  SetSettings(s);
  EXPECT_EQ(cameraSetting.cameraIndex, 7);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_EQ(cameraSetting.Gain, 4.5);

  SetChannel(2);
  EXPECT_EQ(GetChannel(), 2);
  SetChannel(-1);
  EXPECT_EQ(GetChannel(), -1);
}

TEST_F(CameraTest, FrameRateIsTruncated) {
  struct {
    double rate;
    // Truncation goes towards zero, so -1.5 gives -1 and not -2. 1e300 and NaN have no int32_t
    // value, and converting them directly would be undefined behaviour; the expected answer for
    // both is 0.
    int32_t expected;
  } cases[] = {{29.97, 29}, {30.0, 30}, {0.5, 0}, {-1.5, -1}, {1e300, 0}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    cameraSetting.FrameRateOut = c.rate;
    EXPECT_EQ(GetCurrentFPS(), c.expected) << c.rate;
  }
}

TEST_F(CameraTest, CurrentCameraNameByKind) {
  // Starting from other text shows that a negative index empties the string and does not just
  // leave it alone.
  std::string name = "host text";
  cameraSetting.cameraIndex = -1;
  CurrentCameraName(name);
  EXPECT_EQ(name, "");

  cameraSetting.cameraIndex = 0;
  cameraSetting.cameraType = CameraType::USB;
  CurrentCameraNameUSB = "Cam A";
  CurrentCameraName(name);
  EXPECT_EQ(name, "Cam A");

  cameraSetting.cameraType = CameraType::GigE;
  gige.cameras = {{"G1", ""}};
  CurrentCameraName(name);
  EXPECT_EQ(name, "G1");

  // name still holds G1 from the step before, which tells an untouched string from a cleared one.
  cameraSetting.cameraType = static_cast<CameraType>(6);
  CurrentCameraName(name);
  EXPECT_EQ(name, "G1");  // unchanged
}

class LensTest : public CameraTest {
 protected:
  // The base SetUp clears the USB name and sets the index to -1, so it has to run before these
  // values are set. With them the settings file is "Cam A" + LensID + "_setting.yml".
  void SetUp() override {
    CameraTest::SetUp();
    cameraSetting.cameraType = CameraType::USB;
    cameraSetting.cameraIndex = 0;
    CurrentCameraNameUSB = "Cam A";
  }
  // True when the call said it creates the lens's settings file.
  bool creates(const char* lens, ReturnCode expected = ReturnCode::Ok) {
    // The return code is checked inside the capture, and the answer comes from the printed
    // message, not from looking for a file on disk.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Add_lens_name(lens), expected);
    return testing::internal::GetCapturedStdout().find(" - Create new settings:") !=
           std::string::npos;
  }
};

TEST_F(LensTest, LensNamesSelectTheSettingsFile) {
  // A null name is refused before LensID changes.
  EXPECT_EQ(Add_lens_name(nullptr), ReturnCode::NullArgument);
  EXPECT_EQ(LensID, "");

  EXPECT_TRUE(creates("wide"));
  EXPECT_EQ(LensID, "_wide");
  std::string name;
  // LensID carries a leading underscore that the getter takes off again: "_wide" reads back as
  // "wide".
  Get_lens_name(name);
  EXPECT_EQ(name, "wide");

  data.write("Cam A_wide_setting.yml", "%YAML:1.0\n");
  EXPECT_FALSE(creates("wide"));  // same lens, file present: nothing to do

  // This is the file of the empty lens name. As it exists, going from "wide" back to no lens
  // switches LensID without announcing a new file.
  data.write("Cam A_setting.yml", "%YAML:1.0\n");
  EXPECT_FALSE(creates(""));
  EXPECT_EQ(LensID, "");
  Get_lens_name(name);
  EXPECT_EQ(name, "");

  EXPECT_TRUE(creates("tele"));
  EXPECT_EQ(LensID, "_tele");
}

TEST_F(LensTest, OtherCameraKindsCountTheFileAsMissing) {
  cameraSetting.cameraType = static_cast<CameraType>(8);
  // This is the path an empty camera name and an empty lens would give. The file exists, yet the
  // call still reports creating it, so for this kind presence is not what decides.
  data.write("_setting.yml", "%YAML:1.0\n");
  EXPECT_TRUE(creates(""));
}

TEST_F(CameraTest, SettingOpensTheDialogOfTheCurrentKind) {
  cameraSetting.opened = true;
  cameraSetting.cameraIndex = 0;
  struct {
    CameraType type;
    bool scanner;
    const char* shown;
  } cases[] = {{CameraType::GigE, false, "modeless SettingDataCamera"},
               {CameraType::CoaXPress, false, "modeless SettingDataCamera"},
               {CameraType::USB, false, "modeless SettingDataCameraUSB"},
               {CameraType::USB, true, "modal FastSettingDataCameraUSB"}};
  for (const auto& c : cases) {
    // Each case expects exactly one dialog, so what the previous case recorded must go first.
    dialogs.shown.clear();
    cameraSetting.cameraType = c.type;
    Kestrum = c.scanner;
    EXPECT_EQ(Setting(), ReturnCode::Ok);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{c.shown});
  }
}

TEST_F(CameraTest, SettingWithoutACameraReloadsTheList) {
  cameraSetting.opened = false;
  EXPECT_EQ(Setting(), ReturnCode::CameraNotConnected);  // nothing listed

  // With a remembered camera that is also in the driver's list, Setting() can recover from the
  // closed state: it reloads, opens index 0 and shows the dialog. The stored interface differs
  // from the fake's default one, and the camera is still found.
  writeLastCamera("G1", "id_1.2.3.4");
  gige.cameras = {{"G1", ""}};
  cameraSetting.opened = false;
  EXPECT_EQ(Setting(), ReturnCode::Ok);
  EXPECT_EQ(gige.calls.back(), "open 0");  // opened again for the dialog
  EXPECT_EQ(dialogs.shown.back(), "modeless SettingDataCamera");
}

TEST_F(CameraTest, CoordinatesDialogOnlyWithAnOpenCamera) {
  cameraSetting.opened = false;
  CameraCoordinates();
  EXPECT_TRUE(dialogs.shown.empty());
  cameraSetting.opened = true;
  CameraCoordinates();
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"modeless CameraAPI_Coordinates"});

  // With no service set, the request becomes a line on standard output that names the dialog.
  ui::setDialogService(nullptr);
  testing::internal::CaptureStdout();
  CameraCoordinates();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No dialog is available on this host: CameraAPI_Coordinates\n");
}

TEST_F(CameraTest, SoftTriggerAnswers) {
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 1;
  EXPECT_EQ(SoftTrigger(), ReturnCode::Ok);
  EXPECT_EQ(gige.calls.back(), "trigger 1");
  // A driver answer of -1 is turned into ReturnCode::Error.
  gige.triggerAnswer = -1;
  EXPECT_EQ(SoftTrigger(), ReturnCode::Error);

  cameraSetting.cameraType = CameraType::USB;
  // The list is emptied so that its being empty afterwards proves the USB path made no driver
  // call, although cameraIndex is still 1.
  gige.calls.clear();
  EXPECT_EQ(SoftTrigger(), ReturnCode::Ok);
  EXPECT_TRUE(gige.calls.empty());  // never a GigE camera of the same index
}

}  // namespace
}  // namespace velk::test
