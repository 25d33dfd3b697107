// Opening the current camera and applying its settings file; the USB size and control
// probes.
#include <cstdio>
#include <exception>
#include <opencv2/videoio.hpp>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"

using velk::camera::kindDriver;
using velk::platform::ScopedLock;
using velk::platform::usb::UsbCapture;

namespace {

// The sizes TestResolutionCam tries; those that pass enter ResolutionCam in this order.
constexpr int kSizes[][2] = {{640, 480},  {704, 480},   {720, 480},   {800, 480},
                             {960, 720},  {1024, 768},  {1280, 720},  {1280, 800},
                             {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}};

// Runs one probe; a failure prints its line and the next probe still runs.
template <class Fn>
void probe(const char* failure, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    std::printf("%s", failure);
  }
}

// Judges each control by a plain read before it writes: exposure mode and gain must read above 0,
// the others must differ from 0. Each probe clears its flag first, so a read that throws leaves
// the control marked unavailable. skipExposure is set in Kestrum mode, where initialiseUsb has
// already set the exposure.
void probeDirectShow(UsbCapture& cam, bool skipExposure) {
  CamSeting& c = cameraSetting;
  if (!skipExposure) {
    probe("Test AutoExposition param failed \n", [&] {
      SettingUSB_AutoExposit = false;
      if (cam.get(cv::CAP_PROP_AUTO_EXPOSURE) > 0) {
        SettingUSB_AutoExposit = true;
        cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 3.0);
        // The value is read back because a driver may ignore a write. When it did not take, the
        // record is corrected too, and the SaveParam at the end of initialiseUsb comes after this
        // change.
        if (cam.get(cv::CAP_PROP_AUTO_EXPOSURE) == 3.0) {
          std::printf("AutoExposition enabled \n");
        } else {
          std::printf("AutoExposition disabled \n");
          c.USBAutoExposure = false;
        }
      } else {
        std::printf("AutoExposition not available \n");
      }
    });
    probe("Test Exposition param failed \n", [&] {
      SettingUSB_Exposit = false;
      if (cam.get(cv::CAP_PROP_EXPOSURE) != 0) {
        SettingUSB_Exposit = true;
        cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 0.25);
        cam.set(cv::CAP_PROP_EXPOSURE, c.Exposition);
        std::printf("Exposition = %g\n", cam.get(cv::CAP_PROP_EXPOSURE));
      } else {
        std::printf("Exposition not available \n");
      }
    });
  }
  probe("Test Gain param failed \n", [&] {
    SettingUSB_Gain = false;
    if (cam.get(cv::CAP_PROP_GAIN) > 0) {
      SettingUSB_Gain = true;
      cam.set(cv::CAP_PROP_GAIN, c.Gain);
      std::printf("Gain = %g\n", cam.get(cv::CAP_PROP_GAIN));
    } else {
      std::printf("Gain not available \n");
    }
  });
  probe("Test AutoFocus param failed \n", [&] {
    SettingUSB_AutoFocus = false;
    if (cam.get(cv::CAP_PROP_AUTOFOCUS) != 0) {
      SettingUSB_AutoFocus = true;
      cam.set(cv::CAP_PROP_AUTOFOCUS, c.USBAutofocus ? 1.0 : 0.0);
      std::printf(cam.get(cv::CAP_PROP_AUTOFOCUS) == 1.0 ? "AutoFocus enabled \n"
                                                         : "AutoFocus disabled \n");
    } else {
      std::printf("AutoFocus not available \n");
    }
  });
  probe("Test Focus param failed \n", [&] {
    SettingUSB_Focus = false;
    if (cam.get(cv::CAP_PROP_FOCUS) != 0) {
      SettingUSB_Focus = true;
      cam.set(cv::CAP_PROP_AUTOFOCUS, 0.0);
      cam.set(cv::CAP_PROP_FOCUS, c.USBfocusposition);
      std::printf("Focus = %g\n", cam.get(cv::CAP_PROP_FOCUS));
    } else {
      std::printf("Focus not available \n");
    }
  });
}

