// Process-wide values of the core, with the values they hold when the library is loaded.
#include "core/core.h"
#include "platform/usb/usb_camera_sdk.h"

std::string PathToSaveFiles = velk::platform::kDefaultDataFolder;
std::string PathToAPIFiles = velk::platform::kDefaultEngineFolder;
std::atomic<int32_t> LocalID{1049};

std::atomic<bool> USB_Camera_enabled{true};
std::atomic<bool> GigE_Camera_enabled{true};
std::atomic<bool> CXP_Camera_enabled{false};
std::atomic<int32_t> CXP_Camera_start_delay{4000};
std::atomic<bool> Kestrum{false};

// The settings reader stores the file's number minus 1 here, so a missing key, read as 0, gives -1
// again.
std::atomic<int32_t> varColor{-1};
std::string PixelFormatCam = "BGR8";
std::atomic<int32_t> USBCameraAPI{
    static_cast<int32_t>(velk::platform::usb::USBCameraSDK::MediaFoundation)};
std::vector<std::string> ResolutionCam;
std::string LensID;
std::string CurrentCameraNameUSB;

namespace {
std::atomic<velk::core::CameraUserNameHook> cameraUserNameHook{nullptr};
}  // namespace

void velk::core::setCameraUserNameHook(CameraUserNameHook hook) { cameraUserNameHook = hook; }

std::string velk::core::cameraUserName(CameraType type, int32_t cameraIndex) {
  // One load serves both the test and the call, so a hook cleared in between cannot be called as
  // null. Without a hook the name is empty.
  const CameraUserNameHook hook = cameraUserNameHook.load();
  return hook ? hook(type, cameraIndex) : std::string();
}

std::atomic<bool> useSearchAll{false};
std::atomic<searchAlg> SearchAlgType{searchAlg::Templates};

namespace velk::core {

// Rethrowing is the way to get back the type behind an exception_ptr. A null pointer prints
// nothing, and an exception not derived from std::exception gets a fixed text.
void printException(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::printf("%s\n", ex.what());
  } catch (...) {
    std::printf("Unknown exception\n");
  }
}

}  // namespace velk::core
