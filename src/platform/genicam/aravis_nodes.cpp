// GenICam feature nodes of an Aravis device.
#include <algorithm>

#include "platform/genicam/aravis_backend.h"

namespace velk::platform::genicam::aravis {

namespace {

// Answers -1 and drops the error when an Aravis call failed.
int32_t answer(GError*& error) {
  // The error pointer is the only sign of failure used here. Clearing it frees the GError and sets
  // the caller's pointer to null.
  if (!error) return 0;
  g_clear_error(&error);
  return -1;
}

// What every node kind shares: the device it lives in and its GenICam node.
template <class Base>
class NodeOf : public Base {
 public:
  // Stores the node pointer without taking a reference: the node belongs to the device's GenICam
  // description, and the shared Device kept beside it is what keeps it alive. The device must not
  // be null, as the methods use it unchecked.
  NodeOf(std::shared_ptr<Device> device, ArvGcNode* node)
      : device_(std::move(device)), node_(node) {}

  bool isValid() const override { return true; }
  bool isAvailable() const override {
    // Even a query needs the lock, because working out availability can evaluate other nodes and
    // read camera registers.
    std::lock_guard<std::mutex> hold(device_->mutex);
    if (!device_->attached) return false;
    GError* error = nullptr;
    gboolean yes = arv_gc_feature_node_is_available(feature(), &error);
    // answer() runs first so that the error is freed in every case; a feature whose availability
    // cannot be worked out counts as not available.
    return answer(error) == 0 && yes;
  }
  bool isReadable() const override {
    std::lock_guard<std::mutex> hold(device_->mutex);
    if (!device_->attached) return false;
    // Asks for the actual access mode, which takes the camera's present state into account, so the
    // result can change between calls, for example while a feature is locked.
    ArvGcAccessMode m = arv_gc_feature_node_get_actual_access_mode(feature());
    return m == ARV_GC_ACCESS_MODE_RO || m == ARV_GC_ACCESS_MODE_RW;
  }
  bool isWritable() const override {
    std::lock_guard<std::mutex> hold(device_->mutex);
    if (!device_->attached) return false;
    // Write-only features count here but not in isReadable, so a node can be writable without its
    // value being readable.
    ArvGcAccessMode m = arv_gc_feature_node_get_actual_access_mode(feature());
    return m == ARV_GC_ACCESS_MODE_WO || m == ARV_GC_ACCESS_MODE_RW;
  }

 protected:
  ArvGcFeatureNode* feature() const { return ARV_GC_FEATURE_NODE(node_); }
  // Runs one Aravis access under the device lock; -1 when it reported an error.
  template <class Fn>
  int32_t access(Fn&& fn) const {
    // The mutex is not recursive, so fn must not call access() or the is... queries of a node on
    // the same device; that would lock up. Testing attached under the lock comes before any Aravis
    // call, and when it is false fn does not run and outputs captured by it stay as they were.
    std::lock_guard<std::mutex> hold(device_->mutex);
    if (!device_->attached) return -1;
    GError* error = nullptr;
    fn(&error);
    return answer(error);
  }

  // Shared ownership: a node someone still holds keeps the Device object, and so node_, in
  // existence after the camera has gone.
  std::shared_ptr<Device> device_;
  ArvGcNode* node_;
};

// Passes each call to the Aravis integer interface through access(). The getters assign v before
// the error is looked at, so v means something only when the result is 0. Limits and increment are
// asked from the device each time and not cached, as they can depend on other features.
class AravisIntNode : public NodeOf<IntNode> {
 public:
  using NodeOf::NodeOf;
  int32_t getValue(int64_t& v) const override {
    return access([&](GError** e) { v = arv_gc_integer_get_value(integer(), e); });
  }
  int32_t setValue(int64_t v) override {
    // No range or increment check is made here; a value Aravis rejects comes back as -1 through
    // the error.
    return access([&](GError** e) { arv_gc_integer_set_value(integer(), v, e); });
  }
  int32_t getMinVal(int64_t& v) const override {
    return access([&](GError** e) { v = arv_gc_integer_get_min(integer(), e); });
  }
  int32_t getMaxVal(int64_t& v) const override {
    return access([&](GError** e) { v = arv_gc_integer_get_max(integer(), e); });
  }
  int32_t getIncrement(int64_t& v) const override {
    return access([&](GError** e) { v = arv_gc_integer_get_inc(integer(), e); });
  }