// Tests by writing values and reading them back, where probeDirectShow relies on a first read. The
// test values change the camera, so the exposure, autofocus and focus probes write the stored
// settings after them.
void probeMediaFoundation(UsbCapture& cam, bool skipExposure) {
  CamSeting& c = cameraSetting;
  if (!skipExposure) {
    probe("Test AutoExposition param failed \n", [&] {
      SettingUSB_AutoExposit = false;
      SettingUSB_AutoExposit = true;
      std::printf("AutoExposition = %g\n", cam.get(cv::CAP_PROP_AUTO_EXPOSURE));
      cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 1.0);
      if (cam.get(cv::CAP_PROP_AUTO_EXPOSURE) == 1.0) cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 0.0);
      // The stored choice is written after the toggling above, so the test values do not stay in
      // the camera.
      cam.set(cv::CAP_PROP_AUTO_EXPOSURE, c.USBAutoExposure ? 1.0 : 0.0);
      std::printf(cam.get(cv::CAP_PROP_AUTO_EXPOSURE) == 1.0 ? "AutoExposition enabled \n"
                                                             : "AutoExposition disabled \n");
    });
    probe("Test Exposition param failed \n", [&] {
      SettingUSB_Exposit = false;
      SettingUSB_Exposit = true;
      cam.set(cv::CAP_PROP_EXPOSURE, -2.0);
      // With a stored exposure of -6, a camera that takes the writes goes to -2, then -5, then -6.
      if (cam.get(cv::CAP_PROP_EXPOSURE) == -2.0) cam.set(cv::CAP_PROP_EXPOSURE, -5.0);
      cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 0.25);
      cam.set(cv::CAP_PROP_EXPOSURE, c.Exposition);
      // The exposure value was written with the mode at 0.25; a stored automatic mode is put back
      // only afterwards.
      if (c.USBAutoExposure) cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 1.0);
      std::printf("Exposition = %g\n", cam.get(cv::CAP_PROP_EXPOSURE));
    });
  }
  probe("Test Gain param failed \n", [&] {
    SettingUSB_Gain = false;
    cam.set(cv::CAP_PROP_GAIN, 1.0);
    bool available = false;
    // Two different values must both read back. A single match could be the gain the camera
    // already had, with the write ignored.
    if (cam.get(cv::CAP_PROP_GAIN) == 1.0) {
      cam.set(cv::CAP_PROP_GAIN, 3.0);
      available = cam.get(cv::CAP_PROP_GAIN) == 3.0;
    }
    if (available) {
      SettingUSB_Gain = true;
      cam.set(cv::CAP_PROP_GAIN, c.Gain);
      std::printf("Gain = %g\n", cam.get(cv::CAP_PROP_GAIN));
    } else {
      std::printf("Gain not available \n");
    }
  });
  probe("Test AutoFocus param failed \n", [&] {
    SettingUSB_AutoFocus = false;
    SettingUSB_AutoFocus = true;
    cam.set(cv::CAP_PROP_AUTOFOCUS, 0.0);
    if (cam.get(cv::CAP_PROP_AUTOFOCUS) != 1.0) cam.set(cv::CAP_PROP_AUTOFOCUS, 1.0);
    cam.set(cv::CAP_PROP_AUTOFOCUS, c.USBAutofocus ? 1.0 : 0.0);
    std::printf(cam.get(cv::CAP_PROP_AUTOFOCUS) == 1.0 ? "AutoFocus enabled \n"
                                                       : "AutoFocus disabled \n");
  });
  probe("Test Focus param failed \n", [&] {
    SettingUSB_Focus = false;
    SettingUSB_Focus = true;
    cam.set(cv::CAP_PROP_FOCUS, 100.0);
    if (cam.get(cv::CAP_PROP_FOCUS) == 100.0) cam.set(cv::CAP_PROP_FOCUS, 130.0);
    // Autofocus is switched off while the position is written, since it could move the lens again,
    // and comes back on below if the settings ask for it.
    cam.set(cv::CAP_PROP_AUTOFOCUS, 0.0);
    cam.set(cv::CAP_PROP_FOCUS, c.USBfocusposition);
    if (c.USBAutofocus) cam.set(cv::CAP_PROP_AUTOFOCUS, 1.0);
    std::printf("Focus = %g\n", cam.get(cv::CAP_PROP_FOCUS));
  });
}

// The scanner device the current index should point at: moves cameraIndex to the first
// scanner device when the current one is not; false when there is none.
bool pointAtScannerDevice() {
  bool currentIsScanner = false;
  int32_t first = -1;
  for (const auto& [key, device] : velk::camera::usbEnumerator(USBCameraAPI).getVideoDevicesMap()) {
    if (!hasKestrumId(device.devicePath)) continue;
    if (key == cameraSetting.cameraIndex) currentIsScanner = true;
    if (first < 0) first = device.id;
  }
  // A current index that already belongs to a scanner device is kept, even if it is not the first.
  // With such devices under keys and ids 2 and 5, index 5 stays 5 and index 0 becomes 2.
  if (currentIsScanner) return true;
  if (first < 0) return false;
  cameraSetting.cameraIndex = first;
  return true;
}

