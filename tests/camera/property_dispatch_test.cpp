// Camera property calls: dispatch by camera kind, the kinds without properties and the
// answers of the drivers while they have no camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/property_driver.h"

namespace {

using velk::camera::PropertyDriver;
using velk::camera::setPropertyDriver;

// What a recording driver was asked, one entry per call.
struct Call {
  // One letter names the function: capitals for the getters and the range call, small letters for
  // the setters. Fields that a call does not use stay empty or 0, so whole entries can be
  // compared.
  std::string what;
  int32_t index;
  int32_t code;
  std::string text;
  double number;
  // Compares member by member, which the comparison of whole call lists relies on.
  bool operator==(const Call&) const = default;
};
// Shared by the recorders of both kinds, because their functions are static. Tests clear it
// between passes so that each comparison sees one kind only.
std::vector<Call> calls;

int32_t c(CameraProperty code) { return static_cast<int32_t>(code); }

// A driver that records its calls and answers values derived from its arguments.
template <int Kind>
struct Recorder {
  // The answer carries both the kind and the code: kind 2 with code 21 gives "text2021", so a call
  // sent to the wrong driver shows in its result.
  static std::string getString(int32_t i, CameraProperty p) {
    calls.push_back({"S", i, c(p), "", 0});
    return "text" + std::to_string(Kind * 1000 + c(p));
  }
  // The setters and the range call answer on different scales, -1, -10, -100 and -1000 times the
  // kind, so an answer also tells which function gave it.
  static int32_t setString(int32_t i, CameraProperty p, std::string v) {
    calls.push_back({"s", i, c(p), v, 0});
    return -Kind;
  }
  // The half would be lost if the answer passed through an integer on its way back.
  static double getDouble(int32_t i, CameraProperty p) {
    calls.push_back({"D", i, c(p), "", 0});
    return Kind * 1000 + c(p) + 0.5;
  }
  static int32_t setDouble(int32_t i, CameraProperty p, double v) {
    calls.push_back({"d", i, c(p), "", v});
    return -10 * Kind;
  }
  // Kind 1 gives 2^33 and kind 2 gives 2^34. Cut to 32 bits, both would become 0.
  static int64_t getLongLong(int32_t i, CameraProperty p) {
    calls.push_back({"L", i, c(p), "", 0});
    return int64_t{1} << (32 + Kind);
  }
  // The value is kept as a double, which is exact for integers up to 2^53.
  static int32_t setLongLong(int32_t i, CameraProperty p, int64_t v) {
    calls.push_back({"l", i, c(p), "", static_cast<double>(v)});
    return -100 * Kind;
  }
  static int32_t minMaxInc(int32_t i, CameraProperty p, double& lo, double& hi, double& inc) {
    calls.push_back({"R", i, c(p), "", 0});
    lo = Kind;
    hi = Kind * 10;
    inc = Kind * 100;
    return -1000 * Kind;
  }
  // Static storage keeps the address valid for the whole run, as the driver is registered by
  // pointer. The functions stand in the field order of PropertyDriver.
  static constexpr PropertyDriver driver{getString,   setString,   getDouble, setDouble,
                                         getLongLong, setLongLong, minMaxInc};
};

class PropertyDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    setPropertyDriver(CameraType::GigE, &Recorder<1>::driver);
    setPropertyDriver(CameraType::CoaXPress, &Recorder<2>::driver);
  }
  // The null driver puts the built-in one back, so later tests do not end up in a recorder.
  void TearDown() override {
    setPropertyDriver(CameraType::GigE, nullptr);
    setPropertyDriver(CameraType::CoaXPress, nullptr);
  }
};

