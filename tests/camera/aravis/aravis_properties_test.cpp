// GigE camera properties over Aravis with the simulated camera on 127.0.0.1: sizes and their
// ranges, pixel format and the Bayer stream it gives, frame rate, trigger, the network codes
// from the bootstrap registers, and the features the simulated camera lacks.
#include <gtest/gtest.h>

#include "camera/aravis/fake_camera.h"
#include "camera/gige/gige.h"
#include "core/core.h"

namespace velk::test {
namespace {

using P = CameraProperty;

// Reads and writes camera features through the driver's numeric, integer and text calls and checks
// both the values and the status codes against a simulated camera. SetUp finds the camera by
// serial among those listed, and tests call open() before using features that need a connection.
// In the answers, -1 is a refused value or a grab without a frame, -2 a feature not available now
// and -3 one the camera lacks. The offset helpers take gigeDriverLock themselves, so they are
// called with it free.
class AravisPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = cameraSetting;
    savedFormat_ = PixelFormatCam;
    cameraSetting.BufferSize = 4;
    cameraSetting.TriggerMode = false;
    cameraSetting.streaming = false;
    ASSERT_TRUE(fake.running()) << fake.error();
    testing::internal::CaptureStdout();
    const int32_t n = LoadListGigECam();
    testing::internal::GetCapturedStdout();
    for (int32_t i = 0; i < n; ++i)
      if (GetGigECameraSettingString(i, P::SerialNumber) == fake.serial()) index = i;
    ASSERT_GE(index, 0);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    // TearDown also runs after a fatal failure in SetUp, when the index may still be -1.
    if (index >= 0) StopGigECamera(index);
    testing::internal::GetCapturedStdout();
    {
      // The lock covers only this block and is free again before the wait for the workers, which
      // might need it. The fake is a member and outlives TearDown, so its camera is still there
      // while the pointers are dropped.
      platform::ScopedLock hold(gigeDriverLock);
      for (auto& slot : MyCameraList) slot.reset();
      pStreamSource.reset();
      g_pEventSubscribe.reset();
    }
    // Comes before the globals are put back, so no worker is still busy with the record while it
    // changes.
    platform::waitWorkersIdle(std::chrono::seconds(10));
    cameraSetting = saved_;
    PixelFormatCam = savedFormat_;
  }
  void open() {
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenGigECamera(index), 0);
    testing::internal::GetCapturedStdout();
  }
  // Reads the camera's node directly, independent of the property calls under test. ADD_FAILURE is
  // used because an ASSERT cannot stand in a function that returns a value.
  int64_t offsetX() {
    platform::ScopedLock hold(gigeDriverLock);
    auto node = MyCameraList[index]->createIntNode("OffsetX");
    int64_t v = -1;
    if (!node || node->getValue(v) != 0) ADD_FAILURE() << "OffsetX does not read";
    return v;
  }
  void setOffsetX(int64_t v) {
    platform::ScopedLock hold(gigeDriverLock);
    auto node = MyCameraList[index]->createIntNode("OffsetX");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->setValue(v), 0);
  }

  FakeGvCamera fake;
  int32_t index = -1;

 private:
  CamSeting saved_{};
  std::string savedFormat_;
};

