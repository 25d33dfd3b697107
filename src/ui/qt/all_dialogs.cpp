// Every form the Qt service knows, by the names the library's openers pass.
#include <mutex>

#include "ui/calibration/calibration_dialogs.h"
#include "ui/camera/camera_dialogs.h"
#include "ui/camera/gige_network_dialogs.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/search/contour_dialogs.h"
#include "ui/search/search_dialogs.h"
#include "ui/search/coin_template.h"

namespace velk::ui::qt {

void registerAllDialogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    camera::registerCameraDialogs();
    camera::registerGigESettingsDialogs();
  });
  camera::registerUsbCameraDialogs();
  static std::once_flag calibrationOnce;
  std::call_once(calibrationOnce, [] { calibration::registerCalibrationDialogs(); });
  static std::once_flag contourOnce;
  std::call_once(contourOnce, [] { contour::registerContourDialogs(); });
  static std::once_flag searchOnce;
  std::call_once(searchOnce, [] { search::registerSearchDialogs(); });
  static std::once_flag coinTemplateOnce;
  std::call_once(coinTemplateOnce, [] { search::registerCoinTemplateDialog(); });
}

}  // namespace velk::ui::qt
