// velk-cams [--data FOLDER] list
// velk-cams [--data FOLDER] grab NAME N OUT.png
// velk-cams [--data FOLDER] get gige|cxp INDEX CODE s|d|l
// velk-cams [--data FOLDER] set gige|cxp INDEX CODE s|d|l VALUE
// Lists the cameras the library finds, one tab-separated line each (kind, index, name, vendor,
// model, serial; GigE adds IP, interface and access), or chooses the camera NAME the way a
// host does ("LastCamera.yml", then ReloadListCam), starts it, runs N frame passes and writes
// the last undrawn frame. get and set reach one property (a CameraProperty code) of a listed
// camera as text, double or 64-bit integer, with the camera opened around the call as the
// settings dialog does: get prints "value: ...", set prints "answer: ..." and then the value
// read back.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "camera/camera.h"
#include "camera/camera_drivers.h"
#include "camera/coaxpress/coaxpress.h"
#include "camera/gige/gige.h"
#include "core/core.h"
#include "frame/frame.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: velk-cams [--data FOLDER] list\n"
               "       velk-cams [--data FOLDER] grab NAME N OUT.png\n"
               "       velk-cams [--data FOLDER] get gige|cxp INDEX CODE s|d|l\n"
               "       velk-cams [--data FOLDER] set gige|cxp INDEX CODE s|d|l VALUE\n");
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
  bool written = false;
  try {
    written = cv::imwrite(out, last);
  } catch (const cv::Exception& e) {
    // A name whose extension no image writer knows.
    std::fprintf(stderr, "velk-cams: cannot write %s: %s\n", out.c_str(), e.err.c_str());
    return 1;
  }
  if (!written) {
    std::fprintf(stderr, "velk-cams: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// One property request of get or set.
struct Request {
  CameraType kind;
  int32_t index;
  int32_t code;
  char type;  // s, d or l
  std::string value;
};

bool parseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// Numbers in and out in the classic form, whatever the environment's locale.
bool parseDouble(const std::string& text, double& out) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> out;
  return !in.fail() && in.eof();
}

std::string shown(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::setprecision(15) << v;
  return out.str();
}

// A text answer with its failure bytes spelled out.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0xFD) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string readProperty(const Request& r) {
  const int32_t kind = static_cast<int32_t>(r.kind);
  switch (r.type) {
    case 's':
      return shown(GetCameraSettingString(kind, r.index, r.code));
    case 'd':
      return shown(GetCameraSettingDouble(kind, r.index, r.code));
    default:
      return std::to_string(GetCameraSettingLongLong(kind, r.index, r.code));
  }
}

int32_t writeProperty(const Request& r) {
  const int32_t kind = static_cast<int32_t>(r.kind);
  switch (r.type) {
    case 's':
      return SetCameraSettingString(kind, r.index, r.code, r.value);
    case 'd': {
      double v = 0;
      parseDouble(r.value, v);
      return SetCameraSettingDouble(kind, r.index, r.code, v);
    }
    default: {
      long long v = 0;
      parseInt(r.value, v);
      return SetCameraSettingLongLong(kind, r.index, r.code, v);
    }
  }
}

// Lists the kind's cameras, opens the one asked for, runs the call and closes it again.
int property(const Request& r, bool write) {
  velk::camera::KindDriver* driver = velk::camera::kindDriver(r.kind);
  if (!driver) return 1;
  const int32_t listed = driver->loadList();
  const bool known = r.index >= 0 && r.index < listed;
  // The call still runs, so that its answer for a camera that is not there shows.
  std::fflush(stdout);
  if (!known)
    std::fprintf(stderr, "velk-cams: no camera %d of this kind (%d listed)\n", r.index, listed);
  else if (driver->open(r.index) != 0)
    std::fprintf(stderr, "velk-cams: camera %d did not open\n", r.index);
  if (write) std::printf("answer: %d\n", writeProperty(r));
  std::printf("value: %s\n", readProperty(r).c_str());
  std::fflush(stdout);
  driver->close(r.index);
  return known ? 0 : 1;
}

// Arguments after get or set; false for anything malformed.
bool parseRequest(char** args, int count, bool write, Request& r) {
  if (count != (write ? 5 : 4)) return false;
  const std::string kind = args[0];
  if (kind == "gige")
    r.kind = CameraType::GigE;
  else if (kind == "cxp")
    r.kind = CameraType::CoaXPress;
  else
    return false;
  long long index = 0, code = 0;
  if (!parseInt(args[1], index) || !parseInt(args[2], code)) return false;
  if (index < INT32_MIN || index > INT32_MAX || code < INT32_MIN || code > INT32_MAX) return false;
  r.index = static_cast<int32_t>(index);
  r.code = static_cast<int32_t>(code);
  const std::string type = args[3];
  if (type != "s" && type != "d" && type != "l") return false;
  r.type = type[0];
  if (!write) return true;
  r.value = args[4];
  double d = 0;
  long long l = 0;
  return r.type == 's' || (r.type == 'd' ? parseDouble(r.value, d) : parseInt(r.value, l));
}

// The command after the arguments were checked: its exit code.
int run(const std::string& command, char** args, const Request& request) {
  if (command == "list") return list();
  if (command == "get" || command == "set") return property(request, command == "set");
  long long passes = 0;
  if (!parseInt(args[1], passes) || passes < 1 || passes > INT32_MAX) return usage();
  return grab(args[0], static_cast<int>(passes), args[2]);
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
  Request request{};
  const bool isProperty = command == "get" || command == "set";
  if (command != "list" && command != "grab" && !isProperty) return usage();
  if (command == "grab" && argc - i != 3) return usage();
  if (command == "list" && argc != i) return usage();
  if (isProperty && !parseRequest(argv + i, argc - i, command == "set", request)) return usage();

  if (!data.empty()) PathToSaveFiles = data;
  int rc = 1;
  // What the library or OpenCV throws ends the run with its message and exit code 1.
  try {
    InitVelk();
    rc = run(command, argv + i, request);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "velk-cams: %s\n", e.what());
    rc = 1;
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "velk-cams: unknown exception\n");
    rc = 1;
  }
  std::fflush(stdout);
  CloseVelk();
  return rc;
}
