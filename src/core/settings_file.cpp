// The per-camera settings file: its name and what its reader and writer share.
#include "core/settings_file.h"

#include <mutex>

#include "core/core.h"

namespace velk::core {

namespace {

std::mutex hookMutex;
SettingsKeyHook keyHook;

}  // namespace

bool isDriverFailureAnswer(const std::string& text) {
  if (text.size() != 1) return false;
  // The cast matters where char is signed: there the byte 0xFD would compare as -3 and never
  // match.
  const auto byte = static_cast<unsigned char>(text[0]);
  return byte == 0xFD || byte == 0xFE || byte == 0xFF;
}

void applyCorrectionUpdate(const CorrectionUpdate& update) {
  // Held for the whole update. An absent matrix leaves the current one in place, while the two
  // switches are written every time.
  PassLock pass;
  if (update.homograph) calibrationPerspective.Homograph = *update.homograph;
  if (update.cameraMatrix) calibration.CameraMatrix = *update.cameraMatrix;
  if (update.distCoeffs) calibration.DistCoeffs = *update.distCoeffs;
  if (update.undistortMap1) calibration.UndistortMap1 = *update.undistortMap1;
  if (update.undistortMap2) calibration.UndistortMap2 = *update.undistortMap2;
  calibrationPerspective.Homograph_enable = update.homographEnable;
  calibration.Dist_enable = update.distEnable;
}

SettingsKeyHook setSettingsKeyHook(SettingsKeyHook hook) {
  std::lock_guard<std::mutex> guard(hookMutex);
  // After the swap the parameter holds the former hook, which the caller can put back later.
  std::swap(keyHook, hook);
  return hook;
}

void runSettingsKeyHook(const char* key) {
  SettingsKeyHook hook;
  {
    // The hook is copied under the mutex and called after its release, so it can install another
    // hook without deadlock, and a throw leaves no lock held.
    std::lock_guard<std::mutex> guard(hookMutex);
    hook = keyHook;
  }
  if (hook) hook(key);
}

}  // namespace velk::core

std::string settingsFilePath(const std::string& cameraName, const std::string& lensId) {
  // A failure byte in place of a name gives an empty path. Otherwise camera name and lens id are
  // joined with no separator before the suffix.
  if (velk::core::isDriverFailureAnswer(cameraName)) {
    std::printf("Camera name not available: no settings file\n");
    return {};
  }
  return velk::platform::joinPath(PathToSaveFiles, velk::platform::safeFileComponent(cameraName) +
                                                       velk::platform::safeFileComponent(lensId) +
                                                       "_setting.yml");
}
