/*
 * Numbers the video devices of a source and turns such a number back into its device. Both
 * directions filter through acceptedDevices, so they agree on an index while the source reports
 * the same devices in the same order. No list is kept between calls, so a device added or removed
 * in between can shift the indexes.
 */
#include "platform/usb/device_enumerators.h"

#include "platform/usb/usb_camera_sdk.h"

namespace velk::platform::usb {

namespace {

enum class Naming { DirectShow, MediaFoundation };

std::string deviceName(Naming naming, const RawVideoDevice& d) {
  // With one unnamed device ahead of a named one, the named one gets index 1 here but 0 under
  // MediaFoundation.
  if (naming == Naming::DirectShow && d.productName.empty()) return d.nodeName;
  return d.productName;
}

// The devices an enumerator accepts, in the system's order: one that lacks a name or a path
// is skipped and takes no index.
std::vector<RawVideoDevice> acceptedDevices(Naming naming, VideoDeviceSource* source) {
  std::vector<RawVideoDevice> accepted;
  VideoDeviceSource& devices = source ? *source : currentVideoDevices();
  for (RawVideoDevice& raw : devices.devices()) {
    if (deviceName(naming, raw).empty() || raw.devicePath.empty()) continue;
    accepted.push_back(std::move(raw));
  }
  return accepted;
}

DeviceMap numberDevices(Naming naming, VideoDeviceSource* source) {
  DeviceMap map;
  try {
    for (const RawVideoDevice& raw : acceptedDevices(naming, source)) {
      // The map's size before insertion gives consecutive indexes from 0.
      int32_t index = static_cast<int32_t>(map.size());
      map[index] = Device{index, raw.devicePath, deviceName(naming, raw)};
    }
  } catch (...) {
    // An enumeration failure is an empty list.
    map.clear();
  }
  return map;
}

}  // namespace

DeviceMap DeviceEnumerator::getDevicesMap(DeviceCategory category) {
  if (category != DeviceCategory::VideoInput) return {};
  return numberDevices(Naming::DirectShow, source_);
}

namespace msmf {

DeviceMap DeviceEnumerator::getDevicesMap(DeviceCategory sourceType) {
  if (sourceType != DeviceCategory::VideoInput) return {};
  return numberDevices(Naming::MediaFoundation, source_);
}

}  // namespace msmf

RawVideoDevice deviceForIndex(int api, int index) {
  if (index < 0) return {};
  // Unlike numberDevices, this lets an enumeration exception reach the caller.
  std::vector<RawVideoDevice> accepted =
      acceptedDevices(isDirectShow(api) ? Naming::DirectShow : Naming::MediaFoundation, nullptr);
  // With two accepted devices, index 2 gives an empty record.
  if (static_cast<size_t>(index) >= accepted.size()) return {};
  return accepted[static_cast<size_t>(index)];
}

}  // namespace velk::platform::usb