 private:
  // The cast fits because make() builds this class only for nodes that passed ARV_IS_GC_INTEGER.
  ArvGcInteger* integer() const { return ARV_GC_INTEGER(node_); }
};

// Works like the integer node on the Aravis float interface, but offers no increment.
class AravisDoubleNode : public NodeOf<DoubleNode> {
 public:
  using NodeOf::NodeOf;
  int32_t getValue(double& v) const override {
    return access([&](GError** e) { v = arv_gc_float_get_value(real(), e); });
  }
  int32_t setValue(double v) override {
    return access([&](GError** e) { arv_gc_float_set_value(real(), v, e); });
  }
  int32_t getMinVal(double& v) const override {
    return access([&](GError** e) { v = arv_gc_float_get_min(real(), e); });
  }
  int32_t getMaxVal(double& v) const override {
    return access([&](GError** e) { v = arv_gc_float_get_max(real(), e); });
  }

 private:
  ArvGcFloat* real() const { return ARV_GC_FLOAT(node_); }
};

// Reaches one enumeration in two ways: by the integer value of an entry or by its symbolic name.
// Both setters change the same feature, so a value set by symbol is seen by getValue as that
// entry's number.
class AravisEnumNode : public NodeOf<EnumNode> {
 public:
  using NodeOf::NodeOf;
  int32_t getValue(int64_t& v) const override {
    return access([&](GError** e) { v = arv_gc_enumeration_get_int_value(enumeration(), e); });
  }
  int32_t setValue(int64_t v) override {
    return access([&](GError** e) { arv_gc_enumeration_set_int_value(enumeration(), v, e); });
  }
  int32_t getValueSymbol(char* buffer, size_t& length) const override {
    const char* text = nullptr;
    // A nonzero result means the access failed and text was not filled in usefully.
    if (access([&](GError** e) { text = arv_gc_enumeration_get_string_value(enumeration(), e); }))
      return -1;
    // Aravis may return null without setting an error, so null is turned into a failure here
    // before it can reach copyNodeText.
    return text ? copyNodeText(text, buffer, length) : -1;
  }
  int32_t setValueBySymbol(const std::string& symbol) override {
    return access(
        [&](GError** e) { arv_gc_enumeration_set_string_value(enumeration(), symbol.c_str(), e); });
  }

 private:
  ArvGcEnumeration* enumeration() const { return ARV_GC_ENUMERATION(node_); }
};

class AravisBoolNode : public NodeOf<BoolNode> {
 public:
  using NodeOf::NodeOf;
  int32_t getValue(bool& v) const override {
    return access([&](GError** e) { v = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node_), e); });
  }
  int32_t setValue(bool v) override {
    return access([&](GError** e) { arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node_), v, e); });
  }
};

// Reads and writes a text feature described in the camera's GenICam file. Text features found only
// in the bootstrap registers are served by other classes, through makeBootstrapStringNode.
class AravisStringNode : public NodeOf<StringNode> {
 public:
  using NodeOf::NodeOf;
  int32_t getValue(char* buffer, size_t& length) const override {
    const char* text = nullptr;
    if (access([&](GError** e) { text = arv_gc_string_get_value(ARV_GC_STRING(node_), e); }))
      return -1;
    // An empty text is still a success; only a null pointer gives -1.
    return text ? copyNodeText(text, buffer, length) : -1;
  }
  int32_t setValue(const std::string& v) override {
    return access([&](GError** e) { arv_gc_string_set_value(ARV_GC_STRING(node_), v.c_str(), e); });
  }
};

class AravisCommandNode : public NodeOf<CommandNode> {
 public:
  using NodeOf::NodeOf;
  int32_t execute() override {
    // A result of 0 says that the command was issued without error, not that the camera has
    // finished what it started.
    return access([&](GError** e) { arv_gc_command_execute(ARV_GC_COMMAND(node_), e); });
  }
};

// A node that stands for a feature of a camera that is not connected: which features the
// camera has is known only from its GenICam file, which comes with the connection.
template <class Base>
class UnreachableNode : public Base {
 public:
  // Valid but not available: callers get an object they can query, where a null pointer would say
  // that the connected camera lacks the feature.
  bool isValid() const override { return true; }
  bool isAvailable() const override { return false; }
  bool isReadable() const override { return false; }
  bool isWritable() const override { return false; }
};

// Each call fails with -1 and leaves its output argument untouched, so callers must look at the
// result before using the value. The other Unreachable classes do the same for their kinds.
class UnreachableInt : public UnreachableNode<IntNode> {
 public:
  int32_t getValue(int64_t&) const override { return -1; }
  int32_t setValue(int64_t) override { return -1; }
  int32_t getMinVal(int64_t&) const override { return -1; }
  int32_t getMaxVal(int64_t&) const override { return -1; }
  int32_t getIncrement(int64_t&) const override { return -1; }
};
class UnreachableDouble : public UnreachableNode<DoubleNode> {
 public:
  int32_t getValue(double&) const override { return -1; }
  int32_t setValue(double) override { return -1; }
  int32_t getMinVal(double&) const override { return -1; }
  int32_t getMaxVal(double&) const override { return -1; }
};
class UnreachableEnum : public UnreachableNode<EnumNode> {
 public:
  int32_t getValue(int64_t&) const override { return -1; }
  int32_t setValue(int64_t) override { return -1; }
  int32_t getValueSymbol(char*, size_t&) const override { return -1; }
  int32_t setValueBySymbol(const std::string&) override { return -1; }
};
class UnreachableBool : public UnreachableNode<BoolNode> {
 public:
  int32_t getValue(bool&) const override { return -1; }
  int32_t setValue(bool) override { return -1; }
};
class UnreachableString : public UnreachableNode<StringNode> {
 public:
  int32_t getValue(char*, size_t&) const override { return -1; }
  int32_t setValue(const std::string&) override { return -1; }
};
class UnreachableCommand : public UnreachableNode<CommandNode> {
 public:
  int32_t execute() override { return -1; }
};

