/*
 * Runs a scripted camera set in memory behind the genicam interfaces. The set installs a system
 * provider, discovery on that system hands out camera objects, and the cameras create streams,
 * nodes, views, controls and subscriptions. They all share one State with the devices, faults,
 * logs and live counts, and a call that can be made to fail goes through State::step before it
 * acts. Frames hold their stream, and streams, nodes and controls hold their camera, so a child
 * keeps its parents alive. Device data is common to the objects of one device, while the connected
 * and grabbing flags belong to single objects.
 */
#include "support/genicam_memory.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace velk::test {

using genicam::AccessPermission;

namespace {

// Thrown for Fault::ThrowOther. It does not derive from std::exception, so a handler for standard
// exceptions lets it through, and code outside this file cannot name the type.
struct OtherFailure {};

}  // namespace

// Held by shared_ptr in the set, in the provider and in the objects handed out, so logging and
// counting still work for an object that outlives the set.
struct MemoryCameraSet::State {
  // Guards the faults, the logs, the object lists and the taking of frames. Device fields such as
  // features and addresses are read and written without it, so change them while no other thread
  // uses the device.
  mutable std::recursive_mutex mutex;
  std::vector<std::shared_ptr<MemoryDevice>> devices;
  struct Injected {
    Fault fault;
    int32_t code;
  };
  // Keyed by "step", "step:key" or "step:key:extra", with one fault per key.
  std::map<std::string, Injected> faults;
  std::vector<std::string> calls;
  std::vector<std::string> writes;
  // Atomic because Counted changes the counts without taking the mutex.
  std::atomic<int> live[static_cast<int>(Live::Count)] = {};
  // Camera objects by device key. The pointers are weak so that this list does not keep a camera
  // alive and falsify the live counts; expired entries stay and are skipped when lock() gives
  // null.
  std::map<std::string, std::vector<std::weak_ptr<genicam::Camera>>> objects;
  int nextSerial = 1;

  // Logs the step and applies its fault: answers the failure code (0: go on) or throws.
  int32_t step(const std::string& name, const std::string& key, const std::string& extra = "") {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    std::string entry = name + ":" + key;
    if (!extra.empty()) entry += ":" + extra;
    // Logged before the fault is looked up, so a call that fails or throws is in the log too.
    calls.push_back(entry);
    // The most specific key wins: "nodeRead:mem-1:Gain", then "nodeRead:mem-1", then "nodeRead".
    // With Fail on "connect" and None on "connect:mem-1", every device but mem-1 fails to connect.
    auto it = faults.find(entry);
    if (it == faults.end()) it = faults.find(name + ":" + key);
    if (it == faults.end()) it = faults.find(name);
    if (it == faults.end()) return 0;
    switch (it->second.fault) {
      case Fault::None:
        return 0;
      case Fault::Fail:
        // A code of 0 reads as success to the callers, so an injected Fail needs a nonzero code to
        // have an effect.
        return it->second.code;
      case Fault::ThrowStd:
        throw std::runtime_error("injected failure: " + entry);
      case Fault::ThrowOther:
        throw OtherFailure{};
    }
    return 0;
  }

  void logWrite(const std::string& feature, const std::string& value) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    writes.push_back(feature + "=" + value);
  }
};

