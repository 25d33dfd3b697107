// Start, stop, exit and reconnection of the current camera.
#include <cstdio>
#include <exception>
#include <opencv2/videoio.hpp>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"

using velk::camera::kindDriver;
using velk::platform::ScopedLock;
using velk::platform::sleepMs;

namespace {

// firstReadFailed ends the start at once, without the quality size.
ReturnCode startUsb(bool& firstReadFailed) {
  if (!CameraUSB().isOpened()) return ReturnCode::CameraNotConnected;
  // A running stream is left alone, with no test read and no reload of the settings.
  if (cameraSetting.streaming) return ReturnCode::Ok;
  {
    // StartCam already holds All_Pello here, so the lock must allow the same thread to take it
    // twice.
    ScopedLock pass(All_Pello);
    cv::Mat first;
    // One frame must arrive before the stream counts as started; an open capture alone does not
    // prove that the camera delivers.
    if (!CameraUSB().read(first)) {
      firstReadFailed = true;
      return ReturnCode::CameraNotConnected;
    }
  }
  // Loaded before the test below, which decides from the stored USBAutofocus whether the fixed
  // focus position is written.
  LoadParam(currentSettingsFilePath());
  if (!cameraSetting.USBAutofocus) {
    ScopedLock pass(All_Pello);
    CameraUSB().set(cv::CAP_PROP_FOCUS, cameraSetting.USBfocusposition);
  }
  cameraSetting.streaming = true;
  sleepMs(200);
  return ReturnCode::Ok;
}

// Requires a chosen camera. USB and GigE exceptions become codes here, while one from the
// CoaXPress driver passes on to the guard in StartCam.
ReturnCode startCam() {
  if (cameraSetting.cameraIndex < 0) return ReturnCode::CameraNotConnected;
  cameraSetting.missedFrames = 0;
  ReturnCode result = ReturnCode::Ok;
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
      try {
        bool firstReadFailed = false;
        result = startUsb(firstReadFailed);
        if (firstReadFailed) return result;
      } catch (...) {
        velk::core::printException(std::current_exception());
        result = ReturnCode::CameraNotConnected;
      }
      break;
    case CameraType::GigE:
      try {
        result = kindDriver(CameraType::GigE)->start(cameraSetting.cameraIndex);
      } catch (...) {
        velk::core::printException(std::current_exception());
        result = ReturnCode::Error;
      }
      break;
    case CameraType::CoaXPress:
      result = kindDriver(CameraType::CoaXPress)->start(cameraSetting.cameraIndex);
      break;
    default:
      break;
  }
  try {
    int32_t quality = searchSetting.QualityFrame;
    // QualityFrame counts tenths of the frame: 1280x1024 at 5 gives 640x512. Multiplying before
    // dividing keeps the precision, and the remainder is dropped, so 1024 at 3 gives 307. This
    // runs even when the driver's start failed.
    searchSetting.SizeQFrame =
        cv::Size(cameraSetting.WidthFrame * quality / 10, quality * cameraSetting.HeightFrame / 10);
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  return result;
}

ReturnCode stopCam() {
  try {
    ReturnCode result = ReturnCode::Ok;
    if (cameraSetting.streaming)
      cameraSetting.streaming = false;
    else
      result = ReturnCode::CameraNotStarted;
    // The driver is stopped even if the record says nothing was streaming, and its code replaces
    // CameraNotStarted.
    if (cameraSetting.cameraType == CameraType::GigE ||
        cameraSetting.cameraType == CameraType::CoaXPress)
      result = kindDriver(cameraSetting.cameraType)->stop(cameraSetting.cameraIndex);
    return result;
  } catch (...) {
    cameraSetting.streaming = false;
    return ReturnCode::StopFailed;
  }
}

// Clears both flags before the device is let go, whatever the release then returns. Unlike start
// and stop, the pass lock is taken only around the USB release.
ReturnCode exitCam() {
  cameraSetting.streaming = false;
  cameraSetting.opened = false;
  switch (cameraSetting.cameraType) {
    case CameraType::USB:
      try {
        ScopedLock pass(All_Pello);
        CameraUSB().release();
      } catch (...) {
        velk::core::printException(std::current_exception());
        return ReturnCode::ExitFailed;
      }
      return ReturnCode::Ok;
    case CameraType::GigE:
    case CameraType::CoaXPress:
      return kindDriver(cameraSetting.cameraType)->exit(cameraSetting.cameraIndex);
    default:
      return ReturnCode::Ok;
  }
}

}  // namespace

// Start and stop hold the pass lock throughout: the camera record and the driver's stream
// change in one step for a frame pass, the grab thread and a GigE reconnection.
VELK_API ReturnCode StartCam() {
  return velk::core::guarded(ReturnCode::CameraNotConnected, [] {
    ScopedLock pass(All_Pello);
    return startCam();
  });
}

VELK_API ReturnCode StopCam() {
  return velk::core::guarded(ReturnCode::StopFailed, [] {
    ScopedLock pass(All_Pello);
    return stopCam();
  });
}

VELK_API ReturnCode ExitCam() { return velk::core::guarded(ReturnCode::Error, exitCam); }

// Restarts the current camera without choosing one again: index and kind are kept, apart from the
// GigE correction in initialiseGigE, which uses the count reloaded here. The bool argument has no
// effect.
void ReconnectCam(bool) {
  try {
    std::printf("Reconnect to camera \n");
    StopCam();
    sleepMs(200);
    cameraSetting.opened = false;
    cameraSetting.streaming = true;
    cameraSetting.camerasGigE = GigE_Camera_enabled ? kindDriver(CameraType::GigE)->loadList() : 0;
    cameraSetting.camerasUSB = USB_Camera_enabled ? LoadListCamUSB() : 0;
    sleepMs(200);
    initializationCam();
    sleepMs(200);
    // Clears the streaming flag set above. Otherwise startUsb would take the stream for running
    // and return Ok without its test read.
    StopCam();
    sleepMs(200);
    StartCam();
    if (Kestrum) cameraSetting.streaming = true;
    std::printf("Start Camera\n");
  } catch (...) {
    std::printf("reload failed! \n");
    cameraSetting.opened = false;
    cameraSetting.streaming = true;
  }
}
