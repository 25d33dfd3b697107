// Feature access of the GigE property calls.
#include "camera/gige/gige_feature_access.h"

#include <cmath>
#include <limits>

namespace velk::camera::gige {

namespace {

// Text reads start with this much room and grow once to what the node reports: a text is
// always taken whole.
constexpr size_t kFirstTextCapacity = 64;

// `length` goes into a read as the buffer's size and comes back as what the node reports. If the
// first read fails and reports 100, the buffer becomes 101 characters and the read runs once more.
// `text` is assigned only at the end, so a failed read leaves the caller's string as it was.
template <class Node, class Read>
int32_t readWholeText(const Node& node, Read read, std::string& text) {
  std::string buffer(kFirstTextCapacity, '\0');
  size_t length = buffer.size();
  int32_t r = read(node, buffer.data(), length);
  // A failure that leaves `length` at 64 also passes this test and gets a second read, with 65
  // characters. A failure that reports less than 64 is not about room and is not repeated.
  if (r != 0 && length >= buffer.size()) {
    buffer.assign(length + 1, '\0');
    length = buffer.size();
    r = read(node, buffer.data(), length);
  }
  // A length that reaches the buffer's size counts as a failure even when the read answered 0, so
  // the assign below never runs past the buffer.
  if (r != 0 || length >= buffer.size()) return kAccessFailed;
  text.assign(buffer.data(), length);
  return 0;
}

// Makes the node, checks it and runs one access on it; the node goes when this returns.
template <class Node, class Make, class Fn>
int32_t access(Make make, Use use, Fn&& fn) {
  std::shared_ptr<Node> node = make();
  if (int32_t r = checkNode(node.get(), use)) return r;
  // The library's own error numbers end here: a nonzero answer from `fn` becomes -1, so it cannot
  // be mistaken for checkNode's -3 or -2.
  return fn(*node) == 0 ? 0 : kAccessFailed;
}

// The plain value read and write every node kind has.
template <class Node, class T, class Make>
int32_t readValue(Make make, T& value) {
  return access<Node>(make, Use::Read, [&](Node& n) {
    // The value goes through a local, so a getValue that writes to its argument and then fails
    // cannot change the caller's variable.
    T v{};
    const int32_t r = n.getValue(v);
    if (r == 0) value = v;
    return r;
  });
}

template <class Node, class T, class Make>
int32_t writeValue(Make make, const T& value) {
  return access<Node>(make, Use::Write, [&](Node& n) { return n.setValue(value); });
}

}  // namespace

std::shared_ptr<genicam::Camera> listedCamera(int32_t index) {
  if (index < 0 || index >= kGigECameraSlots) return nullptr;
  return MyCameraList[index];
}

// The order of the tests decides the answer, and null has to be ruled out before any call on the
// node. A valid node that is neither available nor readable answers -2, not -1.
int32_t checkNode(const genicam::FeatureNode* node, Use use) {
  if (!node || !node->isValid()) return kNoFeature;
  if (!node->isAvailable()) return kNotAvailable;
  if (use == Use::Read ? !node->isReadable() : !node->isWritable()) return kAccessFailed;
  return 0;
}

int32_t readInt(genicam::Camera& camera, const std::string& name, int64_t& value) {
  return readValue<genicam::IntNode>([&] { return camera.createIntNode(name); }, value);
}

int32_t writeInt(genicam::Camera& camera, const std::string& name, int64_t value) {
  return writeValue<genicam::IntNode>([&] { return camera.createIntNode(name); }, value);
}

int32_t readFloat(genicam::Camera& camera, const std::string& name, double& value) {
  return readValue<genicam::DoubleNode>([&] { return camera.createDoubleNode(name); }, value);
}

int32_t writeFloat(genicam::Camera& camera, const std::string& name, double value) {
  return writeValue<genicam::DoubleNode>([&] { return camera.createDoubleNode(name); }, value);
}

int32_t readEnumValue(genicam::Camera& camera, const std::string& name, int64_t& value) {
  return readValue<genicam::EnumNode>([&] { return camera.createEnumNode(name); }, value);
}

int32_t writeEnumValue(genicam::Camera& camera, const std::string& name, int64_t value) {
  return writeValue<genicam::EnumNode>([&] { return camera.createEnumNode(name); }, value);
}

int32_t readEnumSymbol(genicam::Camera& camera, const std::string& name, std::string& symbol) {
  return access<genicam::EnumNode>(
      [&] { return camera.createEnumNode(name); }, Use::Read,
      [&](genicam::EnumNode& n) {
        // The inner lambda fits getValueSymbol to the node, buffer and length arguments that
        // readWholeText passes, so a long symbol gets the second, larger read.
        return readWholeText(
            n,
            [](const genicam::EnumNode& e, char* b, size_t& l) { return e.getValueSymbol(b, l); },
            symbol);
      });
}

int32_t writeEnumSymbol(genicam::Camera& camera, const std::string& name,
                        const std::string& symbol) {
  return access<genicam::EnumNode>(
      [&] { return camera.createEnumNode(name); }, Use::Write,
      [&](genicam::EnumNode& n) { return n.setValueBySymbol(symbol); });
}

int32_t readBool(genicam::Camera& camera, const std::string& name, bool& value) {
  return readValue<genicam::BoolNode>([&] { return camera.createBoolNode(name); }, value);
}

int32_t writeBool(genicam::Camera& camera, const std::string& name, bool value) {
  return writeValue<genicam::BoolNode>([&] { return camera.createBoolNode(name); }, value);
}

int32_t readString(genicam::Camera& camera, const std::string& name, std::string& text) {
  return access<genicam::StringNode>(
      [&] { return camera.createStringNode(name); }, Use::Read,
      [&](genicam::StringNode& n) {
        return readWholeText(
            n, [](const genicam::StringNode& s, char* b, size_t& l) { return s.getValue(b, l); },
            text);
      });
}

int32_t writeString(genicam::Camera& camera, const std::string& name, const std::string& text) {
  return writeValue<genicam::StringNode>([&] { return camera.createStringNode(name); }, text);
}

int32_t readIntRange(genicam::Camera& camera, const std::string& name, IntRange& range,
                     bool withIncrement) {
  return access<genicam::IntNode>([&] { return camera.createIntNode(name); }, Use::Read,
                                  [&](genicam::IntNode& n) {
                                    // The results gather in a local, so a maximum that fails after
                                    // the minimum was read leaves `range` untouched. Without
                                    // `withIncrement`, the copy at the end still sets the caller's
                                    // increment to the default 1.
                                    IntRange r;
                                    if (n.getMinVal(r.minimum) != 0 || n.getMaxVal(r.maximum) != 0)
                                      return kAccessFailed;
                                    if (withIncrement && n.getIncrement(r.increment) != 0)
                                      return kAccessFailed;
                                    range = r;
                                    return 0;
                                  });
}

int32_t readFloatRange(genicam::Camera& camera, const std::string& name, double& minimum,
                       double& maximum) {
  return access<genicam::DoubleNode>([&] { return camera.createDoubleNode(name); }, Use::Read,
                                     [&](genicam::DoubleNode& n) {
                                       double lo = 0, hi = 0;
                                       if (n.getMinVal(lo) != 0 || n.getMaxVal(hi) != 0)
                                         return kAccessFailed;
                                       minimum = lo;
                                       maximum = hi;
                                       return 0;
                                     });
}

bool selectBalanceColour(genicam::Camera& camera, CameraProperty code, int32_t& answer) {
  int64_t colour = 0;  // red
  // The selector's numbers do not follow the order of the codes: code 27 selects 2 and code 28
  // selects 1. A code that is neither keeps 0.
  if (code == CameraProperty::BalanceRatioBlue) colour = 2;
  if (code == CameraProperty::BalanceRatioGreen) colour = 1;
  std::shared_ptr<genicam::EnumNode> selector = camera.createEnumNode("BalanceRatioSelector");
  if (int32_t r = checkNode(selector.get(), Use::Write)) {
    answer = r;
    return false;
  }
  answer = selector->setValue(colour) == 0 ? 0 : kAccessFailed;
  return true;
}

// Whether this guard owns the connection is judged by isConnected after the attempt. A camera that
// was already connected leaves `connectedHere_` false, so the destructor does not cut a connection
// made elsewhere. The camera is held by reference and must outlive the guard.
CallConnection::CallConnection(genicam::Camera& camera) : camera_(camera) {
  if (camera_.isConnected()) return;
  camera_.connect(genicam::AccessPermission::Control);
  connectedHere_ = camera_.isConnected();
}

CallConnection::~CallConnection() {
  if (!connectedHere_) return;
  // Destructors are noexcept by default, so an exception leaving this one would end the program
  // through std::terminate before driverCall could catch it.
  try {
    camera_.disConnect();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

namespace {

// Casting NaN or a double outside the range of int64_t is undefined behaviour, so those inputs are
// answered before the cast.
int64_t saturated(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double, while the largest int64_t, 2^63 - 1, is not and would round up to
  // it; hence >= at the top. At the bottom -2^63 itself fits, so only smaller values saturate.
  const double limit = std::ldexp(1.0, 63);
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

// Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
int64_t truncated(double value) { return saturated(std::trunc(value)); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t rounded(double value) { return saturated(std::round(value)); }

bool oneOf(CameraProperty code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (static_cast<int32_t>(code) == c) return true;
  return false;
}

}  // namespace velk::camera::gige
