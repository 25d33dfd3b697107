// The text properties of a listed camera: the name with its fallbacks, kept in the list, the
// pixel format and the identity texts.
#include "camera/camera_drivers.h"
#include "cxp_fixture.h"

namespace velk::test {
namespace {

class CameraTextTest : public CxpTest {
 protected:
  std::string name() { return GetCXPCameraSettingString(0, CameraProperty::DeviceUserID); }
};

struct NameCase {
  const char* label;
  uint32_t handle;
  bool open;             // the camera is open (its features are reachable)
  const char* feature;   // DeviceUserID feature; null leaves the listed name
  const char* infoUser;  // user name of the camera information
  bool infoFails;        // the camera information query fails (after the list)
  const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class CameraName : public CameraTextTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CameraName, FallsBackAndIsKeptInTheList) {
  const NameCase& c = GetParam();
  sim.clear_devices();
  sim.add_device("g", 0);
  sim.add_camera(0, c.handle, c.infoUser, "Model X", "Vendor", "S1");
  if (c.feature) sim.set_camera_text(c.handle, "DeviceUserID", c.feature);
  startAndList();
  if (c.open) {
    ASSERT_EQ(quietly([] { OpenCXPCamera(0); }), "");
  }
  if (c.infoFails) sim.fail("KYFG_CameraInfo", 0, kSimStatusFailure);
  sim.clear_log();
  EXPECT_EQ(name(), c.expected);
  EXPECT_EQ(CXP_Camera[0].name, c.expected);
  bool askedFeature = false;
  for (const std::string& call : calls())
    askedFeature |= call.rfind("KYFG_GetCameraValueStringCopy", 0) == 0;
  EXPECT_EQ(askedFeature, c.handle != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, CameraName,
    ::testing::Values(
        NameCase{"Feature", 16, true, "Line 3", "info name", false, "Line 3"},
        NameCase{"EmptyFeatureGivesModel", 16, true, "", "info name", false, "Model X"},
        NameCase{"EmptyFeatureNoInfo", 16, true, "", "info name", true, ""},
        // A closed camera answers no feature: its information names it.
        NameCase{"FeatureUnreachable", 16, false, "Line 3", "info name", false, "info name"},
        NameCase{"FeatureUnreachableEmptyInfo", 16, false, "Line 3", "", false, "Model X"},
        NameCase{"NothingAnswers", 16, false, "Line 3", "info name", true, ""},
        // Handle 0 is read from the camera information only.
        NameCase{"HandleZero", 0, true, "Line 3", "info name", false, "info name"},
        NameCase{"HandleZeroEmptyInfo", 0, true, "Line 3", "", false, "Model X"},
        NameCase{"HandleZeroNoInfo", 0, true, "Line 3", "info name", true, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CameraTextTest, PixelFormatAndIdentityTexts) {
  startAndList();
  // Closed: the format cannot be asked and answers Mono8.
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::PixelFormat), "Mono8");
  sim.set_camera_text(16, "PixelFormat", "Mono10");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::PixelFormat), "Mono8");
  ASSERT_EQ(quietly([] { OpenCXPCamera(0); }), "");
  sim.set_camera_text(16, "PixelFormat", "Mono10");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::PixelFormat), "Mono10");

  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::VendorName), "Velk Sim");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::ModelName), "SimCam 1280");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::SerialNumber), "SIM-0001");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::Gain), "");
  sim.fail("KYFG_CameraInfo", 0, kSimStatusFailure);
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::ModelName), "");
  EXPECT_EQ(GetCXPCameraSettingString(0, CameraProperty::SerialNumber), "");
}

TEST_F(CameraTextTest, TheManagerFindsTheCameraByName) {
  startAndList();
  EXPECT_EQ(GetCameraSettingString(static_cast<int32_t>(CameraType::CoaXPress), 0,
                                   static_cast<int32_t>(CameraProperty::DeviceUserID)),
            "CXP Sim Camera");
  EXPECT_EQ(camera::kindDriver(CameraType::CoaXPress)->getString(0, CameraProperty::ModelName),
            "SimCam 1280");
}

}  // namespace
}  // namespace velk::test
