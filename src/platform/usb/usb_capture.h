// The capture object behind the USB camera: the calls the library makes on it, so tests can
// script a camera and real devices open through V4L2.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

namespace velk::platform::usb {

class UsbCapture {
 public:
  virtual ~UsbCapture() = default;
  // Opens the device of this index in the USB device list (see video_devices.h). The
  // backend id and open parameters are the stored ones; on this platform real devices
  // always open through V4L2 and virtual ones through whatever backend reads their source.
  virtual bool open(int index, int apiPreference, const std::vector<int>& params) = 0;
  virtual bool isOpened() const = 0;
  virtual void release() = 0;
  virtual bool read(cv::Mat& image) = 0;
  virtual bool set(int propId, double value) = 0;
  virtual double get(int propId) const = 0;
};

// The real capture over cv::VideoCapture, its values translated for V4L2 (v4l2_values.h).
std::unique_ptr<UsbCapture> makeVideoCapture();

}  // namespace velk::platform::usb
