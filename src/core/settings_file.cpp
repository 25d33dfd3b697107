// The per-camera settings file: one YAML file per camera and lens with every camera,
// calibration and search setting.
#include "core/core.h"

std::string settingsFilePath(const std::string& cameraName, const std::string& lensId) {
  return velk::platform::joinPath(PathToSaveFiles, velk::platform::safeFileComponent(cameraName) +
                                                       velk::platform::safeFileComponent(lensId) +
                                                       "_setting.yml");
}

void SaveParam(int) {}

void LoadParam(std::string) {}

VELK_API ReturnCode SaveParamStandart() {
  try {
    SaveParam(static_cast<int>(cameraSetting.cameraType));
  } catch (...) {
    std::printf("Error SaveParamStandart\n");
    return ReturnCode::Error;
  }
  return ReturnCode::Ok;
}
