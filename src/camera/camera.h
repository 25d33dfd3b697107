// The camera manager as its neighbours see it: the current camera's globals and the camera
// property calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/usb/usb_camera_sdk.h"
#include "platform/usb/usb_capture.h"

// The capture backends of USB cameras (USBCameraAPI holds one, or any other backend id).
using velk::platform::usb::USBCameraSDK;

// Camera property codes of the property calls.
enum class CameraProperty : int32_t {
  ExposureTime = 0,
  ExposureAuto = 1,
  Gain = 2,
  Width = 3,
  Height = 4,
  AcquisitionFrameRate = 5,
  FrameRateOut = 6,
  TypeSmoth = 7,
  PixelFormat = 8,
  AutoExposureTarget = 9,
  DeviceUserID = 21,
  IPAddress = 22,
  SubnetMask = 23,
  AccessStatus = 24,
  InterfaceAddress = 25,
  BalanceRatioRed = 26,
  BalanceRatioBlue = 27,
  BalanceRatioGreen = 28,
  BalanceWhiteAuto = 29,
  VendorName = 30,
  ModelName = 31,
  SerialNumber = 32,
  MacAddress = 33,
  GevPersistentIPAddress = 34,
  GevPersistentSubnetMask = 35,
  GevCurrentIPConfigurationDHCP = 36,
  GevCurrentIPConfigurationPersistentIP = 37,
  ForceIPMacAddress = 38,
  ForceIPAddress = 39,
  ForceIPSubnetMask = 40,
  ForceIPGateway = 41,
  IPConfigurationValid = 42,
  TriggerMode = 43,
  TriggerSource = 44,
  TriggerSelector = 45,
  TriggerActivation = 46,
  TriggerDelay = 47,
};

// Property calls, dispatched by camera kind to the GigE or CoaXPress driver. USB cameras
// have no part in them.
std::string GetCameraSettingString(int32_t cameraType, int32_t cameraIndex, int32_t property);
int32_t SetCameraSettingString(int32_t cameraType, int32_t cameraIndex, int32_t property,
                               std::string value);
double GetCameraSettingDouble(int32_t cameraType, int32_t cameraIndex, int32_t property);
int32_t SetCameraSettingDouble(int32_t cameraType, int32_t cameraIndex, int32_t property,
                               double value);
int64_t GetCameraSettingLongLong(int32_t cameraType, int32_t cameraIndex, int32_t property);
int32_t SetCameraSettingLongLong(int32_t cameraType, int32_t cameraIndex, int32_t property,
                                 int64_t value);
int32_t GetCaneraSettingMinMaxInc(int32_t cameraType, int32_t cameraIndex, int32_t property,
                                  double& minimum, double& maximum, double& increment);

// The process-wide USB capture. Whoever reads it during a frame pass holds All_Pello;
// releasing, reopening or replacing it takes All_Pello too, so a pass never reads a capture
// that is going away.
velk::platform::usb::UsbCapture& CameraUSB();
// Installs a capture (tests install a scripted one; null puts a fresh real capture back) and
// returns the previous one. Takes All_Pello.
std::unique_ptr<velk::platform::usb::UsbCapture> setCameraUSB(
    std::unique_ptr<velk::platform::usb::UsbCapture> capture);

// One property call on the USB capture, under All_Pello (the settings dialogs' calls).
double usbCaptureGet(int property);
bool usbCaptureSet(int property, double value);
// "WxH" with two positive numbers; false for anything else.
bool parseResolution(const std::string& entry, int32_t& width, int32_t& height);
// The USB settings dialog's size change: stops the stream, releases and reopens the capture
// (cameraIndex, USBCameraAPI) at the entry's size under All_Pello, streams again and prints
// the size read back. A malformed entry is refused with a line before anything stops.
bool changeUsbResolution(const std::string& entry);

// Recovery after failed grabs: stops, relists, reinitialises and restarts the current camera.
// Called from inside a frame pass, which holds All_Pello. The argument is not used.
void ReconnectCam(bool);

