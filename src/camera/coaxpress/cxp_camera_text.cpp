// Text properties of a CoaXPress camera: its name, pixel format and the identity texts of the
// library's camera information.
#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/coaxpress/cxp_driver.h"

using velk::coaxpress::call;
using velk::coaxpress::ok;
using E = grabber::Entry;

namespace {

// A feature text longer than this is cut; the library sizes texts far below it.
constexpr uint32_t kMaxFeatureText = 64 * 1024;

// A string feature, asked first for its size and then copied; false when the size query
// fails.
bool readStringFeature(grabber::CameraHandle camera, const char* feature, std::string& text) {
  uint32_t size = 0;
  if (!ok(call<E::KYFG_GetCameraValueStringCopy>(camera, feature, nullptr, &size))) return false;
  size = std::min(size, kMaxFeatureText);
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  uint32_t capacity = size;
  call<E::KYFG_GetCameraValueStringCopy>(camera, feature, buffer.data(), &capacity);
  text.assign(buffer.data(), strnlen(buffer.data(), size));
  return true;
}

// The user name of the camera information, or its model when that is empty; empty when the
// query fails.
std::string infoName(grabber::CameraHandle camera) {
  grabber::_camera_info info;
  if (!velk::coaxpress::queryCameraInfo(camera, info)) return {};
  std::string name = grabber::recordText(info, info.userName);
  return name.empty() ? grabber::recordText(info, info.modelName) : name;
}

std::string infoModel(grabber::CameraHandle camera) {
  grabber::_camera_info info;
  if (!velk::coaxpress::queryCameraInfo(camera, info)) return {};
  return grabber::recordText(info, info.modelName);
}

std::string cameraName(grabber::CameraHandle camera) {
  // Handle 0 is read through the camera information only.
  if (camera == 0) return infoName(camera);
  std::string name;
  if (!readStringFeature(camera, "DeviceUserID", name)) return infoName(camera);
  return name.empty() ? infoModel(camera) : name;
}

}  // namespace

std::string GetCXPCameraSettingString(int32_t index, CameraProperty code) {
  if (!velk::coaxpress::validCamera(index)) return {};
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  switch (code) {
    case CameraProperty::DeviceUserID: {
      std::string name = cameraName(camera);
      CXP_Camera[static_cast<size_t>(index)].name = name;
      return name;
    }
    case CameraProperty::PixelFormat: {
      std::string format;
      return readStringFeature(camera, "PixelFormat", format) ? format : "Mono8";
    }
    case CameraProperty::VendorName:
    case CameraProperty::ModelName:
    case CameraProperty::SerialNumber: {
      grabber::_camera_info info;
      if (!velk::coaxpress::queryCameraInfo(camera, info)) return {};
      if (code == CameraProperty::VendorName) return grabber::recordText(info, info.vendorName);
      if (code == CameraProperty::ModelName) return grabber::recordText(info, info.modelName);
      return grabber::recordText(info, info.serialNumber);
    }
    default:
      return {};
  }
}
