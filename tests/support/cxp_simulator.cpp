// A simulated CoaXPress grabber library, built as a shared library that the driver loads by
// path. Devices, cameras and their features live in memory; while a stream acquires, one thread
// fills only queued buffers, each frame with one value (its number), and another calls the
// registered callback for each filled one, so filling goes on while a callback waits. Every entry
// point call goes to a log (the buffer calls of the callback thread only on request), any call
// can be made to fail, and any camera feature can be made to refuse writes or to throw.
#include "support/cxp_simulator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/grabber/grabber.h"

// C linkage keeps the names unmangled, so a host can look them up by their plain names. The
// visibility attribute exports them even when the rest of the library is built with hidden
// symbols.
#define SIM_API extern "C" __attribute__((visibility("default")))

namespace g = velk::platform::grabber;

namespace {

constexpr g::_fgstatus kOk = g::kStatusOk;
constexpr g::_fgstatus kBadHandle = 0x3002;
constexpr g::_fgstatus kBadArgument = 0x3003;
constexpr g::_fgstatus kNoFeature = 0x3004;
constexpr g::_fgstatus kNotSupported = 0x3005;
constexpr g::_fgstatus kRefused = 0x3006;
constexpr uint64_t kAlignment = 4096;
constexpr int32_t kDefaultIntervalUs = 33333;
// Once the log holds this many entries, further ones are dropped, so a long free-running stream
// cannot grow it without bound.
constexpr size_t kLogLimit = 200000;

// What the driver writes to a grabber, by name.
struct GrabberFeatures {
  std::map<std::string, int64_t> ints;
  std::map<std::string, double> floats;
};

// One camera feature. Its kind decides which slot a driver write changes: real for floats, text
// for strings, integer for the rest. numeric() starts both number slots from the same value, but
// later writes touch just one, so the two can drift apart.
struct Feature {
  int32_t kind = kSimInteger;
  int64_t integer = 0;  // integer, enumeration and boolean values
  double real = 0.0;
  std::string text;
  // False means that writes of any value are accepted and that a query for the range answers
  // kNotSupported.
  bool ranged = false;
  double minimum = 0.0, maximum = 0.0, step = 1.0;
  bool refused = false;
  int32_t raises = kSimRaiseNone;
  std::string message;
};
using Features = std::map<std::string, Feature>;

struct Device {
  std::string name;
  uint32_t flags = 0;
  bool open = false;
  GrabberFeatures features;
  // Works from the element's address, so call it on an element of sim().devices and not on a copy.
  g::GrabberHandle handle() const;
};

struct Camera {
  int32_t device = 0;
  g::CameraHandle handle = 0;
  std::string vendor, model, serial, infoUser;
  bool open = false;
  Features features;
};

struct Buffer {
  // Held covers a new buffer, a filled one waiting for its callback and one the callback is
  // looking at. Only a Held buffer may be queued, which keeps an index from entering the queue
  // twice or while it is being written.
  enum State { Held, Queued, Filling };
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t filled = 0;  // bytes of the last frame
  State state = Held;
};

// A stream and its two threads. The threads keep a raw pointer to it, so it lives behind a
// unique_ptr in the map, and stopAcquisition must have joined them before it is destroyed.
struct Stream {
  g::StreamHandle handle = 0;
  g::CameraHandle camera = 0;
  g::StreamBufferCallback callback = nullptr;
  void* context = nullptr;
  std::vector<Buffer> buffers;
  // Holds indices into buffers. Stopping leaves this queue as it is, so buffers still queued are
  // filled after the next start, whereas the filled list is emptied.
  std::deque<size_t> queue;   // the input queue
  std::deque<size_t> filled;  // filled, waiting for the callback
  bool acquiring = false;
  bool callbackRunning = false;
  // Counts on across stop and start, so the fill values continue instead of beginning again at 1.
  uint64_t frames = 0;
  std::thread filler, deliverer;
};

// An injected failure for one entry point. With remaining 3, the first two calls count it down to
// 2 and 1 and go on normally, the third answers the status and removes the rule, and the fourth
// goes on normally again.
struct Rule {
  int32_t remaining;  // 0: every call
  g::_fgstatus status;
};

// All state, shared by the entry points, the control calls and the stream threads, and guarded by
// m. The one condition variable serves every wait: the filler's, the deliverer's, cxpsim_emit's
// and the unregister call's. Changes are therefore announced with notify_all, since notify_one
// could wake a waiter whose condition has not changed.
struct Sim {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Device> devices;
  std::vector<Camera> cameras;
  std::map<g::StreamHandle, std::unique_ptr<Stream>> streams;
  g::StreamHandle nextStream = 500;
  std::vector<std::string> log;
  bool logBuffers = false;
  std::map<std::string, Rule> failures;
  std::map<std::string, std::pair<void (*)(void*), void*>> hooks;
  int32_t intervalUs = kDefaultIntervalUs;
  bool manual = false;
  // Frames that manual mode may still fill. The count is shared, so with several streams running
  // any of them may use it up.
  int64_t pending = 0;
  // Frames finished by the delivering threads of all streams, including those for which no
  // callback was registered.
  int64_t delivered = 0;
};

// Never destroyed: a host that exits with a stream running must not meet a dead simulator.
Sim& sim() {
  static Sim* s = new Sim;
  return *s;
}

g::GrabberHandle Device::handle() const {
  // The handle is 100 plus the position in the list: the first device gets 100, the third 102.
  return static_cast<g::GrabberHandle>(100 + (this - sim().devices.data()));
}

// Joins the parts with single spaces into a log entry: line("KYFG_SetCameraValueInt", 16, "Width",
// 1280) gives "KYFG_SetCameraValueInt 16 Width 1280".
template <class... Parts>
std::string line(const Parts&... parts) {
  std::ostringstream out;
  // A new stream takes the host's global locale, which could group digits or print a decimal
  // comma. The classic locale keeps entries the same on every host.
  out.imbue(std::locale::classic());
  bool first = true;
  ((out << (first ? "" : " ") << parts, first = false), ...);
  return out.str();
}

// Makes a null C string printable and storable, as neither an output stream nor std::string may be
// given a null pointer.
const char* shown(const char* text) { return text ? text : "null"; }

// Runs the entry's hook, logs the call and answers an injected failure (kOk when none).
g::_fgstatus enter(const char* entry, const std::string& call, bool bufferCall = false) {
  Sim& s = sim();
  void (*hook)(void*) = nullptr;
  void* context = nullptr;
  {
    // Copies the hook under the lock and runs it after release. The mutex is not recursive, so a
    // hook that makes a control call would otherwise deadlock.
    std::lock_guard lock(s.m);
    auto h = s.hooks.find(entry);
    if (h != s.hooks.end()) std::tie(hook, context) = h->second;
  }
  // The hook comes before the logging and the failure lookup. A note it writes therefore stands
  // ahead of this call in the log, and a failure it injects already applies to this call.
  if (hook) hook(context);
  std::lock_guard lock(s.m);
  // The log setting affects the entry alone: an unlogged buffer call still runs its hook and still
  // counts towards an injected failure.
  if ((!bufferCall || s.logBuffers) && s.log.size() < kLogLimit) s.log.push_back(call);
  auto rule = s.failures.find(entry);
  if (rule == s.failures.end()) return kOk;
  if (rule->second.remaining == 0) return rule->second.status;
  if (--rule->second.remaining > 0) return kOk;
  const g::_fgstatus status = rule->second.status;
  s.failures.erase(rule);
  return status;
}

// Lookups; the simulator's lock is held.
Device* deviceByHandle(g::GrabberHandle h) {
  // A closed grabber is not found, so its handle goes bad on close and becomes valid again, with
  // the same number, on the next open.
  for (Device& d : sim().devices)
    if (d.handle() == h && d.open) return &d;
  return nullptr;
}
Camera* cameraByHandle(g::CameraHandle h) {
  // With duplicate handles the camera added first wins.
  for (Camera& c : sim().cameras)
    if (c.handle == h) return &c;
  return nullptr;
}
// A camera reachable through its open grabber.
Camera* reachableCamera(g::CameraHandle h) {
  Camera* c = cameraByHandle(h);
  if (!c || !sim().devices[static_cast<size_t>(c->device)].open) return nullptr;
  return c;
}
Camera* openCamera(g::CameraHandle h) {
  Camera* c = reachableCamera(h);
  return c && c->open ? c : nullptr;
}
Stream* streamByHandle(g::StreamHandle h) {
  auto it = sim().streams.find(h);
  return it == sim().streams.end() ? nullptr : it->second.get();
}
// Bytes of one frame: "Width" x "Height" as they stand (0 without a usable size).
uint64_t payloadOf(const Camera& c) {
  auto w = c.features.find("Width");
  auto h = c.features.find("Height");
  if (w == c.features.end() || h == c.features.end() || w->second.integer <= 0 ||
      h->second.integer <= 0)
    return 0;
  // One byte per pixel, which matches Mono8: the default 1280 x 1024 gives 1310720 bytes. The
  // product follows later writes to either feature, so it can change during a stream's life.
  return static_cast<uint64_t>(w->second.integer) * static_cast<uint64_t>(h->second.integer);
}
uint64_t streamPayload(const Stream& st) {
  const Camera* c = cameraByHandle(st.camera);
  return c ? payloadOf(*c) : 0;
}

// The stream handle sits in the high 32 bits and the buffer's index plus one in the low 32 bits.
// The plus one keeps the low half from being zero, which bufferByHandle rejects. The first buffer
// of stream 500 gets (500 << 32) | 1 = 2147483648001.
g::BufferHandle bufferHandle(const Stream& s, size_t k) {
  return (static_cast<uint64_t>(s.handle) << 32) | (k + 1);
}
// Splits the handle again and checks both halves, so a handle whose stream has been deleted gives
// null. The owning stream is stored in the second argument only on success.
Buffer* bufferByHandle(g::BufferHandle b, Stream** stream = nullptr) {
  Stream* s = streamByHandle(static_cast<g::StreamHandle>(b >> 32));
  const uint64_t k = (b & 0xFFFFFFFFu);
  if (!s || k == 0 || k > s->buffers.size()) return nullptr;
  if (stream) *stream = s;
  return &s->buffers[k - 1];
}

void fill(uint8_t* data, uint64_t size, uint8_t value) {
  // In two halves, so a reader that overlaps a refill sees a torn frame.
  const size_t half = static_cast<size_t>(size / 2);
  std::memset(data, value, half);
  std::this_thread::yield();
  // The second half takes the rest, so an odd size is covered too: of 5 bytes, 2 are written first
  // and then 3.
  std::memset(data + half, value, static_cast<size_t>(size) - half);
}

// The grabber side: fills queued buffers, one frame each, as long as buffers come back.
void fillFrames(Stream* st) {
  Sim& s = sim();
  std::unique_lock lock(s.m);
  for (;;) {
    // Sleeps until the stream stops or there is work. Work means a queued buffer and, in manual
    // mode, also a frame granted by cxpsim_emit. Without a queued buffer no frame is made and the
    // frame number stands still.
    s.cv.wait(lock, [&] {
      return !st->acquiring || (!st->queue.empty() && (!s.manual || s.pending > 0));
    });
    if (!st->acquiring) break;
    const size_t k = st->queue.front();
    st->queue.pop_front();
    Buffer& b = st->buffers[k];
    // Marks the buffer before the lock is released, so that nobody can queue it while it is being
    // written.
    b.state = Buffer::Filling;
    if (s.manual) --s.pending;
    // Counted before use, so the first frame is filled with 1. The value is the low byte of the
    // number: frame 255 gives 255, frame 256 gives 0 and frame 257 gives 1.
    const uint8_t value = static_cast<uint8_t>(++st->frames);
    // The frame size is taken afresh each time. Limiting it to the announced size keeps the write
    // inside the buffer if Width or Height has grown since the announcement.
    b.filled = std::min(b.size, streamPayload(*st));
    // The write runs unlocked, so callbacks, entry points and control calls go on meanwhile.
    lock.unlock();
    fill(b.data, b.filled, value);
    lock.lock();
    b.state = Buffer::Held;
    st->filled.push_back(k);
    s.cv.notify_all();
    // The pause between frames waits on the condition variable rather than sleeping, so a stop
    // ends it at once instead of after the full interval. An interval of 0 skips it.
    if (s.intervalUs > 0)
      s.cv.wait_for(lock, std::chrono::microseconds(s.intervalUs), [&] { return !st->acquiring; });
  }
}

// The callback side: hands each filled buffer to the callback, while the filling goes on.
void deliverFrames(Stream* st) {
  Sim& s = sim();
  std::unique_lock lock(s.m);
  for (;;) {
    s.cv.wait(lock, [&] { return !st->acquiring || !st->filled.empty(); });
    // A stop is checked before the list, so frames that are filled but not yet handed over are
    // dropped.
    if (!st->acquiring) break;
    const size_t k = st->filled.front();
    st->filled.pop_front();
    if (st->callback) {
      // Takes the function and its context as a pair under the lock, so a registration made
      // meanwhile cannot mix the old one with the new.
      g::StreamBufferCallback callback = st->callback;
      void* context = st->context;
      // Set before the lock is released, as the unregister call waits for this flag to clear.
      st->callbackRunning = true;
      // The callback runs unlocked because it is expected to call entry points such as
      // KYFG_BufferGetInfo and KYFG_BufferToQueue, which take the same mutex.
      lock.unlock();
      callback(bufferHandle(*st, k), context);
      lock.lock();
      st->callbackRunning = false;
    }
    // Counted after the callback has returned, so when cxpsim_emit sees the frame, the host's
    // handling of it is over.
    ++s.delivered;
    s.cv.notify_all();
  }
}

// Ends a stream's acquisition and waits for its threads, so no callback runs afterwards.
void stopAcquisition(std::unique_lock<std::mutex>& lock, Stream* st) {
  // The caller holds the lock; it is released during the joins and held again on return, so
  // pointers and iterators taken earlier may need a fresh lookup. Must not be reached from the
  // stream's own callback, as the delivering thread would then be joining itself. On an idle
  // stream there is nothing to join.
  st->acquiring = false;
  sim().cv.notify_all();
  // Moving the threads out under the lock means that a second stop arriving during the joins finds
  // nothing joinable and does not join the same thread twice.
  std::thread filler = std::move(st->filler);
  std::thread deliverer = std::move(st->deliverer);
  // Both threads need the mutex to notice the stop, so joining while holding it would deadlock.
  lock.unlock();
  if (filler.joinable()) filler.join();
  if (deliverer.joinable()) deliverer.join();
  lock.lock();
  // Cleared after the joins, because a filler caught in the middle of a frame still appends its
  // buffer before it ends. The buffers stay Held and can be queued again.
  st->filled.clear();
}

void stopCameraStreams(std::unique_lock<std::mutex>& lock, g::CameraHandle camera) {
  // Collects the handles first and looks each one up again, because stopAcquisition releases the
  // lock and the map may change under an iterator.
  std::vector<g::StreamHandle> handles;
  for (auto& [h, st] : sim().streams)
    if (st->camera == camera) handles.push_back(h);
  for (g::StreamHandle h : handles)
    if (Stream* st = streamByHandle(h)) stopAcquisition(lock, st);
}

Feature numeric(int32_t kind, double value, double minimum, double maximum, double step = 1.0) {
  Feature f;
  f.kind = kind;
  f.integer = static_cast<int64_t>(value);
  f.real = value;
  // A minimum above the maximum means no range. unranged() relies on this by passing 1 and 0.
  f.ranged = minimum <= maximum;
  f.minimum = minimum;
  f.maximum = maximum;
  f.step = step;
  return f;
}
Feature unranged(int32_t kind, double value) { return numeric(kind, value, 1.0, 0.0); }
Feature textFeature(const std::string& text) {
  Feature f;
  f.kind = kSimString;
  f.text = text;
  return f;
}

// Gives a camera its starting features. DeviceUserID copies infoUser, so that field must be set
// beforehand.
void addDefaultFeatures(Camera& c) {
  c.features = {
      {"Width", numeric(kSimInteger, 1280, 128, 4096)},
      {"Height", numeric(kSimInteger, 1024, 128, 3072)},
      {"WidthMax", unranged(kSimInteger, 4096)},
      {"HeightMax", unranged(kSimInteger, 3072)},
      {"OffsetX", numeric(kSimInteger, 0, 0, 4096)},
      {"OffsetY", numeric(kSimInteger, 0, 0, 3072)},
      {"DeviceConnectionConfig", unranged(kSimEnumeration, 0)},
      {"ExposureAuto", numeric(kSimEnumeration, 0, 0, 2)},
      {"PreampGain", numeric(kSimEnumeration, 2500, 2500, 5000, 500)},
      {"AutoExposureTimeUpperLimit", numeric(kSimInteger, 10000, 100, 1000000)},
      {"AcquisitionFrameRateEnable", unranged(kSimBoolean, 1)},
      {"ExposureTime", numeric(kSimFloat, 20000.0, 10.0, 1000000.0)},
      {"AcquisitionFrameRate", numeric(kSimFloat, 30.0, 1.0, 120.0)},
      {"DeviceUserID", textFeature(c.infoUser)},
      {"PixelFormat", textFeature("Mono8")},
  };
}

void endAllStreams(std::unique_lock<std::mutex>& lock) {
  std::vector<g::StreamHandle> handles;
  for (auto& [h, st] : sim().streams) handles.push_back(h);
  for (g::StreamHandle h : handles)
    if (Stream* st = streamByHandle(h)) stopAcquisition(lock, st);
  // Streams are destroyed only after their threads have been joined: destroying a std::thread that
  // is still joinable ends the process.
  sim().streams.clear();
}

// Adds a closed camera with the default features. It takes no lock itself: cxpsim_add_camera holds
// it, and so does cxpsim_reset through defaultScenario.
uint32_t addCamera(int32_t device, uint32_t handle, const char* user, const char* model,
                   const char* vendor, const char* serial) {
  Camera c;
  c.device = device;
  c.handle = handle;
  c.infoUser = shown(user);
  c.model = shown(model);
  c.vendor = shown(vendor);
  c.serial = shown(serial);
  addDefaultFeatures(c);
  sim().cameras.push_back(std::move(c));
  return handle;
}

// One grabber with one camera, handle 16. It does not lock, because it runs either while the
// library is loading or from cxpsim_reset, which holds the mutex.
void defaultScenario() {
  Sim& s = sim();
  s.devices.clear();
  s.cameras.clear();
  Device d;
  d.name = "Velk simulated grabber";
  d.features.ints["FW_Dma_Capable_QueuedBuffers_Imp"] = 1;
  s.devices.push_back(d);
  addCamera(0, 16, "CXP Sim Camera", "SimCam 1280", "Velk Sim", "SIM-0001");
}

// Runs during static initialisation, so a host that just loads the library finds the default
// grabber without making any control call.
[[maybe_unused]] const bool initialised = [] {
  defaultScenario();
  return true;
}();

template <class T>
void copyOut(void* out, const T& value) {
  // Copies bytes because the caller passes an untyped pointer. It must have room for sizeof(T)
  // bytes.
  std::memcpy(out, &value, sizeof(T));
}

}  // namespace

