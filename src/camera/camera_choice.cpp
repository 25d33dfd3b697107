// The camera choice behind the dialogs: the rows it offers, and what applying, cancelling,
// refreshing and renaming do.
#include <cstdio>
#include <exception>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "core/dialogs.h"

using velk::camera::KindDriver;
using velk::camera::kindDriver;

namespace {

bool english() { return LocalID.load() == 9; }

// A GigE or CoaXPress row: name, vendor, model and serial as the camera reports them.
CameraChoiceEntry describedRow(CameraType type, int32_t index) {
  // The type must be GigE or CoaXPress, as kindDriver answers null for others. A GigE row keeps
  // its interface empty until applyCameraChoice reads it.
  KindDriver* driver = kindDriver(type);
  CameraChoiceEntry row;
  row.type = type;
  row.index = index;
  row.name = driver->getString(index, CameraProperty::DeviceUserID);
  if (type == CameraType::CoaXPress) row.interface = "CoaXPress";
  row.text = row.name + "  (" + driver->getString(index, CameraProperty::VendorName) + " " +
             driver->getString(index, CameraProperty::ModelName) +
             " ID:" + driver->getString(index, CameraProperty::SerialNumber) + ")";
  return row;
}

}  // namespace

void printChoiceFailure(std::exception_ptr failure, const char* other) {
  try {
    // Rethrowing recovers the exception's type. The caller's text is printed as it stands, so it
    // must bring its own line break, while what() gets one here.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
    std::printf("%s", other);
  }
}

std::vector<CameraChoiceEntry> cameraChoiceEntries() {
  std::vector<CameraChoiceEntry> rows;
  KindDriver* gige = kindDriver(CameraType::GigE);
  for (int32_t i = 0; i < cameraSetting.camerasGigE; ++i) {
    // The try block sits inside the loop, so one failing camera costs just its own row. The index
    // is the loop counter and not the row position, so later rows still address the right camera.
    try {
      CameraChoiceEntry row = describedRow(CameraType::GigE, i);
      row.ready = gige->getString(i, CameraProperty::AccessStatus) != "NA";
      row.ipValid = gige->getString(i, CameraProperty::IPConfigurationValid) != "NA";
      if (!row.ready) row.text += english() ? " - Camera is busy!" : " - Камера занята!";
      if (!row.ipValid)
        row.text += english() ? " - Wrong network settings" : " - Неверные настройки сети";
      rows.push_back(std::move(row));
    } catch (...) {
      printChoiceFailure(std::current_exception(), "CCcpp_error \n");
    }
  }
  // Stopping at the shorter list keeps each name with an existing id.
  for (size_t i = 0; i < CameraNameUSB.size() && i < CameraIdUSB.size(); ++i) {
    CameraChoiceEntry row;
    row.type = CameraType::USB;
    // The device index may differ from the list position: with ids 0 and 2, the second row carries
    // 2.
    row.index = CameraIdUSB[i];
    row.name = CameraNameUSB[i];
    row.interface = "USB";
    row.text = row.name + " ID: " + std::to_string(row.index) + " Type: USB Camera";
    rows.push_back(std::move(row));
  }
  for (int32_t i = 0; i < cameraSetting.camerasCXP; ++i) {
    try {
      rows.push_back(describedRow(CameraType::CoaXPress, i));
    } catch (...) {
      printChoiceFailure(std::current_exception(), "CCcpp_error \n");
    }
  }
  return rows;
}

bool cameraChoiceMissed(const CameraChoiceEntry& entry) {
  if (entry.type != CameraType::GigE) return false;
  // The driver is asked again instead of trusting the row's ipValid, because the network state can
  // change after the rows were built.
  if (kindDriver(CameraType::GigE)->getString(entry.index, CameraProperty::IPConfigurationValid) !=
      "NA")
    return false;
  std::printf("Camera missed\n");
  return true;
}

void applyCameraChoice(const CameraChoiceEntry& entry) {
  // The type and index are set before the stop and initialisation below, which take no arguments
  // and so depend on shared state.
  cameraSetting.cameraType = entry.type;
  cameraSetting.cameraIndex = entry.index;
  std::string interface = entry.interface;
  if (entry.type == CameraType::GigE)
    interface =
        "id_" +
        kindDriver(CameraType::GigE)->getString(entry.index, CameraProperty::InterfaceAddress);
  if (entry.type == CameraType::USB) CurrentCameraNameUSB = entry.name;
  ChoosenCamera = entry.name;
  ChoosenInterface = interface;
  writeLastCamera(entry.name, interface);
  StopCam();
  initializationCam();
  if (Kestrum) StartCam();
  // The answer is set last, so an exception in the steps above leaves it unchanged.
  ReloadAnswer = 1;
}

