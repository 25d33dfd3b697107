// The GigE string getter: texts of the camera, GigE view and network-interface objects, and
// the text features.
#include <exception>

#include "camera/gige/gige.h"
#include "core/core.h"

using velk::platform::ScopedLock;
namespace genicam = velk::platform::genicam;

namespace {

// One-byte answers of a failed feature access: no such feature, not available, not readable
// or failed.
const std::string kNoFeature(1, '\xFD');
const std::string kNotAvailable(1, '\xFE');
const std::string kAccessFailed(1, '\xFF');

// Texts of enumeration and string nodes are read into a buffer of this size.
constexpr size_t kTextCapacity = 12;

// The node type is deduced from the factory's result, and the member pointer picks the read call,
// so enumeration and string nodes share one set of checks. The order decides the answer: a missing
// node gives FD, an unavailable one FE, and an unreadable one or a failed read FF.
template <class Node>
std::string readText(const std::shared_ptr<Node>& node,
                     int32_t (Node::*read)(char*, size_t&) const) {
  if (!node) return kNoFeature;
  if (!node->isAvailable()) return kNotAvailable;
  if (!node->isReadable()) return kAccessFailed;
  char buffer[kTextCapacity] = {};
  // Goes in as the buffer's capacity and comes back as the length of the text.
  size_t length = kTextCapacity;
  if (((*node).*read)(buffer, length) != 0) return kAccessFailed;
  // The cap keeps the copy inside the buffer: a reported length of 20 yields 12 characters, one of
  // 3 yields 3.
  return std::string(buffer, std::min(length, kTextCapacity));
}

std::string enumText(genicam::Camera& camera, const char* feature) {
  return readText(camera.createEnumNode(feature), &genicam::EnumNode::getValueSymbol);
}

std::string stringText(genicam::Camera& camera, const char* feature) {
  return readText(camera.createStringNode(feature), &genicam::StringNode::getValue);
}

// Without a GigE view the answer is an empty text, not one of the one-byte failure texts, so
// callers can tell the two apart.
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

// Reads the shared slot list and then uses the camera by reference, so the caller must hold
// gigeDriverLock until it returns. An empty text covers an index out of range, an empty slot and a
// property with no text.
std::string stringProperty(int32_t index, CameraProperty code) {
  // The range is tested first, because the slot is indexed in the last condition.
  if (index < 0 || index >= kGigECameraSlots || !MyCameraList[index]) return {};
  genicam::Camera& camera = *MyCameraList[index];
  switch (code) {
    case CameraProperty::PixelFormat:
      return enumText(camera, "PixelFormat");
    case CameraProperty::DeviceUserID: {
      // A camera without a name of its own is shown under its model name, so this text need not
      // equal a stored user ID.
      std::string name = camera.getName();
      return name.empty() ? camera.getModelName() : name;
    }
    case CameraProperty::IPAddress:
      return viewText(camera, [](genicam::GigECamera& v) { return v.getIpAddress(); });
    case CameraProperty::SubnetMask:
      return viewText(camera, [](genicam::GigECamera& v) { return v.getSubnetMask(); });
    case CameraProperty::AccessStatus:
      return viewText(camera, [](genicam::GigECamera& v) {
        // An empty text means the camera can be taken, and unknown permission counts as that too.
        // Every other permission gives NA.
        genicam::AccessPermission a = v.getAccessPermission();
        const bool free =
            a == genicam::AccessPermission::Open || a == genicam::AccessPermission::Unknown;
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

}  // namespace

std::string GetGigECameraSettingString(int32_t index, CameraProperty code) {
  try {
    // Taken inside the try block, so unwinding releases the lock before the handler prints, and a
    // failure while locking is answered like any other.
    ScopedLock hold(gigeDriverLock);
    return stringProperty(index, code);
  } catch (...) {
    velk::core::printException(std::current_exception());
    return kAccessFailed;
  }
}
