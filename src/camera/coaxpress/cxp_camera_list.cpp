// The CoaXPress camera list, and opening and closing one camera.
#include <algorithm>
#include <cstdio>

#include "camera/coaxpress/cxp_driver.h"

using velk::coaxpress::call;
using velk::coaxpress::ok;
using E = grabber::Entry;

std::vector<CameraCXPInfo> CXP_Camera;
uint32_t camHandleArray[kGrabberSlots][kCameraHandlesPerGrabber];
// True makes the next LoadListCXPCam() search again. It starts true, drops once a camera is found
// and is raised by a successful DeviceUserID write.
std::atomic<bool> UpdateListCXPCam{true};

namespace {

// No camera handle is known before the first list update.
[[maybe_unused]] const bool handlesCleared = [] {
  for (auto& row : camHandleArray)
    for (uint32_t& c : row) c = grabber::kNoHandle;
  return true;
}();

}  // namespace

namespace velk::coaxpress {

bool validCamera(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < CXP_Camera.size();
}

// Maps a list index to its table slot: grabberId 1 with cameraNumber 2 reads camHandleArray[1][2].
// The index isn't checked here, so validCamera() must come first.
grabber::CameraHandle cameraHandle(int32_t index) {
  const CameraCXPInfo& camera = CXP_Camera[static_cast<size_t>(index)];
  if (camera.grabberId < 0 || camera.grabberId >= kGrabberSlots || camera.cameraNumber < 0 ||
      camera.cameraNumber >= kCameraHandlesPerGrabber)
    return grabber::kNoHandle;
  return camHandleArray[camera.grabberId][camera.cameraNumber];
}

bool queryCameraInfo(grabber::CameraHandle camera, grabber::_camera_info& info) {
  info = {};
  return ok(call<E::KYFG_CameraInfo>(camera, &info));
}

}  // namespace velk::coaxpress

int32_t LoadListCXPCam() {
  // The list deletes the stream and closes every camera: a running stream of ours is ended
  // properly first, so its buffers are freed and its callback unregistered.
  if (velk::coaxpress::streamRunning()) StopCXPCamera(velk::coaxpress::streamingCamera());

  call<E::KYFG_StreamDelete>(cameraStreamHandle);
  // Runs on every call, even when the list isn't rebuilt, so a camera has to be opened again after
  // listing.
  for (const interfaceCXPInfo& grabberInfo : InterfaceCXP) {
    if (grabberInfo.id < 0 || grabberInfo.id >= kGrabberSlots) continue;
    for (uint32_t camera : camHandleArray[grabberInfo.id]) call<E::KYFG_CameraClose>(camera);
  }

  if (UpdateListCXPCam) {
    // Blocks the caller for five seconds before a search; a call that reuses the list skips it.
    velk::platform::sleepMs(kDiscoveryWaitMs);
    CXP_Camera.clear();
    for (const interfaceCXPInfo& grabberInfo : InterfaceCXP) {
      if (grabberInfo.id < 0 || grabberInfo.id >= kGrabberSlots) continue;
      uint32_t* row = camHandleArray[grabberInfo.id];
      // Old handles go first, so a failed update leaves none behind for this grabber.
      std::fill(row, row + kCameraHandlesPerGrabber, grabber::kNoHandle);
      int32_t count = kCamerasPerGrabber;
      if (!ok(call<E::KYFG_UpdateCameraList>(handle[grabberInfo.id], row, &count))) continue;
      // Keeps the loop inside the slots offered to the update: a reported 6 becomes 4, a negative
      // count 0.
      count = std::clamp(count, 0, kCamerasPerGrabber);
      for (int32_t j = 0; j < count; ++j) {
        grabber::_camera_info info;
        if (!velk::coaxpress::queryCameraInfo(row[j], info)) continue;
        CameraCXPInfo camera;
        camera.grabberId = grabberInfo.id;
        // The table column, not the list position: if camera 0 fails its query, camera 1 can
        // become list entry 0 yet keeps cameraNumber 1, so its handle is still found.
        camera.cameraNumber = j;
        camera.name = grabber::recordText(info, info.userName);
        camera.model = grabber::recordText(info, info.modelName);
        camera.serial = grabber::recordText(info, info.serialNumber);
        CXP_Camera.push_back(std::move(camera));
      }
    }
  }

  const int32_t result = static_cast<int32_t>(CXP_Camera.size());
  // An empty result leaves the flag set, so the next call searches again.
  if (result > 0) UpdateListCXPCam = false;
  std::printf("Detected CXP systems:  %d\n", result);
  return result;
}

int32_t OpenCXPCamera(int32_t index) {
  if (!velk::coaxpress::validCamera(index) ||
      !ok(call<E::KYFG_CameraOpen2>(velk::coaxpress::cameraHandle(index), nullptr))) {
    std::printf("Camera isn't connected\n");
    return -6;
  }
  const grabber::CameraHandle camera = velk::coaxpress::cameraHandle(index);
  // Mono8 is one byte per pixel, which GrabCXPFrame() relies on when it expects width times height
  // bytes. A refused setting doesn't fail the open.
  call<E::KYFG_SetCameraValueEnum_ByValueName>(camera, "PixelFormat", "Mono8");
  call<E::KYFG_SetCameraValueEnum>(camera, "DeviceConnectionConfig",
                                   static_cast<int64_t>(kCXPConnectionConfig));
  cameraSetting.opened = true;
  return 0;
}

int32_t CloseCXPCamera(int32_t index) {
  if (!velk::coaxpress::validCamera(index)) return -1;
  const bool closed = ok(call<E::KYFG_CameraClose>(velk::coaxpress::cameraHandle(index)));
  // Cleared even when the library refuses the close.
  cameraSetting.opened = false;
  return closed ? 0 : -1;
}
