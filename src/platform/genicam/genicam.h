// The GigE camera library's object model as this library uses it: a system that discovers
// cameras and, per camera, its GigE view, network interface, stream, frames, acquisition
// control, link-event subscription and feature nodes. Two back-ends sit behind it: Aravis
// for real cameras, and an in-memory camera set that tests install.
//
// Every object is shared: whoever holds one keeps it, and a stream, frame, subscription or
// node keeps its camera alive. Operations answer 0 on success and a negative code on failure;
// queries answer plain bools. No operation is expected to throw, but callers guard anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velk::platform::genicam {

// Transport of a discovered camera.
enum class InterfaceType : int32_t { GigE = 0, Usb3 = 1, CameraLink = 2, PCIe = 3, Other = 255 };

// Access the caller asks for when it connects, and the access state a GigE view reports.
enum class AccessPermission : int32_t {
  Open = 0,  // nobody holds the camera (or this process does)
  Exclusive = 1,
  Control = 2,
  ControlSwitchover = 3,
  Unknown = 254,
  NoAccess = 255,
};

// Pixel formats of frames (GenICam pixel format naming convention numbers).
constexpr uint32_t kPixelMono8 = 0x01080001;
constexpr uint32_t kPixelBayerRG8 = 0x01080009;
constexpr uint32_t kPixelBayerBG8 = 0x0108000B;

// Grab strategies of startGrabbing.
enum class GrabStrategy : int32_t { OneByOne = 0, LatestImageOnly = 1, LatestImages = 2 };

// A link event: 0 the camera went offline, 1 it came back online.
struct ConnectArg {
  int32_t event;
};
constexpr int32_t kLinkOffline = 0;
constexpr int32_t kLinkOnline = 1;
using ConnectCallback = void (*)(const ConnectArg* arg);

// Feature nodes. A node is created for one feature name; creation fails (null) when the camera
// has no such feature.
class FeatureNode {
 public:
  virtual ~FeatureNode() = default;
  virtual bool isValid() const = 0;
  virtual bool isAvailable() const = 0;
  virtual bool isReadable() const = 0;
  virtual bool isWritable() const = 0;
};

class IntNode : public FeatureNode {
 public:
  virtual int32_t getValue(int64_t& value) const = 0;
  virtual int32_t setValue(int64_t value) = 0;
  virtual int32_t getMinVal(int64_t& value) const = 0;
  virtual int32_t getMaxVal(int64_t& value) const = 0;
  virtual int32_t getIncrement(int64_t& value) const = 0;
};

class DoubleNode : public FeatureNode {
 public:
  virtual int32_t getValue(double& value) const = 0;
  virtual int32_t setValue(double value) = 0;
  virtual int32_t getMinVal(double& value) const = 0;
  virtual int32_t getMaxVal(double& value) const = 0;
};

// Text reads fill a caller buffer of `length` bytes and set `length` to the text's length
// (without the terminating zero). A text that does not fit answers -1 with `length` the size
// needed; the buffer then holds as much as fits, zero-terminated.
// Fills a text read's buffer as the nodes do; back-ends share it.
int32_t copyNodeText(const std::string& text, char* buffer, size_t& length);

class EnumNode : public FeatureNode {
 public:
  virtual int32_t getValue(int64_t& value) const = 0;
  virtual int32_t setValue(int64_t value) = 0;
  virtual int32_t getValueSymbol(char* buffer, size_t& length) const = 0;
  virtual int32_t setValueBySymbol(const std::string& symbol) = 0;
};

class BoolNode : public FeatureNode {
 public:
  virtual int32_t getValue(bool& value) const = 0;
  virtual int32_t setValue(bool value) = 0;
};

class StringNode : public FeatureNode {
 public:
  virtual int32_t getValue(char* buffer, size_t& length) const = 0;
  virtual int32_t setValue(const std::string& value) = 0;
};

class CommandNode : public FeatureNode {
 public:
  virtual int32_t execute() = 0;
};

// One grabbed frame. release() gives its buffer back to the stream (the destructor does it
// too); the data is valid until then.
class Frame {
 public:
  virtual ~Frame() = default;
  // Negative when the frame is incomplete or damaged.
  virtual int32_t valid() const = 0;
  virtual const uint8_t* getImage() const = 0;
  // Bytes behind getImage().
  virtual size_t getImageSize() const = 0;
  virtual uint32_t getImageWidth() const = 0;
  virtual uint32_t getImageHeight() const = 0;
  virtual uint32_t getImagePixelFormat() const = 0;
  virtual void release() = 0;
};

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual int32_t setBufferCount(uint32_t count) = 0;
  // count 0: grab until stopped.
  virtual int32_t startGrabbing(uint64_t count, GrabStrategy strategy) = 0;
  virtual bool isGrabbing() const = 0;
  virtual int32_t stopGrabbing() = 0;
  // The oldest frame not yet handed out, waiting at most timeoutMs; negative when none came.
  virtual int32_t getFrame(std::shared_ptr<Frame>& frame, uint32_t timeoutMs) = 0;
};

