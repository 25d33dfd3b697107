// Inside the CoaXPress driver: the grabber library binding, the grabber and camera tables and
// the stream hand-over shared by the driver's files (and read by its tests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "camera/coaxpress/coaxpress.h"
#include "platform/grabber/grabber.h"

namespace grabber = velk::platform::grabber;

// Grabber slots, device numbers 0 to 3.
constexpr int kGrabberSlots = 4;
// Camera handles per grabber slot, and how many of them a list update asks for.
constexpr int kCameraHandlesPerGrabber = 16;
constexpr int kCamerasPerGrabber = 4;
constexpr int32_t kCXPConnectionConfig = 0x20048;
constexpr int kDiscoveryWaitMs = 5000;

// Library binding.
extern velk::platform::CriticalSection cs_FrameTemp;
extern const char* const DLL_FUNCTION_NAMES[grabber::kEntryPointCount];
extern std::array<std::atomic<void*>, grabber::kEntryPointCount> functions;
extern grabber::_KYFGLib_InitParameters kyInit;
int32_t Lib();

// One frame grabber.
struct interfaceCXPInfo {
  std::string name;
  int32_t id = -1;
};
extern std::vector<interfaceCXPInfo> InterfaceCXP;
extern uint32_t handle[kGrabberSlots];

// One camera behind a grabber.
struct CameraCXPInfo {
  int32_t grabberId = -1;
  int32_t cameraNumber = -1;
  std::string name = "Unknown";
  std::string model = "Unknown";
  std::string serial = "0";
  int32_t connectionConfig = kCXPConnectionConfig;
};
extern std::vector<CameraCXPInfo> CXP_Camera;
extern uint32_t camHandleArray[kGrabberSlots][kCameraHandlesPerGrabber];
extern std::atomic<bool> UpdateListCXPCam;

// The one acquisition stream.
extern uint32_t cameraStreamHandle;
extern uint64_t streamBufferHandle[4];
extern uint64_t frameDataSize;
extern uint64_t frameDataAligment;
// Guarded by cs_FrameTemp.
extern void* pCXPFrameTemp;
extern uint64_t CXPbufferSize;

void Stream_callback_func(grabber::BufferHandle bufferHandle, void* context);

namespace velk::coaxpress {

// The answer of an entry point that the library does not provide.
template <class R>
R unresolvedAnswer() {
  if constexpr (std::is_same_v<R, grabber::_fgstatus>)
    return grabber::kStatusOk + 1;
  else if constexpr (std::is_pointer_v<R>)
    return nullptr;
  else
    return R{};
}

// Calls an entry point of the library; an unresolved one gives its failure answer.
template <grabber::Entry E, class... Args>
auto call(Args&&... args) {
  using Fn = grabber::EntryFunction<E>;
  auto* fn = reinterpret_cast<Fn*>(functions[static_cast<int>(E)].load());
  using Result = decltype(fn(std::forward<Args>(args)...));
  if (!fn) {
    if constexpr (E == grabber::Entry::KYFG_Open)
      return grabber::GrabberHandle{grabber::kNoHandle};
    else
      return unresolvedAnswer<Result>();
  }
  return fn(std::forward<Args>(args)...);
}

inline bool ok(grabber::_fgstatus status) { return status == grabber::kStatusOk; }

// True when index names an entry of CXP_Camera.
bool validCamera(int32_t index);
// The library's handle of a listed camera (valid index only).
grabber::CameraHandle cameraHandle(int32_t index);
// The camera information of a handle; false when the query fails.
bool queryCameraInfo(grabber::CameraHandle camera, grabber::_camera_info& info);

// True while a stream started by StartCXPCamera runs; its camera index.
bool streamRunning();
int32_t streamingCamera();

// Forgets the grabber and camera tables and the stream, as at load; for tests that start the
// driver again in one process.
void resetDriverState();

}  // namespace velk::coaxpress
