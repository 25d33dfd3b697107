// The drivers below the camera manager, reached through interfaces so tests can stand in
// for cameras of every kind.
#pragma once

#include <cstdint>
#include <string>

#include "api/velk_api.h"
#include "camera/camera.h"
#include "platform/usb/device_enumerators.h"

namespace velk::camera {

// The list-and-acquisition calls of one camera kind (GigE or CoaXPress).
class KindDriver {
 public:
  virtual ~KindDriver() = default;
  virtual int32_t loadList() = 0;
  virtual int32_t open(int32_t index) = 0;
  virtual int32_t close(int32_t index) = 0;
  virtual ReturnCode start(int32_t index) = 0;
  virtual ReturnCode stop(int32_t index) = 0;
  virtual ReturnCode exit(int32_t index) = 0;
  virtual int32_t applySettings(int32_t index) = 0;
  virtual int32_t applySettingsLight(int32_t index) = 0;
  virtual int32_t softwareTrigger(int32_t index) = 0;
  virtual std::string getString(int32_t index, CameraProperty property) = 0;
};

// The driver of a kind (GigE or CoaXPress); null for the other kinds.
KindDriver* kindDriver(CameraType type);
// Installs a driver for GigE or CoaXPress (null restores the real one); returns the previous.
KindDriver* setKindDriver(CameraType type, KindDriver* driver);

// The USB enumerator that a USBCameraAPI value selects: USBCameraSDK::DirectShow the
// DirectShow-like one, any other the Media-Foundation-like one.
platform::usb::VideoDeviceEnumerator& usbEnumerator(int32_t api);
// Installs enumerators (null restores the real one).
void setUsbEnumerators(platform::usb::VideoDeviceEnumerator* directShow,
                       platform::usb::VideoDeviceEnumerator* mediaFoundation);

}  // namespace velk::camera
