// The numeric properties and the text setter of a listed, opened camera on the simulator: which
// feature each code reaches, of which kind, how values are clamped, what is written and what is
// answered; refusals, exceptions, cameras that are not listed and the rename.
#include <algorithm>

#include "camera/camera.h"
#include "cxp_fixture.h"

namespace velk::test {
namespace {

// Calls the driver's property functions on a camera that is already listed and opened, and
// compares the answer, the printed text and the feature writes with what is expected. Everything
// goes through run(), which turns an operation and a property code into one driver call and keeps
// its output in the fixture. A table covers the plain mapping from code to feature, with its
// clamping and ranges. The tests after it change the simulator's state between calls to cover
// refusals, failed range queries, exceptions, unlisted cameras and renaming.
enum class Op { GetDouble, SetDouble, GetLongLong, Range, SetText };

class PropertyTest : public CxpTest {
 protected:
  // The base setup has to come first, since it resets the simulator and driver that the listing
  // and opening work on. The wrapper is needed because a fatal assertion inside a helper leaves
  // only that helper, not this method.
  void SetUp() override {
    CxpTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(startListAndOpen());
  }
  // Runs one property call on camera index; its answer as a double, what it printed in printed.
  double run(Op op, CameraProperty code, double value = 0, const char* text = "",
             int32_t index = 0) {
    double answer = 0;
    // Each run replaces printed, so a test has to check it before the next call.
    printed = quietly([&] {
      switch (op) {
        case Op::GetDouble:
          answer = GetCXPCameraSettingDouble(index, code);
          break;
        case Op::SetDouble:
          answer = SetCXPCameraSettingDouble(index, code, value);
          break;
        case Op::GetLongLong:
          // Converted so that one return type serves every operation; the sizes used here are
          // small enough for a double to hold exactly.
          answer = static_cast<double>(GetCXPCameraSettingLongLong(index, code));
          break;
        case Op::Range:
          // The outputs go to the fixture's members and stay there after the call, so a later
          // check can tell whether a failed query touched them.
          answer = GetCXPCaneraSettingMinMaxInc(index, code, low, high, step);
          break;
        case Op::SetText:
          answer = SetCXPCameraSettingString(index, code, text);
          break;
      }
    });
    return answer;
  }
  // What the camera was asked to change: "Int Width 1000" for
  // "KYFG_SetCameraValueInt 16 Width 1000".
  Calls writes() const {
    Calls out;
    for (const std::string& call : featureWrites()) {
      const std::string rest = call.substr(std::string("KYFG_SetCameraValue").size());
      const size_t kind = rest.find(' ');
      out.push_back(rest.substr(0, kind) + rest.substr(rest.find(' ', kind + 1)));
    }
    return out;
  }
  std::string printed;
  // Impossible results for the ranges tested here, so a value still in place shows that the query
  // wrote nothing.
  double low = -7, high = -8, step = -9;
};

// One row of the table: the call to make and all that it may change. The range outputs come last
// and have defaults, so a row that is not a successful range query can leave them out and thereby
// demand that they stay untouched.
struct PropertyCase {
  const char* label;
  Op op;
  CameraProperty code;
  // Used by the double setter alone; rows for other operations put 0 here.
  double value;
  // Used by the text setter alone.
  const char* text;
  double answer;
  Calls written;  // feature writes, in order
  // For the range query: the three outputs (the caller's -7, -8, -9 when untouched).
  double low = -7, high = -8, step = -9;
};
// Makes the test framework print the row's label instead of its contents.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.label; }

// Inherits the setup, so every row starts with its own freshly opened camera and nothing carries
// over from the row before.
class PropertyTable : public PropertyTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyTable, ReachesItsFeature) {
  const PropertyCase& c = GetParam();
  // Values apart from the defaults, so that each getter shows which feature it read.
  sim.set_camera_int(16, "ExposureAuto", 2);
  // 16 is the handle of the first camera, the same number that appears in the logged feature
  // calls.
  sim.set_camera_int(16, "PreampGain", 3500);
  sim.set_camera_int(16, "AutoExposureTimeUpperLimit", 777);
  EXPECT_EQ(run(c.op, c.code, c.value, c.text), c.answer);
  EXPECT_EQ(printed, "");
  // The list must match in full and in order, so an extra write fails the row as surely as a
  // missing one.
  EXPECT_EQ(writes(), c.written);
  // Checked for every operation, so a getter or setter that disturbed the outputs would fail as
  // well.
  EXPECT_EQ(low, c.low);
  EXPECT_EQ(high, c.high);
  EXPECT_EQ(step, c.step);
}

using P = CameraProperty;
// An empty list, so a row that uses it fails as soon as any feature is written.
const Calls kNoWrite;

// Setters answer 0 on success and -2 for a code they do not set, apart from the -1 of a failed
// write. Exposure modes outside 0 to 2 become 0. A size is truncated and clamped but not rounded
// to the step of 128; only the centring offset is. Width 50 becomes 128, and (4096 - 128) / 2 =
// 1984 goes down to 1920. Height 768 gives (3072 - 768) / 2 = 1152, already a multiple. The offset
// is written as zero before the size and centred after it.
INSTANTIATE_TEST_SUITE_P(
    Codes, PropertyTable,
    ::testing::Values(
        // Getters: float "ExposureTime", enumerations "ExposureAuto" and "PreampGain",
        // integers "Width", "Height", "AutoExposureTimeUpperLimit"; the frame rate while the
        // enable is true (the simulator's default) is free run.
        PropertyCase{"GetExposure", Op::GetDouble, P::ExposureTime, 0, "", 20000.0, kNoWrite},
        PropertyCase{"GetExposureMode", Op::GetDouble, P::ExposureAuto, 0, "", 2.0, kNoWrite},
        PropertyCase{"GetGain", Op::GetDouble, P::Gain, 0, "", 3500.0, kNoWrite},
        PropertyCase{"GetWidth", Op::GetDouble, P::Width, 0, "", 1280.0, kNoWrite},
        PropertyCase{"GetHeight", Op::GetDouble, P::Height, 0, "", 1024.0, kNoWrite},
        PropertyCase{"GetRateFreeRun", Op::GetDouble, P::AcquisitionFrameRate, 0, "", -1.0,
                     kNoWrite},
        PropertyCase{"GetTarget", Op::GetDouble, P::AutoExposureTarget, 0, "", 777.0, kNoWrite},
        PropertyCase{"GetRateOut", Op::GetDouble, P::FrameRateOut, 0, "", 0.0, kNoWrite},
        PropertyCase{"GetPixelFormat", Op::GetDouble, P::PixelFormat, 0, "", 0.0, kNoWrite},
        PropertyCase{"GetBalanceRed", Op::GetDouble, P::BalanceRatioRed, 0, "", -1.0, kNoWrite},
        PropertyCase{"GetBalanceMode", Op::GetDouble, P::BalanceWhiteAuto, 0, "", -1.0, kNoWrite},
        PropertyCase{"GetNoRow", Op::GetDouble, P::TriggerMode, 0, "", 0.0, kNoWrite},

        // Setters, clamped to the camera's ranges.
        PropertyCase{"ExposureAboveRange",
                     Op::SetDouble,
                     P::ExposureTime,
                     5e6,
                     "",
                     0,
                     {"Float ExposureTime 1e+06"}},
        PropertyCase{"ExposureBelowRange",
                     Op::SetDouble,
                     P::ExposureTime,
                     2,
                     "",
                     0,
                     {"Float ExposureTime 10"}},
        PropertyCase{
            "ExposureModeThree", Op::SetDouble, P::ExposureAuto, 3, "", 0, {"Enum ExposureAuto 0"}},
        PropertyCase{"ExposureModeNegative",
                     Op::SetDouble,
                     P::ExposureAuto,
                     -1,
                     "",
                     0,
                     {"Enum ExposureAuto 0"}},
        PropertyCase{"ExposureModeContinuous",
                     Op::SetDouble,
                     P::ExposureAuto,
                     2,
                     "",
                     0,
                     {"Enum ExposureAuto 2"}},
        PropertyCase{
            "GainAboveRange", Op::SetDouble, P::Gain, 9000, "", 0, {"Int PreampGain 5000"}},
        PropertyCase{
            "GainTruncated", Op::SetDouble, P::Gain, 3000.7, "", 0, {"Int PreampGain 3000"}},
        // ((4096 - 4096) / 2) = 0.
        PropertyCase{"WidthAboveMaximum",
                     Op::SetDouble,
                     P::Width,
                     5000,
                     "",
                     0,
                     {"Int OffsetX 0", "Int Width 4096", "Int OffsetX 0"}},
        // (4096 - 1000) / 2 = 1548, down to a multiple of 128.
        PropertyCase{"WidthCentred",
                     Op::SetDouble,
                     P::Width,
                     1000.9,
                     "",
                     0,
                     {"Int OffsetX 0", "Int Width 1000", "Int OffsetX 1536"}},
        PropertyCase{"WidthBelowMinimum",
                     Op::SetDouble,
                     P::Width,
                     50,
                     "",
                     0,
                     {"Int OffsetX 0", "Int Width 128", "Int OffsetX 1920"}},
        PropertyCase{"HeightCentred",
                     Op::SetDouble,
                     P::Height,
                     768,
                     "",
                     0,
                     {"Int OffsetY 0", "Int Height 768", "Int OffsetY 1152"}},
        PropertyCase{"RateLimited",
                     Op::SetDouble,
                     P::AcquisitionFrameRate,
                     200,
                     "",
                     0,
                     {"Bool AcquisitionFrameRateEnable 0", "Float AcquisitionFrameRate 120"}},
        PropertyCase{"RateFreeRun",
                     Op::SetDouble,
                     P::AcquisitionFrameRate,
                     -1,
                     "",
                     0,
                     {"Bool AcquisitionFrameRateEnable 1"}},
        PropertyCase{"RateZeroFreeRun",
                     Op::SetDouble,
                     P::AcquisitionFrameRate,
                     0,
                     "",
                     0,
                     {"Bool AcquisitionFrameRateEnable 1"}},
        PropertyCase{"TargetBelowRange",
                     Op::SetDouble,
                     P::AutoExposureTarget,
                     50,
                     "",
                     0,
                     {"Int AutoExposureTimeUpperLimit 100"}},
        PropertyCase{"TargetTruncated",
                     Op::SetDouble,
                     P::AutoExposureTarget,
                     2500.9,
                     "",
                     0,
                     {"Int AutoExposureTimeUpperLimit 2500"}},
        PropertyCase{"SetTypeSmoth", Op::SetDouble, P::TypeSmoth, 1, "", -2, kNoWrite},
        PropertyCase{"SetPixelFormat", Op::SetDouble, P::PixelFormat, 1, "", -2, kNoWrite},
        PropertyCase{"SetBalanceRed", Op::SetDouble, P::BalanceRatioRed, 1, "", -2, kNoWrite},
        PropertyCase{"SetBalanceMode", Op::SetDouble, P::BalanceWhiteAuto, 1, "", -2, kNoWrite},
        PropertyCase{"SetNoRow", Op::SetDouble, P::TriggerMode, 1, "", -2, kNoWrite},

        // Integer getters.
        PropertyCase{"LongWidth", Op::GetLongLong, P::Width, 0, "", 1280, kNoWrite},
        PropertyCase{"LongHeight", Op::GetLongLong, P::Height, 0, "", 1024, kNoWrite},
        PropertyCase{"LongExposure", Op::GetLongLong, P::ExposureTime, 0, "", -1, kNoWrite},

        // Ranges.
        PropertyCase{"RangeExposure", Op::Range, P::ExposureTime, 0, "", 0, kNoWrite, 10, 1e6, 0},
        PropertyCase{"RangeGainFixed", Op::Range, P::Gain, 0, "", 0, kNoWrite, 2500, 5000, 500},
        PropertyCase{"RangeWidth", Op::Range, P::Width, 0, "", 0, kNoWrite, 128, 4096, 128},
        PropertyCase{"RangeHeight", Op::Range, P::Height, 0, "", 0, kNoWrite, 128, 3072, 128},
        PropertyCase{"RangeRate", Op::Range, P::AcquisitionFrameRate, 0, "", 0, kNoWrite, 1, 120,
                     0},
        PropertyCase{"RangeTarget", Op::Range, P::AutoExposureTarget, 0, "", 0, kNoWrite, 100, 1e6,
                     0},
        PropertyCase{"RangeNoRow", Op::Range, P::ExposureAuto, 0, "", 0, kNoWrite},
        PropertyCase{"RangeRateOut", Op::Range, P::FrameRateOut, 0, "", 0, kNoWrite},

        // Texts: the exposure modes by name through the double setter, the rest refused.
        PropertyCase{"TextOff", Op::SetText, P::ExposureAuto, 0, "Off", 0, {"Enum ExposureAuto 0"}},
        PropertyCase{
            "TextOnce", Op::SetText, P::ExposureAuto, 0, "Once", 0, {"Enum ExposureAuto 1"}},
        PropertyCase{"TextContinuous",
                     Op::SetText,
                     P::ExposureAuto,
                     0,
                     "Continuous",
                     0,
                     {"Enum ExposureAuto 2"}},
        PropertyCase{"TextUnknownMode", Op::SetText, P::ExposureAuto, 0, "continuous", -1,
                     kNoWrite},
        PropertyCase{"TextOtherCode", Op::SetText, P::PixelFormat, 0, "Mono8", -1, kNoWrite}),
    [](const auto& info) { return std::string(info.param.label); });

// Free run is told by the enable flag, not by the stored rate, so the getter has to look at the
// flag first.
TEST_F(PropertyTest, FreeRunReadsMinusOneUntilARateIsSet) {
  EXPECT_EQ(run(Op::SetDouble, P::AcquisitionFrameRate, 60), 0);
  // Setting 60 also switched the enable off, which is why the getter now reports the rate itself.
  EXPECT_EQ(run(Op::GetDouble, P::AcquisitionFrameRate), 60.0);
  sim.clear_log();
  EXPECT_EQ(run(Op::SetDouble, P::AcquisitionFrameRate, -1.0), 0);
  EXPECT_EQ(writes(), Calls{"Bool AcquisitionFrameRateEnable 1"});
  // Going back to free run leaves the stored 60 in the camera; the -1 that is read next comes from
  // the flag.
  EXPECT_EQ(sim.camera_float(16, "AcquisitionFrameRate"), 60.0);
  EXPECT_EQ(run(Op::GetDouble, P::AcquisitionFrameRate), -1.0);
}

// This property lives in cameraSetting, so it can be set even for indexes with no camera behind
// them.
TEST_F(PropertyTest, FrameRateOutNeverReachesTheCamera) {
  cameraSetting.FrameRateOut = 30;
  for (int32_t index : {0, 1, -1}) {
    EXPECT_EQ(run(Op::SetDouble, P::FrameRateOut, 12, "", index), 0);
    EXPECT_EQ(cameraSetting.FrameRateOut, 12);
    // Put back so that the next index has to store 12 itself and cannot pass on the value left by
    // the one before.
    cameraSetting.FrameRateOut = 30;
  }
  // The log is not cleared in the loop, so this covers all three indexes, reads as well as writes.
  EXPECT_TRUE(calls().empty());
}

TEST_F(PropertyTest, RefusedWritesAnswerMinusOne) {
  // The frame rate appears twice because it depends on two features: a positive rate writes
  // AcquisitionFrameRate, while -1 goes through AcquisitionFrameRateEnable. A refusal of either
  // has to reach the caller.
  struct {
    const char* feature;
    CameraProperty code;
    double value;
  } refused[] = {{"ExposureTime", P::ExposureTime, 100},
                 {"ExposureAuto", P::ExposureAuto, 1},
                 {"PreampGain", P::Gain, 3000},
                 {"Width", P::Width, 1000},
                 {"Height", P::Height, 1000},
                 {"AcquisitionFrameRate", P::AcquisitionFrameRate, 30},
                 {"AcquisitionFrameRateEnable", P::AcquisitionFrameRate, -1},
                 {"AutoExposureTimeUpperLimit", P::AutoExposureTarget, 500}};
  for (const auto& r : refused) {
    // For the sizes this refuses the size itself and not the offset, so the -1 shows that the
    // answer follows the size write.
    sim.refuse_writes(16, r.feature, 1);
    EXPECT_EQ(run(Op::SetDouble, r.code, r.value), -1) << r.feature;
    sim.refuse_writes(16, r.feature, 0);
    // The same value succeeds once writes are allowed again, which proves that the refusal and not
    // the value caused the -1.
    EXPECT_EQ(run(Op::SetDouble, r.code, r.value), 0) << r.feature;
  }
  // A camera without the feature, and one whose feature is of another kind.
  sim.remove_feature(16, "ExposureAuto");
  EXPECT_EQ(run(Op::SetText, P::ExposureAuto, 0, "Off"), -1);
  // Redefines the feature as a string, so the float calls for its value and range no longer fit
  // it.
  sim.define_feature(16, "ExposureTime", kSimString, 0, 1, 0, 1);
  EXPECT_EQ(run(Op::SetDouble, P::ExposureTime, 100), -1);
  EXPECT_EQ(run(Op::Range, P::ExposureTime), -1);
  // No earlier call in this test queried a range successfully, so the starting value is still
  // there.
  EXPECT_EQ(low, -7);
  // A closed camera answers nothing.
  ASSERT_EQ(quietly([] { CloseCXPCamera(0); }), "");
  EXPECT_EQ(run(Op::SetDouble, P::Width, 1000), -1);
  // The size range reads "WidthMax" through a call without a status: nothing to fail on.
  EXPECT_EQ(run(Op::Range, P::Width), 0);
}

TEST_F(PropertyTest, FailedRangeQueries) {
  // Without the float range the value goes out as it is; the camera keeps to its own range.
  sim.fail("KYFG_GetCameraValueFloatMaxMin", 0, kSimStatusFailure);
  // Normally 5e6 would be cut to 1e6 and accepted. Without the range it is sent unchanged and the
  // camera refuses it.
  EXPECT_EQ(run(Op::SetDouble, P::ExposureTime, 5e6), -1);
  // 500 lies within the camera's own range, so a missing range does not by itself make the setter
  // fail.
  EXPECT_EQ(run(Op::SetDouble, P::ExposureTime, 500), 0);
  EXPECT_EQ(run(Op::Range, P::ExposureTime), -1);
  EXPECT_EQ(run(Op::Range, P::AcquisitionFrameRate), -1);
  // Outputs are filled only after a successful query; on failure the caller's values remain.
  EXPECT_EQ(low, -7);
  EXPECT_EQ(high, -8);
  EXPECT_EQ(step, -9);
  // Gain is fixed, whatever the camera.
  EXPECT_EQ(run(Op::Range, P::Gain), 0);
  // The successful gain query has overwritten the three outputs, which is why low is set back to
  // -7 before the next failing one.
  EXPECT_EQ(low, 2500);
  EXPECT_EQ(high, 5000);
  EXPECT_EQ(step, 500);
  sim.fail("KYFG_GetCameraValueIntMaxMin", 0, kSimStatusFailure);
  low = -7;
  EXPECT_EQ(run(Op::Range, P::AutoExposureTarget), -1);
  EXPECT_EQ(low, -7);
}

TEST_F(PropertyTest, SizeWithoutRangeCentresOnAMaximumOfZero) {
  sim.fail("KYFG_GetCameraValueIntMaxMin", 0, kSimStatusFailure);
  // Starts from an offset other than zero, so the write of zero before the new width is a real
  // change.
  sim.set_camera_int(16, "OffsetX", 640);
  // The answer is 0 even though the offset written last is negative.
  EXPECT_EQ(run(Op::SetDouble, P::Width, 1000), 0);
  // (0 - 1000) / 2 / 128 * 128 = -384, written after the width.
  EXPECT_EQ(writes(), (Calls{"Int OffsetX 0", "Int Width 1000", "Int OffsetX -384"}));
  // With no range known, 1000 is passed on unclamped and the camera takes it.
  EXPECT_EQ(sim.camera_int(16, "Width"), 1000);
  // Unclamped: a width past the camera's range is refused by the camera.
  sim.clear_log();
  EXPECT_EQ(run(Op::SetDouble, P::Height, 9000), -1);
  // (0 - 9000) / 2 = -4500, and the integer division by 128 cuts toward zero to -35, giving -4480.
  // The offset is still written after the camera has refused the height, yet the answer stays -1.
  EXPECT_EQ(writes(), (Calls{"Int OffsetY 0", "Int Height 9000", "Int OffsetY -4480"}));
}

TEST_F(PropertyTest, ExceptionsArePrintedAndAnswerFailure) {
  // The exception stays set for this feature, so the getter, the setter and the range query below
  // all meet it. Each one catches it, prints its text without a line break and answers -1.
  sim.raise_on(16, "ExposureTime", kSimRaiseStandard, "link lost");
  EXPECT_EQ(run(Op::GetDouble, P::ExposureTime), -1.0);
  EXPECT_EQ(printed, "link lost");
  EXPECT_EQ(run(Op::SetDouble, P::ExposureTime, 100), -1);
  EXPECT_EQ(printed, "link lost");
  EXPECT_EQ(run(Op::Range, P::ExposureTime), -1);
  EXPECT_EQ(printed, "link lost");
  // An exception leaves the range outputs alone, just as a failed query does.
  EXPECT_EQ(low, -7);

  // Throws something that is not a standard exception and so has no text to print; a fixed message
  // takes its place.
  sim.raise_on(16, "Width", kSimRaiseOther, nullptr);
  EXPECT_EQ(run(Op::GetLongLong, P::Width), -1);
  EXPECT_EQ(printed, "Unknown exception");
  EXPECT_EQ(run(Op::SetDouble, P::Width, 1000), -1);
  EXPECT_EQ(printed, "Unknown exception");
  EXPECT_EQ(run(Op::GetDouble, P::Width), -1.0);

  sim.raise_on(16, "DeviceUserID", kSimRaiseStandard, "");
  EXPECT_EQ(run(Op::SetText, P::DeviceUserID, 0, "New"), -1);
  EXPECT_EQ(printed, "Unknown exception");
  // The rename did not go through, so the list is not marked for a rescan.
  EXPECT_FALSE(UpdateListCXPCam);

  // A probe by name that meets an exception answers the double setter's failure.
  sim.raise_on(16, "ExposureAuto", kSimRaiseStandard, "busy");
  EXPECT_EQ(run(Op::SetText, P::ExposureAuto, 0, "Off"), -1);
  EXPECT_EQ(printed, "busy");
}

TEST_F(PropertyTest, UnlistedCameraFailsWithoutTheLibrary) {
  // One camera is listed, at index 0, so these stand for one past the end, a negative index and
  // one far outside.
  for (int32_t index : {1, -1, 1000}) {
    EXPECT_EQ(run(Op::GetDouble, P::ExposureTime, 0, "", index), -1.0);
    EXPECT_EQ(run(Op::SetDouble, P::Width, 1000, "", index), -1);
    EXPECT_EQ(run(Op::GetLongLong, P::Height, 0, "", index), -1);
    EXPECT_EQ(run(Op::Range, P::Width, 0, "", index), -1);
    EXPECT_EQ(run(Op::SetText, P::DeviceUserID, 0, "x", index), -1);
    EXPECT_EQ(run(Op::SetText, P::ExposureAuto, 0, "Off", index), -1);
    // Codes that never reach a camera answer as always.
    EXPECT_EQ(run(Op::GetLongLong, static_cast<P>(20), 0, "", index), 15);
    EXPECT_EQ(run(Op::GetDouble, P::BalanceRatioGreen, 0, "", index), -1.0);
    EXPECT_EQ(run(Op::SetDouble, P::TypeSmoth, 1, "", index), -2);
    // The gain range is constant and needs no camera, so it succeeds where the width range fails.
    EXPECT_EQ(run(Op::Range, P::Gain, 0, "", index), 0);
    EXPECT_EQ(high, 5000);
  }
  // Holds over every call in the loop, so a bad index is caught before any library function is
  // reached.
  EXPECT_TRUE(calls().empty());
}

TEST_F(PropertyTest, NewNameMarksTheListForARescan) {
  EXPECT_EQ(run(Op::SetText, P::DeviceUserID, 0, "Line 7"), 0);
  EXPECT_EQ(writes(), Calls{"String DeviceUserID Line 7"});
  // The driver's own list takes the new name at once, without waiting for the rescan.
  EXPECT_EQ(CXP_Camera[0].name, "Line 7");
  // Tells the next LoadListCXPCam to scan the cameras again.
  EXPECT_TRUE(UpdateListCXPCam);
  sim.clear_log();
  int32_t listed = 0;
  quietly([&] { listed = LoadListCXPCam(); });
  EXPECT_EQ(listed, 1);
  const Calls log = calls();
  const auto sleep = std::find(log.begin(), log.end(), "sleep 5000");
  ASSERT_NE(sleep, log.end());
  // Searching from the sleep onward proves the order: the camera list is updated after the wait,
  // not merely at some point in the log.
  EXPECT_NE(std::find(sleep, log.end(), "KYFG_UpdateCameraList 100 4"), log.end());
  EXPECT_EQ(CXP_Camera[0].name, "Line 7");
  // The rescan clears the mark, so the refused rename below can be seen not to set it again.
  EXPECT_FALSE(UpdateListCXPCam);

  // A refused name changes nothing.
  ASSERT_EQ(quietly([] { OpenCXPCamera(0); }), "");
  sim.refuse_writes(16, "DeviceUserID", 1);
  EXPECT_EQ(run(Op::SetText, P::DeviceUserID, 0, "Line 8"), -1);
  // The listed name follows accepted writes only, so after a refusal it still agrees with the
  // camera.
  EXPECT_EQ(CXP_Camera[0].name, "Line 7");
  EXPECT_FALSE(UpdateListCXPCam);
}

// Goes through the general camera functions, which take the camera kind and the property code as
// plain integers, to show that they lead to this driver.
TEST_F(PropertyTest, TheDispatchReachesTheCamera) {
  constexpr int32_t kind = static_cast<int32_t>(CameraType::CoaXPress);
  EXPECT_EQ(GetCameraSettingDouble(kind, 0, static_cast<int32_t>(P::Width)), 1280.0);
  EXPECT_EQ(SetCameraSettingDouble(kind, 0, static_cast<int32_t>(P::Width), 1000), 0);
  // Reads back the width set just before through the other getter, so both getters and the setter
  // are shown to reach the same feature.
  EXPECT_EQ(GetCameraSettingLongLong(kind, 0, static_cast<int32_t>(P::Width)), 1000);
  // No integer setter for this kind: refused before the driver.
  sim.clear_log();
  EXPECT_EQ(SetCameraSettingLongLong(kind, 0, static_cast<int32_t>(P::Width), 640), -1);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace velk::test
