/*
 * Lists the machine's cameras in the shape the Windows enumerators expect. sysfsVideoDevices walks
 * the V4L2 nodes, keeps those that can capture and climbs the sysfs tree to the USB ids from which
 * windowsDevicePath builds a path; parseVirtualCameras turns an environment variable into further
 * entries. SystemDevices joins both lists anew at each call. currentVideoDevices picks the source
 * through one process-wide atomic pointer, where null means the system source.
 */
#include "platform/usb/video_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velk::platform::usb {

namespace fs = std::filesystem;

namespace {

// A missing, unreadable or blank file gives an empty string, so callers cannot tell an absent
// sysfs attribute from an empty one.
std::string readLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isHex4(const std::string& text) {
  return text.size() == 4 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// True when the node reports video capture, false when it reports something else; empty
// when it cannot be asked.
int queryCapture(const std::string& node) {
  int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  v4l2_capability caps{};
  int rc = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
  ::close(fd);
  if (rc != 0) return -1;
  // With V4L2_CAP_DEVICE_CAPS set, capabilities describes the whole physical device and
  // device_caps this node alone. Without the choice, a camera's metadata node would pass as a
  // capture node.
  uint32_t deviceCaps =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  return (deviceCaps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) ? 1 : 0;
}

int nodeNumber(const std::string& name) {
  if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
  int n = 0;
  for (size_t i = 5; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    n = n * 10 + (name[i] - '0');
    // Checked after each digit, so n never exceeds 10000009 and cannot overflow. "video12" gives
    // 12, "video" and "video1a" give -1.
    if (n > 1000000) return -1;
  }
  return n;
}

class SystemDevices : public VideoDeviceSource {
 public:
  std::vector<RawVideoDevice> devices() override {
    std::vector<RawVideoDevice> all = sysfsVideoDevices();
    const char* list = std::getenv("VELK_VIRTUAL_CAMERAS");
    if (list) {
      std::vector<RawVideoDevice> virtuals = parseVirtualCameras(list);
      all.insert(all.end(), virtuals.begin(), virtuals.end());
    }
    return all;
  }
};

SystemDevices systemDevices;
// Not owned: a source must outlive the time it is installed.
std::atomic<VideoDeviceSource*> installed{nullptr};

}  // namespace

std::string windowsDevicePath(const std::string& vendorId, const std::string& productId,
                              const std::string& interfaceNumber, const std::string& instance) {
  std::string path = "\\\\?\\usb#vid_" + lower(vendorId) + "&pid_" + lower(productId);
  if (!interfaceNumber.empty()) path += "&mi_" + lower(interfaceNumber);
  path += "#" + lower(instance) + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
  return path;
}

std::vector<RawVideoDevice> sysfsVideoDevices(const std::string& sysfsRoot,
                                              const std::string& devRoot) {
  std::vector<std::pair<int, RawVideoDevice>> found;
  std::error_code ec;
  fs::path classDir = fs::path(sysfsRoot) / "class" / "video4linux";
  // The error_code forms do not throw, so a machine without this directory simply yields an empty
  // list.
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string node = it->path().filename().string();
    int number = nodeNumber(node);
    if (number < 0) continue;
    RawVideoDevice device;
    device.source = (fs::path(devRoot) / node).string();
    int capture = queryCapture(device.source);
    if (capture == 0) continue;
    if (capture < 0 && readLine(it->path() / "index") != "0") continue;
    device.nodeName = readLine(it->path() / "name");

    // The node's "device" is the USB interface; the USB device with its ids is above it.
    std::error_code pathError;
    // The links must be resolved first, because parent_path below only shortens the text of the
    // path.
    fs::path iface = fs::canonical(it->path() / "device", pathError);
    if (!pathError) {
      std::string interfaceNumber = readLine(iface / "bInterfaceNumber");
      for (fs::path dir = iface; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        std::string vendor = readLine(dir / "idVendor");
        std::string product = readLine(dir / "idProduct");
        // The climb ends at the first directory that has either id, so the ids of a hub further up
        // are not taken. Malformed ids leave the path empty, but the device is still listed.
        if (vendor.empty() && product.empty()) continue;
        if (isHex4(vendor) && isHex4(product)) {
          device.productName = readLine(dir / "product");
          device.devicePath =
              windowsDevicePath(vendor, product, interfaceNumber, dir.filename().string());
        }
        break;
      }
    }
    found.emplace_back(number, std::move(device));
  }
  // Directory order is unspecified, and comparing numbers puts video2 before video10, which
  // comparing names would not.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RawVideoDevice> devices;
  for (auto& entry : found) devices.push_back(std::move(entry.second));
  return devices;
}

std::vector<RawVideoDevice> parseVirtualCameras(const std::string& list) {
  std::vector<RawVideoDevice> devices;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // Only the first '=' splits, so a source may contain one itself: "A=x=y" gives name "A" and
    // source "x=y".
    size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0 && eq + 1 < entry.size()) {
      RawVideoDevice device;
      device.productName = entry.substr(0, eq);
      device.nodeName = device.productName;
      device.source = entry.substr(eq + 1);
      // The count of accepted entries keeps equal names apart: "A=x;bad;A=y" gives virtual#A#0 and
      // virtual#A#1.
      device.devicePath = "\\\\?\\virtual#" + device.productName + "#" +
                          std::to_string(devices.size()) + "\\global";
      device.isVirtual = true;
      devices.push_back(std::move(device));
    }
    start = end + 1;
  }
  return devices;
}

VideoDeviceSource& systemVideoDevices() { return systemDevices; }

VideoDeviceSource* setVideoDeviceSource(VideoDeviceSource* source) {
  // The result is never null, so a caller can hand it back later to restore what was active.
  VideoDeviceSource* previous = installed.exchange(source);
  return previous ? previous : &systemDevices;
}

VideoDeviceSource& currentVideoDevices() {
  VideoDeviceSource* source = installed.load();
  return source ? *source : systemDevices;
}

}  // namespace velk::platform::usb
