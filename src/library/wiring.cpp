// The composition root's wiring: what a lower subsystem needs of a higher one reaches it
// through a hook that is installed here, when the library is loaded.
#include "camera/camera.h"
#include "core/core.h"

namespace {

std::string cameraUserName(CameraType type, int32_t cameraIndex) {
  return GetCameraSettingString(static_cast<int32_t>(type), cameraIndex,
                                static_cast<int32_t>(CameraProperty::DeviceUserID));
}

struct Wiring {
  Wiring() {
    velk::core::setCameraUserNameHook(&cameraUserName);
  }
};

const Wiring wiring;

}  // namespace
