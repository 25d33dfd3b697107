// The Aravis system: discovery of GigE Vision and USB3 Vision cameras, the cameras, their GigE
// views and host interfaces.
#include <cstdio>
#include <map>

#include "platform/genicam/aravis_backend.h"
#include "platform/sync.h"

namespace velk::platform::genicam::aravis {

namespace {

// What discovery tells about a camera, without opening it.
struct Found {
  // Aravis's device id. It opens the camera, serves as getKey(), and is the key under which
  // AravisSystem recognises a camera at the next discovery.
  std::string id;
  std::string vendor;
  std::string model;
  std::string serial;
  std::string address;
  // Filled for GigE cameras only, like host; other transports leave both empty.
  std::string mac;
  InterfaceType type = InterfaceType::Other;
  // The host interface that reaches the camera, kept from discovery: a forced IP goes out of it.
  std::optional<HostInterface> host;
};

// "aa:bb:cc:dd:ee:ff" as a number; empty when it is not six hexadecimal fields.
std::optional<uint64_t> macNumber(const std::string& text) {
  unsigned f[6];
  // Catches text after the sixth field: "00:11:22:33:44:55" converts six items and passes, while
  // "00:11:22:33:44:55x" converts seven and is refused, as is anything shorter.
  char end = 0;
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                  &end) != 6)
    return std::nullopt;
  uint64_t mac = 0;
  for (unsigned field : f) {
    // %x takes more than two digits, so a field such as "1ff" parses and has to be refused here
    // before it spills into its neighbour.
    if (field > 0xFF) return std::nullopt;
    // The first field ends up highest: "00:11:22:33:44:55" becomes 0x001122334455, the order
    // forceIpPacket splits it in.
    mac = mac << 8 | field;
  }
  return mac;
}

class AravisCamera;

// Mixes two sources: the address and MAC are copies from discovery, while mask, gateway and access
// state are read from the camera over the network at each call. None of it needs an open device,
// so the view also works on a camera that is not connected.
class AravisGigEView : public GigECamera {
 public:
  // heldHere is the connection state at creation. The view does not follow a later connect or
  // disConnect; a new view has to be created for that.
  AravisGigEView(std::shared_ptr<const AravisCamera> camera, Found found, bool heldHere)
      : camera_(std::move(camera)), found_(std::move(found)), heldHere_(heldHere) {}

  std::string getIpAddress() const override { return found_.address; }
  std::string getSubnetMask() const override { return registerText(kRegSubnetMask); }
  std::string getGateway() const override { return registerText(kRegGateway); }
  std::string getMacAddress() const override { return found_.mac; }
  std::string getIpConfigurationState() const override {
    const uint32_t ip = parseDotted(found_.address);
    std::optional<HostInterface> host = hostInterfaceFor(ip);
    if (!host || (host->address & host->mask) != (ip & host->mask)) return "NA";
    return "Valid";
  }
  AccessPermission getAccessPermission() const override {
    // Our own control would show in the register like anybody else's, so this must be answered
    // before the register is read.
    if (heldHere_) return AccessPermission::Open;
    std::optional<uint32_t> privilege = readBootstrapRegister(found_.address, kRegControlPrivilege);
    if (!privilege) return AccessPermission::Unknown;
    // The order of the tests matters: bit 0 wins over the others, and bit 2 counts only together
    // with bit 1. So 2 gives Control, 6 gives ControlSwitchover, and 4 alone gives Open.
    if (*privilege & 0x1) return AccessPermission::Exclusive;
    if (*privilege & 0x2)
      return (*privilege & 0x4) ? AccessPermission::ControlSwitchover : AccessPermission::Control;
    return AccessPermission::Open;
  }
  // Sent by ourselves: Aravis has no forced IP. A camera another application controls keeps
  // its address.
  int32_t forceIpAddress(const std::string& ip, const std::string& mask,
                         const std::string& gateway) override {
    // Unknown is let through: a camera whose address does not fit the host's network may be unable
    // to answer the register read, yet the broadcast can still reach it.
    const AccessPermission access = getAccessPermission();
    if (access == AccessPermission::Exclusive || access == AccessPermission::Control ||
        access == AccessPermission::ControlSwitchover) {
      std::printf("Force IP: another application controls the camera\n");
      return -1;
    }
    std::optional<uint64_t> mac = macNumber(found_.mac);
    if (!mac) {
      std::printf("Force IP: the camera's MAC address is not known\n");
      return -1;
    }
    return sendForceIp(*mac, parseDotted(ip), parseDotted(mask), parseDotted(gateway), found_.host);
  }

