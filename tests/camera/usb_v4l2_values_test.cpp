// USB property values between the meaning the camera manager gives them and what OpenCV's V4L2
// backend takes: each value written, what reaches the capture, and each value read back.
#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include "platform/usb/usb_camera_sdk.h"
#include "platform/usb/v4l2_values.h"
#include "support/fake_usb_capture.h"

namespace velk::test {
namespace {

constexpr int kDirectShow = static_cast<int>(platform::usb::USBCameraSDK::DirectShow);
constexpr int kMediaFoundation = static_cast<int>(platform::usb::USBCameraSDK::MediaFoundation);

struct ValueCase {
  int api;
  int prop;
  double windows;
  double v4l2;
};

// The capture under test over a fake that says it opened through `backend`.
struct Translated {
  explicit Translated(int api, int backend = cv::CAP_V4L2) {
    auto owned = std::make_unique<FakeUsbCapture>();
    fake = owned.get();
    fake->values[cv::CAP_PROP_BACKEND] = backend;
    capture = platform::usb::withV4l2Values(std::move(owned));
    capture->open(0, api, {});
  }
  FakeUsbCapture* fake;
  std::unique_ptr<platform::usb::UsbCapture> capture;
};

TEST(UsbV4l2Values, WritesReachTheCaptureInV4l2Terms) {
  const ValueCase cases[] = {
      // Auto exposure: on (3.0, 1.0) is aperture priority (3), off (0.25, 0.0, -1.0) manual (1).
      {kDirectShow, cv::CAP_PROP_AUTO_EXPOSURE, 3.0, 3},
      {kDirectShow, cv::CAP_PROP_AUTO_EXPOSURE, 0.25, 1},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, 1.0, 3},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, 0.0, 1},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, -1.0, 1},
      // Exposure 2^e seconds in 100 us units, at least 1.
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -5.0, 313},
      {kMediaFoundation, cv::CAP_PROP_EXPOSURE, -2.0, 2500},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, 0.0, 10000},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -13.0, 1},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -5.5, 221},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, 20000.0, 2147483647},
      // Device units on both sides, truncated as the Windows backends do.
      {kDirectShow, cv::CAP_PROP_GAIN, 4.6, 4},
      {kMediaFoundation, cv::CAP_PROP_FOCUS, 350.0, 350},
      // Autofocus and automatic white balance are on or off.
      {kDirectShow, cv::CAP_PROP_AUTOFOCUS, 1.0, 1},
      {kDirectShow, cv::CAP_PROP_AUTOFOCUS, 2.0, 0},
      {kMediaFoundation, cv::CAP_PROP_AUTOFOCUS, 2.0, 1},
      {kMediaFoundation, cv::CAP_PROP_AUTOFOCUS, 0.0, 0},
      {kMediaFoundation, cv::CAP_PROP_AUTO_WB, 1.0, 1},
      // Frame rate and size mean the same.
      {kMediaFoundation, cv::CAP_PROP_FPS, 30.0, 30},
      {kMediaFoundation, cv::CAP_PROP_FRAME_WIDTH, 1280.0, 1280},
  };
  for (const ValueCase& c : cases) {
    Translated t(c.api);
    t.capture->set(c.prop, c.windows);
    ASSERT_FALSE(t.fake->writes.empty());
    EXPECT_EQ(t.fake->writes.back(), std::make_pair(c.prop, c.v4l2))
        << "api " << c.api << " property " << c.prop << " value " << c.windows;
  }
}

TEST(UsbV4l2Values, ReadsComeBackInTheStoredBackendsTerms) {
  const ValueCase cases[] = {
      {kDirectShow, cv::CAP_PROP_AUTO_EXPOSURE, 3.0, 3},
      {kDirectShow, cv::CAP_PROP_AUTO_EXPOSURE, 3.0, 0},  // full auto counts as on
      {kDirectShow, cv::CAP_PROP_AUTO_EXPOSURE, 0.25, 1},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, 1.0, 2},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, 0.0, 1},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -5.0, 313},
      {kMediaFoundation, cv::CAP_PROP_EXPOSURE, -2.0, 2500},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -5.5, 221},
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -10.0, 10},
      // The focus control's flags under DirectShow: 1 automatic, 2 manual.
      {kDirectShow, cv::CAP_PROP_AUTOFOCUS, 1.0, 1},
      {kDirectShow, cv::CAP_PROP_AUTOFOCUS, 2.0, 0},
      {kMediaFoundation, cv::CAP_PROP_AUTOFOCUS, 0.0, 0},
      {kMediaFoundation, cv::CAP_PROP_GAIN, 7.0, 7},
      // A failed read stays the failure every backend answers.
      {kDirectShow, cv::CAP_PROP_EXPOSURE, -1.0, -1},
      {kMediaFoundation, cv::CAP_PROP_AUTO_EXPOSURE, -1.0, -1},
  };
  for (const ValueCase& c : cases) {
    Translated t(c.api);
    t.fake->values[c.prop] = c.v4l2;
    EXPECT_EQ(t.capture->get(c.prop), c.windows)
        << "api " << c.api << " property " << c.prop << " V4L2 value " << c.v4l2;
  }
}

TEST(UsbV4l2Values, ACaptureOfAnotherBackendKeepsTheValues) {
  Translated t(kDirectShow, cv::CAP_IMAGES);
  t.capture->set(cv::CAP_PROP_EXPOSURE, -5.0);
  EXPECT_EQ(t.fake->writes.back(), std::make_pair(int(cv::CAP_PROP_EXPOSURE), -5.0));
  t.fake->values[cv::CAP_PROP_AUTO_EXPOSURE] = 1;
  EXPECT_EQ(t.capture->get(cv::CAP_PROP_AUTO_EXPOSURE), 1.0);
}

}  // namespace
}  // namespace velk::test
