// The composition root's wiring: what a lower subsystem needs of a higher one reaches it
// through a hook that is installed here, when the library is loaded.
#include "camera/camera.h"
#include "codes/codes.h"
#include "core/core.h"
#include "search/search.h"
#include "ui/qt/qt_dialogs.h"

namespace {

std::string cameraUserName(CameraType type, int32_t cameraIndex) {
  return GetCameraSettingString(static_cast<int32_t>(type), cameraIndex,
                                static_cast<int32_t>(CameraProperty::DeviceUserID));
}

struct Wiring {
  Wiring() {
    velk::core::setCameraUserNameHook(&cameraUserName);
    velk::camera::setCodeSettingsLoader(&LoadCodeSet);
    // The stream overlays draw in the order of their slots, whoever registers first.
    velk::search::registerStreamOverlays();
    velk::codes::registerStreamOverlay();
    // The Qt dialogs, when an application with widgets is there or a display answers.
    velk::ui::setDefaultDialogService(&velk::ui::qt::qtDialogService);
  }
};

const Wiring wiring;

}  // namespace