TEST_F(PropertyDispatch, DriverGetsIndexCodeAndValueAndItsAnswerComesBack) {
  for (int32_t kind : {1, 2}) {
    calls.clear();
    double lo = 0, hi = 0, inc = 0;
    // The six calls on this driver use six different indexes, 3 to 8, so a mixed-up call or
    // argument shows in the recorded list.
    EXPECT_EQ(GetCameraSettingString(kind, 3, 21), "text" + std::to_string(kind * 1000 + 21));
    EXPECT_EQ(SetCameraSettingString(kind, 4, 8, "Mono8"), -kind);
    EXPECT_EQ(GetCameraSettingDouble(kind, 5, 0), kind * 1000 + 0.5);
    EXPECT_EQ(SetCameraSettingDouble(kind, 6, 5, 12.5), -10 * kind);
    EXPECT_EQ(GetCameraSettingLongLong(kind, 7, 3), int64_t{1} << (32 + kind));
    EXPECT_EQ(GetCaneraSettingMinMaxInc(kind, 8, 4, lo, hi, inc), -1000 * kind);
    EXPECT_EQ(lo, kind);
    EXPECT_EQ(hi, kind * 10);
    EXPECT_EQ(inc, kind * 100);
    const std::vector<Call> expected = {{"S", 3, 21, "", 0}, {"s", 4, 8, "Mono8", 0},
                                        {"D", 5, 0, "", 0},  {"d", 6, 5, "", 12.5},
                                        {"L", 7, 3, "", 0},  {"R", 8, 4, "", 0}};
    EXPECT_EQ(calls, expected) << "kind " << kind;
  }
}

TEST_F(PropertyDispatch, IntegerSetterGoesToGigEOnly) {
  // The value is above 2147483647, the largest signed 32-bit number, so a narrower parameter on
  // the way would turn it negative.
  EXPECT_EQ(SetCameraSettingLongLong(1, 2, 39, 2852023863LL), -100);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (Call{"l", 2, 39, "", 2852023863.0}));

  calls.clear();
  // For CoaXPress the dispatcher answers -1 itself, without asking the installed driver.
  EXPECT_EQ(SetCameraSettingLongLong(2, 0, 34, 5), -1);
  EXPECT_TRUE(calls.empty());
}

// USB cameras and unknown kinds have no properties: fixed answers, no driver, and the range
// outputs as the caller left them.
TEST_F(PropertyDispatch, KindsWithoutPropertiesAnswerFixedValues) {
  for (int32_t kind : {0, 3, 5, -1}) {
    for (int32_t code = 0; code <= 47; ++code) {
      // These start values are not answers of any call, so a write to the outputs would be
      // noticed.
      double lo = -7, hi = -8, inc = -9;
      EXPECT_EQ(GetCameraSettingString(kind, 0, code), "");
      EXPECT_EQ(SetCameraSettingString(kind, 0, code, "x"), 0);
      // The double getter is the odd one out with -2; the other numeric answers are 0.
      EXPECT_EQ(GetCameraSettingDouble(kind, 0, code), -2.0);
      EXPECT_EQ(SetCameraSettingDouble(kind, 0, code, 1.0), 0);
      EXPECT_EQ(GetCameraSettingLongLong(kind, 0, code), 0);
      EXPECT_EQ(SetCameraSettingLongLong(kind, 0, code, 1), 0);
      EXPECT_EQ(GetCaneraSettingMinMaxInc(kind, 0, code, lo, hi, inc), 0);
      EXPECT_EQ(lo, -7);
      EXPECT_EQ(hi, -8);
      EXPECT_EQ(inc, -9);
    }
  }
  // The recorders are installed for kinds 1 and 2, so an empty list shows that none of these kinds
  // was passed on to them.
  EXPECT_TRUE(calls.empty());
}

// The drivers as they answer without any camera.
class DriversWithoutCamera : public ::testing::Test {
 protected:
  // Null selects the built-in drivers, whose own answers are tested from here on.
  void SetUp() override {
    setPropertyDriver(CameraType::GigE, nullptr);
    setPropertyDriver(CameraType::CoaXPress, nullptr);
  }
};

