// The USB capture as the settings dialogs use it: each property call and the resolution
// change under the pass lock, so a frame pass never reads a capture being replaced.
#include <cstdio>
#include <cstdlib>
#include <opencv2/videoio.hpp>

#include "camera/camera.h"

using velk::platform::ScopedLock;

double usbCaptureGet(int property) {
  ScopedLock pass(All_Pello);
  return CameraUSB().get(property);
}

bool usbCaptureSet(int property, double value) {
  ScopedLock pass(All_Pello);
  return CameraUSB().set(property, value);
}

bool parseResolution(const std::string& entry, int32_t& width, int32_t& height) {
  size_t x = entry.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= entry.size()) return false;
  auto number = [](const std::string& digits, int32_t& out) {
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out = std::atoi(digits.c_str());
    return out > 0;
  };
  return number(entry.substr(0, x), width) && number(entry.substr(x + 1), height);
}

bool changeUsbResolution(const std::string& entry) {
  int32_t width = 0, height = 0;
  // The list comes from the settings file: a broken entry stops nothing.
  if (!parseResolution(entry, width, height)) {
    std::printf("Resolution not valid: %s\n", entry.c_str());
    return false;
  }
  CamSeting& c = cameraSetting;
  {
    ScopedLock pass(All_Pello);
    c.streaming = false;
  }
  velk::platform::sleepMs(200);
  {
    // Release and reopen in one hold of the pass lock.
    ScopedLock pass(All_Pello);
    velk::platform::usb::UsbCapture& cam = CameraUSB();
    try {
      cam.release();
      c.WidthFrame = width;
      c.HeightFrame = height;
      if (Kestrum) CheckKestrumID(c.cameraIndex);
      cam.open(c.cameraIndex, USBCameraAPI, {});
      cam.set(cv::CAP_PROP_FRAME_WIDTH, width);
      cam.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    } catch (...) {
    }
  }
  velk::platform::sleepMs(200);
  double readWidth = 0, readHeight = 0;
  {
    ScopedLock pass(All_Pello);
    c.streaming = true;
    try {
      readWidth = CameraUSB().get(cv::CAP_PROP_FRAME_WIDTH);
      readHeight = CameraUSB().get(cv::CAP_PROP_FRAME_HEIGHT);
    } catch (...) {
    }
  }
  std::printf("Resolution: %g x %g\n", readWidth, readHeight);
  return true;
}