namespace {

// Formats with the classic locale, so the write log has a decimal point whatever the global locale
// is. The stream's default of six significant digits applies: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06".
std::string number(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

using StatePtr = std::shared_ptr<MemoryCameraSet::State>;
using DevicePtr = std::shared_ptr<MemoryDevice>;

// Counts an object of its kind while it lives.
class Counted {
 public:
  // The count goes up here and down in the destructor; copying is deleted because a copy would be
  // subtracted without having been added.
  Counted(StatePtr state, Live kind) : state_(std::move(state)), kind_(kind) {
    ++state_->live[static_cast<int>(kind_)];
  }
  ~Counted() { --state_->live[static_cast<int>(kind_)]; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 protected:
  // Owning pointer, so the destructor can still reach the counter after the set has been
  // destroyed.
  StatePtr state_;

 private:
  Live kind_;
};

// Common part of the node types. It keeps no value of its own: every access goes to the device's
// feature by name, so a change a test makes to the feature shows at once in nodes created earlier.
template <class Base>
class MemoryNode : public Base, protected Counted {
 public:
  MemoryNode(StatePtr s, DevicePtr d, std::shared_ptr<genicam::Camera> camera, std::string name)
      : Counted(std::move(s), Live::Node),
        device_(std::move(d)),
        camera_(std::move(camera)),
        name_(std::move(name)) {}
  bool isValid() const override { return true; }
  // Neither this nor the other state queries go through a step, so they leave no log entry and
  // cannot be made to fail.
  bool isAvailable() const override { return feature().available && cameraConnected(); }
  bool isReadable() const override { return feature().readable; }
  bool isWritable() const override { return feature().writable; }

 protected:
  // Throws std::out_of_range if the feature was erased from the device after the node was created.
  MemoryFeature& feature() const { return device_->features.at(name_); }
  // Range parts have steps of their own: nodeMin, nodeMax, nodeInc.
  int32_t read(const char* step = "nodeRead") const {
    return state_->step(step, device_->key, name_);
  }
  // Logs the value once the write got past its fault step.
  int32_t write(const std::string& value) const {
    // A failing step returns before the log, so an injected failure leaves no trace in writes().
    // The setters check the value only after this, which is why refused values are logged.
    if (int32_t r = state_->step("nodeWrite", device_->key, name_)) return r;
    state_->logWrite(name_, value);
    return 0;
  }
  bool cameraConnected() const;
  DevicePtr device_;
  // Keeps the camera alive as long as the node, which cameraConnected relies on.
  std::shared_ptr<genicam::Camera> camera_;
  std::string name_;
};

class MemIntNode : public MemoryNode<genicam::IntNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t getValue(int64_t& v) const override { return get(v, feature().intValue); }
  // Takes both ends of the range and does not look at intInc. With intMax 5, setting 10 logs
  // "Gain=10", returns -1 and keeps the old value.
  int32_t setValue(int64_t v) override {
    if (int32_t r = write(std::to_string(v))) return r;
    if (v < feature().intMin || v > feature().intMax) return -1;
    feature().intValue = v;
    return 0;
  }
  int32_t getMinVal(int64_t& v) const override { return get(v, feature().intMin, "nodeMin"); }
  int32_t getMaxVal(int64_t& v) const override { return get(v, feature().intMax, "nodeMax"); }
  int32_t getIncrement(int64_t& v) const override { return get(v, feature().intInc, "nodeInc"); }

 private:
  // Writes to out only after the step passed, so the caller's variable is unchanged on failure.
  int32_t get(int64_t& out, int64_t value, const char* step = "nodeRead") const {
    if (int32_t r = read(step)) return r;
    out = value;
    return 0;
  }
};

class MemDoubleNode : public MemoryNode<genicam::DoubleNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t getValue(double& v) const override { return get(v, feature().doubleValue); }
  // Same order as the integer setter: fault step, log, range check, store.
  int32_t setValue(double v) override {
    if (int32_t r = write(number(v))) return r;
    if (v < feature().doubleMin || v > feature().doubleMax) return -1;
    feature().doubleValue = v;
    return 0;
  }
  int32_t getMinVal(double& v) const override { return get(v, feature().doubleMin, "nodeMin"); }
  int32_t getMaxVal(double& v) const override { return get(v, feature().doubleMax, "nodeMax"); }

 private:
  int32_t get(double& out, double value, const char* step = "nodeRead") const {
    if (int32_t r = read(step)) return r;
    out = value;
    return 0;
  }
};

// The current entry is kept as its symbol in text; the number is looked up in entries on each
// read.
class MemEnumNode : public MemoryNode<genicam::EnumNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t getValue(int64_t& v) const override {
    if (int32_t r = read()) return r;
    auto it = feature().entries.find(feature().text);
    // The test may have set text to a symbol without an entry, or left it empty; such a feature
    // has no number to give. Reading the symbol below does not make this check.
    if (it == feature().entries.end()) return -1;
    v = it->second;
    return 0;
  }
  int32_t setValue(int64_t v) override {
    // The "#" tells a write by number from a write by symbol in the log. With entries Off=0 and
    // On=1, setting 1 logs "#1" and stores "On".
    if (int32_t r = write("#" + std::to_string(v))) return r;
    // The map is sorted by symbol, so when two symbols share a value the alphabetically first one
    // is stored.
    for (const auto& [symbol, value] : feature().entries)
      if (value == v) {
        feature().text = symbol;
        return 0;
      }
    return -1;
  }
  int32_t getValueSymbol(char* buffer, size_t& length) const override {
    if (int32_t r = read()) return r;
    return genicam::copyNodeText(feature().text, buffer, length);
  }
  int32_t setValueBySymbol(const std::string& symbol) override {
    if (int32_t r = write(symbol)) return r;
    // An unknown symbol is refused after it was logged, and the current entry stays.
    if (!feature().entries.count(symbol)) return -1;
    feature().text = symbol;
    return 0;
  }
};

