// The small camera exports: the camera record, the channel, the frame rate, the camera and
// lens names, the settings and coordinates dialogs and the software trigger.
#include <cmath>
#include <cstdio>
#include <limits>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "core/dialogs.h"

using velk::camera::kindDriver;

namespace {

bool isDriverKind(CameraType type) {
  return type == CameraType::GigE || type == CameraType::CoaXPress;
}

// The Kestrum flag picks a different dialog and also the modal call; without it the USB settings
// open modeless like the others.
void showUsbSettings() {
  if (Kestrum)
    velk::ui::dialogService().showModal("FastSettingDataCameraUSB");
  else
    velk::ui::dialogService().showModeless("SettingDataCameraUSB");
}

// An opened camera with a valid index only gets its dialog shown. In any other state the
// remembered camera is looked for first, and the dialog opens once one is current again.
ReturnCode setting() {
  CamSeting& c = cameraSetting;
  if (c.opened && c.cameraIndex > -1) {
    if (isDriverKind(c.cameraType))
      velk::ui::dialogService().showModeless("SettingDataCamera");
    else if (c.cameraType == CameraType::USB)
      showUsbSettings();
    return ReturnCode::Ok;
  }
  // This call shows no choice dialog. It sets cameraIndex to -1 before it searches, so the index
  // is tested as well as the code.
  if (ReloadListCam(false, false) != ReturnCode::Ok || c.cameraIndex <= -1)
    return ReturnCode::CameraNotConnected;
  if (isDriverKind(c.cameraType)) {
    if (!c.streaming) kindDriver(c.cameraType)->open(c.cameraIndex);
    velk::ui::dialogService().showModeless("SettingDataCamera");
  } else if (c.cameraType == CameraType::USB) {
    showUsbSettings();
  }
  return ReturnCode::Ok;
}

ReturnCode addLensName(const char* name) {
  std::string previous = LensID;
  try {
    std::string lens = name;
    // LensID is either empty or "_" plus the lens name, so "50mm" is kept as "_50mm". The second
    // test is for the empty name: "_" would differ from an empty LensID and count as a change.
    if (LensID != "_" + lens && !(LensID.empty() && lens.empty())) {
      // Saved while LensID still has the old suffix; the assignment below changes the path that
      // settingsFilePath builds.
      SaveParam(static_cast<int>(cameraSetting.cameraType));
      LensID = lens.empty() ? std::string() : "_" + lens;
    }
    CameraType type = cameraSetting.cameraType;
    bool known = type == CameraType::USB || isDriverKind(type);
    // Looked up with the new suffix. An unknown kind gives an empty path, which is treated like a
    // missing file.
    std::string path = known ? settingsFilePath(currentCameraName(), LensID) : std::string();
    if (path.empty() || !velk::platform::fileExists(path)) {
      std::printf(" - Create new settings:");
      SaveParam(static_cast<int>(type));
    }
    return ReturnCode::Ok;
  } catch (...) {
    velk::core::printException(std::current_exception());
    // The settings file name stays the one that was in use.
    LensID = previous;
    return ReturnCode::Error;
  }
}

}  // namespace

VELK_API CamSeting* GetSettings() { return &cameraSetting; }

VELK_API void SetSettings(CamSeting settings) { cameraSetting = settings; }

VELK_API void SetChannel(int32_t channel) { varColor = channel; }

VELK_API int32_t GetChannel() { return varColor; }

VELK_API int32_t GetCurrentFPS() {
  double rate = cameraSetting.FrameRateOut;
  // A rate that does not fit an int32 would be undefined to convert.
  if (!std::isfinite(rate) || rate >= 2147483648.0 || rate <= -2147483649.0) return 0;
  // The cast truncates toward zero, so 29.97 gives 29. That is why the bounds above still admit
  // 2147483647.5 and -2147483648.5.
  return static_cast<int32_t>(rate);
}

VELK_API void CurrentCameraName(std::string& name) {
  try {
    if (cameraSetting.cameraIndex < 0) {
      name.clear();
      return;
    }
    CameraType type = cameraSetting.cameraType;
    // For another camera kind the caller's string keeps the text it had.
    if (type == CameraType::USB || isDriverKind(type)) name = currentCameraName();
  } catch (...) {
    // The fallback assignment can throw too, so it has its own try to keep the exception inside
    // this export.
    try {
      name = "Camera";
    } catch (...) {
    }
    std::printf("CurrentCameraName Error\n");
  }
}

VELK_API ReturnCode Add_lens_name(const char* name) {
  // Building a std::string from a null pointer is undefined, so null is answered before
  // addLensName converts it.
  if (!name) return ReturnCode::NullArgument;
  return addLensName(name);
}

VELK_API void Get_lens_name(std::string& name) {
  try {
    // Drops the leading "_" that addLensName puts in front: "_50mm" is returned as "50mm".
    name = LensID.empty() ? std::string() : LensID.substr(1);
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

VELK_API ReturnCode Setting() { return velk::core::guarded(ReturnCode::Error, setting); }

VELK_API void CameraCoordinates() {
  try {
    if (cameraSetting.opened) velk::ui::dialogService().showModeless("CameraAPI_Coordinates");
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

VELK_API ReturnCode SoftTrigger() {
  return velk::core::guarded(ReturnCode::Error, [] {
    // Only GigE cameras have a software trigger; the other kinds answer Ok as always.
    if (cameraSetting.cameraType != CameraType::GigE) return ReturnCode::Ok;
    int32_t r = kindDriver(CameraType::GigE)->softwareTrigger(cameraSetting.cameraIndex);
    // Any driver code other than 0 is reduced to Error.
    return r == 0 ? ReturnCode::Ok : ReturnCode::Error;
  });
}