void cancelCameraChoice() {
  initializationCam();
  ReloadAnswer = 2;
}

void showCameraChoice() {
  velk::ui::DialogService& service = velk::ui::dialogService();
  // A dialog of its own lists the cameras itself: listing them here too would print each
  // camera that fails to list twice.
  if (service.runsOwnChoice("CamChoise")) {
    if (service.showModal("CamChoise") == velk::ui::DialogResult::Cancelled) cancelCameraChoice();
    // A dialog closed with no answer counts as cancelled for whoever reads ReloadAnswer, but the
    // camera is not reinitialised.
    if (ReloadAnswer == 0) ReloadAnswer = 2;
    return;
  }
  std::vector<CameraChoiceEntry> entries = cameraChoiceEntries();
  std::vector<std::string> names;
  int selected = -1;
  for (const CameraChoiceEntry& e : entries) {
    // The first row with the current camera's name is preselected, and duplicates after it are
    // passed over. With no match the index stays -1, which the range check below rejects.
    if (selected < 0 && e.name == ChoosenCamera) selected = static_cast<int>(names.size());
    // Names are added in the order of entries, so an index into one list is valid in the other.
    names.push_back(e.name);
  }
  velk::ui::DialogResult answer = service.chooseFromList("CamChoise", names, selected);
  // A dialog that ran the choice itself has set ReloadAnswer already.
  if (answer == velk::ui::DialogResult::Applied && selected >= 0 &&
      static_cast<size_t>(selected) < entries.size()) {
    applyCameraChoice(entries[static_cast<size_t>(selected)]);
  } else if (answer == velk::ui::DialogResult::Cancelled) {
    cancelCameraChoice();
  }
  // Closed without an answer.
  if (ReloadAnswer == 0) ReloadAnswer = 2;
}

CameraRename renameChoiceCamera(const CameraChoiceEntry& entry, const std::string& newName) {
  // The checks that need no camera come first, so a bad name is refused before the device is
  // opened.
  if (newName.empty()) return CameraRename::Empty;
  // The limit counts bytes: eight Cyrillic letters take 16 bytes in UTF-8 and are refused.
  if (newName.size() > kCameraNameLimit) {
    std::printf(
        "Error: newDeviceUserID string length (%zu) is longer than MaxStringthLength (15)\n",
        newName.size());
    return CameraRename::TooLong;
  }
  if (entry.type != CameraType::GigE && entry.type != CameraType::CoaXPress)
    return CameraRename::Refused;
  KindDriver* driver = kindDriver(entry.type);
  driver->open(entry.index);
  // The old name has to be read before the write replaces it, since it locates the settings file
  // to move.
  std::string oldName = driver->getString(entry.index, CameraProperty::DeviceUserID);
  bool written =
      SetCameraSettingString(static_cast<int32_t>(entry.type), entry.index,
                             static_cast<int32_t>(CameraProperty::DeviceUserID), newName) == 0;
  // The camera is closed before the result is checked, so a refused write does not leave it open.
  driver->close(entry.index);
  if (!written) return CameraRename::Refused;

  // From here on the result is Written, even when the settings file stays where it was: the camera
  // already has its new name.
  ChoosenCamera = newName;
  // The files by the names the settings code gives them; none for a driver's failure answer,
  // and none for a name that would reach outside the data folder.
  auto separated = [](const std::string& n) { return n.find_first_of("/\\") != std::string::npos; };
  if (separated(oldName) || separated(newName)) return CameraRename::Written;
  std::string from = settingsFilePath(oldName, "");
  std::string to = settingsFilePath(newName, "");
  // An existing file under the new name is kept and not overwritten; the old file then stays too.
  if (!from.empty() && !to.empty() && from != to && !velk::platform::fileExists(to) &&
      velk::platform::fileExists(from)) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
      std::printf("The settings file %s could not be moved\n", from.c_str());
  }
  return CameraRename::Written;
}