TEST_F(DriversWithoutCamera, CodeTwentyAnswersFifteenForBothKinds) {
  // The answer is the same for a negative index and for a large one, so it does not depend on an
  // open camera.
  for (int32_t index : {0, 3, -1, 25}) {
    EXPECT_EQ(GetCameraSettingLongLong(1, index, 20), 15);
    EXPECT_EQ(GetCameraSettingLongLong(2, index, 20), 15);
  }
}

TEST_F(DriversWithoutCamera, FailureAnswers) {
  // GigE: an empty slot.
  EXPECT_EQ(GetCameraSettingString(1, 0, c(CameraProperty::DeviceUserID)), "");
  EXPECT_EQ(GetCameraSettingDouble(1, 0, c(CameraProperty::ExposureTime)), -3.0);
  EXPECT_EQ(SetCameraSettingDouble(1, 0, c(CameraProperty::Gain), 2), -3);
  EXPECT_EQ(SetCameraSettingString(1, 0, c(CameraProperty::PixelFormat), "Mono8"), -3);
  EXPECT_EQ(GetCameraSettingLongLong(1, 0, c(CameraProperty::Width)), -3);
  EXPECT_EQ(SetCameraSettingLongLong(1, 0, c(CameraProperty::GevPersistentIPAddress), 1), -3);
  // The forced address is accepted without an open camera, whereas the persistent one above needs
  // the camera and fails with -3.
  EXPECT_EQ(SetCameraSettingLongLong(1, 0, c(CameraProperty::ForceIPAddress), 1), 0);
  // Codes that never reach a camera.
  EXPECT_EQ(SetCameraSettingDouble(1, 0, c(CameraProperty::TypeSmoth), 1), -2);
  EXPECT_EQ(SetCameraSettingDouble(2, 0, c(CameraProperty::TypeSmoth), 1), -2);
  EXPECT_EQ(SetCameraSettingDouble(2, 0, c(CameraProperty::PixelFormat), 1), -2);
  for (int32_t kind : {1, 2}) {
    // Reset in each pass so that the change to 12 is seen for both kinds. The value lives in the
    // global record, so index 9 works without a camera.
    cameraSetting.FrameRateOut = 30;
    EXPECT_EQ(SetCameraSettingDouble(kind, 9, c(CameraProperty::FrameRateOut), 12), 0);
    EXPECT_EQ(cameraSetting.FrameRateOut, 12);
  }
  cameraSetting.FrameRateOut = 30;
  // Codes a driver does not handle.
  EXPECT_EQ(GetCameraSettingDouble(1, 0, c(CameraProperty::TriggerMode)), 0.0);
  EXPECT_EQ(GetCameraSettingDouble(2, 0, c(CameraProperty::TriggerMode)), 0.0);

  // CoaXPress: every camera access fails.
  EXPECT_EQ(GetCameraSettingString(2, 0, c(CameraProperty::ModelName)), "");
  EXPECT_EQ(SetCameraSettingString(2, 0, c(CameraProperty::DeviceUserID), "x"), -1);
  EXPECT_EQ(GetCameraSettingDouble(2, 0, c(CameraProperty::ExposureTime)), -1.0);
  EXPECT_EQ(GetCameraSettingDouble(2, 0, c(CameraProperty::BalanceRatioRed)), -1.0);
  EXPECT_EQ(GetCameraSettingLongLong(2, 0, c(CameraProperty::Height)), -1);

  for (int32_t kind : {1, 2}) {
    double lo = -7, hi = -8, inc = -9;
    // Only the sign is checked, since the two drivers fail with different codes elsewhere. A
    // failed range query must leave the outputs alone.
    EXPECT_LT(GetCaneraSettingMinMaxInc(kind, 0, c(CameraProperty::Width), lo, hi, inc), 0);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, -8);
    EXPECT_EQ(inc, -9);
  }
}

}  // namespace
