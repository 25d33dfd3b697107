// Link events of the open GigE camera and the reconnection after a link loss.
//
// Events arrive on the camera library's thread. The attempts end when the library closes
// (CloseVelk waits for the one in progress). Each attempt holds All_Pello and then the
// driver lock, the order every frame pass takes them in, so it never runs beside a pass, the
// grab thread or a GigE call of the host. A loss that comes during an episode waits for it.
// The message box is shown with no lock held: a box left open stalls nothing else.
#include <cstdio>
#include <exception>
#include <mutex>

#include "api/velk_camera.h"
#include "camera/gige/gige.h"
#include "core/dialogs.h"

using velk::platform::ScopedLock;

std::atomic<int32_t> reconnectAttemptCounter{0};

namespace {

constexpr int kWaitForCameraMs = 1000;
// Failed attempts after which the user is told.
constexpr int32_t kAttemptsBeforeBox = 5;

std::mutex episodeMutex;

// The host closed the library: CloseVelk marked the locks deleted and no InitVelk made them
// again. The attempts end then. (Driver calls without a start never closed it.)
bool libraryClosed() { return !criticalsectionInit && All_Pello.deleteCount() > 0; }

// One attempt: stop, relist, and, when the camera's index is listed, initialise and start.
// True when the camera streams afterwards.
bool attempt() {
  {
    ScopedLock pass(All_Pello);
    ScopedLock driver(gigeDriverLock);
    StopCam();
    if (LoadListGigECam() >= cameraSetting.cameraIndex + 1 && !libraryClosed()) {
      initializationCam();
      StartCam();
      // A close that came during the start finds the camera stopped, as the host left it.
      if (libraryClosed()) StopCam();
      return cameraSetting.streaming;
    }
  }
  if (!libraryClosed()) velk::platform::sleepMs(kWaitForCameraMs);
  ScopedLock pass(All_Pello);
  return cameraSetting.streaming;
}

// True when the episode ended in the box's case; a closed library ends it without one.
bool reconnectEpisode() {
  std::lock_guard<std::mutex> episode(episodeMutex);
  for (;;) {
    if (libraryClosed()) return false;
    if (attempt()) {
      reconnectAttemptCounter = 0;
      return false;
    }
    if (libraryClosed()) return false;
    if (++reconnectAttemptCounter > kAttemptsBeforeBox) return true;
  }
}

}  // namespace

void onDeviceLinkNotify2(const velk::platform::genicam::ConnectArg* arg) {
  try {
    if (!arg) return;
    if (arg->event == velk::platform::genicam::kLinkOffline) {
      std::printf("*******  camera is offline  *******\n");
      std::printf("Try to reconnect\n");
      ReconnectGigECamera();
    } else if (arg->event == velk::platform::genicam::kLinkOnline) {
      std::printf("*******  camera is online  *******\n");
    }
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

int32_t ReconnectGigECamera() {
  try {
    if (reconnectEpisode())
      velk::ui::dialogService().messageBox("Lost connection to camera", "Error");
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  return 0;
}
