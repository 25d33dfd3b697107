// The camera-list rebuild and the choice of the current camera, "LastCamera.yml", the
// scanner device mode, the open-flag history and the camera defaults.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <opencv2/core.hpp>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"

using velk::camera::KindDriver;
using velk::camera::kindDriver;

// The code reading's settings, loaded again after every list; installed by the library.
std::atomic<void (*)()> codeSettingsLoader{nullptr};

// Null is accepted and turns the reload off.
void velk::camera::setCodeSettingsLoader(void (*load)()) { codeSettingsLoader = load; }

namespace {

constexpr const char* kLastCameraFile = "LastCamera.yml";

std::string lastCameraPath() { return velk::platform::joinPath(PathToSaveFiles, kLastCameraFile); }

// Reads "LastCamera.yml": the stored name (empty when the file is missing); the interface
// goes to ChoosenInterface.
std::string readLastCamera() {
  std::string name;
  std::string path = lastCameraPath();
  // Without the file the name is empty and ChoosenInterface keeps its earlier text.
  if (!velk::platform::fileExists(path)) return name;
  try {
    cv::FileStorage file(path, cv::FileStorage::READ);
    if (file.isOpened()) {
      cv::FileNode node = file["Camera Name"];
      // A missing or non-string entry counts as empty, so a damaged file leads to no match instead
      // of an exception.
      name = node.isString() ? node.string() : std::string();
      node = file["Interface"];
      ChoosenInterface = node.isString() ? node.string() : std::string();
      // A file without an interface is marked for completion: reconnectRemembered writes it again
      // when it finds the camera among the GigE ones.
      if (ChoosenInterface.empty()) UpdateLastCam = true;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
  }
  return name;
}

// Looks for the remembered camera in the lists and initialises it; false when none matched.
bool reconnectRemembered(const std::string& name, ReturnCode& result) {
  // A failed initialisation sets the result to Error but the camera still counts as found, so
  // reloadListCam neither opens the choice dialog nor reports LastCameraNotFound.
  auto initialise = [&result] {
    if (initializationCam() != 0) result = ReturnCode::Error;
  };
  if (Kestrum) {
    for (size_t i = 0; i < CameraNameUSB.size(); ++i) {
      if (CameraNameUSB[i] != name) continue;
      if (!CheckKestrumID(cameraSetting.cameraIndex)) {
        result = ReturnCode::Error;
        return false;
      }
      // The two USB lists run in parallel: the name at position i belongs to the id at position i,
      // and that id may differ from i.
      cameraSetting.cameraIndex = CameraIdUSB[i];
      CurrentCameraNameUSB = name;
      cameraSetting.cameraType = CameraType::USB;
      initialise();
      return true;
    }
    return false;
  }

  // The kinds are searched in the order GigE, USB, CoaXPress, and a match in the first two ends
  // the search. A name present as both GigE and USB therefore selects the GigE camera.
  KindDriver* gige = kindDriver(CameraType::GigE);
  for (int32_t i = 0; i < cameraSetting.camerasGigE; ++i) {
    if (gige->getString(i, CameraProperty::DeviceUserID) != name) continue;
    // A camera whose access status is "NA" is passed over, so a later one of the same name can
    // still match.
    if (gige->getString(i, CameraProperty::AccessStatus) == "NA") continue;
    cameraSetting.cameraIndex = i;
    cameraSetting.cameraType = CameraType::GigE;
    if (UpdateLastCam) {
      ChoosenInterface = "id_" + gige->getString(i, CameraProperty::InterfaceAddress);
      writeLastCamera(gige->getString(i, CameraProperty::DeviceUserID), ChoosenInterface);
    }
    initialise();
    return true;
  }

  for (size_t i = 0; i < CameraNameUSB.size(); ++i) {
    if (CameraNameUSB[i] != name) continue;
    cameraSetting.cameraIndex = CameraIdUSB[i];
    CurrentCameraNameUSB = name;
    cameraSetting.cameraType = CameraType::USB;
    initialise();
    return true;
  }

  // Every CoaXPress camera of that name is visited: the last one stays chosen.
  bool matched = false;
  KindDriver* cxp = kindDriver(CameraType::CoaXPress);
  for (int32_t i = 0; i < cameraSetting.camerasCXP; ++i) {
    if (cxp->getString(i, CameraProperty::DeviceUserID) != name) continue;
    cameraSetting.cameraIndex = i;
    cameraSetting.cameraType = CameraType::CoaXPress;
    initialise();
    matched = true;
  }
  return matched;
}

// Forgets the current camera, rebuilds the lists, then either asks the user or looks for the
// remembered camera. The index is -1 from the start, so a run that chooses nothing leaves no
// camera current.
ReturnCode reloadListCam(bool Opendialog, bool OpenIfAnyCamExist) {
  ReturnCode result = ReturnCode::Ok;
  cameraSetting.cameraIndex = -1;
  kindDriver(CameraType::GigE)->stop(-1);
  velk::platform::sleepMs(500);

  std::string name = readLastCamera();
  ChoosenCamera = name;

  try {
    rebuildCameraLists(false);

    // A failed discovery (-1) is a list error even when the other kinds' cameras would
    // make the sum look sound.
    bool failedList = cameraSetting.camerasGigE < 0 || cameraSetting.camerasUSB < 0 ||
                      cameraSetting.camerasCXP < 0;
    // The cast turns a negative total into a huge number, so one comparison covers both ends: 254
    // passes, while 255 and -1 (4294967295) are errors.
    if (failedList || static_cast<uint32_t>(cameraSetting.camerasTotal) > 254) {
      std::printf("ReloadListCam() Error");
      result = ReturnCode::CameraListError;
    } else if (Opendialog) {
      // Cleared first so that an answer from an earlier dialog is not taken for this one. An
      // answer other than 1 or 2 leaves the result at Ok.
      ReloadAnswer = 0;
      showCameraChoice();
      if (ReloadAnswer == 1)
        result = ReturnCode::CameraChosenByUser;
      else if (ReloadAnswer == 2)
        result = ReturnCode::ChoiceCancelled;
    } else if (cameraSetting.camerasTotal == 0) {
      result = ReturnCode::NoCameraFound;
    } else if (!reconnectRemembered(name, result)) {
      if (OpenIfAnyCamExist)
        showCameraChoice();
      else
        result = ReturnCode::LastCameraNotFound;
    }
  } catch (const std::exception& e) {
    std::printf("ReloadListCam() Error 2%s\n", e.what());
    result = ReturnCode::Error;
  }

  try {
    // The pointer is read once into a local, so the null test and the call use the same value even
    // if another thread replaces it. This also runs after a list error, and a failure here
    // overrides the earlier result.
    if (void (*load)() = codeSettingsLoader.load()) load();
  } catch (...) {
    std::printf("ReloadListCam() Error 3");
    result = ReturnCode::Error;
  }
  return result;
}

}  // namespace

// Without refresh a failed discovery stays visible as -1, which reloadListCam tests for; with
// refresh it counts as 0. With GigE -1, USB 2 and CoaXPress 0 the total is 1 without refresh and 2
// with it.
void rebuildCameraLists(bool refresh) {
  CamSeting& c = cameraSetting;
  if (!refresh) {
    // Zeroed first so that a loader that throws does not leave counts from the previous list
    // behind.
    c.camerasGigE = 0;
    c.camerasUSB = 0;
    c.camerasCXP = 0;
  }
  if (Kestrum) {
    c.camerasUSB = LoadListCamUSB();
  } else {
    c.camerasGigE = GigE_Camera_enabled ? kindDriver(CameraType::GigE)->loadList() : 0;
    c.camerasUSB = USB_Camera_enabled ? LoadListCamUSB() : 0;
    c.camerasCXP = CXP_Camera_enabled ? kindDriver(CameraType::CoaXPress)->loadList() : 0;
  }
  if (refresh) {
    c.camerasGigE = std::max(c.camerasGigE, 0);
    c.camerasUSB = std::max(c.camerasUSB, 0);
    c.camerasCXP = std::max(c.camerasCXP, 0);
  }
  // The refresh in the scanner device mode counts its USB devices alone.
  if (refresh && Kestrum) {
    // The GigE and CoaXPress counts were not reloaded in this mode and may still be those of an
    // earlier list, so they must not enter the total.
    c.camerasTotal = c.camerasUSB;
    return;
  }
  // Added as unsigned because signed overflow is undefined; negative counts still give the
  // expected sum after the cast back.
  c.camerasTotal = static_cast<int32_t>(static_cast<uint32_t>(c.camerasCXP) +
                                        static_cast<uint32_t>(c.camerasGigE) +
                                        static_cast<uint32_t>(c.camerasUSB));
}

bool writeLastCamera(const std::string& name, const std::string& interface) {
  try {
    // The text is built in memory and handed over whole, so a failure while composing it leaves
    // the existing file untouched. In memory mode ".yml" only selects the format.
    cv::FileStorage file(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    file << "Camera Name" << name;
    file << "Interface" << interface;
    return velk::platform::writeFileReplacing(lastCameraPath(), file.releaseAndGetString());
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return false;
  }
}

VELK_API ReturnCode ReloadListCam(bool Opendialog, bool OpenIfAnyCamExist) {
  return velk::core::guarded(ReturnCode::Error,
                             [&] { return reloadListCam(Opendialog, OpenIfAnyCamExist); });
}

// Selector 1 answers whether any of the last five such calls saw the camera opened, which hides
// short dropouts. After a close the next four calls still return true and the fifth returns false.
// Each call shifts the history, so how often it is called sets how long that lasts.
VELK_API bool isCamera(int32_t selector) {
  if (selector == 1) {
    // Runs from the oldest entry down so that no value is overwritten before it has been moved.
    for (int i = 4; i > 0; --i) CheckConnect[i] = CheckConnect[i - 1];
    CheckConnect[0] = cameraSetting.opened ? 1 : 0;
    int32_t sum = 0;
    for (int32_t v : CheckConnect) sum += v;
    return sum != 0;
  }
  if (selector == 2) return cameraSetting.streaming;
  return false;
}

// Only switches the mode. Lists and the open camera stay as they are until the next rebuild or
// initialisation reads the flag.
VELK_API ReturnCode ScanCamera(bool open) {
  Kestrum = open;
  return ReturnCode::Ok;
}

namespace {

// Resets the records only: no driver or capture is called, and the camera index, the kind and the
// counts of each kind keep their values.
void resetDefaults() {
  CamSeting& c = cameraSetting;
  c.WidthFrame = 1280;
  c.HeightFrame = 1024;
  c.camerasTotal = 0;
  c.missedFrames = 0;
  c.Exposition = 20000.0;
  c.Gain = 1.0;
  c.FrameRateCam = 30.0;
  c.TypeSmoth = 1;
  c.ReverseX = false;
  c.ReverseY = false;
  c.streaming = false;
  c.opened = false;

  // Also moves the place where "LastCamera.yml" is read and written, since lastCameraPath starts
  // from this folder.
  PathToSaveFiles = velk::platform::kDefaultDataFolder;

  PerspectiveParam& p = calibrationPerspective;
  p.Homograph_enable = false;
  p.GridSize = 5;
  // The four points start as a square of side 400, with A and D at opposite corners.
  p.PointA = {100, 100};
  p.PointB = {500, 100};
  p.PointC = {100, 500};
  p.PointD = {500, 500};
  p.ActivePoint = 1;
  p.WizardStep = 1;

  CalibCam& k = calibration;
  k.Dist_enable = false;
  k.DetectBusy = false;
  k.PatternFound = false;
  k.N_Frame = 15;
  k.FramesTaken = 0;
  k.Nunber_X = 9;
  k.Nunber_Y = 9;
  k.CalibrationActive = false;
  k.SquareLenght = 100.0;
}

}  // namespace

// An exception is printed and does not leave the export; values set before it stay set.
VELK_API void Camera() {
  try {
    resetDefaults();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}
