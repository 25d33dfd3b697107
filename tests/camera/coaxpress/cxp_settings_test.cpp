// Writing the settings record into an opened camera: what it prints block by block, what it
// writes, and its answer (that of the frame-rate write).
#include <stdexcept>

#include "camera/property_driver.h"
#include "cxp_fixture.h"

namespace velk::test {
namespace {

// Opens camera 0 on the simulator, fills the shared cameraSetting record and checks how
// ApplySettingsCXPCam writes that record to the camera. Tests change the record or the simulated
// features after SetUp, call apply(), then compare the captured text, the answer and the
// simulator's state or call log. The expected text is joined from one constant per block, in the
// order the blocks run: name, size, exposure, gain, frame rate. The answer follows the frame-rate
// write, so a failure in an earlier block shows in the text or the record and not in the result.
class ApplySettings : public CxpTest {
 protected:
  void SetUp() override {
    CxpTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(startListAndOpen());
    // A reference to the shared record, so these values are what the apply call reads. The offsets
    // 64 and 32 differ from the offsets in the expected log (0, 1536 and 1152), so one written by
    // mistake would show.
    CamSeting& c = cameraSetting;
    c.WidthFrame = 1024;
    c.HeightFrame = 768;
    c.AutoExposition = true;
    c.AutoExpositionTarget = 50;
    // Set although automatic exposure is on, so the tests that end in manual exposure already have
    // a value to look for.
    c.Exposition = 5000;
    c.Gain = 3000;
    c.FrameRateCam = 25;
    c.OffsetX = 64;
    c.OffsetY = 32;
  }
  int32_t apply() {
    // 99 is an answer no test expects, so a call that leaves the result unassigned fails the
    // comparison.
    int32_t result = 99;
    printed = quietly([&] { result = ApplySettingsCXPCam(0); });
    return result;
  }
  std::string printed;
};

const std::string kName = "\nCamera: CXP Sim Camera\n";
// Kept apart from its "Done" ending because the width and height refusals print this same start
// and then an error. It has to stay above kSizeDone, which is built from it during static
// initialisation in order of definition.
const std::string kSizeLine = "Camera - set size of Frame... (1024x768) ";
const std::string kSizeDone = kSizeLine + "Done \n";
const std::string kAuto = "Camera - set Exposure... Done (auto)  \n";
const std::string kManual = "Camera - set Exposure... (5000)  Done (manual) \n";
const std::string kGain = "Camera - set Gain... (3000)  Done\n";
const std::string kRate = "Camera - set FPS... (25)  Done \n";

TEST_F(ApplySettings, CameraThatTakesEverything) {
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(printed, kName + kSizeDone + kAuto + kGain + kRate);
  EXPECT_TRUE(cameraSetting.AutoExposition);
  // The record's offsets are not written: the size writes centre the region.
  EXPECT_EQ(featureWrites(),
            (Calls{"KYFG_SetCameraValueInt 16 OffsetX 0", "KYFG_SetCameraValueInt 16 Width 1024",
                   "KYFG_SetCameraValueInt 16 OffsetX 1536", "KYFG_SetCameraValueInt 16 OffsetY 0",
                   "KYFG_SetCameraValueInt 16 Height 768", "KYFG_SetCameraValueInt 16 OffsetY 1152",
                   "KYFG_SetCameraValueEnum 16 ExposureAuto 0",
                   "KYFG_SetCameraValueEnum 16 ExposureAuto 2",
                   "KYFG_SetCameraValueInt 16 AutoExposureTimeUpperLimit 100",
                   "KYFG_SetCameraValueInt 16 PreampGain 3000",
                   "KYFG_SetCameraValueBool 16 AcquisitionFrameRateEnable 0",
                   "KYFG_SetCameraValueFloat 16 AcquisitionFrameRate 25"}));
}

TEST_F(ApplySettings, ManualExposure) {
  cameraSetting.AutoExposition = false;
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(printed, kName + kSizeDone + kManual + kGain + kRate);
  // The automatic mode is switched off as well as the time written; otherwise the camera would
  // keep overriding the 5000.
  EXPECT_EQ(sim.camera_int(16, "ExposureAuto"), 0);
  EXPECT_EQ(sim.camera_float(16, "ExposureTime"), 5000.0);
}

TEST_F(ApplySettings, CameraWithoutAutomaticExposure) {
  sim.remove_feature(16, "ExposureAuto");
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(printed, kName + kSizeDone + kManual + kGain + kRate);
  // The fallback to manual also clears the request in the record, so the second apply below starts
  // out as a manual one.
  EXPECT_FALSE(cameraSetting.AutoExposition);
  EXPECT_EQ(sim.camera_float(16, "ExposureTime"), 5000.0);
  // An exposure the camera refuses as well.
  sim.refuse_writes(16, "ExposureTime", 1);
  // Still 0 although neither exposure mode worked, because the frame-rate write succeeded.
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(printed,
            kName + kSizeDone + "Camera - set Exposure...  not supported \n" + kGain + kRate);
}

// One refused feature with the whole text expected from the apply call and the answer it should
// give.
struct Refusal {
  const char* label;
  const char* feature;
  std::string printed;
  int32_t answer;
};
// GoogleTest finds this through the namespace of Refusal and shows the label in place of the
// object's raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class RefusedFeature : public ApplySettings, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedFeature, IsReportedAndTheRestIsWritten) {
  // Refused only after SetUp has opened the camera, so the opening itself is not affected.
  sim.refuse_writes(16, GetParam().feature, 1);
  EXPECT_EQ(apply(), GetParam().answer);
  EXPECT_EQ(printed, GetParam().printed);
}

// Width and Height end the size block with their own error and no "Done", yet the later blocks run
// and the answer stays 0. The frame-rate row alone turns the answer into -1. Labels become part of
// the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RefusedFeature,
    ::testing::Values(
        Refusal{"Width", "Width", kName + kSizeLine + "Set width Error \n" + kAuto + kGain + kRate,
                0},
        Refusal{"Height", "Height",
                kName + kSizeLine + "Set Height Error \n" + kAuto + kGain + kRate, 0},
        // Only -2 counts as unsupported; this camera kind's gain never answers it.
        Refusal{"Gain", "PreampGain", kName + kSizeDone + kAuto + kGain + kRate, 0},
        Refusal{"FrameRate", "AcquisitionFrameRate",
                kName + kSizeDone + kAuto + kGain + "Camera - set FPS... (25)  Error \n", -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ApplySettings, FreeRun) {
  // A rate of 0 selects free run: the enable feature gets 1 as the last write, where a fixed rate
  // writes 0 and then the rate.
  cameraSetting.FrameRateCam = 0;
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(printed, kName + kSizeDone + kAuto + kGain + "Camera - set FPS... (free run)  Done \n");
  EXPECT_EQ(featureWrites().back(), "KYFG_SetCameraValueBool 16 AcquisitionFrameRateEnable 1");
  // Reading the rate back during free run gives -1.0 and not the 0 held in the record.
  EXPECT_EQ(GetCXPCameraSettingDouble(0, CameraProperty::AcquisitionFrameRate), -1.0);
}

TEST_F(ApplySettings, EachBlockCatchesItsOwnFailure) {
  // A property driver that throws everywhere: every block reports and the next one runs.
  static const camera::PropertyDriver throwing{
      [](int32_t, CameraProperty) -> std::string { throw std::runtime_error("x"); },
      [](int32_t, CameraProperty, std::string) -> int32_t { throw std::runtime_error("x"); },
      [](int32_t, CameraProperty) -> double { throw std::runtime_error("x"); },
      [](int32_t, CameraProperty, double) -> int32_t { throw std::runtime_error("x"); },
      [](int32_t, CameraProperty) -> int64_t { throw std::runtime_error("x"); },
      nullptr,
      [](int32_t, CameraProperty, double&, double&, double&) -> int32_t {
        throw std::runtime_error("x");
      }};
  // The table is static, so the registered pointer stays valid for the whole call.
  camera::setPropertyDriver(CameraType::CoaXPress, &throwing);
  const int32_t result = apply();
  // Taken out before the checks, so nothing after this call runs into the throwing functions.
  camera::setPropertyDriver(CameraType::CoaXPress, nullptr);
  EXPECT_EQ(result, -1);
  // The name is missing after "Camera: " because reading it throws too. Exposure fails in both
  // modes and so ends as "not supported".
  EXPECT_EQ(printed, "\nCamera: " + kSizeLine +
                         "Error \nCamera - set Exposure...  not supported \n " +
                         "Camera - set Gain... (3000)  Error \nCamera - set FPS... (25)  Error\n");
  EXPECT_FALSE(cameraSetting.AutoExposition);
  // The throwing functions took the place of the ones that call the library, so nothing reached
  // the simulator.
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace velk::test