// Runs in a fixed order: load the settings, open the capture, set the size, set or probe the
// controls, save. It returns 0 on success and 1 on failure, and every failure path leaves opened
// false.
int32_t initialiseUsb() {
  CamSeting& c = cameraSetting;
  try {
    // Loaded before anything is opened, because the size, exposure, gain and focus applied below
    // are all taken from cameraSetting.
    LoadParam(currentSettingsFilePath());
    if (Kestrum && !pointAtScannerDevice()) {
      c.opened = false;
      return 1;
    }

    // The capture is reopened and probed under the pass lock: a running frame pass never
    // reads a capture that is being released or reconfigured.
    ScopedLock pass(All_Pello);
    UsbCapture& cam = CameraUSB();
    int32_t api = USBCameraAPI;
    if (velk::platform::usb::isDirectShow(api))
      cam.open(c.cameraIndex, api, {});
    else
      cam.open(c.cameraIndex, api, {cv::CAP_PROP_HW_ACCELERATION, 0});
    std::printf("USB Camera API %g\n", cam.get(cv::CAP_PROP_BACKEND));
    if (!cam.isOpened()) {
      c.opened = false;
      return 1;
    }
    c.opened = true;

    if (Kestrum) {
      // This mode offers a single fixed size, so TestResolutionCam is not run.
      ResolutionCam = {"1280x720"};
      cam.set(cv::CAP_PROP_FRAME_WIDTH, 1280);
      cam.set(cv::CAP_PROP_FRAME_HEIGHT, 720);
    } else {
      // A list that is already filled is kept, so the twelve sizes are tried only when it is
      // empty. The trial leaves the camera at some tested size, so it has to come before the
      // stored size is set.
      if (ResolutionCam.empty()) TestResolutionCam();
      try {
        cam.set(cv::CAP_PROP_FRAME_WIDTH, c.WidthFrame);
        cam.set(cv::CAP_PROP_FRAME_HEIGHT, c.HeightFrame);
      } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
      } catch (...) {
      }
      std::printf("Setting USB Cam:  %s\n", CurrentCameraNameUSB.c_str());
      std::printf("Resolution: %g x %g\n", cam.get(cv::CAP_PROP_FRAME_WIDTH),
                  cam.get(cv::CAP_PROP_FRAME_HEIGHT));
    }
    // The record takes the size the camera reports, which may differ from the one requested: ask
    // for 1300x700, get 1280x720, and 1280x720 is stored. startCam later derives SizeQFrame from
    // these fields.
    c.WidthFrame = static_cast<int32_t>(cam.get(cv::CAP_PROP_FRAME_WIDTH));
    c.HeightFrame = static_cast<int32_t>(cam.get(cv::CAP_PROP_FRAME_HEIGHT));

    if (Kestrum) {
      // The probes below skip exposure in this mode, so both exposure flags are set here.
      SettingUSB_Exposit = true;
      SettingUSB_AutoExposit = false;
      cam.set(cv::CAP_PROP_AUTO_EXPOSURE, -1.0);
      cam.set(cv::CAP_PROP_AUTO_EXPOSURE, 0.0);
      // Values above -1 are replaced: the 20000 that resetDefaults sets becomes -7, while a stored
      // -5 stays.
      if (c.Exposition > -1.0) c.Exposition = -7.0;
      cam.set(cv::CAP_PROP_EXPOSURE, c.Exposition);
    }
    if (velk::platform::usb::isDirectShow(api))
      probeDirectShow(cam, Kestrum);
    else
      probeMediaFoundation(cam, Kestrum);

    cam.set(cv::CAP_PROP_AUTO_WB, 1.0);
    // Saved last, because the steps above may have changed the frame size, Exposition and
    // USBAutoExposure.
    SaveParam(static_cast<int>(c.cameraType));
    return 0;
  } catch (...) {
    c.opened = false;
    return 1;
  }
}

// Opens the camera just long enough to apply its settings, then closes it. When open fails, early
// is set and the driver's own code goes back, which makes initializationCam return without
// printing its status line.
int32_t initialiseGigE(bool& early) {
  CamSeting& c = cameraSetting;
  try {
    // A single GigE camera is taken whatever index was current before, and an empty list resets
    // the index to -1.
    if (c.camerasGigE == 1) c.cameraIndex = 0;
    if (c.camerasGigE == 0) c.cameraIndex = -1;
    velk::camera::KindDriver* gige = kindDriver(CameraType::GigE);
    int32_t r = gige->open(c.cameraIndex);
    if (r != 0) {
      early = true;
      return r;
    }
    // The path is built from the name the driver reports for the current index, so the index has
    // to be settled before this call.
    LoadParam(currentSettingsFilePath());
    gige->applySettings(c.cameraIndex);
    return gige->close(c.cameraIndex);
  } catch (...) {
    c.opened = false;
    return 1;
  }
}

