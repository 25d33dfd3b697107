// The GigE properties read and written as 64-bit integers: sizes, network addresses, the IP
// configuration and the values of a forced IP.
#include "camera/gige/gige_feature_access.h"

using namespace velk::camera::gige;

// One set of values serves the whole process, not one per camera: setLongLongProperty replaces
// them whatever index it gets, and ForceIP passes them on for the camera it is given. Both run
// inside driverCall, so the driver lock covers these strings.
std::string newForcedIpAdress = "169.254.110.55";
std::string newForcedSubnetMask = "255.255.0.0";
std::string newForcedGatewey = "0.0.0.0";

namespace {

template <class Fn>
int64_t viewNumber(genicam::Camera& camera, Fn&& read) {
  std::shared_ptr<genicam::GigECamera> view = camera.createGigECamera();
  return view ? read(*view) : int64_t{-1};
}

// The value and the failure share one result. This suits features such as sizes, which are not
// negative themselves, so that -1 to -3 can only mean a failed step.
int64_t intAnswer(genicam::Camera& camera, const char* feature) {
  int64_t v = 0;
  const int32_t r = readInt(camera, feature, v);
  return r == 0 ? v : r;
}

int64_t addressAnswer(genicam::Camera& camera, const char* feature) {
  CallConnection connection(camera);
  std::string text;
  const int32_t r = readString(camera, feature, text);
  return r == 0 ? static_cast<int64_t>(IP_string_to_uint(text)) : r;
}

int64_t flagAnswer(genicam::Camera& camera, const char* feature) {
  CallConnection connection(camera);
  bool v = false;
  const int32_t r = readBool(camera, feature, v);
  return r == 0 ? int64_t{v ? 1 : 0} : r;
}

int64_t longLongProperty(int32_t index, CameraProperty code) {
  // A fixed answer for any camera: the settings dialog's limit of the demosaicing choice.
  if (static_cast<int32_t>(code) == 20) return 15;
  // A code outside this list answers 0 before the slot is looked up, so an empty slot shows as -3
  // only for the listed ones. The switch below must stay in step: a case whose code is missing
  // here is never reached.
  if (!oneOf(code, {3, 4, 22, 23, 26, 33, 34, 35, 36, 37})) return 0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  switch (code) {
    case CameraProperty::Width:
      return intAnswer(camera, "Width");
    case CameraProperty::Height:
      return intAnswer(camera, "Height");
    case CameraProperty::IPAddress:
      return viewNumber(camera, [](genicam::GigECamera& v) {
        return static_cast<int64_t>(IP_string_to_uint(v.getIpAddress()));
      });
    case CameraProperty::SubnetMask:
      return viewNumber(camera, [](genicam::GigECamera& v) {
        return static_cast<int64_t>(IP_string_to_uint(v.getSubnetMask()));
      });
    case CameraProperty::BalanceRatioRed: {
      int32_t selected = 0;
      if (!selectBalanceColour(camera, code, selected)) return selected;
      return intAnswer(camera, "BalanceRatio");
    }
    case CameraProperty::MacAddress:
      return viewNumber(camera, [](genicam::GigECamera& v) {
        // Mac_string_to_uint answers all ones for a text it cannot parse, which the cast turns
        // into -1, the same answer as a missing view.
        return static_cast<int64_t>(Mac_string_to_uint(v.getMacAddress()));
      });
    case CameraProperty::GevPersistentIPAddress:
      return addressAnswer(camera, "GevPersistentIPAddress");
    case CameraProperty::GevPersistentSubnetMask:
      return addressAnswer(camera, "GevPersistentSubnetMask");
    case CameraProperty::GevCurrentIPConfigurationDHCP:
      return flagAnswer(camera, "GevCurrentIPConfigurationDHCP");
    case CameraProperty::GevCurrentIPConfigurationPersistentIP:
      return flagAnswer(camera, "GevCurrentIPConfigurationPersistentIP");
    default:
      return 0;
  }
}

int32_t setLongLongProperty(int32_t index, CameraProperty code, int64_t value) {
  switch (code) {
    case CameraProperty::ForceIPMacAddress:
      // The forced IP addresses the camera through its list entry.
      return 0;
    case CameraProperty::ForceIPAddress:
      // The value is only stored and no camera is looked up, so the answer is 0 even for an empty
      // slot.
      newForcedIpAdress = IP_uint_to_String(value);
      return 0;
    case CameraProperty::ForceIPSubnetMask:
      newForcedSubnetMask = IP_uint_to_String(value);
      return 0;
    case CameraProperty::ForceIPGateway:
      newForcedGatewey = IP_uint_to_String(value);
      return 0;
    default:
      break;
  }
  if (!oneOf(code, {34, 35, 36, 37})) return 0;
  std::shared_ptr<genicam::Camera> listed = listedCamera(index);
  if (!listed) return kNoFeature;
  genicam::Camera& camera = *listed;
  // Declared after `listed`, so it is destroyed first: the disconnect runs once the write in the
  // switch has finished and while the shared pointer still holds the camera.
  CallConnection connection(camera);
  switch (code) {
    case CameraProperty::GevPersistentIPAddress:
      return writeString(camera, "GevPersistentIPAddress", IP_uint_to_String(value));
    case CameraProperty::GevPersistentSubnetMask:
      return writeString(camera, "GevPersistentSubnetMask", IP_uint_to_String(value));
    case CameraProperty::GevCurrentIPConfigurationDHCP:
      return writeBool(camera, "GevCurrentIPConfigurationDHCP", static_cast<int32_t>(value) != 0);
    case CameraProperty::GevCurrentIPConfigurationPersistentIP:
      return writeBool(camera, "GevCurrentIPConfigurationPersistentIP",
                       static_cast<int32_t>(value) != 0);
    default:
      return 0;
  }
}

}  // namespace

// The int64_t here sets driverCall's result type. A plain kAccessFailed would make it int32_t and
// cut longer results such as a 48-bit MAC number.
int64_t GetGigECameraSettingLongLong(int32_t index, CameraProperty code) {
  return driverCall(int64_t{kAccessFailed}, [&] { return longLongProperty(index, code); });
}

int32_t SetGigECameraSettingLongLong(int32_t index, CameraProperty code, int64_t value) {
  return driverCall(kAccessFailed, [&] { return setLongLongProperty(index, code, value); });
}