TEST_F(AravisPropertyTest, SizesOffsetsAndRanges) {
  // Not connected: the features are there but not available.
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::Width), -2.0);
  open();
  double lo = 0, hi = 0, inc = 0;
  // Not zero, so that the check after the range query can tell a restored offset from one left at
  // 0.
  setOffsetX(8);
  EXPECT_EQ(GetGigECaneraSettingMinMaxInc(index, P::Width, lo, hi, inc), 0);
  EXPECT_EQ(offsetX(), 8);  // put back after the range was read at 0
  EXPECT_GE(lo, 1);
  EXPECT_GT(hi, 1000);
  EXPECT_GE(inc, 1);
  // Kept aside because the height query overwrites hi.
  const double widthMax = hi;
  EXPECT_EQ(GetGigECaneraSettingMinMaxInc(index, P::Height, lo, hi, inc), 0);
  EXPECT_GT(hi, 700);

  EXPECT_EQ(SetGigECameraSettingDouble(index, P::Width, 1000), 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::Width), 1000);
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::Width), 1000.0);
  // The offset sits at the centre of its range, on its increment.
  {
    platform::ScopedLock hold(gigeDriverLock);
    auto node = MyCameraList[index]->createIntNode("OffsetX");
    int64_t max = 0, step = 1;
    ASSERT_EQ(node->getMaxVal(max), 0);
    ASSERT_EQ(node->getIncrement(step), 0);
    int64_t v = -1;
    ASSERT_EQ(node->getValue(v), 0);
    // Half the maximum, rounded down to a multiple of the step: with a maximum of 1048 and a step
    // of 8, 524 loses its remainder of 4 and becomes 520.
    EXPECT_EQ(v, max / 2 - (max / 2) % step);
    // Without this, a maximum of 0 would satisfy the formula and show nothing about centring.
    EXPECT_GT(v, 0);
  }
  // Rounded to the nearest whole number; cutting off the fraction would give 700.
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::Height, 700.6), 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::Height), 701);
  // Beyond the range: the maximum.
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::Width, 1e9), 0);
  // widthMax was read with the offset at 0, and the offset was above 0 just before this write.
  // Reaching the full width means the offset no longer takes anything from it.
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::Width), widthMax);
}

TEST_F(AravisPropertyTest, PixelFormatAndTheBayerStream) {
  open();
  EXPECT_EQ(SetGigECameraSettingString(index, P::PixelFormat, "Mono8"), 0);
  EXPECT_EQ(GetGigECameraSettingString(index, P::PixelFormat), "Mono8");
  // The request succeeds although the camera ends up in a Bayer format, so reading the format back
  // does not return the name that was set.
  EXPECT_EQ(SetGigECameraSettingString(index, P::PixelFormat, "BGR8"), 0);
  EXPECT_EQ(GetGigECameraSettingString(index, P::PixelFormat), "BayerBG8");

  PixelFormatCam = "BGR8";
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartGigECamera(index), ReturnCode::Ok);
  uint32_t format = 0;
  {
    platform::ScopedLock hold(gigeDriverLock);
    std::shared_ptr<platform::genicam::Frame> frame;
    // Takes a frame straight from the stream to see the format as sent; the grab further down
    // returns the converted three-channel image.
    ASSERT_EQ(pStreamSource->getFrame(frame, 2000), 0);
    format = frame->getImagePixelFormat();
  }
  cv::Mat image;
  int32_t grabbed = GrabGigEFrame(image);
  if (grabbed != 0) grabbed = GrabGigEFrame(image);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(format, platform::genicam::kPixelBayerBG8);
  ASSERT_EQ(grabbed, 0);
  EXPECT_EQ(image.type(), CV_8UC3);
  EXPECT_EQ(image.size(), cv::Size(512, 512));
}

TEST_F(AravisPropertyTest, FrameRateThroughAcquisitionFrameRate) {
  open();
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::AcquisitionFrameRate), 25.0);
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::AcquisitionFrameRate, 12.5), 0);
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::AcquisitionFrameRate), 12.5);
  // The rate has no increment to report, and the odd starting value shows that the query leaves
  // inc alone.
  double lo = 0, hi = 0, inc = -9;
  EXPECT_EQ(GetGigECaneraSettingMinMaxInc(index, P::AcquisitionFrameRate, lo, hi, inc), 0);
  EXPECT_LT(lo, 12.5);
  EXPECT_GT(hi, 12.5);
  EXPECT_EQ(inc, -9);
  // A rate outside the camera's range is refused and leaves the rate as it was.
  for (double refused : {hi * 1000, lo / 1000})
    EXPECT_EQ(SetGigECameraSettingDouble(index, P::AcquisitionFrameRate, refused), -1) << refused;
  // Differs from Width, where a value beyond the range ends at the maximum instead of being
  // refused.
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::AcquisitionFrameRate), 12.5);
}

