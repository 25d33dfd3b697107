// The camera choice behind the dialog service: the entries it offers, and what applying or
// cancelling a choice does.
#include <cstdio>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "ui/ui.h"

std::vector<CameraChoiceEntry> cameraChoiceEntries() {
  std::vector<CameraChoiceEntry> entries;
  velk::camera::KindDriver* gige = velk::camera::kindDriver(CameraType::GigE);
  for (int32_t i = 0; i < cameraSetting.camerasGigE; ++i) {
    entries.push_back({CameraType::GigE, i, gige->getString(i, CameraProperty::DeviceUserID),
                       "id_" + gige->getString(i, CameraProperty::InterfaceAddress)});
  }
  for (size_t i = 0; i < CameraNameUSB.size() && i < CameraIdUSB.size(); ++i)
    entries.push_back({CameraType::USB, CameraIdUSB[i], CameraNameUSB[i], "USB"});
  velk::camera::KindDriver* cxp = velk::camera::kindDriver(CameraType::CoaXPress);
  for (int32_t i = 0; i < cameraSetting.camerasCXP; ++i) {
    entries.push_back(
        {CameraType::CoaXPress, i, cxp->getString(i, CameraProperty::DeviceUserID), "CoaXPress"});
  }
  return entries;
}

void applyCameraChoice(const CameraChoiceEntry& entry) {
  cameraSetting.cameraType = entry.type;
  cameraSetting.cameraIndex = entry.index;
  if (entry.type == CameraType::USB) CurrentCameraNameUSB = entry.name;
  ChoosenCamera = entry.name;
  ChoosenInterface = entry.interface;
  writeLastCamera(entry.name, entry.interface);
  StopCam();
  initializationCam();
  if (Kestrum) StartCam();
  ReloadAnswer = 1;
}

void cancelCameraChoice() {
  initializationCam();
  ReloadAnswer = 2;
}

void showCameraChoice() {
  std::vector<CameraChoiceEntry> entries = cameraChoiceEntries();
  std::vector<std::string> names;
  int selected = -1;
  for (const CameraChoiceEntry& e : entries) {
    if (selected < 0 && e.name == ChoosenCamera) selected = static_cast<int>(names.size());
    names.push_back(e.name);
  }
  velk::ui::DialogResult answer =
      velk::ui::dialogService().chooseFromList("CamChoise", names, selected);
  if (answer == velk::ui::DialogResult::Applied && selected >= 0 &&
      static_cast<size_t>(selected) < entries.size()) {
    applyCameraChoice(entries[static_cast<size_t>(selected)]);
  } else if (answer == velk::ui::DialogResult::Cancelled) {
    cancelCameraChoice();
  }
  // Closed without an answer.
  if (ReloadAnswer == 0) ReloadAnswer = 2;
}