 private:
  // One network exchange per call; a camera that refuses or stays silent gives an empty text.
  std::string registerText(uint32_t address) const {
    std::optional<uint32_t> v = readBootstrapRegister(found_.address, address);
    return v ? dotted(*v) : std::string();
  }
  // Held for lifetime only. Letting the last reference go would run the camera's destructor, which
  // disconnects.
  std::shared_ptr<const AravisCamera> camera_;
  Found found_;
  bool heldHere_;
};

// Works on its own copy of the interface as discovery saw it, so later changes on the host do not
// show. The MAC is empty when no six-byte hardware address was found.
class AravisInterface : public GigEInterface {
 public:
  explicit AravisInterface(HostInterface host) : host_(std::move(host)) {}
  std::string getIpAddress() const override { return dotted(host_.address); }
  std::string getSubnetMask() const override { return dotted(host_.mask); }
  std::string getMacAddress() const override { return host_.mac; }

 private:
  HostInterface host_;
};

class AravisAcquisitionControl : public AcquisitionControl {
 public:
  AravisAcquisitionControl(std::shared_ptr<Camera> camera, std::shared_ptr<Device> device)
      : camera_(std::move(camera)), device_(std::move(device)) {}
  std::shared_ptr<CommandNode> triggerSoftware() override {
    // A new node each time, made on the device that was open when this object was created, even if
    // the camera has reconnected since.
    return makeCommandNode(device_, "TriggerSoftware");
  }

 private:
  // Keeps the camera from being destroyed, and so disconnected, while its trigger is in use.
  std::shared_ptr<Camera> camera_;
  std::shared_ptr<Device> device_;
};

// Has three states: no device_, device_ with lost_ set (the link broke but nobody has cleaned up),
// and device_ without lost_, which alone counts as connected. mutex_ guards device_, lost_ and
// signal_; found_ does not change after construction and is read without it.
class AravisCamera : public Camera {
 public:
  explicit AravisCamera(Found found) : found_(std::move(found)) {}
  ~AravisCamera() override { disConnect(); }

  InterfaceType getType() const override { return found_.type; }
  std::string getKey() const override { return found_.id; }
  std::string getName() const override {
    std::shared_ptr<StringNode> node = makeStringNode(device(), "DeviceUserID");
    if (!node || !node->isReadable()) return {};
    char text[256] = {};
    // Goes in as the buffer's size and comes back as the text's length. A name over 255 bytes does
    // not fit beside the terminating zero and comes back empty, like the other failures.
    size_t length = sizeof text;
    return node->getValue(text, length) == 0 ? std::string(text, length) : std::string();
  }
  std::string getVendorName() const override { return found_.vendor; }
  std::string getModelName() const override { return found_.model; }
  std::string getSerialNumber() const override { return found_.serial; }

