// The video capture devices of this machine as the Windows enumerators would see them:
// V4L2 capture nodes found in sysfs plus the virtual devices of VELK_VIRTUAL_CAMERAS.
#pragma once

#include <string>
#include <vector>

namespace velk::platform::usb {

// One device as the operating system describes it. Empty texts are properties the device
// does not have; the enumerators skip devices that lack what they need.
struct RawVideoDevice {
  std::string productName;  // USB product string (or the virtual device's name)
  std::string nodeName;     // the V4L2 node's own name
  std::string devicePath;   // "\\?\usb#vid_XXXX&pid_XXXX..." form; empty without USB ids
  std::string source;       // what the capture opens: "/dev/videoN" or the virtual source
  bool isVirtual = false;
};

// "\\?\usb#vid_xxxx&pid_xxxx&mi_NN#<instance>#{video capture class}\global" from the
// USB ids (four hex digits each, lower case) and the interface number.
std::string windowsDevicePath(const std::string& vendorId, const std::string& productId,
                              const std::string& interfaceNumber, const std::string& instance);

// Capture nodes under sysfsRoot/class/video4linux, sorted by node number. devRoot is where
// the nodes live ("/dev"); a node that cannot be queried counts as a capture node when its
// sysfs "index" is 0 (the first node a driver makes for a device).
std::vector<RawVideoDevice> sysfsVideoDevices(const std::string& sysfsRoot = "/sys",
                                              const std::string& devRoot = "/dev");

// Parses "name=source;name=source"; entries without '=' or with an empty name or source are
// ignored.
std::vector<RawVideoDevice> parseVirtualCameras(const std::string& list);

// Where the devices come from; tests install their own.
class VideoDeviceSource {
 public:
  virtual ~VideoDeviceSource() = default;
  virtual std::vector<RawVideoDevice> devices() = 0;
};

// The system's devices: sysfs first, then VELK_VIRTUAL_CAMERAS (read at each call).
VideoDeviceSource& systemVideoDevices();
// Installs a source for the whole process (null restores the system one); returns the
// previous one.
VideoDeviceSource* setVideoDeviceSource(VideoDeviceSource* source);
VideoDeviceSource& currentVideoDevices();

}  // namespace velk::platform::usb