// A quick test without the lock, which the atomic flag allows. The camera can disconnect right
// after it, so code that goes on to use the device tests attached again under the lock.
bool reachable(const std::shared_ptr<Device>& device) {
  return device && device->device && device->attached;
}

// The GenICam node of that name when it is a feature, else null.
ArvGcNode* findFeature(const std::shared_ptr<Device>& device, const std::string& name) {
  // The caller must pass a non-null device. The lock is released on return, so nothing that calls
  // this may hold it already.
  std::lock_guard<std::mutex> hold(device->mutex);
  if (!device->attached) return nullptr;
  ArvGcNode* node = arv_device_get_feature(device->device, name.c_str());
  // Nodes that are not features, such as the register descriptions behind them, are turned down,
  // because NodeOf casts what it gets to a feature node.
  return node && ARV_IS_GC_FEATURE_NODE(node) ? node : nullptr;
}

// Shared path of the make functions, with three outcomes: an Unreachable object without a
// connected camera, null when the feature is missing or of another kind, and otherwise a Node
// bound to the device. Unreachable and Node must both derive from Base, the interface returned.
template <class Node, class Unreachable, class Base, class Check>
std::shared_ptr<Base> make(std::shared_ptr<Device> device, const std::string& name, Check isKind) {
  if (!reachable(device)) return std::make_shared<Unreachable>();
  ArvGcNode* node = findFeature(device, name);
  // The kind is checked before the node is built, since the node's methods cast without testing.
  if (!node || !isKind(node)) return nullptr;
  // The device is handed over only now, after its last use in the lookup.
  return std::make_shared<Node>(std::move(device), node);
}

}  // namespace

std::shared_ptr<IntNode> makeIntNode(std::shared_ptr<Device> d, const std::string& name) {
  // The kind test is wrapped in a lambda because ARV_IS_GC_INTEGER is a macro and cannot be passed
  // as an argument.
  return make<AravisIntNode, UnreachableInt, IntNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_INTEGER(n); });
}
std::shared_ptr<DoubleNode> makeDoubleNode(std::shared_ptr<Device> d, const std::string& name) {
  return make<AravisDoubleNode, UnreachableDouble, DoubleNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_FLOAT(n); });
}
std::shared_ptr<EnumNode> makeEnumNode(std::shared_ptr<Device> d, const std::string& name) {
  return make<AravisEnumNode, UnreachableEnum, EnumNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_ENUMERATION(n); });
}
// Looks in the GenICam file first and turns to the bootstrap registers only when a connected
// camera's file has no such feature. Without a connection the register path is skipped and make()
// returns an UnreachableBool.
std::shared_ptr<BoolNode> makeBoolNode(std::shared_ptr<Device> d, const std::string& name) {
  // A feature the file has under that name is what it says, even of another kind.
  if (reachable(d) && !findFeature(d, name)) return makeBootstrapBoolNode(std::move(d), name);
  // Reached with a connected camera when the name exists in the file; if it is not a boolean
  // there, the result is null and no register is tried.
  return make<AravisBoolNode, UnreachableBool, BoolNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_BOOLEAN(n); });
}
std::shared_ptr<StringNode> makeStringNode(std::shared_ptr<Device> d, const std::string& name) {
  // For example, "DeviceUserID" missing from the file gives a node on the user name register,
  // while an unknown name gives null from the bootstrap function.
  if (reachable(d) && !findFeature(d, name)) return makeBootstrapStringNode(std::move(d), name);
  return make<AravisStringNode, UnreachableString, StringNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_STRING(n); });
}
// Commands have no register fallback: a name missing from the file of a connected camera gives
// null.
std::shared_ptr<CommandNode> makeCommandNode(std::shared_ptr<Device> d, const std::string& name) {
  return make<AravisCommandNode, UnreachableCommand, CommandNode>(
      std::move(d), name, [](ArvGcNode* n) { return ARV_IS_GC_COMMAND(n); });
}

}  // namespace velk::platform::genicam::aravis
