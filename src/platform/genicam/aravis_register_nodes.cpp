// Features a GigE Vision camera always has in its bootstrap registers, for cameras whose
// GenICam file does not describe them.
#include <arpa/inet.h>

#include <cstring>

#include "platform/genicam/aravis_backend.h"

namespace velk::platform::genicam::aravis {

namespace {

constexpr uint32_t kRegIpConfiguration = 0x0014;
// Masks within the configuration register: 1 for the persistent address, 2 for DHCP. They are
// separate bits, so both can be set at once.
constexpr uint32_t kIpConfigPersistent = 1u << 0;
constexpr uint32_t kIpConfigDhcp = 1u << 1;
constexpr uint32_t kRegUserName = 0x00E8;
constexpr size_t kUserNameSize = 16;
constexpr uint32_t kRegPersistentIp = 0x064C;
constexpr uint32_t kRegPersistentMask = 0x065C;

// What the register nodes share: the device, and register access under its lock.
template <class Base>
class RegisterNode : public Base {
 public:
  explicit RegisterNode(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  bool isValid() const override { return true; }
  // Reads the atomic flag without the lock. A disconnect can follow at once, so access() tests it
  // again.
  bool isAvailable() const override { return device_->attached; }
  bool isReadable() const override { return device_->attached; }
  bool isWritable() const override { return device_->attached; }

 protected:
  template <class Fn>
  int32_t access(Fn&& fn) const {
    // Held for the whole of fn, so several register operations inside one fn are not interleaved
    // with other calls made under this lock. fn must not call access() again, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> hold(device_->mutex);
    if (!device_->attached) return -1;
    GError* error = nullptr;
    const bool done = fn(&error);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    // Success needs both signs: fn returned true and no error was set. Either one alone could miss
    // a failure.
    return done && !failed ? 0 : -1;
  }
  // Takes no lock itself, so it is to be called only from inside a function given to access(); the
  // same goes for writeRegister.
  bool readRegister(uint32_t address, uint32_t& value, GError** error) const {
    return arv_device_read_register(device_->device, address, &value, error);
  }
  bool writeRegister(uint32_t address, uint32_t value, GError** error) const {
    return arv_device_write_register(device_->device, address, value, error);
  }

  std::shared_ptr<Device> device_;
};

// An IPv4 address register shown as dotted text.
class AddressNode : public RegisterNode<StringNode> {
 public:
  AddressNode(std::shared_ptr<Device> device, uint32_t address)
      : RegisterNode(std::move(device)), address_(address) {}
  int32_t getValue(char* buffer, size_t& length) const override {
    uint32_t value = 0;
    if (access([&](GError** e) { return readRegister(address_, value, e); })) return -1;
    return copyNodeText(dotted(value), buffer, length);
  }
  int32_t setValue(const std::string& text) override {
    in_addr parsed{};
    // Text that is not a complete dotted address is refused before the camera is touched.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return -1;
    // inet_pton stores network byte order, while the register call takes a plain number, hence the
    // conversion.
    const uint32_t value = ntohl(parsed.s_addr);
    return access([&](GError** e) { return writeRegister(address_, value, e); });
  }

 private:
  uint32_t address_;
};

// The user-defined name: up to 16 bytes, zero-padded.
class UserNameNode : public RegisterNode<StringNode> {
 public:
  using RegisterNode::RegisterNode;
  int32_t getValue(char* buffer, size_t& length) const override {
    char raw[kUserNameSize] = {};
    if (access([&](GError** e) {
          return arv_device_read_memory(device_->device, kRegUserName, kUserNameSize, raw, e);
        }))
      return -1;
    // A name that fills all 16 bytes has no terminating zero, so the length is bounded by the
    // field size and not left to a plain C string read.
    return copyNodeText(std::string(raw, strnlen(raw, kUserNameSize)), buffer, length);
  }
  int32_t setValue(const std::string& text) override {
    // A name that does not fit is refused rather than cut.
    if (text.size() > kUserNameSize) return -1;
    char raw[kUserNameSize] = {};
    // The array starts zeroed, so a short name also wipes the rest of a longer old one: "cam1" is
    // sent as 4 letters and 12 zeros. The size check above keeps the copy inside the array.
    std::memcpy(raw, text.data(), text.size());
    return access([&](GError** e) {
      return arv_device_write_memory(device_->device, kRegUserName, kUserNameSize, raw, e);
    });
  }
};

// One bit of the IP configuration register; the other bits are kept on a write.
class ConfigurationBitNode : public RegisterNode<BoolNode> {
 public:
  ConfigurationBitNode(std::shared_ptr<Device> device, uint32_t bit)
      : RegisterNode(std::move(device)), bit_(bit) {}
  int32_t getValue(bool& value) const override {
    uint32_t reg = 0;
    if (access([&](GError** e) { return readRegister(kRegIpConfiguration, reg, e); })) return -1;
    // Set only after a successful read; on failure the caller's value stays as it was.
    value = (reg & bit_) != 0;
    return 0;
  }
  int32_t setValue(bool value) override {
    // Read, change and write happen in a single access() call. With two calls, another node on
    // this register could write in between and its bit would be lost.
    return access([&](GError** e) {
      uint32_t reg = 0;
      if (!readRegister(kRegIpConfiguration, reg, e)) return false;
      // With the register at 6, clearing the DHCP bit (2) gives 4, and then setting the persistent
      // bit (1) gives 5.
      reg = value ? reg | bit_ : reg & ~bit_;
      return writeRegister(kRegIpConfiguration, reg, e);
    });
  }

 private:
  uint32_t bit_;
};

// These registers belong to GigE Vision, so a USB camera, for instance, gets no register nodes.
// The null tests come first because the later ones use the pointers.
bool gigeVision(const std::shared_ptr<Device>& device) {
  return device && device->device && device->attached && ARV_IS_GV_DEVICE(device->device);
}

}  // namespace

// Chooses the node by exact, case-sensitive name and does not contact the camera; the first
// register access comes with the first get or set.
std::shared_ptr<StringNode> makeBootstrapStringNode(std::shared_ptr<Device> device,
                                                    const std::string& name) {
  if (!gigeVision(device)) return nullptr;
  if (name == "GevPersistentIPAddress")
    return std::make_shared<AddressNode>(std::move(device), kRegPersistentIp);
  if (name == "GevPersistentSubnetMask")
    return std::make_shared<AddressNode>(std::move(device), kRegPersistentMask);
  if (name == "DeviceUserID") return std::make_shared<UserNameNode>(std::move(device));
  return nullptr;
}

// Both names lead to the same register and differ only in the bit handed to the node.
std::shared_ptr<BoolNode> makeBootstrapBoolNode(std::shared_ptr<Device> device,
                                                const std::string& name) {
  if (!gigeVision(device)) return nullptr;
  if (name == "GevCurrentIPConfigurationDHCP")
    return std::make_shared<ConfigurationBitNode>(std::move(device), kIpConfigDhcp);
  if (name == "GevCurrentIPConfigurationPersistentIP")
    return std::make_shared<ConfigurationBitNode>(std::move(device), kIpConfigPersistent);
  return nullptr;
}

}  // namespace velk::platform::genicam::aravis
