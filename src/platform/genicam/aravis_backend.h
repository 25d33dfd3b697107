// Pieces the Aravis back-end's files share. Only the back-end includes Aravis.
#pragma once

#include <arv.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/genicam/genicam.h"
#include "platform/genicam/gvcp.h"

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

}  // namespace velk::platform::genicam::aravis