// The entry points.

SIM_API g::_fgstatus KYFGLib_Initialize(g::_KYFGLib_InitParameters* params) {
  if (g::_fgstatus f =
          enter("KYFGLib_Initialize", line("KYFGLib_Initialize", params ? params->version : 0));
      f != kOk)
    return f;
  // The caller has to set the structure version to 2; a null pointer is logged as version 0 and
  // refused.
  return params && params->version == 2 ? kOk : kBadArgument;
}

SIM_API g::_fgstatus KY_DeviceScan(int32_t* count) {
  if (g::_fgstatus f = enter("KY_DeviceScan", "KY_DeviceScan"); f != kOk) return f;
  if (!count) return kBadArgument;
  std::lock_guard lock(sim().m);
  *count = static_cast<int32_t>(sim().devices.size());
  return kOk;
}

SIM_API g::_fgstatus KY_DeviceInfo(int32_t device, g::_KY_DEVICE_INFO* info) {
  if (g::_fgstatus f =
          enter("KY_DeviceInfo", line("KY_DeviceInfo", device, info ? info->version : 0));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  // The caller fills in the version before the call, and 4 is the one accepted.
  if (!info || info->version != 4 || device < 0 ||
      static_cast<size_t>(device) >= sim().devices.size())
    return kBadArgument;
  const Device& d = sim().devices[static_cast<size_t>(device)];
  std::memset(info->displayName, 0, sizeof(info->displayName));
  // Copies at most one byte less than the field holds. With the memset before it the name stays
  // terminated, and a longer name is cut.
  std::strncpy(info->displayName, d.name.c_str(), sizeof(info->displayName) - 1);
  info->notListed = (d.flags & kSimDeviceNotListed) ? 1 : 0;
  info->deviceFlags = (d.flags & kSimDeviceNotGrabber) ? 0 : 1;
  return kOk;
}

SIM_API g::GrabberHandle KYFG_Open(int32_t device) {
  if (enter("KYFG_Open", line("KYFG_Open", device)) != kOk) return g::kNoHandle;
  std::lock_guard lock(sim().m);
  if (device < 0 || static_cast<size_t>(device) >= sim().devices.size()) return g::kNoHandle;
  Device& d = sim().devices[static_cast<size_t>(device)];
  // Opening a grabber that is already open succeeds too and gives the same handle.
  d.open = true;
  return d.handle();
}

SIM_API g::_fgstatus KYFG_Close(g::GrabberHandle h) {
  if (g::_fgstatus f = enter("KYFG_Close", line("KYFG_Close", h)); f != kOk) return f;
  std::unique_lock lock(sim().m);
  Device* d = deviceByHandle(h);
  if (!d) return kBadHandle;
  // Cameras refer to their grabber by index. The index also serves to find the device again below,
  // as the lock is released while streams stop.
  const int32_t index = static_cast<int32_t>(d - sim().devices.data());
  for (Camera& c : sim().cameras) {
    if (c.device != index) continue;
    stopCameraStreams(lock, c.handle);
    // After the grabber is opened again, each of its cameras has to be opened again too. Their
    // streams are stopped but still exist until deleted.
    c.open = false;
  }
  sim().devices[static_cast<size_t>(index)].open = false;
  return kOk;
}

namespace {

// Shared by the three grabber setters. Any feature name is accepted and created on first write,
// with no range check; integer and enumeration values share one map, so KYFG_GetGrabberValueInt
// reads both.
template <class T>
g::_fgstatus setGrabberValue(const char* entry, g::GrabberHandle h, const char* feature, T value) {
  if (g::_fgstatus f = enter(entry, line(entry, h, shown(feature), value)); f != kOk) return f;
  std::lock_guard lock(sim().m);
  Device* d = deviceByHandle(h);
  if (!d || !feature) return kBadHandle;
  if constexpr (std::is_floating_point_v<T>)
    d->features.floats[feature] = value;
  else
    d->features.ints[feature] = value;
  return kOk;
}

}  // namespace

SIM_API g::_fgstatus KYFG_SetGrabberValueEnum(g::GrabberHandle h, const char* f, int64_t v) {
  return setGrabberValue("KYFG_SetGrabberValueEnum", h, f, v);
}
SIM_API g::_fgstatus KYFG_SetGrabberValueFloat(g::GrabberHandle h, const char* f, double v) {
  return setGrabberValue("KYFG_SetGrabberValueFloat", h, f, v);
}
SIM_API g::_fgstatus KYFG_SetGrabberValueInt(g::GrabberHandle h, const char* f, int64_t v) {
  return setGrabberValue("KYFG_SetGrabberValueInt", h, f, v);
}

SIM_API int64_t KYFG_GetGrabberValueInt(g::GrabberHandle h, const char* feature) {
  // An injected failure, a closed grabber and an unknown name all read as 0, the same as a stored
  // 0.
  if (enter("KYFG_GetGrabberValueInt", line("KYFG_GetGrabberValueInt", h, shown(feature))) != kOk)
    return 0;
  std::lock_guard lock(sim().m);
  Device* d = deviceByHandle(h);
  if (!d || !feature) return 0;
  auto it = d->features.ints.find(feature);
  return it == d->features.ints.end() ? 0 : it->second;
}

SIM_API g::_fgstatus KYFG_UpdateCameraList(g::GrabberHandle h, g::CameraHandle* handles,
                                           int32_t* count) {
  if (g::_fgstatus f =
          enter("KYFG_UpdateCameraList", line("KYFG_UpdateCameraList", h, count ? *count : -1));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Device* d = deviceByHandle(h);
  if (!d || !handles || !count) return kBadHandle;
  const int32_t index = static_cast<int32_t>(d - sim().devices.data());
  int32_t found = 0;
  // On entry count is the capacity of handles, on return the number written. With two cameras and
  // a count of 1, one handle is written, count stays 1 and the second camera is left out without
  // an error.
  for (const Camera& c : sim().cameras)
    if (c.device == index && found < *count) handles[found++] = c.handle;
  *count = found;
  return kOk;
}

SIM_API g::_fgstatus KYFG_CameraOpen2(g::CameraHandle c, const char* xml) {
  if (g::_fgstatus f = enter("KYFG_CameraOpen2", line("KYFG_CameraOpen2", c, shown(xml))); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Camera* camera = reachableCamera(c);
  if (!camera) return kBadHandle;
  // The grabber must be open first. The xml argument is logged and has no other effect.
  camera->open = true;
  return kOk;
}

SIM_API g::_fgstatus KYFG_CameraClose(g::CameraHandle c) {
  if (g::_fgstatus f = enter("KYFG_CameraClose", line("KYFG_CameraClose", c)); f != kOk) return f;
  std::unique_lock lock(sim().m);
  Camera* camera = reachableCamera(c);
  if (!camera) return kBadHandle;
  stopCameraStreams(lock, c);
  // Looked up again, since the lock was released while the streams stopped and the earlier pointer
  // may no longer hold.
  if ((camera = cameraByHandle(c))) camera->open = false;
  return kOk;
}

SIM_API g::_fgstatus KYFG_CameraInfo(g::CameraHandle c, g::_camera_info* info) {
  if (g::_fgstatus f = enter("KYFG_CameraInfo", line("KYFG_CameraInfo", c)); f != kOk) return f;
  std::lock_guard lock(sim().m);
  Camera* camera = reachableCamera(c);
  if (!camera || !info) return kBadHandle;
  auto put = [](char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
  };
  put(info->vendorName, sizeof(info->vendorName), camera->vendor);
  put(info->modelName, sizeof(info->modelName), camera->model);
  put(info->serialNumber, sizeof(info->serialNumber), camera->serial);
  put(info->userName, sizeof(info->userName), camera->infoUser);
  return kOk;
}

SIM_API g::_fgstatus KYFG_CameraStart(g::CameraHandle c, g::StreamHandle s, uint32_t frames) {
  if (g::_fgstatus f = enter("KYFG_CameraStart", line("KYFG_CameraStart", c, s, frames)); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  // The stream must belong to this very camera, which must be open on an open grabber. The frame
  // count is merely logged: acquisition runs until it is stopped.
  if (!openCamera(c) || !st || st->camera != c) return kBadHandle;
  if (st->acquiring) return kNotSupported;
  st->acquiring = true;
  // Both threads begin by taking the mutex held here, so they first look at the stream after this
  // call has let go of it.
  st->filler = std::thread(fillFrames, st);
  st->deliverer = std::thread(deliverFrames, st);
  return kOk;
}

SIM_API g::_fgstatus KYFG_CameraStop(g::CameraHandle c) {
  if (g::_fgstatus f = enter("KYFG_CameraStop", line("KYFG_CameraStop", c)); f != kOk) return f;
  std::unique_lock lock(sim().m);
  if (!openCamera(c)) return kBadHandle;
  // Stops every stream of the camera; with none running the call still succeeds.
  stopCameraStreams(lock, c);
  return kOk;
}

namespace {

using Kinds = std::initializer_list<int32_t>;
// These lists only refer to their elements. The arrays behind them last as long as these
// constants, while a list written in a call lasts until that call ends, so reach() must not keep
// one.
const Kinds kIntegerKinds = {kSimInteger, kSimEnumeration};
const Kinds kNumericKinds = {kSimInteger, kSimEnumeration, kSimFloat};

// The feature an entry point reaches on an open camera, or null with the status it answers.
// A feature set to raise throws here; the caller's lock guard releases the simulator on the way.
Feature* reach(g::CameraHandle c, const char* name, Kinds kinds, g::_fgstatus& status) {
  Camera* camera = openCamera(c);
  if (!camera || !name) {
    status = kBadHandle;
    return nullptr;
  }
  auto it = camera->features.find(name);
  if (it == camera->features.end()) {
    status = kNoFeature;
    return nullptr;
  }
  Feature& f = it->second;
  // Raising comes before the kind check, so the feature throws for any entry point that reaches
  // it, whatever type of value that call deals in.
  if (f.raises == kSimRaiseStandard) throw std::runtime_error(f.message);
  // An int is not a std::exception, so a host that catches just that type does not catch this one.
  if (f.raises == kSimRaiseOther) throw 42;
  if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) {
    status = kNotSupported;
    return nullptr;
  }
  status = kOk;
  return &f;
}

// Whether a numeric write keeps to the feature's range (and, for enumerations, its steps).
bool accepts(const Feature& f, double value) {
  if (!f.ranged) return true;
  if (value < f.minimum || value > f.maximum) return false;
  if (f.kind != kSimEnumeration || f.step <= 0) return true;
  // Counts the steps from the minimum and requires a whole number. With PreampGain (2500 to 5000,
  // step 500), 3000 is 1 step and passes; 2750 is 0.5 steps, truncates to 0 and is refused.
  const double steps = (value - f.minimum) / f.step;
  return steps == static_cast<double>(static_cast<int64_t>(steps));
}

// Shared by the typed camera setters. A feature refusing writes answers kRefused before the value
// is looked at, so even a value out of range gets that status. On any failure the stored value is
// unchanged.
template <class T>
g::_fgstatus setCameraValue(const char* entry, g::CameraHandle c, const char* feature, T value,
                            Kinds kinds) {
  if (g::_fgstatus f = enter(entry, line(entry, c, shown(feature), value)); f != kOk) return f;
  std::lock_guard lock(sim().m);
  g::_fgstatus status = kOk;
  Feature* f = reach(c, feature, kinds, status);
  if (!f) return status;
  if (f->refused) return kRefused;
  if (!accepts(*f, static_cast<double>(value))) return kBadArgument;
  if (f->kind == kSimFloat)
    f->real = static_cast<double>(value);
  else
    f->integer = static_cast<int64_t>(value);
  return kOk;
}

// A value read; a feature that cannot be reached reads as 0.
template <class T>
T getCameraValue(const char* entry, g::CameraHandle c, const char* feature, Kinds kinds) {
  if (enter(entry, line(entry, c, shown(feature))) != kOk) return T{};
  std::lock_guard lock(sim().m);
  g::_fgstatus status = kOk;
  const Feature* f = reach(c, feature, kinds, status);
  // The status is lost here, so a caller cannot tell a failed read from a stored 0. Refusing
  // writes does not affect reads, but a feature set to raise throws here as well.
  if (!f) return T{};
  return f->kind == kSimFloat ? static_cast<T>(f->real) : static_cast<T>(f->integer);
}

}  // namespace

SIM_API g::_fgstatus KYFG_SetCameraValueEnum_ByValueName(g::CameraHandle c, const char* feature,
                                                         const char* value) {
  const char* entry = "KYFG_SetCameraValueEnum_ByValueName";
  if (g::_fgstatus f = enter(entry, line(entry, c, shown(feature), shown(value))); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  if (!value) return kBadArgument;
  if (!feature || std::strcmp(feature, "PixelFormat") != 0) return kNoFeature;
  g::_fgstatus status = kOk;
  // PixelFormat is stored as text under its value name, hence the string kind. The numeric
  // enumeration calls do not reach it.
  Feature* f = reach(c, feature, {kSimString}, status);
  if (!f) return status;
  if (f->refused) return kRefused;
  // A monochrome camera: Mono8 is its only format.
  if (std::strcmp(value, "Mono8") != 0) return kBadArgument;
  f->text = value;
  return kOk;
}

SIM_API g::_fgstatus KYFG_SetCameraValueInt(g::CameraHandle c, const char* f, int64_t v) {
  return setCameraValue("KYFG_SetCameraValueInt", c, f, v, kIntegerKinds);
}
SIM_API g::_fgstatus KYFG_SetCameraValueFloat(g::CameraHandle c, const char* f, double v) {
  return setCameraValue("KYFG_SetCameraValueFloat", c, f, v, {kSimFloat});
}
SIM_API g::_fgstatus KYFG_SetCameraValueBool(g::CameraHandle c, const char* f, uint8_t v) {
  // Normalises to 0 or 1 and widens the value: a uint8_t would go into the log line as a
  // character, not as a number.
  return setCameraValue("KYFG_SetCameraValueBool", c, f, static_cast<int64_t>(v != 0),
                        {kSimBoolean});
}
SIM_API g::_fgstatus KYFG_SetCameraValueEnum(g::CameraHandle c, const char* f, int64_t v) {
  return setCameraValue("KYFG_SetCameraValueEnum", c, f, v, {kSimEnumeration});
}

SIM_API g::_fgstatus KYFG_SetCameraValueString(g::CameraHandle c, const char* feature,
                                               const char* value) {
  const char* entry = "KYFG_SetCameraValueString";
  if (g::_fgstatus f = enter(entry, line(entry, c, shown(feature), shown(value))); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  if (!value) return kBadArgument;
  g::_fgstatus status = kOk;
  Feature* f = reach(c, feature, {kSimString}, status);
  if (!f) return status;
  if (f->refused) return kRefused;
  f->text = value;
  // KYFG_CameraInfo reports its user name from infoUser, so a new DeviceUserID has to be copied
  // there to show up.
  if (std::strcmp(feature, "DeviceUserID") == 0) cameraByHandle(c)->infoUser = value;
  return kOk;
}

// A null buffer asks for the size, terminator included; a buffer must hold that much.
SIM_API g::_fgstatus KYFG_GetCameraValueStringCopy(g::CameraHandle c, const char* feature,
                                                   char* buffer, uint32_t* size) {
  const char* entry = "KYFG_GetCameraValueStringCopy";
  if (g::_fgstatus f = enter(entry, line(entry, c, shown(feature), buffer ? "buffer" : "null"));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  if (!size) return kBadArgument;
  g::_fgstatus status = kOk;
  const Feature* f = reach(c, feature, {kSimString}, status);
  if (!f) return status;
  const uint32_t needed = static_cast<uint32_t>(f->text.size() + 1);
  if (buffer) {
    // "Mono8" needs 6 bytes. With a size of 5 the call fails and leaves both the buffer and the
    // size untouched.
    if (*size < needed) return kBadArgument;
    std::memcpy(buffer, f->text.c_str(), needed);
  }
  *size = needed;
  return kOk;
}

namespace {

// Shared by the two range queries; note that the maximum comes before the minimum. A feature of
// the right kind but without a range answers kNotSupported and leaves both outputs alone.
template <class T>
g::_fgstatus cameraRange(const char* entry, g::CameraHandle c, const char* feature, T* maximum,
                         T* minimum, Kinds kinds) {
  if (g::_fgstatus f = enter(entry, line(entry, c, shown(feature))); f != kOk) return f;
  std::lock_guard lock(sim().m);
  if (!maximum || !minimum) return kBadArgument;
  g::_fgstatus status = kOk;
  const Feature* f = reach(c, feature, kinds, status);
  if (!f) return status;
  if (!f->ranged) return kNotSupported;
  *minimum = static_cast<T>(f->minimum);
  *maximum = static_cast<T>(f->maximum);
  return kOk;
}

}  // namespace

SIM_API g::_fgstatus KYFG_GetCameraValueIntMaxMin(g::CameraHandle c, const char* feature,
                                                  int64_t* maximum, int64_t* minimum) {
  return cameraRange("KYFG_GetCameraValueIntMaxMin", c, feature, maximum, minimum, kIntegerKinds);
}

SIM_API g::_fgstatus KYFG_GetCameraValueFloatMaxMin(g::CameraHandle c, const char* feature,
                                                    double* maximum, double* minimum) {
  // Accepts integer and enumeration features as well, unlike the float getter and setter.
  return cameraRange("KYFG_GetCameraValueFloatMaxMin", c, feature, maximum, minimum, kNumericKinds);
}

SIM_API int64_t KYFG_GetCameraValueInt(g::CameraHandle c, const char* f) {
  return getCameraValue<int64_t>("KYFG_GetCameraValueInt", c, f, kIntegerKinds);
}
SIM_API int64_t KYFG_GetCameraValueEnum(g::CameraHandle c, const char* f) {
  return getCameraValue<int64_t>("KYFG_GetCameraValueEnum", c, f, {kSimEnumeration});
}
SIM_API double KYFG_GetCameraValueFloat(g::CameraHandle c, const char* f) {
  return getCameraValue<double>("KYFG_GetCameraValueFloat", c, f, {kSimFloat});
}
SIM_API uint8_t KYFG_GetCameraValueBool(g::CameraHandle c, const char* f) {
  return getCameraValue<int64_t>("KYFG_GetCameraValueBool", c, f, {kSimBoolean}) != 0 ? 1 : 0;
}

SIM_API g::_fgstatus KYFG_StreamCreate(g::CameraHandle c, g::StreamHandle* s, uint32_t index) {
  if (g::_fgstatus f = enter("KYFG_StreamCreate", line("KYFG_StreamCreate", c, index)); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  if (!openCamera(c) || !s) return kBadHandle;
  auto st = std::make_unique<Stream>();
  // Handles count up from 500 and are not reused before cxpsim_reset, so the handle of a deleted
  // stream does not turn into that of a new one.
  st->handle = sim().nextStream++;
  st->camera = c;
  *s = st->handle;
  sim().streams[st->handle] = std::move(st);
  return kOk;
}

SIM_API g::_fgstatus KYFG_StreamCreateAndAlloc(g::CameraHandle c, g::StreamHandle*, uint32_t,
                                               uint32_t) {
  if (g::_fgstatus f = enter("KYFG_StreamCreateAndAlloc", line("KYFG_StreamCreateAndAlloc", c));
      f != kOk)
    return f;
  // Refused even when no failure is injected, so a host has to create the stream and announce its
  // own memory.
  return kNotSupported;
}

SIM_API g::_fgstatus KYFG_StreamGetInfo(g::StreamHandle s, int32_t command, void* out,
                                        uint64_t* size, int32_t*) {
  if (g::_fgstatus f = enter("KYFG_StreamGetInfo", line("KYFG_StreamGetInfo", s, command));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st || !out) return kBadHandle;
  if (command == g::kStreamInfoBufferSize)
    copyOut(out, streamPayload(*st));
  else if (command == g::kStreamInfoAlignment)
    copyOut(out, kAlignment);
  else
    return kBadArgument;
  if (size) *size = sizeof(uint64_t);
  return kOk;
}

SIM_API g::_fgstatus KYFG_StreamDelete(g::StreamHandle s) {
  if (g::_fgstatus f = enter("KYFG_StreamDelete", line("KYFG_StreamDelete", s)); f != kOk) return f;
  std::unique_lock lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st) return kBadHandle;
  // The threads work on the stream object, so they have to be joined before it is erased. The
  // announced memory belongs to the host and is not freed.
  stopAcquisition(lock, st);
  sim().streams.erase(s);
  return kOk;
}

SIM_API g::_fgstatus KYFG_StreamBufferCallbackRegister(g::StreamHandle s,
                                                       g::StreamBufferCallback callback,
                                                       void* context) {
  const char* entry = "KYFG_StreamBufferCallbackRegister";
  if (g::_fgstatus f = enter(entry, line(entry, s, context ? "context" : "null")); f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st || !callback) return kBadHandle;
  // Replaces an earlier callback. During acquisition the change takes effect with the next frame
  // handed over.
  st->callback = callback;
  st->context = context;
  return kOk;
}

SIM_API g::_fgstatus KYFG_StreamBufferCallbackUnregister(g::StreamHandle s,
                                                         g::StreamBufferCallback callback) {
  const char* entry = "KYFG_StreamBufferCallbackUnregister";
  if (g::_fgstatus f = enter(entry, line(entry, s)); f != kOk) return f;
  std::unique_lock lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st || !callback || st->callback != callback) return kBadHandle;
  // Cleared before waiting, so no new call can begin; the wait then covers one already running.
  // Afterwards the host may release the context. Called from inside the callback, this would wait
  // for itself.
  st->callback = nullptr;
  sim().cv.wait(lock, [&] { return !st->callbackRunning; });
  return kOk;
}

SIM_API void* KYFG_StreamGetPtr(g::StreamHandle s, uint32_t frame) {
  if (enter("KYFG_StreamGetPtr", line("KYFG_StreamGetPtr", s, frame)) != kOk) return nullptr;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st || frame >= st->buffers.size()) return nullptr;
  return st->buffers[frame].data;
}

SIM_API g::_fgstatus KYFG_BufferAnnounce(g::StreamHandle s, void* memory, uint64_t bytes,
                                         void* userContext, g::BufferHandle* b) {
  const char* entry = "KYFG_BufferAnnounce";
  if (g::_fgstatus f = enter(entry, line(entry, s, bytes, userContext ? "context" : "null"));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  // The memory must hold at least one frame of the present size. It stays the host's and has to
  // outlive the stream's use of it.
  if (!st || !memory || !b || bytes < streamPayload(*st)) return kBadArgument;
  // A new buffer starts Held, so it receives no frame until it is queued.
  st->buffers.push_back({static_cast<uint8_t*>(memory), bytes, Buffer::Held});
  *b = bufferHandle(*st, st->buffers.size() - 1);
  return kOk;
}

SIM_API g::_fgstatus KYFG_BufferGetInfo(g::BufferHandle b, int32_t command, void* out,
                                        uint64_t* size, int32_t*) {
  if (g::_fgstatus f = enter("KYFG_BufferGetInfo", line("KYFG_BufferGetInfo", b, command), true);
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Buffer* buffer = bufferByHandle(b);
  if (!buffer || !out) return kBadHandle;
  if (command == g::kBufferInfoData)
    copyOut(out, static_cast<void*>(buffer->data));
  else if (command == g::kBufferInfoSize)
    copyOut(out, buffer->filled);
  else
    return kBadArgument;
  if (size) *size = 8;
  return kOk;
}

SIM_API g::_fgstatus KYFG_BufferToQueue(g::BufferHandle b, int32_t queue) {
  if (g::_fgstatus f = enter("KYFG_BufferToQueue", line("KYFG_BufferToQueue", b, queue), true);
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = nullptr;
  Buffer* buffer = bufferByHandle(b, &st);
  if (!buffer || queue != g::kQueueInput) return kBadHandle;
  // A buffer that is already queued or being filled is refused. One being handled in its callback
  // is Held, so the callback can return it from within.
  if (buffer->state != Buffer::Held) return kBadArgument;
  buffer->state = Buffer::Queued;
  st->queue.push_back(static_cast<size_t>(buffer - st->buffers.data()));
  sim().cv.notify_all();
  return kOk;
}

#ifndef VELK_CXPSIM_WITHOUT_QUEUE_ALL
SIM_API g::_fgstatus KYFG_BufferQueueAll(g::StreamHandle s, int32_t from, int32_t to) {
  if (g::_fgstatus f = enter("KYFG_BufferQueueAll", line("KYFG_BufferQueueAll", s, from, to));
      f != kOk)
    return f;
  std::lock_guard lock(sim().m);
  Stream* st = streamByHandle(s);
  if (!st || to != g::kQueueInput) return kBadHandle;
  // Queues in announcement order and passes over buffers already queued or being filled, so none
  // is entered twice. The from argument is logged but not checked.
  for (size_t k = 0; k < st->buffers.size(); ++k) {
    if (st->buffers[k].state != Buffer::Held) continue;
    st->buffers[k].state = Buffer::Queued;
    st->queue.push_back(k);
  }
  sim().cv.notify_all();
  return kOk;
}
#else
// Declared only, for the type check below: this build lacks the entry point.
extern "C" g::_fgstatus KYFG_BufferQueueAll(g::StreamHandle, int32_t, int32_t);
#endif

// Every entry point has the type the driver looks it up as.
#define VELK_CXPSIM_CHECK(index, name, result, arguments) \
  static_assert(std::is_same_v<decltype(name), g::EntryFunction<g::Entry::name>>);
// A symbol looked up by name carries no type, so a wrong signature would otherwise show up only as
// a bad call at run time. Here it stops the build.
VELK_GRABBER_ENTRY_POINTS(VELK_CXPSIM_CHECK)
#undef VELK_CXPSIM_CHECK

// The control calls.

SIM_API void cxpsim_reset() {
  Sim& s = sim();
  std::unique_lock lock(s.m);
  // Streams go first, so that no thread is still using the state that is replaced below.
  endAllStreams(lock);
  defaultScenario();
  s.log.clear();
  s.failures.clear();
  s.hooks.clear();
  s.intervalUs = kDefaultIntervalUs;
  s.manual = false;
  s.pending = 0;
  s.delivered = 0;
  s.logBuffers = false;
  // Numbering starts over, so a stream handle kept from before the reset may name a new stream
  // afterwards.
  s.nextStream = 500;
}

// Leaves an empty system for tests that bring their own devices. The log, failures, hooks and
// frame settings stay as they are.
SIM_API void cxpsim_clear_devices() {
  std::unique_lock lock(sim().m);
  endAllStreams(lock);
  sim().devices.clear();
  sim().cameras.clear();
}

SIM_API int32_t cxpsim_add_device(const char* name, uint32_t flags) {
  std::lock_guard lock(sim().m);
  Device d;
  d.name = shown(name);
  d.flags = flags;
  d.features.ints["FW_Dma_Capable_QueuedBuffers_Imp"] = 1;
  sim().devices.push_back(d);
  // Returns the index, not the handle: index 1 is opened with KYFG_Open(1), which gives handle
  // 101.
  return static_cast<int32_t>(sim().devices.size() - 1);
}

// Works on a closed grabber too and is not logged. An index out of range is ignored.
SIM_API void cxpsim_set_grabber_int(int32_t device, const char* feature, int64_t value) {
  std::lock_guard lock(sim().m);
  if (device >= 0 && static_cast<size_t>(device) < sim().devices.size() && feature)
    sim().devices[static_cast<size_t>(device)].features.ints[feature] = value;
}

SIM_API uint32_t cxpsim_add_camera(int32_t device, uint32_t handle, const char* userName,
                                   const char* model, const char* vendor, const char* serial) {
  std::lock_guard lock(sim().m);
  return addCamera(device, handle, userName, model, vendor, serial);
}

namespace {

// A camera's feature for the control calls; null when either is missing.
Feature* controlled(uint32_t camera, const char* feature) {
  Camera* c = cameraByHandle(camera);
  if (!c || !feature) return nullptr;
  auto it = c->features.find(feature);
  return it == c->features.end() ? nullptr : &it->second;
}

}  // namespace

SIM_API void cxpsim_define_feature(uint32_t camera, const char* feature, int32_t kind, double value,
                                   double minimum, double maximum, double step) {
  std::lock_guard lock(sim().m);
  Camera* c = cameraByHandle(camera);
  if (!c || !feature) return;
  // Replaces the whole feature, so an earlier refusal or raise mode is gone as well. For a string
  // the numbers are ignored; for other kinds a minimum above the maximum defines a feature without
  // a range.
  c->features[feature] =
      kind == kSimString ? textFeature("") : numeric(kind, value, minimum, maximum, step);
}

SIM_API void cxpsim_remove_feature(uint32_t camera, const char* feature) {
  std::lock_guard lock(sim().m);
  // Calls that name the feature then answer kNoFeature. Without Width or Height the frame size
  // becomes 0.
  if (Camera* c = cameraByHandle(camera); c && feature) c->features.erase(feature);
}

SIM_API void cxpsim_refuse_writes(uint32_t camera, const char* feature, int32_t on) {
  std::lock_guard lock(sim().m);
  if (Feature* f = controlled(camera, feature)) f->refused = on != 0;
}

SIM_API void cxpsim_raise_on(uint32_t camera, const char* feature, int32_t mode,
                             const char* message) {
  std::lock_guard lock(sim().m);
  if (Feature* f = controlled(camera, feature)) {
    // Applies to every later access by an entry point until the mode is set back to kSimRaiseNone.
    // The message is used by the standard exception alone.
    f->raises = mode;
    f->message = shown(message);
  }
}

SIM_API void cxpsim_set_camera_text(uint32_t camera, const char* feature, const char* value) {
  std::lock_guard lock(sim().m);
  Camera* c = cameraByHandle(camera);
  if (!c || !feature) return;
  auto it = c->features.find(feature);
  if (it == c->features.end()) it = c->features.emplace(feature, textFeature("")).first;
  // Changes the feature but not infoUser, so DeviceUserID and the name given by KYFG_CameraInfo
  // can be made to differ on purpose.
  it->second.text = shown(value);
}

SIM_API void cxpsim_set_camera_int(uint32_t camera, const char* feature, int64_t value) {
  std::lock_guard lock(sim().m);
  Camera* c = cameraByHandle(camera);
  if (!c || !feature) return;
  auto it = c->features.find(feature);
  if (it == c->features.end()) it = c->features.emplace(feature, unranged(kSimInteger, 0)).first;
  // Bypasses the range, refusal and raise settings, which lets a test put in a value the driver
  // could not write. It sets the integer slot, so the value of a float feature does not change.
  it->second.integer = value;
}

SIM_API int64_t cxpsim_camera_int(uint32_t camera, const char* feature) {
  std::lock_guard lock(sim().m);
  const Feature* f = controlled(camera, feature);
  // Reads the integer slot whatever the kind, on a closed camera too, without a log entry. A
  // missing feature reads as 0.
  return f ? f->integer : 0;
}

SIM_API double cxpsim_camera_float(uint32_t camera, const char* feature) {
  std::lock_guard lock(sim().m);
  const Feature* f = controlled(camera, feature);
  return f ? f->real : 0.0;
}

SIM_API int32_t cxpsim_camera_open(uint32_t camera) {
  std::lock_guard lock(sim().m);
  Camera* c = cameraByHandle(camera);
  return c && c->open ? 1 : 0;
}

SIM_API void cxpsim_fail(const char* entry, int32_t nth, uint32_t status) {
  std::lock_guard lock(sim().m);
  // Counts from now: nth 2 fails the second call after this one, and 0 or less fails every call. A
  // new rule for the same entry replaces the old one together with its count.
  if (entry) sim().failures[entry] = {std::max(nth, 0), status};
}

SIM_API void cxpsim_set_call_hook(const char* entry, void (*hook)(void*), void* context) {
  std::lock_guard lock(sim().m);
  if (!entry) return;
  if (hook)
    sim().hooks[entry] = {hook, context};
  else
    sim().hooks.erase(entry);
}

SIM_API void cxpsim_set_frame_interval_us(int32_t microseconds) {
  std::lock_guard lock(sim().m);
  // A negative interval counts as 0. A pause already under way keeps its old length; the new one
  // applies from the next frame.
  sim().intervalUs = std::max(microseconds, 0);
  sim().cv.notify_all();
}

SIM_API void cxpsim_set_manual_frames(int32_t manual) {
  std::lock_guard lock(sim().m);
  sim().manual = manual != 0;
  // Cleared on every switch, so frames left over from an earlier request are not filled later.
  sim().pending = 0;
  sim().cv.notify_all();
}

SIM_API int32_t cxpsim_emit(int32_t frames, int32_t timeoutMs) {
  Sim& s = sim();
  std::unique_lock lock(s.m);
  // Measured against the running total, so frames delivered before this call do not count towards
  // the target.
  const int64_t before = s.delivered;
  const int64_t target = before + frames;
  s.pending += frames;
  s.cv.notify_all();
  s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.delivered >= target; });
  // Takes back what was not filled in time, so no late frame appears between calls. With two
  // queued buffers, a callback that does not requeue and a request for 3, the call waits out the
  // timeout, returns 2 and drops the third.
  s.pending = 0;
  return static_cast<int32_t>(s.delivered - before);
}

SIM_API int32_t cxpsim_queued_buffers() {
  std::lock_guard lock(sim().m);
  size_t queued = 0;
  // Counts buffers waiting to be filled, not the one being filled nor those waiting for their
  // callback.
  for (auto& [h, st] : sim().streams) queued += st->queue.size();
  return static_cast<int32_t>(queued);
}

SIM_API int32_t cxpsim_streams() {
  std::lock_guard lock(sim().m);
  return static_cast<int32_t>(sim().streams.size());
}

SIM_API int32_t cxpsim_running_acquisitions() {
  std::lock_guard lock(sim().m);
  int32_t running = 0;
  for (auto& [h, st] : sim().streams) running += st->acquiring ? 1 : 0;
  return running;
}

SIM_API void cxpsim_log_buffer_calls(int32_t on) {
  std::lock_guard lock(sim().m);
  // Affects KYFG_BufferGetInfo and KYFG_BufferToQueue, the two calls made for every frame, which
  // would otherwise crowd out the rest of the log.
  sim().logBuffers = on != 0;
}

SIM_API void cxpsim_note(const char* text) {
  std::lock_guard lock(sim().m);
  // Puts a test's own mark among the logged calls, so that the order of both can be checked.
  if (sim().log.size() < kLogLimit) sim().log.push_back(shown(text));
}

SIM_API size_t cxpsim_log(char* buffer, size_t capacity) {
  std::lock_guard lock(sim().m);
  std::string text;
  for (const std::string& l : sim().log) text += l + "\n";
  // Copies what fits, without a terminator, and returns the full length. A caller can pass null
  // first to learn the size: two KY_DeviceScan entries take 28 bytes, 13 letters and a newline
  // each.
  if (buffer) std::memcpy(buffer, text.data(), std::min(capacity, text.size()));
  return text.size();
}

SIM_API void cxpsim_clear_log() {
  std::lock_guard lock(sim().m);
  sim().log.clear();
}
