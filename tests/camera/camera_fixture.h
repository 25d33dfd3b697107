// A camera manager with every camera faked: USB enumerators, the USB capture, GigE and
// CoaXPress drivers and the dialog service; sleeps return at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/velk_camera.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "support/fake_usb_capture.h"
#include "support/temp_folder.h"
#include "ui/ui.h"

namespace velk::test {

// Stands in for one USB backend's device list. Tests fill devices before the call under test;
// calls counts how often the list was asked for.
class FakeEnumerator : public platform::usb::VideoDeviceEnumerator {
 public:
  platform::usb::DeviceMap devices;
  int calls = 0;
  platform::usb::DeviceMap getVideoDevicesMap() override {
    ++calls;
    return devices;
  }
  void add(const std::string& name, const std::string& path = "\\\\?\\usb#vid_046d&pid_0825#x") {
    // The id is the current number of devices, so additions get 0, 1, 2 in turn. Add devices
    // before erasing any: after an erase the count can equal an id still in use, and the next add
    // would overwrite that entry.
    int32_t id = static_cast<int32_t>(devices.size());
    devices[id] = {id, path, name};
  }
};

// Lists such as {{"G1", ""}} set name and access in this order and leave iface at its default, so
// new fields belong at the end.
struct FakeCamera {
  std::string name;
  std::string access;  // "NA" when another host holds it
  std::string iface = "192.168.1.10";
};

// Scripted driver for GigE and CoaXPress. Each operation is logged as a word and the index, such
// as "open 0", before its answer is returned, so tests can compare the exact order of calls.
// getString is not logged, so name lookups do not disturb those comparisons.
class FakeKindDriver : public camera::KindDriver {
 public:
  std::vector<FakeCamera> cameras;
  // Another value is returned as it stands, which lets a test script a failing list call.
  int32_t listAnswer = -100;  // -100: the camera count
  int32_t openAnswer = 0, closeAnswer = 0, triggerAnswer = 0;
  ReturnCode startAnswer = ReturnCode::Ok, stopAnswer = ReturnCode::Ok;
  bool startThrows = false;
  std::vector<std::string> calls;

  int32_t loadList() override {
    calls.push_back("list");
    return listAnswer != -100 ? listAnswer : static_cast<int32_t>(cameras.size());
  }
  int32_t open(int32_t i) override {
    calls.push_back("open " + std::to_string(i));
    // A failed open leaves the flag as it was and does not clear it.
    if (openAnswer == 0) cameraSetting.opened = true;
    return openAnswer;
  }
  int32_t close(int32_t i) override {
    calls.push_back("close " + std::to_string(i));
    // The flag is cleared even when closeAnswer reports a failure, so a test cannot read the close
    // result from it.
    cameraSetting.opened = false;
    return closeAnswer;
  }
  ReturnCode start(int32_t i) override {
    calls.push_back("start " + std::to_string(i));
    // The call is already logged here, so a start that throws still shows in calls.
    if (startThrows) throw std::runtime_error("link lost");
    return startAnswer;
  }
  ReturnCode stop(int32_t i) override {
    calls.push_back("stop " + std::to_string(i));
    cameraSetting.opened = false;
    cameraSetting.streaming = false;
    return stopAnswer;
  }
  ReturnCode exit(int32_t i) override {
    calls.push_back("exit " + std::to_string(i));
    return ReturnCode::Ok;
  }
  int32_t applySettings(int32_t i) override {
    calls.push_back("apply " + std::to_string(i));
    return 0;
  }
  int32_t applySettingsLight(int32_t i) override {
    calls.push_back("light " + std::to_string(i));
    return 0;
  }
  int32_t softwareTrigger(int32_t i) override {
    calls.push_back("trigger " + std::to_string(i));
    return triggerAnswer;
  }
  std::string getString(int32_t i, CameraProperty p) override {
    // An index outside the list answers the single byte 0xFF instead of a name. With no cameras
    // set, that includes index 0.
    if (i < 0 || static_cast<size_t>(i) >= cameras.size()) return std::string(1, '\xFF');
    const FakeCamera& c = cameras[static_cast<size_t>(i)];
    switch (p) {
      case CameraProperty::DeviceUserID:
        return c.name;
      case CameraProperty::AccessStatus:
        return c.access;
      case CameraProperty::InterfaceAddress:
        return c.iface;
      default:
        return {};
    }
  }
};

// Records each dialog as its mode and name, such as "modal X", and returns at once with the
// scripted answer.
class FakeDialogs : public ui::DialogService {
 public:
  ui::DialogResult answer = ui::DialogResult::Cancelled;
  int choose = -1;  // the entry the user picks; -1 keeps the pre-selection
  std::vector<std::string> shown;
  std::vector<std::string> entries;
  // -2 means no list has been shown yet, which stays distinct from a pre-selection of -1.
  int preselected = -2;