class MemBoolNode : public MemoryNode<genicam::BoolNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t getValue(bool& v) const override {
    if (int32_t r = read()) return r;
    v = feature().boolValue;
    return 0;
  }
  int32_t setValue(bool v) override {
    if (int32_t r = write(v ? "1" : "0")) return r;
    feature().boolValue = v;
    return 0;
  }
};

class MemStringNode : public MemoryNode<genicam::StringNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t getValue(char* buffer, size_t& length) const override {
    if (int32_t r = read()) return r;
    return genicam::copyNodeText(feature().text, buffer, length);
  }
  int32_t setValue(const std::string& v) override {
    if (int32_t r = write(v)) return r;
    feature().text = v;
    return 0;
  }
};

class MemCommandNode : public MemoryNode<genicam::CommandNode> {
 public:
  using MemoryNode::MemoryNode;
  int32_t execute() override {
    // Uses its own step and not write(), so an executed command shows in calls() but not in
    // writes().
    if (int32_t r = state_->step("execute", device_->key, name_)) return r;
    // Counts only runs that got past the fault step.
    ++feature().executed;
    return 0;
  }
};

// Owns the pixels of one scripted frame, so the pointer from getImage is good only while this
// object lives. Holding the stream keeps the stream and its camera alive too.
class MemFrame : public genicam::Frame, Counted {
 public:
  MemFrame(StatePtr s, DevicePtr d, std::shared_ptr<genicam::StreamSource> stream, MemoryFrame f)
      : Counted(std::move(s), Live::Frame),
        device_(std::move(d)),
        stream_(std::move(stream)),
        frame_(std::move(f)) {}
  int32_t valid() const override { return frame_.valid ? 0 : -1; }
  const uint8_t* getImage() const override { return frame_.pixels.data; }
  size_t getImageSize() const override {
    // A set dataSize replaces the reported size only, and the pixels stay as they are. Without it,
    // a 640 by 480 matrix with one byte per pixel reports 307200.
    return frame_.dataSize ? *frame_.dataSize : frame_.pixels.total() * frame_.pixels.elemSize();
  }
  uint32_t getImageWidth() const override { return static_cast<uint32_t>(frame_.pixels.cols); }
  uint32_t getImageHeight() const override { return static_cast<uint32_t>(frame_.pixels.rows); }
  uint32_t getImagePixelFormat() const override { return frame_.pixelFormat; }
  void release() override {
    // A second release does nothing, so frameRelease is logged at most once per frame. The
    // destructor does not call release, so a frame dropped without it leaves no entry.
    if (released_) return;
    // Set before the step, so a release that throws still counts as done.
    released_ = true;
    state_->step("frameRelease", device_->key);
  }

 private:
  DevicePtr device_;
  std::shared_ptr<genicam::StreamSource> stream_;
  MemoryFrame frame_;
  bool released_ = false;
};

