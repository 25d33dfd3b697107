// The property values of a USB camera as the camera manager, its settings files and dialogs
// speak them (the Windows capture backends' meaning: exposure as a power of two in seconds,
// auto exposure 3.0 / 1.0 on and 0.25 / 0.0 off) turned into what OpenCV's V4L2 backend
// passes to the driver, and back.
#pragma once

#include <memory>

#include "platform/usb/usb_capture.h"

namespace velk::platform::usb {

// The value a write of `windowsValue` to property `propId` becomes for V4L2, for the stored
// backend id `api` (a USBCameraSDK value; anything but DirectShow means Media Foundation).
double toV4l2(int api, int propId, double windowsValue);
// The value a V4L2 read becomes in the stored backend's meaning. A failed read (-1) stays -1,
// as every backend of OpenCV answers it.
double fromV4l2(int api, int propId, double v4l2Value);

// Wraps a capture: when what it opened is OpenCV's V4L2 backend, every value written or read
// goes through toV4l2 and fromV4l2; any other backend (a virtual camera's file) is left alone.
std::unique_ptr<UsbCapture> withV4l2Values(std::unique_ptr<UsbCapture> capture);

}  // namespace velk::platform::usb