  ui::DialogResult showModal(const std::string& d) override {
    shown.push_back("modal " + d);
    return answer;
  }
  bool showModeless(const std::string& d) override {
    shown.push_back("modeless " + d);
    return true;
  }
  ui::DialogResult chooseFromList(const std::string& d, const std::vector<std::string>& e,
                                  int& selected) override {
    shown.push_back("choose " + d);
    entries = e;
    // The pre-selection is saved before the scripted choice overwrites the same variable.
    preselected = selected;
    if (choose >= 0) selected = choose;
    return answer;
  }
};

// The camera code works on globals, so each test swaps in its fakes and a known state in SetUp and
// detaches them in TearDown. cameraSetting and PathToSaveFiles are put back; the other globals are
// set to fixed values at the start of each test instead.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copies must be taken before anything below changes the record or the path, or TearDown
    // would restore test values.
    savedCamera_ = cameraSetting;
    savedPath_ = PathToSaveFiles;
    PathToSaveFiles = data.path();
    platform::setSleepHook([](int) {});
    auto fake = std::make_unique<FakeUsbCapture>();
    // The raw pointer is taken before the move empties fake. usb owns nothing and must not be used
    // once setCameraUSB(nullptr) has run in TearDown.
    usb = fake.get();
    setCameraUSB(std::move(fake));
    camera::setUsbEnumerators(&directShow, &mediaFoundation);
    camera::setKindDriver(CameraType::GigE, &gige);
    camera::setKindDriver(CameraType::CoaXPress, &cxp);
    ui::setDialogService(&dialogs);
    GigE_Camera_enabled = true;
    USB_Camera_enabled = true;
    CXP_Camera_enabled = true;
    Kestrum = false;
    USBCameraAPI = 1400;
    ResolutionCam.clear();
    LensID.clear();
    CurrentCameraNameUSB.clear();
    cameraSetting.cameraIndex = -1;
  }
  void TearDown() override {
    // The drivers, enumerators and dialogs are members of this fixture, so the globals must let go
    // of their addresses before the fixture is destroyed.
    ui::setDialogService(nullptr);
    camera::setKindDriver(CameraType::GigE, nullptr);
    camera::setKindDriver(CameraType::CoaXPress, nullptr);
    camera::setUsbEnumerators(nullptr, nullptr);
    setCameraUSB(nullptr);
    platform::setSleepHook({});
    cameraSetting = savedCamera_;
    PathToSaveFiles = savedPath_;
  }

  void writeLastCamera(const std::string& name, const std::string& iface) {
    // The values go into double-quoted YAML without escaping, so a name with a quote or backslash
    // would not read back as written.
    data.write("LastCamera.yml",
               "%YAML:1.0\n---\nCamera Name: \"" + name + "\"\nInterface: \"" + iface + "\"\n");
  }

  // The scripted capture opened as the current USB camera, streaming into frame passes that
  // neither correct nor recolour it.
  void streamScriptedCamera(int32_t index) {
    InitAllCriticalSection();
    CamSeting& c = cameraSetting;
    c.cameraType = CameraType::USB;
    c.cameraIndex = index;
    // The state is set by hand and initialisation is not run, so no probe writes reach the
    // capture.
    c.opened = true;
    c.streaming = true;
    c.rotateCam = 0;
    c.ReverseX = c.ReverseY = c.InvertFrame = false;
    ::calibration.CalibrationActive = false;
    ::calibration.Dist_enable = false;
    calibrationPerspective.Homograph_enable = false;
    varColor = -1;
    PixelFormatCam = "BGR8";
    usb->open(index, USBCameraAPI, {});
  }

  TempFolder data;
  FakeUsbCapture* usb = nullptr;
  FakeEnumerator directShow, mediaFoundation;
  FakeKindDriver gige, cxp;
  FakeDialogs dialogs;

 private:
  CamSeting savedCamera_{};
  std::string savedPath_;
};

}  // namespace velk::test
