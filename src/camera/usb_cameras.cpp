// The USB camera list and the scanner device check.
#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_drivers.h"

using velk::platform::usb::DeviceMap;

bool hasKestrumId(const std::string& path) {
  // The last character read is at offset 24: eight from 8 to 15, a separator at 16, then eight
  // from 17. The comparison below is case-sensitive.
  if (path.size() < 25) return false;
  std::string vid = path.substr(8, 8);
  std::string pid = path.substr(17, 8);
  return (vid == "vid_eb1a" && pid == "pid_299f") || (vid == "vid_0c45" && pid == "pid_6300");
}

int32_t LoadListCamUSB() {
  CameraNameUSB.clear();
  CameraIdUSB.clear();
  DeviceMap devices = velk::camera::usbEnumerator(USBCameraAPI).getVideoDevicesMap();
  for (const auto& [key, device] : devices) {
    if (Kestrum && !(hasKestrumId(device.devicePath) && device.deviceName == "Kestrum")) continue;
    // Both lists grow together, so one position names the same device in each.
    CameraNameUSB.push_back(device.deviceName);
    CameraIdUSB.push_back(Kestrum ? key : device.id);
  }
  int32_t count = static_cast<int32_t>(CameraNameUSB.size());
  std::printf("Detected USB systems:  %d\n", count);
  return count;
}

bool CheckKestrumID(int32_t index) {
  DeviceMap devices = velk::camera::usbEnumerator(USBCameraAPI).getVideoDevicesMap();
  int32_t candidate = index;
  for (const auto& [key, device] : devices) {
    if (!hasKestrumId(device.devicePath)) continue;
    // A device listed under this key settles it, and the record stays unchanged.
    if (key == index) return true;
    if (device.id != index) candidate = device.id;
  }
  // False means there is nothing to switch to. With index and record both at 2 and one matching
  // device with key and id 0, the record becomes 0 and the answer is true.
  if (candidate == cameraSetting.cameraIndex) return false;
  cameraSetting.cameraIndex = candidate;
  return true;
}