  // The requested access is not used; what counts is whether control was obtained. Connecting
  // again while connected answers 0 and changes nothing. mutex_ is held while the device opens, so
  // isConnected() and the node creators wait for it.
  int32_t connect(AccessPermission) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (device_ && !lost_) return 0;
    // After a lost link the old device is still here; its signal handler and control must go
    // before the same camera is opened again.
    dropDevice();
    GError* error = nullptr;
    ArvDevice* d = arv_open_device(found_.id.c_str(), &error);
    if (!d) {
      if (error) std::printf("%s\n", error->message);
      g_clear_error(&error);
      return -1;
    }
    // Aravis opens without control when another host holds the camera: that is no connection.
    if (ARV_IS_GV_DEVICE(d) && !arv_gv_device_is_controller(ARV_GV_DEVICE(d))) {
      // No Device wraps d yet, so this reference has to be given back by hand.
      g_object_unref(d);
      return -1;
    }
    // A value outside a feature's range is refused rather than written for the camera to
    // ignore, so that the write answers its failure.
    arv_device_set_range_check_policy(d, ARV_RANGE_CHECK_POLICY_ENABLE);
    device_ = std::make_shared<Device>(d);
    lost_ = false;
    // The handler gets a weak pointer because a strong one would close a cycle: the camera holds
    // the device, whose handler would hold the camera, and neither would be freed. It lives on the
    // heap until dropWeak deletes it.
    auto* weak = new std::weak_ptr<Camera>(weak_from_this());
    signal_ = g_signal_connect_data(d, "control-lost", G_CALLBACK(&AravisCamera::onControlLost),
                                    weak, &AravisCamera::dropWeak, GConnectFlags(0));
    return 0;
  }

  int32_t disConnect() override {
    std::lock_guard<std::mutex> hold(mutex_);
    dropDevice();
    return 0;
  }

  bool isConnected() const override {
    std::lock_guard<std::mutex> hold(mutex_);
    return device_ && !lost_;
  }

  std::shared_ptr<GigECamera> createGigECamera() override {
    if (found_.type != InterfaceType::GigE) return nullptr;
    // shared_from_this() gives the base type, hence the cast.
    return std::make_shared<AravisGigEView>(
        std::static_pointer_cast<const AravisCamera>(shared_from_this()), found_, isConnected());
  }
  std::shared_ptr<GigEInterface> createGigEInterface() override {
    // Null as well when discovery found no host interface for the camera.
    if (found_.type != InterfaceType::GigE || !found_.host) return nullptr;
    return std::make_shared<AravisInterface>(*found_.host);
  }
  std::shared_ptr<StreamSource> createStreamSource(uint32_t channel) override {
    // Channel 0 is the only one offered.
    if (channel != 0) return nullptr;
    return makeStream(shared_from_this(), device());
  }
  std::shared_ptr<AcquisitionControl> createAcquisitionControl() override {
    std::shared_ptr<Device> d = device();
    if (!d) return nullptr;
    return std::make_shared<AravisAcquisitionControl>(shared_from_this(), d);
  }

  std::shared_ptr<IntNode> createIntNode(const std::string& n) override {
    // As in the other creators, device() copies the pointer under the lock and the node is made
    // without it. The node is made on the device held at this moment; a later connect puts a new
    // one into device_.
    return makeIntNode(device(), n);
  }
  std::shared_ptr<DoubleNode> createDoubleNode(const std::string& n) override {
    return makeDoubleNode(device(), n);
  }
  std::shared_ptr<EnumNode> createEnumNode(const std::string& n) override {
    return makeEnumNode(device(), n);
  }
  std::shared_ptr<BoolNode> createBoolNode(const std::string& n) override {
    return makeBoolNode(device(), n);
  }
  std::shared_ptr<StringNode> createStringNode(const std::string& n) override {
    return makeStringNode(device(), n);
  }
  std::shared_ptr<CommandNode> createCommandNode(const std::string& n) override {
    return makeCommandNode(device(), n);
  }

 private:
  // Returns a shared copy, so a disConnect on another thread cannot free the Device while the
  // caller works with it.
  std::shared_ptr<Device> device() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return device_;
  }

  // Under mutex_. The link signal ends now.
  void dropDevice() {
    if (!device_) return;
    // First of all, so that a deliberate disconnect is not reported as a lost link.
    if (signal_) g_signal_handler_disconnect(device_->device, signal_);
    signal_ = 0;
    // A stream may keep the device object a while; control goes back now, so that the next
    // connect can take it.
    if (ARV_IS_GV_DEVICE(device_->device)) {
      // Lock order is mutex_ first, then the device's mutex; code that needs both must keep to it.
      // The block ends before device_.reset(), which may destroy the mutex being held.
      std::lock_guard<std::mutex> hold(device_->mutex);
      device_->attached = false;
      GError* error = nullptr;
      arv_gv_device_leave_control(ARV_GV_DEVICE(device_->device), &error);
      // A failure to leave control is dropped, since the device is let go either way.
      g_clear_error(&error);
    }
    device_->attached = false;
    device_.reset();
  }

  // Aravis emits this on its heartbeat thread. The event goes on from a thread of ours, so the
  // camera object is never let go on Aravis's own thread.
  static void onControlLost(ArvDevice*, gpointer data) {
    // Copied before the thread starts, because disconnecting the handler may delete the original
    // while the thread still runs.
    std::weak_ptr<Camera> weak = *static_cast<std::weak_ptr<Camera>*>(data);
    startDetachedThread([weak] {
      // A camera that is already gone ends the event here.
      if (std::shared_ptr<Camera> camera = weak.lock()) {
        // Marked before the subscribers hear of it, so a callback that asks isConnected() gets
        // false.
        static_cast<AravisCamera&>(*camera).markLost();
        camera->notifyLink(kLinkOffline);
      }
    });
  }
  // GLib calls this once it has finished with the handler, which pairs it with the new in connect.
  static void dropWeak(gpointer data, GClosure*) {
    delete static_cast<std::weak_ptr<Camera>*>(data);
  }
  // device_ stays in place; the next connect, disConnect or the destructor cleans it up through
  // dropDevice.
  void markLost() {
    std::lock_guard<std::mutex> hold(mutex_);
    lost_ = true;
    if (device_) device_->attached = false;
  }

  Found found_;
  mutable std::mutex mutex_;
  std::shared_ptr<Device> device_;
  bool lost_ = false;
  // Handler id on the current device; 0 means no handler is connected.
  gulong signal_ = 0;
};

