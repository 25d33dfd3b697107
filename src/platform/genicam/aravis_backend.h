// Pieces the Aravis back-end's files share. Only the back-end includes Aravis.
#pragma once

#include <arv.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/genicam/genicam.h"

namespace velk::platform::genicam::aravis {

// An opened Aravis device with the lock that serialises our calls on it (GenICam node
// evaluation is not safe from several threads). Nodes, streams and frames keep it alive.
// `attached` goes false when the camera disconnects: the object may outlive the connection
// in a node someone still holds, whose feature is then no longer available.
struct Device {
  explicit Device(ArvDevice* d) : device(d), attached(d != nullptr) {}
  ~Device() {
    if (device) g_object_unref(device);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ArvDevice* device;
  std::atomic<bool> attached;
  std::mutex mutex;
};


// The feature node of that name, or null when the device lacks it or it is of another kind.
// Without a connected device (null, or detached) every node is made and is not available.
std::shared_ptr<IntNode> makeIntNode(std::shared_ptr<Device> device, const std::string& name);
std::shared_ptr<DoubleNode> makeDoubleNode(std::shared_ptr<Device> device, const std::string& name);
std::shared_ptr<EnumNode> makeEnumNode(std::shared_ptr<Device> device, const std::string& name);
std::shared_ptr<BoolNode> makeBoolNode(std::shared_ptr<Device> device, const std::string& name);
std::shared_ptr<StringNode> makeStringNode(std::shared_ptr<Device> device, const std::string& name);
std::shared_ptr<CommandNode> makeCommandNode(std::shared_ptr<Device> device,
                                             const std::string& name);

// Features every GigE Vision camera has in its bootstrap registers, for cameras whose GenICam
// file lacks them: "GevPersistentIPAddress" and "GevPersistentSubnetMask" (dotted texts),
// "DeviceUserID" (text), "GevCurrentIPConfigurationDHCP" and
// "GevCurrentIPConfigurationPersistentIP" (booleans). Null for any other name or device.
std::shared_ptr<StringNode> makeBootstrapStringNode(std::shared_ptr<Device> device,
                                                    const std::string& name);
std::shared_ptr<BoolNode> makeBootstrapBoolNode(std::shared_ptr<Device> device,
                                                const std::string& name);

// The stream of an opened device; it keeps the camera object alive.
std::shared_ptr<StreamSource> makeStream(std::shared_ptr<Camera> camera,
                                         std::shared_ptr<Device> device);

// GigE Vision bootstrap registers read over the control protocol, as any host may read them,
// without taking control. Empty when the camera does not answer.
std::optional<uint32_t> readBootstrapRegister(const std::string& cameraIp, uint32_t address);
constexpr uint32_t kRegSubnetMask = 0x0034;
constexpr uint32_t kRegGateway = 0x0044;
constexpr uint32_t kRegControlPrivilege = 0x0A00;

// The IPv4 host interface that reaches an address: the one whose network holds it, else the
// first one that is up and not loopback.
struct HostInterface {
  std::string name;
  uint32_t address = 0;
  uint32_t mask = 0;
  std::string mac;
};
std::optional<HostInterface> hostInterfaceFor(uint32_t cameraAddress);

// Dotted text of a host-order IPv4 address and back (0 for a text that is not one).
std::string dotted(uint32_t address);
uint32_t parseDotted(const std::string& text);

}  // namespace velk::platform::genicam::aravis