// Grabbing is a flag of this object, but the frames come from the device's queue, so two streams
// of one device take from the same queue.
class MemStream : public genicam::StreamSource,
                  public std::enable_shared_from_this<MemStream>,
                  Counted {
 public:
  MemStream(StatePtr s, DevicePtr d, std::shared_ptr<genicam::Camera> camera)
      : Counted(std::move(s), Live::Stream), device_(std::move(d)), camera_(std::move(camera)) {}
  int32_t setBufferCount(uint32_t count) override {
    // The count goes into the log entry, as in "setBufferCount:mem-1:4", and a count of 0 is
    // logged before it is refused.
    if (int32_t r = state_->step("setBufferCount", device_->key, std::to_string(count))) return r;
    return count == 0 ? -1 : 0;
  }
  // The frame limit and the strategy are ignored; frames come out in queue order until none are
  // left.
  int32_t startGrabbing(uint64_t, genicam::GrabStrategy) override {
    if (int32_t r = state_->step("startGrabbing", device_->key)) return r;
    grabbing_ = true;
    return 0;
  }
  bool isGrabbing() const override {
    // The answer has no room for an error code, so an injected failure reads as not grabbing.
    if (state_->step("isGrabbing", device_->key)) return false;
    return grabbing_;
  }
  int32_t stopGrabbing() override {
    // When the step fails the stream goes on grabbing and can still hand out frames.
    if (int32_t r = state_->step("stopGrabbing", device_->key)) return r;
    grabbing_ = false;
    return 0;
  }
  int32_t getFrame(std::shared_ptr<genicam::Frame>& frame, uint32_t) override {
    // Cleared first, so the caller holds no old frame when this fails or throws.
    frame.reset();
    // Runs before the queue is touched: an injected failure uses up no frame, and the next good
    // call gets it.
    if (int32_t r = state_->step("getFrame", device_->key)) return r;
    std::lock_guard<std::recursive_mutex> hold(state_->mutex);
    // The timeout argument is not used; an empty queue fails at once instead of waiting.
    if (!grabbing_ || device_->frames.empty()) return -1;
    MemoryFrame next = std::move(device_->frames.front());
    device_->frames.pop_front();
    // shared_from_this needs the stream to be owned by a shared_ptr, as createStreamSource makes
    // it.
    frame = std::make_shared<MemFrame>(state_, device_, shared_from_this(), std::move(next));
    return 0;
  }

 private:
  DevicePtr device_;
  std::shared_ptr<genicam::Camera> camera_;
  bool grabbing_ = false;
};

// Address view of a device. It reads the device directly, so addresses forced through one view
// show in all views of that device.
class MemView : public genicam::GigECamera, Counted {
 public:
  MemView(StatePtr s, DevicePtr d, bool heldHere)
      : Counted(std::move(s), Live::View), device_(std::move(d)), heldHere_(heldHere) {}
  std::string getIpAddress() const override {
    return state_->step("ipAddress", device_->key) ? std::string() : device_->ip;
  }
  std::string getSubnetMask() const override { return device_->mask; }
  std::string getGateway() const override { return device_->gateway; }
  std::string getMacAddress() const override { return device_->mac; }
  std::string getIpConfigurationState() const override { return device_->ipState; }
  genicam::AccessPermission getAccessPermission() const override {
    if (state_->step("accessPermission", device_->key)) return AccessPermission::NoAccess;
    // heldHere_ is the camera's connected state when the view was created. A later connect or
    // disconnect does not change it; a new view is needed to see that.
    return heldHere_ ? AccessPermission::Open : device_->heldBy;
  }
  int32_t forceIpAddress(const std::string& ip, const std::string& mask,
                         const std::string& gateway) override {
    // The three addresses form the extra part of the entry, joined by slashes, so a test can check
    // exactly what was sent. On failure the device keeps its old addresses.
    if (int32_t r = state_->step("forceIp", device_->key, ip + "/" + mask + "/" + gateway))
      return r;
    device_->ip = ip;
    device_->mask = mask;
    device_->gateway = gateway;
    return 0;
  }

 private:
  DevicePtr device_;
  bool heldHere_;
};