class AravisSystem : public System {
 public:
  int32_t discovery(std::vector<std::shared_ptr<Camera>>& cameras) override {
    // Aravis keeps one device list for the process and is read by index, so a second discovery
    // must not update it halfway through the loop.
    std::lock_guard<std::mutex> hold(mutex_);
    cameras.clear();
    arv_update_device_list();
    const unsigned n = arv_get_n_devices();
    for (unsigned i = 0; i < n; ++i) {
      Found f;
      f.id = text(arv_get_device_id(i));
      f.vendor = text(arv_get_device_vendor(i));
      f.model = text(arv_get_device_model(i));
      f.serial = text(arv_get_device_serial_nbr(i));
      f.address = text(arv_get_device_address(i));
      const std::string protocol = text(arv_get_device_protocol(i));
      f.type = protocol == "GigEVision"   ? InterfaceType::GigE
               : protocol == "USB3Vision" ? InterfaceType::Usb3
                                          : InterfaceType::Other;
      if (f.type == InterfaceType::GigE) {
        f.mac = text(arv_get_device_physical_id(i));
        f.host = hostInterfaceFor(parseDotted(f.address));
      }
      cameras.push_back(cameraFor(std::move(f)));
    }
    return 0;
  }

 private:
  // Aravis may answer null for a field, and a std::string must not be built from null.
  static std::string text(const char* s) { return s ? s : ""; }

  // A camera we are still connected to comes back as the same object.
  std::shared_ptr<Camera> cameraFor(Found f) {
    // Runs under mutex_, held by discovery. A connected camera keeps the details of its first
    // discovery and f is dropped; otherwise a new object carries the fresh address and takes over
    // the entry, while holders of the old object keep theirs.
    auto it = known_.find(f.id);
    if (it != known_.end()) {
      std::shared_ptr<Camera> alive = it->second.lock();
      if (alive && alive->isConnected()) return alive;
    }
    auto camera = std::make_shared<AravisCamera>(f);
    known_[f.id] = camera;
    return camera;
  }

  std::mutex mutex_;
  // Weak, so the table does not keep cameras open. An expired entry stays until the same id is
  // found again.
  std::map<std::string, std::weak_ptr<Camera>> known_;
};

}  // namespace

}  // namespace velk::platform::genicam::aravis

namespace velk::platform::genicam {

std::shared_ptr<System> aravisSystem() {
  // Created at the first call, which the language makes thread-safe. It must stay a single
  // instance, because known_ is what lets a connected camera come back as the same object.
  static std::shared_ptr<System> system = std::make_shared<aravis::AravisSystem>();
  return system;
}

}  // namespace velk::platform::genicam
