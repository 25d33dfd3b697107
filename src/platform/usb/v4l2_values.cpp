#include "platform/usb/v4l2_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/videoio.hpp>

#include "platform/usb/usb_camera_sdk.h"

namespace velk::platform::usb {

namespace {

// V4L2_CID_EXPOSURE_AUTO menu entries.
constexpr double kV4l2ExposureManual = 1;
constexpr double kV4l2ExposureAperturePriority = 3;
// V4L2_CID_EXPOSURE_ABSOLUTE counts 100 us.
constexpr double kV4l2ExposureUnitsPerSecond = 10000;

// Auto exposure: the Windows values for on are 3.0 (DirectShow) and 1.0 (Media Foundation),
// for off 0.25, 0.0 and -1.0; the middle splits them.
bool autoExposureOn(double windowsValue) { return windowsValue > 0.5; }

// Exposure e is 2^e seconds: -5 is 1/32 s, 312.5 V4L2 units.
double exposureUnits(double e) {
  const double units = std::round(std::exp2(e) * kV4l2ExposureUnitsPerSecond);
  if (!(units >= 1)) return 1;  // also a value that is not a number
  return std::min(units, static_cast<double>(std::numeric_limits<int32_t>::max()));
}

// The V4L2 units back as a power of two: the value with the fewest decimals (0, 1 or 2, the
// settings dialog's resolution) that gives the same units, so -5 written reads -5 again.
double exposurePower(double units) {
  const double exact = std::log2(units / kV4l2ExposureUnitsPerSecond);
  for (double scale : {1.0, 10.0, 100.0}) {
    const double candidate = std::round(exact * scale) / scale;
    if (exposureUnits(candidate) == units) return candidate;
  }
  return exact;
}

}  // namespace

double toV4l2(int api, int propId, double value) {
  switch (propId) {
    case cv::CAP_PROP_AUTO_EXPOSURE:
      return autoExposureOn(value) ? kV4l2ExposureAperturePriority : kV4l2ExposureManual;
    case cv::CAP_PROP_EXPOSURE:
      return exposureUnits(value);
    case cv::CAP_PROP_AUTOFOCUS:
      // DirectShow turns autofocus on for a value that rounds to 1, Media Foundation for any
      // value but 0.
      return (isDirectShow(api) ? std::lround(value) == 1 : value != 0) ? 1 : 0;
    case cv::CAP_PROP_AUTO_WB:
      return value != 0 ? 1 : 0;
    case cv::CAP_PROP_GAIN:
    case cv::CAP_PROP_FOCUS:
      // Device units on both sides; the Windows backends truncate where V4L2 rounds.
      return std::trunc(value);
    default:
      // Frame size and rate mean the same on both sides.
      return value;
  }
}

double fromV4l2(int api, int propId, double value) {
  if (value == -1) return value;
  const bool directShow = isDirectShow(api);
  switch (propId) {
    case cv::CAP_PROP_AUTO_EXPOSURE:
      // Manual is off; auto, shutter and aperture priority are all on.
      if (value == kV4l2ExposureManual) return directShow ? 0.25 : 0.0;
      return directShow ? 3.0 : 1.0;
    case cv::CAP_PROP_EXPOSURE:
      return value > 0 ? exposurePower(value) : value;
    case cv::CAP_PROP_AUTOFOCUS:
      // DirectShow reads the focus control's flags: 1 automatic, 2 manual.
      if (value != 0) return 1.0;
      return directShow ? 2.0 : 0.0;
    default:
      return value;
  }
}

namespace {

class V4l2Values : public UsbCapture {
 public:
  explicit V4l2Values(std::unique_ptr<UsbCapture> capture) : capture_(std::move(capture)) {}

  bool open(int index, int apiPreference, const std::vector<int>& params) override {
    api_ = apiPreference;
    const bool opened = capture_->open(index, apiPreference, params);
    v4l2_ = opened && capture_->get(cv::CAP_PROP_BACKEND) == static_cast<double>(cv::CAP_V4L2);
    return opened;
  }
  bool isOpened() const override { return capture_->isOpened(); }
  void release() override { capture_->release(); }
  bool read(cv::Mat& image) override { return capture_->read(image); }
  bool set(int propId, double value) override {
    return capture_->set(propId, v4l2_ ? toV4l2(api_, propId, value) : value);
  }
  double get(int propId) const override {
    const double value = capture_->get(propId);
    return v4l2_ ? fromV4l2(api_, propId, value) : value;
  }

 private:
  std::unique_ptr<UsbCapture> capture_;
  int api_ = 0;
  bool v4l2_ = false;
};

}  // namespace

std::unique_ptr<UsbCapture> withV4l2Values(std::unique_ptr<UsbCapture> capture) {
  return std::make_unique<V4l2Values>(std::move(capture));
}

}  // namespace velk::platform::usb