class MemInterface : public genicam::GigEInterface, Counted {
 public:
  MemInterface(StatePtr s, DevicePtr d)
      : Counted(std::move(s), Live::Interface), device_(std::move(d)) {}
  std::string getIpAddress() const override { return device_->ifIp; }
  std::string getSubnetMask() const override { return device_->ifMask; }
  std::string getMacAddress() const override { return device_->ifMac; }

 private:
  DevicePtr device_;
};

class MemControl : public genicam::AcquisitionControl, Counted {
 public:
  MemControl(StatePtr s, DevicePtr d, std::shared_ptr<genicam::Camera> camera)
      : Counted(std::move(s), Live::Control), device_(std::move(d)), camera_(std::move(camera)) {}
  // Builds a new node on each call without a createNode step. Null means an injected failure, or
  // that the test removed the feature or gave it another kind.
  std::shared_ptr<genicam::CommandNode> triggerSoftware() override {
    if (state_->step("triggerSoftware", device_->key)) return nullptr;
    auto it = device_->features.find("TriggerSoftware");
    if (it == device_->features.end() || it->second.kind != MemoryFeature::Kind::Command)
      return nullptr;
    return std::make_shared<MemCommandNode>(state_, device_, camera_, "TriggerSoftware");
  }

 private:
  DevicePtr device_;
  std::shared_ptr<genicam::Camera> camera_;
};

// Adds fault steps in front of the base class, which does the actual subscribing. A failed step
// returns before the base is called, so its subscriptions stay as they were.
class MemSubscription : public genicam::EventSubscribe, Counted {
 public:
  MemSubscription(StatePtr s, DevicePtr d, std::shared_ptr<genicam::Camera> camera)
      : genicam::EventSubscribe(std::move(camera)),
        Counted(std::move(s), Live::Subscription),
        device_(std::move(d)) {}
  int32_t subscribeConnectArgs(genicam::ConnectCallback cb) override {
    if (int32_t r = state_->step("subscribe", device_->key)) return r;
    return EventSubscribe::subscribeConnectArgs(cb);
  }
  int32_t unsubscribeConnectArgs(genicam::ConnectCallback cb) override {
    if (int32_t r = state_->step("unsubscribe", device_->key)) return r;
    return EventSubscribe::unsubscribeConnectArgs(cb);
  }

 private:
  DevicePtr device_;
};

// One camera object of a device; a device can have several, each with its own connected flag. It
// must be owned by a shared_ptr, because the objects it creates get shared_from_this().
class MemCamera : public genicam::Camera, Counted {
 public:
  MemCamera(StatePtr s, DevicePtr d) : Counted(std::move(s), Live::Camera), device_(std::move(d)) {}

  genicam::InterfaceType getType() const override {
    if (state_->step("type", device_->key)) return genicam::InterfaceType::Other;
    return device_->type;
  }
  std::string getKey() const override { return device_->key; }
  std::string getName() const override { return device_->name; }
  std::string getVendorName() const override { return device_->vendor; }
  std::string getModelName() const override { return device_->model; }
  std::string getSerialNumber() const override { return device_->serial; }
  void release() override { state_->step("release", device_->key); }

  int32_t connect(genicam::AccessPermission) override {
    if (int32_t r = state_->step("connect", device_->key)) return r;
    // A device held by another host refuses the connection. The requested access is not looked at.
    if (device_->heldBy != AccessPermission::Open) return -1;
    connected_ = true;
    return 0;
  }
  int32_t disConnect() override {
    // A failing disconnect leaves the camera connected.
    if (int32_t r = state_->step("disconnect", device_->key)) return r;
    connected_ = false;
    return 0;
  }
  bool isConnected() const override {
    if (state_->step("isConnected", device_->key)) return false;
    return connected_;
  }
  // Reads the flag without a step, so the set's own checks add no log entries and are not changed
  // by injected faults.
  bool connectedNow() const { return connected_; }

