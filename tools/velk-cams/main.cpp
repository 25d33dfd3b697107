// velk-cams [--data FOLDER] list
// velk-cams [--data FOLDER] grab NAME N OUT.png
// Lists the cameras the library finds, one tab-separated line each (kind, index, name, vendor,
// model, serial; GigE adds IP, interface and access), or chooses the camera NAME the way a
// host does ("LastCamera.yml", then ReloadListCam), starts it, runs N frame passes and writes
// the last undrawn frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "camera/camera.h"
#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"
#include "core/core.h"
#include "frame/frame.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: velk-cams [--data FOLDER] list\n"
               "       velk-cams [--data FOLDER] grab NAME N OUT.png\n");
  return 2;
}

std::string text(CameraType kind, int32_t index, CameraProperty code) {
  return GetCameraSettingString(static_cast<int32_t>(kind), index, static_cast<int32_t>(code));
}

void printCamera(const char* kindName, CameraType kind, int32_t index, bool gige) {
  std::printf("%s\t%d\t%s\t%s\t%s\t%s", kindName, index,
              text(kind, index, CameraProperty::DeviceUserID).c_str(),
              text(kind, index, CameraProperty::VendorName).c_str(),
              text(kind, index, CameraProperty::ModelName).c_str(),
              text(kind, index, CameraProperty::SerialNumber).c_str());
  if (gige)
    std::printf("\t%s\t%s\t%s", text(kind, index, CameraProperty::IPAddress).c_str(),
                text(kind, index, CameraProperty::InterfaceAddress).c_str(),
                text(kind, index, CameraProperty::AccessStatus).c_str());
  std::printf("\n");
}

int list() {
  if (GigE_Camera_enabled) {
    const int32_t n = LoadListGigECam();
    for (int32_t i = 0; i < n; ++i) printCamera("GigE", CameraType::GigE, i, true);
  }
  if (USB_Camera_enabled) {
    LoadListCamUSB();
    for (size_t i = 0; i < CameraNameUSB.size(); ++i)
      std::printf("USB\t%d\t%s\t\t\t\n", CameraIdUSB[i], CameraNameUSB[i].c_str());
  }
  if (CXP_Camera_enabled) {
    const int32_t n = LoadListCXPCam();
    for (int32_t i = 0; i < n; ++i) printCamera("CoaXPress", CameraType::CoaXPress, i, false);
  }
  std::fflush(stdout);
  return 0;
}

int grab(const std::string& name, int passes, const std::string& out) {
  if (!writeLastCamera(name, "")) {
    std::fprintf(stderr, "velk-cams: cannot write LastCamera.yml in %s\n", PathToSaveFiles.c_str());
    return 1;
  }
  std::printf("ReloadListCam: %d\n", static_cast<int>(ReloadListCam(false, false)));
  std::printf("StartCam: %d\n", static_cast<int>(StartCam()));
  cv::Mat last;
  int fresh = 0;
  // A camera that hands over its last buffer without waiting (CoaXPress) has nothing new in a
  // pass that follows the previous one at once: each pass is retried for up to two seconds.
  for (int i = 0; i < passes; ++i) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool got = false;
    while (!got) {
      {
        velk::platform::ScopedLock hold(Protect_frame);
        frameWithoutDrawing.release();
      }
      Frame();
      {
        velk::platform::ScopedLock hold(Protect_frame);
        if (!frameWithoutDrawing.empty()) {
          last = frameWithoutDrawing.clone();
          got = true;
        }
      }
      if (got || std::chrono::steady_clock::now() >= giveUp) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (got) ++fresh;
  }
  std::printf("StopCam: %d\n", static_cast<int>(StopCam()));
  std::printf("ExitCam: %d\n", static_cast<int>(ExitCam()));
  std::printf("new frames: %d of %d\n", fresh, passes);
  if (last.empty()) {
    std::fprintf(stderr, "velk-cams: no frame from %s\n", name.c_str());
    return 1;
  }
  std::printf("frame: %dx%d, %d channels\n", last.cols, last.rows, last.channels());
  if (!cv::imwrite(out, last)) {
    std::fprintf(stderr, "velk-cams: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  std::string data;
  if (i + 1 < argc && std::string(argv[i]) == "--data") {
    data = argv[i + 1];
    if (!data.empty() && data.back() != '/') data += '/';
    i += 2;
  }
  if (i >= argc) return usage();
  const std::string command = argv[i++];
  if (command != "list" && command != "grab") return usage();
  if (command == "grab" && argc - i != 3) return usage();
  if (command == "list" && argc != i) return usage();

  if (!data.empty()) PathToSaveFiles = data;
  InitVelk();
  int rc = 0;
  if (command == "list") {
    rc = list();
  } else {
    const int passes = std::atoi(argv[i + 1]);
    if (passes < 1) return usage();
    rc = grab(argv[i], passes, argv[i + 2]);
  }
  std::fflush(stdout);
  CloseVelk();
  return rc;
}
