// The simulated CoaXPress grabber library: its control calls, and a handle on the simulator
// that the driver under test loads by path.
//
// The simulator exports the grabber library's entry points and these control calls. Its default
// scenario is one frame grabber (device 0) with one Mono8 camera of 1280 x 1024, which streams
// at about 30 frames a second; every frame is one value, its number, and fills "Width" x "Height"
// bytes of the buffer as the camera's size stands when it is taken.
// Every process that loads it starts from this scenario, so a tool run by a test (velk-cams with
// VELK_CXP_LIBRARY naming the simulator) finds that camera; nothing of a run outlives its process.
//
// Camera features have a kind; each entry point reaches only the kinds it takes (integer calls:
// integer and enumeration; float calls: float; boolean and string calls: their own kind; float
// ranges: every numeric kind; integer ranges: integer and enumeration). A numeric feature may have
// a range that writes must keep to; an enumeration takes the values of its range in steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Device flags of add_device.
constexpr uint32_t kSimDeviceNotListed = 1;     // the device info's "not listed" byte is set
constexpr uint32_t kSimDeviceNotGrabber = 2;    // bit 0 of the device flags is clear
constexpr uint32_t kSimStatusFailure = 0x3001;  // the status an injected failure answers

// Feature kinds of define_feature.
constexpr int32_t kSimInteger = 0;
constexpr int32_t kSimFloat = 1;
constexpr int32_t kSimEnumeration = 2;
constexpr int32_t kSimBoolean = 3;
constexpr int32_t kSimString = 4;
// What raise_on makes every access of a feature throw.
constexpr int32_t kSimRaiseNone = 0;
constexpr int32_t kSimRaiseStandard = 1;  // a std::runtime_error with the message
constexpr int32_t kSimRaiseOther = 2;     // something that is no standard exception

// The control calls: X(result, name, (arguments)); the exported symbol is "cxpsim_" + name.
#define VELK_CXPSIM_CONTROL(X)                                                                     \
  /* Back to the default scenario: streams ended, failures, hooks and the log cleared. */          \
  X(void, reset, ())                                                                               \
  X(void, clear_devices, ())                                                                       \
  /* Adds a device (its number is the answer); flags above. */                                     \
  X(int32_t, add_device, (const char* name, uint32_t flags))                                       \
  X(void, set_grabber_int, (int32_t device, const char* feature, int64_t value))                   \
  /* Adds a camera with the given library handle behind a device; answers its handle. */           \
  X(uint32_t, add_camera,                                                                          \
    (int32_t device, uint32_t handle, const char* userName, const char* model, const char* vendor, \
     const char* serial))                                                                          \
  /* A feature of a kind above with its value; minimum > maximum: no range. Replaces one of */     \
  /* the same name. */                                                                             \
  X(void, define_feature,                                                                          \
    (uint32_t camera, const char* feature, int32_t kind, double value, double minimum,             \
     double maximum, double step))                                                                 \
  X(void, remove_feature, (uint32_t camera, const char* feature))                                  \
  /* Writes of the feature are refused (on 0: accepted again). */                                  \
  X(void, refuse_writes, (uint32_t camera, const char* feature, int32_t on))                       \
  /* Every access of the feature throws (kSimRaise... above). */                                   \
  X(void, raise_on, (uint32_t camera, const char* feature, int32_t mode, const char* message))     \
  /* Values set past the range and kind checks; a missing feature is made a string or integer. */  \
  X(void, set_camera_text, (uint32_t camera, const char* feature, const char* value))              \
  X(void, set_camera_int, (uint32_t camera, const char* feature, int64_t value))                   \
  X(int64_t, camera_int, (uint32_t camera, const char* feature))                                   \
  X(double, camera_float, (uint32_t camera, const char* feature))                                  \
  X(int32_t, camera_open, (uint32_t camera))                                                       \
  /* The nth next call of an entry point answers status (nth 0: every call from now). */           \
  X(void, fail, (const char* entry, int32_t nth, uint32_t status))                                 \
  /* hook(context) runs when the entry point is entered, before anything else. */                  \
  X(void, set_call_hook, (const char* entry, void (*hook)(void*), void* context))                  \
  /* Pause between frames of a stream (0: full speed). */                                          \
  X(void, set_frame_interval_us, (int32_t microseconds))                                           \
  /* In manual mode frames come only through emit. */                                              \
  X(void, set_manual_frames, (int32_t manual))                                                     \
  /* Lets n more frames through and waits until their callbacks returned; answers how many */      \
  /* were delivered within the time-out. */                                                        \
  X(int32_t, emit, (int32_t frames, int32_t timeoutMs))                                            \
  X(int32_t, queued_buffers, ())                                                                   \
  X(int32_t, streams, ())                                                                          \
  X(int32_t, running_acquisitions, ())                                                             \
  /* Whether the buffer calls of the callback thread go to the log (off by default). */            \
  X(void, log_buffer_calls, (int32_t on))                                                          \
  X(void, note, (const char* line))                                                                \
  X(size_t, log, (char* buffer, size_t capacity))                                                  \
  X(void, clear_log, ())

extern "C" {
#define VELK_CXPSIM_DECLARE(result, name, arguments) result cxpsim_##name arguments;
VELK_CXPSIM_CONTROL(VELK_CXPSIM_DECLARE)
#undef VELK_CXPSIM_DECLARE
}

namespace velk::test {

// Absolute paths of the simulator and of its build without KYFG_BufferQueueAll.
const char* cxpSimulatorPath();
const char* cxpSimulatorLackingPath();

// The simulator loaded by path, as the driver loads it; control calls through its members,
// e.g. sim.add_device("G", 0).
class CxpSimulator {
 public:
  explicit CxpSimulator(const char* path = cxpSimulatorPath());
  bool loaded() const { return library_ != nullptr; }
  // The call log, one entry per line.
  std::vector<std::string> calls() const;

#define VELK_CXPSIM_MEMBER(result, name, arguments) result(*name) arguments = nullptr;
  VELK_CXPSIM_CONTROL(VELK_CXPSIM_MEMBER)
#undef VELK_CXPSIM_MEMBER

 private:
  void* library_ = nullptr;
};

}  // namespace velk::test
