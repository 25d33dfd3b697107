// The library core as its neighbours see it: folders, language, enabled camera kinds, the
// process-wide locks and the shared settings records.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "api/velk_core.h"
#include "api/velk_records.h"
#include "api/velk_search.h"
#include "core/settings_records.h"
#include "platform/platform.h"

// Data folder: every file name is this string directly followed by the file's name.
extern std::string PathToSaveFiles;
// Engine folder recorded by PathToAPITavin; nothing reads it.
extern std::string PathToAPIFiles;
// UI language: 9 English, anything else Russian.
extern std::atomic<int32_t> LocalID;

// Camera kinds that are listed ("initList.json").
extern std::atomic<bool> USB_Camera_enabled;
extern std::atomic<bool> GigE_Camera_enabled;
extern std::atomic<bool> CXP_Camera_enabled;
extern std::atomic<int32_t> CXP_Camera_start_delay;
// The USB scanner device mode (set by ScanCamera).
extern std::atomic<bool> Kestrum;

// Search generation and class, kept in "Search.yml".
extern std::atomic<bool> useSearchAll;
extern std::atomic<searchAlg> SearchAlgType;

// The wizard's working copy of the perspective record.
extern PerspectiveParam TempParam;

// Search settings records.
extern SearchParam searchSetting;
extern SearchCoinSettings CoinSettings;
extern SearchContourSetting contourSetting;
// The template contour of the contour search in millimetres and its closed perimeter (10.0
// for an empty one); both guarded by CS_ContoursTemplate.
extern std::vector<cv::Point2f> ContourTemplate;
extern double TemplateContourSize;
// The closed perimeter of a template contour, 10.0 for an empty one.
double templateContourPerimeter(const std::vector<cv::Point2f>& contour);

// The per-camera settings file. SaveParam writes it for the current camera (the argument is
// not used: the kind comes from cameraSetting); LoadParam reads the file at Path into the
// records and never throws.
void SaveParam(int cameraType);
void LoadParam(std::string Path);
// Data folder + camera name + lens id + "_setting.yml", with both device- and host-supplied
// parts made safe for a file name. Empty when the camera name is a driver's failure answer.
std::string settingsFilePath(const std::string& cameraName, const std::string& lensId);

// The current camera's values kept in its settings file (the camera manager works on them).
// Single-channel mode: -1 all channels, 0 blue, 1 green, 2 red.
extern std::atomic<int32_t> varColor;
// "BGR8" for colour, else "Mono8" (or a Bayer format name).
extern std::string PixelFormatCam;
// Capture backend of USB cameras: a USBCameraSDK value, or any other backend id.
extern std::atomic<int32_t> USBCameraAPI;
// Resolutions the current USB camera accepts, as "WxH".
extern std::vector<std::string> ResolutionCam;
// "_" + lens name, or empty.
extern std::string LensID;
// Name of the current USB camera.
extern std::string CurrentCameraNameUSB;

namespace velk::core {
// The user-set name (DeviceUserID) of a GigE or CoaXPress camera, as its settings file is
// named. The camera manager answers it; the library installs the hook when it is loaded.
using CameraUserNameHook = std::string (*)(CameraType type, int32_t cameraIndex);
void setCameraUserNameHook(CameraUserNameHook hook);
// The installed hook's answer; empty (no file name) without a hook.
std::string cameraUserName(CameraType type, int32_t cameraIndex);
// True for a one-byte failure answer of a camera driver's string getter.
bool isDriverFailureAnswer(const std::string& text);
}  // namespace velk::core

// The thirteen process-wide locks, in creation order. Nesting, outer first: All_Pello before
// any other; Protect_SearchAllCodes and Protect_foundCodes_Prim before Protect_foundCodes_Show;
// Protect_TemplImg before Protect_KeyPoints1_search.
using velk::platform::CriticalSection;
extern CriticalSection Protect_frame;
extern CriticalSection All_Pello;
extern CriticalSection Protect_Distframe;
extern CriticalSection Protect_TemplImg;
extern CriticalSection Protect_foundCodes_Show;
extern CriticalSection Protect_foundCodes_Prim;
extern CriticalSection Protect_SearchAllCodes;
extern CriticalSection Protect_SearchObject_Show;
extern CriticalSection Protect_SearchObject_Prim;
extern CriticalSection Protect_KeyPoints1_search;
extern CriticalSection CS_CoinsData;
extern CriticalSection CS_ContoursData;
extern CriticalSection CS_ContoursTemplate;
// True while the locks exist (between InitVelk and CloseVelk).
extern std::atomic<bool> criticalsectionInit;

void InitAllCriticalSection();
void DeleteAllCriticalSection();

namespace velk::core {

// The thirteen locks in creation order.
constexpr int kGlobalLockCount = 13;
CriticalSection* const* globalLocks();

// Holds All_Pello for a scope while the locks exist: outside a started library there is no
// frame pass to keep out.
class PassLock {
 public:
  PassLock() {
    if (criticalsectionInit) lock_.emplace(All_Pello);
  }

 private:
  std::optional<velk::platform::ScopedLock> lock_;
};

// The undistortion maps of a lens model for the frame size: the new camera matrix keeps every
// source pixel (alpha 1), the maps are the two-channel 16-bit pair. Throws what OpenCV throws
// for an unusable model.
void buildUndistortMaps(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs, cv::Size frameSize,
                        cv::Mat& map1, cv::Mat& map2);
// Replaces the lens model, its maps and the undistortion switch in one step under All_Pello,
// so a frame pass never remaps with maps of another model.
void publishLensCorrection(const cv::Mat& cameraMatrix, const cv::Mat& distCoeffs,
                           const cv::Mat& map1, const cv::Mat& map2, bool distEnable);

// Prints what an exception caught at an export boundary says ("Unknown exception" for
// anything that is not a standard exception).
void printException(std::exception_ptr e);

// Runs fn and turns anything it throws into `failure`, printing the text. For exports
// whose own handling is narrower: nothing ever leaves the library.
template <class Result, class Fn>
Result guarded(Result failure, Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    printException(std::current_exception());
    return failure;
  }
}

}  // namespace velk::core
