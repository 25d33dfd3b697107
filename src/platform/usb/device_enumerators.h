// The two USB video device enumerators: an ordered map from device index to device record,
// the index being the one the USB capture opens.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/usb/video_devices.h"

namespace velk::platform::usb {

struct Device {
  int32_t id = 0;
  std::string devicePath;
  std::string deviceName;
};

using DeviceMap = std::map<int32_t, Device>;

// What the camera manager asks of an enumerator.
class VideoDeviceEnumerator {
 public:
  virtual ~VideoDeviceEnumerator() = default;
  virtual DeviceMap getVideoDevicesMap() = 0;
};

// Device categories / source types the enumerators know.
enum class DeviceCategory { VideoInput, AudioInput };

// DirectShow-like: name from the description (the USB product string), else the friendly
// name (the node's own name); devices without a name or a path are skipped and take no index.
class DeviceEnumerator : public VideoDeviceEnumerator {
 public:
  explicit DeviceEnumerator(VideoDeviceSource* source = nullptr) : source_(source) {}
  DeviceMap getVideoDevicesMap() override { return getDevicesMap(DeviceCategory::VideoInput); }
  DeviceMap getDevicesMap(DeviceCategory category);

 private:
  VideoDeviceSource* source_;
};

namespace msmf {

using Device = usb::Device;

// Media-Foundation-like: name from the friendly name (the USB product string); sources
// without it or without a symbolic link are skipped and take no index.
class DeviceEnumerator : public VideoDeviceEnumerator {
 public:
  explicit DeviceEnumerator(VideoDeviceSource* source = nullptr) : source_(source) {}
  DeviceMap getVideoDevicesMap() override { return getDevicesMap(DeviceCategory::VideoInput); }
  DeviceMap getDevicesMap(DeviceCategory sourceType);

 private:
  VideoDeviceSource* source_;
};

}  // namespace msmf

// The source the capture opens for a device index of the enumerator that `api` selects
// (USBCameraSDK::DirectShow the DirectShow-like one, anything else the Media-Foundation-like one);
// empty when there is no such device.
RawVideoDevice deviceForIndex(int api, int index);

}  // namespace velk::platform::usb