// Takes the same route as GigE through open, load, apply and close, and returns the code that
// close gives. An exception is turned into 1 with opened set to false.
int32_t initialiseCoaXPress() {
  CamSeting& c = cameraSetting;
  try {
    velk::camera::KindDriver* cxp = kindDriver(CameraType::CoaXPress);
    cxp->open(c.cameraIndex);
    LoadParam(currentSettingsFilePath());
    cxp->applySettings(c.cameraIndex);
    return cxp->close(c.cameraIndex);
  } catch (...) {
    c.opened = false;
    return 1;
  }
}

}  // namespace

// The name that settings files are filed under. USB uses the name remembered when the camera was
// chosen, while the driver kinds are asked at the current index, so the result follows
// cameraIndex.
std::string currentCameraName() {
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
      return CurrentCameraNameUSB;
    case CameraType::GigE:
    case CameraType::CoaXPress:
      return kindDriver(cameraSetting.cameraType)
          ->getString(cameraSetting.cameraIndex, CameraProperty::DeviceUserID);
    default:
      return {};
  }
}

// Prefers the file of the current lens but falls back to the camera's plain file while the lens
// has none. With LensID "_50mm" and no such file yet, the settings without a lens suffix are read.
std::string currentSettingsFilePath() {
  std::string name = currentCameraName();
  std::string withLens = settingsFilePath(name, LensID);
  if (!withLens.empty() && velk::platform::fileExists(withLens)) return withLens;
  return settingsFilePath(name, "");
}

// Writes each size and keeps it only if both dimensions read back exactly, since a camera may
// settle on a nearby size. This changes the capture's frame size, so the caller must set the
// wanted size afterwards; initialiseUsb does so and holds All_Pello meanwhile.
void TestResolutionCam() {
  ResolutionCam.clear();
  UsbCapture& cam = CameraUSB();
  for (const auto& size : kSizes) {
    // The try is inside the loop so that a size that throws is left out and the next one is still
    // tested.
    try {
      cam.set(cv::CAP_PROP_FRAME_WIDTH, size[0]);
      cam.set(cv::CAP_PROP_FRAME_HEIGHT, size[1]);
      if (cam.get(cv::CAP_PROP_FRAME_WIDTH) == size[0] &&
          cam.get(cv::CAP_PROP_FRAME_HEIGHT) == size[1])
        ResolutionCam.push_back(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    } catch (...) {
    }
  }
}

// Passes the work to the routine of the current kind. Codes 0 and 1 each print a line; any other
// driver code is returned silently.
int32_t initializationCam() {
  int32_t result = 0;
  switch (cameraSetting.cameraType) {
    case CameraType::CoaXPress:
      result = initialiseCoaXPress();
      break;
    case CameraType::GigE: {
      bool early = false;
      result = initialiseGigE(early);
      if (early) return result;
      break;
    }
    case CameraType::USB:
      result = initialiseUsb();
      break;
    default:
      break;
  }
  if (result == 0) std::printf("Camera setting - ok. \n");
  if (result == 1) std::printf("No possible to connect camera. \n");
  return result;
}

// The quick variant for GigE: it reloads the settings file and applies the light settings without
// the open and close that initialiseGigE does. USB and CoaXPress answer 1 at once and are left
// untouched, so they need initializationCam.
int32_t SmartInitializationCam() {
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
    case CameraType::CoaXPress:
      return 1;
    case CameraType::GigE:
      try {
        LoadParam(currentSettingsFilePath());
        return kindDriver(CameraType::GigE)->applySettingsLight(cameraSetting.cameraIndex);
      } catch (...) {
        cameraSetting.opened = false;
        return 1;
      }
    default:
      return 0;
  }
}

VELK_API ReturnCode ApplyCamSettings() {
  return velk::core::guarded(ReturnCode::Error, [] {
    std::printf("\nUpdate settigs\n");
    // The number is converted as it stands, so a GigE driver's own code reaches the caller
    // unchanged.
    return static_cast<ReturnCode>(initializationCam());
  });
}

VELK_API ReturnCode ApplyCamSettingsFast() {
  return velk::core::guarded(ReturnCode::Error, [] {
    std::printf("\nUpdate settigs - fast \n");
    return static_cast<ReturnCode>(SmartInitializationCam());
  });
}
