// Every form the Qt service knows, by the names the library's openers pass.
#include <mutex>

#include "ui/calibration/calibration_dialogs.h"
#include "ui/camera/camera_dialogs.h"
#include "ui/camera/gige_network_dialogs.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/code_settings.h"
#include "ui/search/coin_template.h"
#include "ui/search/contour_dialogs.h"
#include "ui/search/search_circle_setting.h"
#include "ui/search/search_dialogs.h"

namespace velk::ui::qt {

// Fills the dialog registry by calling each area's registration function, once per process.
// Concurrent first callers wait on the once_flag until the whole list has run. If a call throws,
// the flag stays unset and the next caller starts the list again, replacing entries already made.
void registerAllDialogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    camera::registerCameraDialogs();
    camera::registerGigESettingsDialogs();
    camera::registerUsbCameraDialogs();
    calibration::registerCalibrationDialogs();
    contour::registerContourDialogs();
    search::registerSearchDialogs();
    search::registerCodeSettingsDialog();
    search::registerSearchCircleSettingDialog();
    search::registerCoinTemplateDialog();
  });
}

}  // namespace velk::ui::qt
