// An in-memory GigE camera set behind the GenICam layer: scripted devices, frames and
// features, failure injection at every step (a failing answer, a standard exception or any
// other exception), instant timeouts, link events, a call log and live-object counts.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/genicam/genicam.h"

namespace velk::test {

namespace genicam = velk::platform::genicam;

enum class Fault { None, Fail, ThrowStd, ThrowOther };

// One scripted frame; the frame's data is the matrix's pixels (one byte each).
struct MemoryFrame {
  MemoryFrame(cv::Mat p, uint32_t format = genicam::kPixelMono8)
      : pixels(std::move(p)), pixelFormat(format) {}
  cv::Mat pixels;  // CV_8UC1
  uint32_t pixelFormat = genicam::kPixelMono8;
  bool valid = true;
  std::optional<size_t> dataSize;  // bytes reported, when not the matrix's size
};

// One feature of a device. Nodes of a camera object that is not connected are not available;
// an integer or float write outside the range, or an enumeration value without an entry, fails.
struct MemoryFeature {
  enum class Kind { Int, Double, Enum, Bool, String, Command };
  explicit MemoryFeature(Kind k = Kind::Int) : kind(k) {}
  Kind kind;
  int64_t intValue = 0, intMin = 0, intMax = 1 << 30, intInc = 1;
  double doubleValue = 0, doubleMin = 0, doubleMax = 1e9;
  std::string text;                        // string value, or the enumeration's symbol
  std::map<std::string, int64_t> entries;  // enumeration symbols and values
  bool boolValue = false;
  bool available = true, readable = true, writable = true;
  int executed = 0;  // command
};

struct MemoryDevice {
  std::string key;  // unique within the set
  genicam::InterfaceType type = genicam::InterfaceType::GigE;
  std::string name, vendor = "Memory", model = "MemCam", serial;
  // GigE view; a device without one cannot give it.
  bool hasView = true;
  std::string ip = "192.168.10.20", mask = "255.255.255.0", gateway = "0.0.0.0",
              mac = "00:11:22:33:44:55", ipState = "Valid";
  // Access state as another host leaves it; this process holding it reports Open.
  genicam::AccessPermission heldBy = genicam::AccessPermission::Open;
  // Host interface; a device without one cannot give it.
  bool hasInterface = true;
  std::string ifIp = "192.168.10.1", ifMask = "255.255.255.0", ifMac = "aa:bb:cc:dd:ee:ff";
  std::deque<MemoryFrame> frames;  // handed out oldest first; none left: instant timeout
  std::map<std::string, MemoryFeature> features{
      {"TriggerSoftware", MemoryFeature{MemoryFeature::Kind::Command}}};
};

// Object kinds counted while alive.
enum class Live { Camera, View, Interface, Stream, Frame, Control, Node, Subscription, Count };

class MemoryCameraSet {
 public:
  struct State;

  // Installs the set as the layer's back-end; the destructor puts the previous one back.
  MemoryCameraSet();
  ~MemoryCameraSet();
  MemoryCameraSet(const MemoryCameraSet&) = delete;
  MemoryCameraSet& operator=(const MemoryCameraSet&) = delete;

  // Adds a GigE device with a unique key and serial; the reference stays valid.
  MemoryDevice& add(const std::string& name = "");
  MemoryDevice& device(size_t i);

  // Step names: system, discovery, type, release, connect, disconnect, isConnected,
  // createGigECamera, createGigEInterface, createStreamSource, createAcquisitionControl,
  // createEventSubscribe, subscribe, unsubscribe, setBufferCount, startGrabbing, isGrabbing,
  // stopGrabbing, getFrame, frameRelease, triggerSoftware, execute, accessPermission,
  // ipAddress, createNode, nodeRead, nodeMin, nodeMax, nodeInc, nodeWrite. "step" hits every
  // device, "step:key" one,
  // and for the node steps "step:key:feature" one feature of one device.
  void inject(const std::string& step, Fault fault, int32_t code = -7);
  void clearFaults();

  // Every call made, as "step:key" (and "step:key:feature" for nodes), in order.
  std::vector<std::string> calls() const;
  // Every feature write that got past its fault step, as "feature=value" (enumerations by
  // symbol or "#value", booleans 0 or 1), whether the value was taken or refused.
  std::vector<std::string> writes() const;
  size_t callCount(const std::string& entry) const;
  // Clears the calls and the writes.
  void clearCalls();

  int live(Live kind) const;
  int liveTotal() const;

  // Is any object of the device connected?
  bool connected(const std::string& key) const;
  // Raises a link event on every live camera object of the device.
  void emitLink(const std::string& key, int32_t event);
  // Frames queued but not handed out yet.
  size_t framesLeft(const std::string& key) const;

 private:
  std::shared_ptr<State> state_;
  genicam::SystemProvider previous_;
};

}  // namespace velk::test