class AcquisitionControl {
 public:
  virtual ~AcquisitionControl() = default;
  // The "TriggerSoftware" command; null when the camera has none.
  virtual std::shared_ptr<CommandNode> triggerSoftware() = 0;
};

// The GigE view of a camera: its addresses and access state as the network sees them.
class GigECamera {
 public:
  virtual ~GigECamera() = default;
  virtual std::string getIpAddress() const = 0;
  virtual std::string getSubnetMask() const = 0;
  virtual std::string getGateway() const = 0;
  virtual std::string getMacAddress() const = 0;
  // "Valid", or "NA" when the address lies outside the network of the host interface.
  virtual std::string getIpConfigurationState() const = 0;
  // Open (0) when nobody holds the camera or when this process does.
  virtual AccessPermission getAccessPermission() const = 0;
  virtual int32_t forceIpAddress(const std::string& ip, const std::string& mask,
                                 const std::string& gateway) = 0;
};

// The host network interface through which a camera is reached.
class GigEInterface {
 public:
  virtual ~GigEInterface() = default;
  virtual std::string getIpAddress() const = 0;
  virtual std::string getSubnetMask() const = 0;
  virtual std::string getMacAddress() const = 0;
};

class Camera;

// The link-event subscription of one camera. Callbacks run on a thread of this layer, one
// event after the other, never on the back-end's thread. Unsubscribing (even from inside a
// callback) never waits for a running callback.
class EventSubscribe {
 public:
  explicit EventSubscribe(std::shared_ptr<Camera> camera);
  EventSubscribe(const EventSubscribe&) = delete;
  EventSubscribe& operator=(const EventSubscribe&) = delete;

  virtual ~EventSubscribe();
  // Negative on failure (a null callback; unsubscribing one that is not subscribed).
  virtual int32_t subscribeConnectArgs(ConnectCallback callback);
  virtual int32_t unsubscribeConnectArgs(ConnectCallback callback);

 private:
  std::shared_ptr<Camera> camera_;
  uint64_t id_ = 0;
};

class Camera : public std::enable_shared_from_this<Camera> {
 public:
  Camera();
  virtual ~Camera();

  virtual InterfaceType getType() const = 0;
  // Stable within a process: the same device gives the same key.
  virtual std::string getKey() const = 0;
  virtual std::string getName() const = 0;  // user-defined name; may be empty
  virtual std::string getVendorName() const = 0;
  virtual std::string getModelName() const = 0;
  virtual std::string getSerialNumber() const = 0;

  // The holder lets the object go (the list drops it); back-ends may count it. May throw.
  virtual void release() {}

  virtual int32_t connect(AccessPermission access) = 0;
  virtual int32_t disConnect() = 0;
  virtual bool isConnected() const = 0;

  // Null when the object cannot be created.
  virtual std::shared_ptr<GigECamera> createGigECamera() = 0;
  virtual std::shared_ptr<GigEInterface> createGigEInterface() = 0;
  virtual std::shared_ptr<StreamSource> createStreamSource(uint32_t channel) = 0;
  virtual std::shared_ptr<AcquisitionControl> createAcquisitionControl() = 0;
  virtual std::shared_ptr<EventSubscribe> createEventSubscribe();

  virtual std::shared_ptr<IntNode> createIntNode(const std::string& name) = 0;
  virtual std::shared_ptr<DoubleNode> createDoubleNode(const std::string& name) = 0;
  virtual std::shared_ptr<EnumNode> createEnumNode(const std::string& name) = 0;
  virtual std::shared_ptr<BoolNode> createBoolNode(const std::string& name) = 0;
  virtual std::shared_ptr<StringNode> createStringNode(const std::string& name) = 0;
  virtual std::shared_ptr<CommandNode> createCommandNode(const std::string& name) = 0;

  // Back-ends report link events here from any thread; the subscribers hear them on a
  // layer thread, in order.
  void notifyLink(int32_t event);

 private:
  friend class EventSubscribe;
  struct LinkHub;
  std::shared_ptr<LinkHub> hub_;
};

class System {
 public:
  virtual ~System() = default;
  // Every camera found on every transport, in discovery order. A camera this process is still
  // connected to comes back as the same object. Negative on failure.
  virtual int32_t discovery(std::vector<std::shared_ptr<Camera>>& cameras) = 0;
};

// The system of the installed back-end; null when it cannot be had.
std::shared_ptr<System> getSystemInstance();

// Back-end selection. A provider hands out the system (null for a failure). The default is
// Aravis; tests install the in-memory set. Returns the previous provider (empty: Aravis).
using SystemProvider = std::function<std::shared_ptr<System>()>;
SystemProvider setSystemProvider(SystemProvider provider);

// The Aravis system (real GigE Vision cameras).
std::shared_ptr<System> aravisSystem();

}  // namespace velk::platform::genicam
