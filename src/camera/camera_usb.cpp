// The process-wide USB capture object.
#include "camera/camera.h"

namespace {

std::unique_ptr<velk::platform::usb::UsbCapture>& storage() {
  static std::unique_ptr<velk::platform::usb::UsbCapture> capture =
      velk::platform::usb::makeVideoCapture();
  return capture;
}

}  // namespace

velk::platform::usb::UsbCapture& CameraUSB() { return *storage(); }

std::unique_ptr<velk::platform::usb::UsbCapture> setCameraUSB(
    std::unique_ptr<velk::platform::usb::UsbCapture> capture) {
  velk::platform::ScopedLock pass(All_Pello);
  if (!capture) capture = velk::platform::usb::makeVideoCapture();
  // The previous object leaves through the return value, so a reference taken earlier from
  // CameraUSB() lasts only as long as the caller keeps it. Null installs a fresh default capture.
  storage().swap(capture);
  return capture;
}