TEST_F(AravisPropertyTest, SoftwareTriggerHoldsFramesUntilExecuted) {
  open();
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::TriggerSource, 1), -1);  // no Line1
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::TriggerSource, 0), 0);
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::TriggerMode, 1), 0);
  // Set in the host's record as well as in the camera, and before the start.
  cameraSetting.TriggerMode = true;
  testing::internal::CaptureStdout();
  ASSERT_EQ(StartGigECamera(index), ReturnCode::Ok);
  cv::Mat image;
  // Nothing has triggered the camera yet, so both grabs run out without a frame. In this mode that
  // is normal and must not be reported as a missed frame.
  EXPECT_EQ(GrabGigEFrame(image), -1);
  EXPECT_EQ(GrabGigEFrame(image), -1);
  const std::string quietGrabs = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quietGrabs.find("miss frame"), std::string::npos) << quietGrabs;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Software_trigger_execute(index), 0);
  EXPECT_EQ(GrabGigEFrame(image), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(AravisPropertyTest, NetworkCodesFromTheBootstrapRegisters) {
  open();
  // 192 * 16777216 + 168 * 65536 + 100 * 256 + 200. The sum is above 2147483647, so a signed
  // 32-bit integer could not carry it.
  const int64_t address = 3232261320;  // 192.168.100.200: 15 characters
  EXPECT_EQ(SetGigECameraSettingLongLong(index, P::GevPersistentIPAddress, address), 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentIPAddress), address);
  EXPECT_EQ(GetGigECameraSettingString(index, P::GevPersistentIPAddress), "192.168.100.200");
  EXPECT_EQ(SetGigECameraSettingLongLong(index, P::GevPersistentSubnetMask, 4294901760), 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentSubnetMask), 4294901760);
  EXPECT_EQ(GetGigECameraSettingString(index, P::GevPersistentSubnetMask), "255.255.0.0");
  for (P code : {P::GevCurrentIPConfigurationDHCP, P::GevCurrentIPConfigurationPersistentIP}) {
    // Goes to 1 and back to 0, so the test does not depend on how the flag stood at first.
    EXPECT_EQ(SetGigECameraSettingLongLong(index, code, 1), 0);
    EXPECT_EQ(GetGigECameraSettingLongLong(index, code), 1);
    EXPECT_EQ(SetGigECameraSettingLongLong(index, code, 0), 0);
    EXPECT_EQ(GetGigECameraSettingLongLong(index, code), 0);
  }
  // Switched on again after the loop left it at 0, so the read after closing shows that the camera
  // itself kept the value.
  EXPECT_EQ(SetGigECameraSettingLongLong(index, P::GevCurrentIPConfigurationDHCP, 1), 0);
  EXPECT_EQ(SetGigECameraSettingString(index, P::DeviceUserID, "line-3"), 0);
  EXPECT_EQ(GetGigECameraSettingString(index, P::DeviceUserID), "line-3");

  // A camera that is not open is connected for the call and let go after it.
  testing::internal::CaptureStdout();
  ASSERT_EQ(CloseGigECamera(index), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentIPAddress), address);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevCurrentIPConfigurationDHCP), 1);
  EXPECT_EQ(SetGigECameraSettingLongLong(index, P::GevPersistentSubnetMask, 4294967040), 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentSubnetMask), 4294967040);
  // Neither the reads nor the write above left the connection open.
  EXPECT_FALSE(MyCameraList[index]->isConnected());
  // The string getter does not connect.
  EXPECT_EQ(GetGigECameraSettingString(index, P::GevPersistentIPAddress), std::string(1, '\xFE'));
}

TEST_F(AravisPropertyTest, FeaturesTheCameraLacks) {
  open();
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::ExposureTime), -3.0);
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::ExposureTime, 1000), -3);
  EXPECT_EQ(GetGigECameraSettingDouble(index, P::Gain), -3.0);
  EXPECT_EQ(SetGigECameraSettingDouble(index, P::Gain, 2), -3);
  // 0xFD is -3 in the same way: the feature is missing.
  EXPECT_EQ(GetGigECameraSettingString(index, P::BalanceWhiteAuto), std::string(1, '\xFD'));
  EXPECT_EQ(SetGigECameraSettingString(index, P::BalanceWhiteAuto, "Off"), -3);
  // Distinct starting values, so that an output written despite the error would show.
  double lo = -7, hi = -8, inc = -9;
  EXPECT_EQ(GetGigECaneraSettingMinMaxInc(index, P::Gain, lo, hi, inc), -3);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, -8);
}

}  // namespace
}  // namespace velk::test