  std::shared_ptr<genicam::GigECamera> createGigECamera() override {
    // The step stands first so that the call is logged even for a device without a view.
    if (state_->step("createGigECamera", device_->key) || !device_->hasView) return nullptr;
    return std::make_shared<MemView>(state_, device_, connected_);
  }
  std::shared_ptr<genicam::GigEInterface> createGigEInterface() override {
    if (state_->step("createGigEInterface", device_->key) || !device_->hasInterface) return nullptr;
    return std::make_shared<MemInterface>(state_, device_);
  }
  std::shared_ptr<genicam::StreamSource> createStreamSource(uint32_t channel) override {
    // Only channel 0 exists; a request for another one is logged and gives null.
    if (state_->step("createStreamSource", device_->key) || channel != 0) return nullptr;
    return std::make_shared<MemStream>(state_, device_, shared_from_this());
  }
  std::shared_ptr<genicam::AcquisitionControl> createAcquisitionControl() override {
    if (state_->step("createAcquisitionControl", device_->key)) return nullptr;
    return std::make_shared<MemControl>(state_, device_, shared_from_this());
  }
  std::shared_ptr<genicam::EventSubscribe> createEventSubscribe() override {
    if (state_->step("createEventSubscribe", device_->key)) return nullptr;
    return std::make_shared<MemSubscription>(state_, device_, shared_from_this());
  }

  std::shared_ptr<genicam::IntNode> createIntNode(const std::string& n) override {
    return node<MemIntNode>(n, MemoryFeature::Kind::Int);
  }
  std::shared_ptr<genicam::DoubleNode> createDoubleNode(const std::string& n) override {
    return node<MemDoubleNode>(n, MemoryFeature::Kind::Double);
  }
  std::shared_ptr<genicam::EnumNode> createEnumNode(const std::string& n) override {
    return node<MemEnumNode>(n, MemoryFeature::Kind::Enum);
  }
  std::shared_ptr<genicam::BoolNode> createBoolNode(const std::string& n) override {
    return node<MemBoolNode>(n, MemoryFeature::Kind::Bool);
  }
  std::shared_ptr<genicam::StringNode> createStringNode(const std::string& n) override {
    return node<MemStringNode>(n, MemoryFeature::Kind::String);
  }
  std::shared_ptr<genicam::CommandNode> createCommandNode(const std::string& n) override {
    return node<MemCommandNode>(n, MemoryFeature::Kind::Command);
  }

 private:
  // Creates a node if the device has the feature and its kind fits: asking for an integer node on
  // "TriggerSoftware" gives null. The camera need not be connected; the node then reports itself
  // as not available.
  template <class Node>
  std::shared_ptr<Node> node(const std::string& name, MemoryFeature::Kind kind) {
    if (state_->step("createNode", device_->key, name)) return nullptr;
    auto it = device_->features.find(name);
    if (it == device_->features.end() || it->second.kind != kind) return nullptr;
    return std::make_shared<Node>(state_, device_, shared_from_this(), name);
  }

  DevicePtr device_;
  bool connected_ = false;
};

// Defined here because the cast needs the complete MemCamera. The cast holds because the nodes get
// their camera from a MemCamera.
template <class Base>
bool MemoryNode<Base>::cameraConnected() const {
  return static_cast<const MemCamera&>(*camera_).connectedNow();
}

class MemSystem : public genicam::System {
 public:
  explicit MemSystem(StatePtr s) : state_(std::move(s)) {}
  // Gives one camera per device, in the order they were added. A connected object is handed out
  // again, while an unconnected one is replaced by a new object, so two searches without a connect
  // give different cameras.
  int32_t discovery(std::vector<std::shared_ptr<genicam::Camera>>& cameras) override {
    if (int32_t r = state_->step("discovery", "")) return r;
    std::lock_guard<std::recursive_mutex> hold(state_->mutex);
    // Comes after the fault step, so a failed search leaves the caller's list as it was.
    cameras.clear();
    for (const DevicePtr& d : state_->devices) {
      auto& objects = state_->objects[d->key];
      std::shared_ptr<genicam::Camera> camera;
      for (const auto& weak : objects) {
        auto alive = weak.lock();
        // If several objects of the device are connected, the one created last is taken.
        if (alive && static_cast<MemCamera&>(*alive).connectedNow()) camera = alive;
      }
      if (!camera) {
        camera = std::make_shared<MemCamera>(state_, d);
        objects.push_back(camera);
      }
      cameras.push_back(camera);
    }
    return 0;
  }

