// The GigE text properties: texts of the camera, GigE view and network-interface objects,
// and the text features.
#include "camera/gige/gige_feature_access.h"

using namespace velk::camera::gige;

namespace {

// One-byte answers of a failed feature access.
std::string failureText(int32_t answer) {
  // Turns the numeric answers of the feature access into the one-byte texts FD and FE. Any code
  // other than these two, not just kAccessFailed, becomes FF, so a new code still gives a failure
  // text.
  switch (answer) {
    case kNoFeature:
      return std::string(1, '\xFD');
    case kNotAvailable:
      return std::string(1, '\xFE');
    default:
      return std::string(1, '\xFF');
  }
}

// The text filled in by the read is used only when the answer is 0; otherwise the failure text
// replaces whatever was put there.
std::string enumText(genicam::Camera& camera, const char* feature) {
  std::string text;
  const int32_t r = readEnumSymbol(camera, feature, text);
  return r == 0 ? text : failureText(r);
}

std::string stringText(genicam::Camera& camera, const char* feature) {
  std::string text;
  const int32_t r = readString(camera, feature, text);
  return r == 0 ? text : failureText(r);
}

// A missing view gives an empty text, which differs from the one-byte texts of a failed feature.
template <class Fn>
std::string viewText(genicam::Camera& camera, Fn&& read) {
  std::shared_ptr<genicam::GigECamera> view = camera.createGigECamera();
  return view ? read(*view) : std::string();
}

template <class Fn>
std::string interfaceText(genicam::Camera& camera, Fn&& read) {
  std::shared_ptr<genicam::GigEInterface> iface = camera.createGigEInterface();
  return iface ? read(*iface) : std::string();
}

std::string stringProperty(int32_t index, CameraProperty code) {
  // The shared pointer is kept for the whole call, so the reference taken from it stays valid even
  // if the slot is emptied meanwhile.
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return {};
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::PixelFormat:
      return enumText(camera, "PixelFormat");
    case CameraProperty::DeviceUserID: {
      std::string name = camera.getName();
      // Falls back to the model name when the camera has no name, so callers that print it still
      // have something to show.
      return name.empty() ? camera.getModelName() : name;
    }
    case CameraProperty::IPAddress:
      return viewText(camera, [](genicam::GigECamera& v) { return v.getIpAddress(); });
    case CameraProperty::SubnetMask:
      return viewText(camera, [](genicam::GigECamera& v) { return v.getSubnetMask(); });
    case CameraProperty::AccessStatus:
      return viewText(camera, [](genicam::GigECamera& v) {
        genicam::AccessPermission a = v.getAccessPermission();
        const bool free =
            a == genicam::AccessPermission::Open || a == genicam::AccessPermission::Unknown;
        // Empty stands for a camera that can be taken, NA for any permission other than open or
        // unknown.
        return free ? std::string() : std::string("NA");
      });
    case CameraProperty::InterfaceAddress:
      return interfaceText(camera, [](genicam::GigEInterface& i) { return i.getIpAddress(); });
    case CameraProperty::BalanceWhiteAuto:
      return enumText(camera, "BalanceWhiteAuto");
    case CameraProperty::VendorName:
      return camera.getVendorName();
    case CameraProperty::ModelName:
      return camera.getModelName();
    case CameraProperty::SerialNumber:
      return camera.getSerialNumber();
    case CameraProperty::MacAddress:
      return interfaceText(camera, [](genicam::GigEInterface& i) { return i.getMacAddress(); });
    // Read without connecting: a camera that is not open answers "not available".
    case CameraProperty::GevPersistentIPAddress:
      return stringText(camera, "GevPersistentIPAddress");
    case CameraProperty::GevPersistentSubnetMask:
      return stringText(camera, "GevPersistentSubnetMask");
    case CameraProperty::IPConfigurationValid:
      return viewText(camera, [](genicam::GigECamera& v) { return v.getIpConfigurationState(); });
    default:
      return {};
  }
}

int32_t setStringProperty(int32_t index, CameraProperty code, const std::string& value) {
  // Works as a gate ahead of the switch: a code outside this list answers 0 before the camera is
  // even looked up, so it is no error on an empty slot either. A new case below has no effect
  // until its number is added here.
  if (!oneOf(code, {1, 8, 21, 29})) return 0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  // Differs from the getter, which answers an empty text when no camera is listed.
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::ExposureAuto:
      return writeEnumSymbol(camera, "ExposureAuto", value);
    case CameraProperty::PixelFormat: {
      // Colour cameras take one of the two Bayer layouts.
      if (value == "Mono8") return writeEnumSymbol(camera, "PixelFormat", "Mono8") == 0 ? 0 : -1;
      // Any value but Mono8 ends up here and is not itself written. A request for BayerRG8 still
      // tries BayerBG8 first and stops there if the camera accepts it; -1 means both layouts were
      // refused.
      if (writeEnumSymbol(camera, "PixelFormat", "BayerBG8") == 0) return 0;
      return writeEnumSymbol(camera, "PixelFormat", "BayerRG8") == 0 ? 0 : -1;
    }
    case CameraProperty::DeviceUserID: {
      // Has to be a named local: it then lives until writeString has answered. A temporary would
      // be gone before the write began.
      CallConnection connection(camera);
      return writeString(camera, "DeviceUserID", value);
    }
    case CameraProperty::BalanceWhiteAuto:
      return writeEnumSymbol(camera, "BalanceWhiteAuto", value);
    default:
      return 0;
  }
}

}  // namespace

std::string GetGigECameraSettingString(int32_t index, CameraProperty code) {
  // The fallback has the getter's own type, so it is the one-byte text FF here, while the setter
  // below hands over the number itself.
  return driverCall(failureText(kAccessFailed), [&] { return stringProperty(index, code); });
}

int32_t SetGigECameraSettingString(int32_t index, CameraProperty code, std::string value) {
  return driverCall(kAccessFailed, [&] { return setStringProperty(index, code, value); });
}