// The camera manager's lists and choice.
// Name and interface of the last chosen camera ("LastCamera.yml").
extern std::string ChoosenCamera;
extern std::string ChoosenInterface;
// The stored interface was empty: a GigE match rewrites "LastCamera.yml".
extern bool UpdateLastCam;
// Answer of the camera choice: 0 none yet, 1 applied, 2 cancelled or closed.
extern int32_t ReloadAnswer;
// Open-flag history of isCamera(1), newest first.
extern int32_t CheckConnect[5];
// Names and device indexes of the listed USB cameras.
extern std::vector<std::string> CameraNameUSB;
extern std::vector<int32_t> CameraIdUSB;
// USB controls the current camera accepts.
extern bool SettingUSB_Exposit;
extern bool SettingUSB_AutoExposit;
extern bool SettingUSB_Gain;
extern bool SettingUSB_AutoFocus;
extern bool SettingUSB_Focus;

// Lists the USB cameras into CameraNameUSB / CameraIdUSB; the count.
int32_t LoadListCamUSB();
// True when a USB scanner device is present; may move cameraSetting.cameraIndex to it.
bool CheckKestrumID(int32_t index);
// Does this Windows-form device path carry a USB scanner device's vendor and product id?
bool hasKestrumId(const std::string& devicePath);

// Opens the current camera, loads its settings file and applies it: 0 success, 1 failure,
// or the driver's open/close code.
int32_t initializationCam();
// The quick GigE variant: writes only what differs.
int32_t SmartInitializationCam();
// Probes which of the standard sizes the USB camera takes into ResolutionCam.
void TestResolutionCam();
// The current camera's settings file: the lens file when it exists, else the plain one.
std::string currentSettingsFilePath();
// The current camera's name as its settings file and "LastCamera.yml" know it.
std::string currentCameraName();

// "LastCamera.yml" in the data folder; false when it cannot be written.
bool writeLastCamera(const std::string& name, const std::string& interface);

// The camera choice: its rows (GigE, then USB, then CoaXPress), its apply, cancel, refresh and
// rename, and the modal dialog that runs them through the dialog service.
struct CameraChoiceEntry {
  CameraType type = CameraType::USB;
  int32_t index = -1;  // in the list of its kind; for USB the capture device index
  std::string name;
  std::string interface;  // as stored in "LastCamera.yml" (GigE: read again on apply)
  std::string text;       // the row as the choice dialog shows it
  bool ready = true;      // GigE: no other host holds the camera
  bool ipValid = true;    // GigE: its network settings are valid
};
// Prints what the choice dialogs caught: its text, or `other` for anything that is not a
// standard exception.
void printChoiceFailure(std::exception_ptr failure, const char* other);
// The rows with their texts in the LocalID language and the GigE marks. A camera whose
// listing throws is printed and left out; the rows after it keep their own kind and index.
std::vector<CameraChoiceEntry> cameraChoiceEntries();
// A GigE row whose network state reads "NA" now: prints "Camera missed" and answers true.
bool cameraChoiceMissed(const CameraChoiceEntry& entry);
// Makes the row's camera current, writes "LastCamera.yml", reinitialises; ReloadAnswer 1.
void applyCameraChoice(const CameraChoiceEntry& entry);
// Reinitialises the camera that was current; ReloadAnswer 2.
void cancelCameraChoice();
void showCameraChoice();
// The list rebuild of ReloadListCam. For the choice dialog's refresh (refresh true) the
// scanner device mode keeps the other kinds' counts, and a kind whose list fails counts 0.
void rebuildCameraLists(bool refresh);
// The byte limit of a camera name (UTF-8 bytes).
constexpr size_t kCameraNameLimit = 15;
enum class CameraRename { Written, Empty, TooLong, Refused };
// Writes a new DeviceUserID to a GigE or CoaXPress row's camera; on success ChoosenCamera
// follows and the settings file of the old name moves to the new one when that is free.
CameraRename renameChoiceCamera(const CameraChoiceEntry& entry, const std::string& newName);

namespace velk::camera {
// The code reading's settings load that ReloadListCam runs after every list (the library
// installs LoadCodeSet; nothing without it).
void setCodeSettingsLoader(void (*load)());
}  // namespace velk::camera