 private:
  StatePtr state_;
};

}  // namespace

MemoryCameraSet::MemoryCameraSet() : state_(std::make_shared<State>()) {
  StatePtr state = state_;
  // The provider captures the state and not the set, so a copy of it kept elsewhere does not point
  // into a destroyed set.
  previous_ = genicam::setSystemProvider([state]() -> std::shared_ptr<genicam::System> {
    if (state->step("system", "")) return nullptr;
    return std::make_shared<MemSystem>(state);
  });
}

// Puts back what was installed when this set was made, so nested sets must be destroyed in reverse
// order.
MemoryCameraSet::~MemoryCameraSet() { genicam::setSystemProvider(std::move(previous_)); }

MemoryDevice& MemoryCameraSet::add(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  auto d = std::make_shared<MemoryDevice>();
  // The first device gets key "mem-1" and serial "SN1001". The number only goes up, which keeps
  // both unique within the set.
  const int n = state_->nextSerial++;
  d->key = "mem-" + std::to_string(n);
  d->serial = "SN" + std::to_string(1000 + n);
  d->name = name;
  // The vector holds pointers, so its growth does not move the device behind the returned
  // reference.
  state_->devices.push_back(d);
  return *d;
}

// Index in the order of add; throws std::out_of_range past the end.
MemoryDevice& MemoryCameraSet::device(size_t i) { return *state_->devices.at(i); }

void MemoryCameraSet::inject(const std::string& step, Fault fault, int32_t code) {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  // Replaces an earlier fault for the same key. The code matters only for Fault::Fail.
  state_->faults[step] = {fault, code};
}

void MemoryCameraSet::clearFaults() {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  state_->faults.clear();
}

std::vector<std::string> MemoryCameraSet::calls() const {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  return state_->calls;
}

size_t MemoryCameraSet::callCount(const std::string& entry) const {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  // Compares whole entries: "nodeRead:mem-1" does not count "nodeRead:mem-1:Gain". Steps without a
  // device are logged with an empty key, so they count as "system:" and "discovery:".
  return static_cast<size_t>(std::count(state_->calls.begin(), state_->calls.end(), entry));
}

void MemoryCameraSet::clearCalls() {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  state_->calls.clear();
  state_->writes.clear();
}

std::vector<std::string> MemoryCameraSet::writes() const {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  return state_->writes;
}

int MemoryCameraSet::live(Live kind) const { return state_->live[static_cast<int>(kind)].load(); }

int MemoryCameraSet::liveTotal() const {
  int total = 0;
  // Reads the counters one by one, so the sum is exact only while no other thread creates or
  // destroys objects.
  for (int i = 0; i < static_cast<int>(Live::Count); ++i) total += state_->live[i].load();
  return total;
}

bool MemoryCameraSet::connected(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  // An unknown key gets an empty list here and the answer is false.
  for (const auto& weak : state_->objects[key]) {
    auto alive = weak.lock();
    if (alive && static_cast<MemCamera&>(*alive).connectedNow()) return true;
  }
  return false;
}

void MemoryCameraSet::emitLink(const std::string& key, int32_t event) {
  // Strong references, so no camera is destroyed while the events are raised.
  std::vector<std::shared_ptr<genicam::Camera>> cameras;
  {
    std::lock_guard<std::recursive_mutex> hold(state_->mutex);
    for (const auto& weak : state_->objects[key])
      if (auto alive = weak.lock()) cameras.push_back(alive);
  }
  // Runs after the lock is released, so a callback may wait for another thread that uses the set
  // without a deadlock. Cameras that are not connected get the event too.
  for (const auto& c : cameras) c->notifyLink(event);
}

size_t MemoryCameraSet::framesLeft(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> hold(state_->mutex);
  for (const auto& d : state_->devices)
    if (d->key == key) return d->frames.size();
  return 0;
}

}  // namespace velk::test
