// The USB settings dialogs, the live view and the focus plot, by the names their openers pass.
#include <memory>

#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::ui::camera {

void registerUsbCameraDialogs() {
  qt::registerDialog("SettingDataCameraUSB",
                     [](forms::Form*) { return std::make_unique<SettingDataCameraUSB>(); });
  qt::registerDialog("FastSettingDataCameraUSB",
                     [](forms::Form*) { return std::make_unique<FastSettingDataCameraUSB>(); });
  qt::registerDialog("Dorvan::CameraApi_ShowStream",
                     [](forms::Form*) { return std::make_unique<CameraApi_ShowStream>(); });
  qt::registerDialog("Dorvan::CameraAPI_FocusAuto",
                     [](forms::Form*) { return std::make_unique<CameraAPI_FocusAuto>(); });
}

}  // namespace velk::ui::camera
