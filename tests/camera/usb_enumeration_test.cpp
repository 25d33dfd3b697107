// USB device enumeration: sysfs capture nodes, the Windows device path, virtual devices,
// numbering, the scanner device identifiers and the USB camera list.
#include <filesystem>
#include <fstream>

#include "camera_fixture.h"
#include "platform/usb/device_enumerators.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using platform::usb::RawVideoDevice;

// Creates the missing folders first, since opening a file does not. The text ends in a newline,
// which the reader has to strip before it compares or joins the values.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// A sysfs tree with: a UVC camera (capture node and metadata node), a USB camera without a
// product string, and a non-USB node.
class FakeSysfs {
 public:
  FakeSysfs() {
    fs::path usb = root() / "devices/pci0/usb1/1-2";
    // The vendor is in capitals here, while the device path expected below has it in small
    // letters.
    put(usb / "idVendor", "046D");
    put(usb / "idProduct", "0825");
    put(usb / "product", "HD Webcam C270");
    put(usb / "1-2:1.0/bInterfaceNumber", "00");
    // Both nodes link to the same interface folder, one level below the ids. The index tells them
    // apart: 0 is the capture node, 1 the metadata node.
    node("video0", "UVC Camera (046d:0825)", "0", usb / "1-2:1.0");
    node("video1", "UVC Camera (046d:0825)", "1", usb / "1-2:1.0");

    // Without a product file the product name stays empty and only the node name is left.
    fs::path bare = root() / "devices/pci0/usb1/1-3";
    put(bare / "idVendor", "eb1a");
    put(bare / "idProduct", "299f");
    put(bare / "1-3:1.0/bInterfaceNumber", "00");
    node("video2", "USB2.0 Grabber", "0", bare / "1-3:1.0");

    // There is no idVendor here or in the folders above, so no USB path can be built.
    fs::path platformDevice = root() / "devices/platform/cam0";
    put(platformDevice / "modalias", "platform:cam");
    node("video10", "Platform camera", "0", platformDevice);
  }
  fs::path root() const { return fs::path(dir.path()) / "sys"; }
  std::string dev() const { return dir.path() + "dev"; }

 private:
  void node(const std::string& n, const std::string& name, const std::string& index,
            const fs::path& device) {
    fs::path p = root() / "class/video4linux" / n;
    put(p / "name", name);
    put(p / "index", index);
    // The link is made after the files because its parent folder must already exist.
    fs::create_directory_symlink(device, p / "device");
  }
  TempFolder dir;
};

TEST(UsbSysfs, ListsCaptureNodesWithUsbNamesAndWindowsPaths) {
  FakeSysfs sys;
  std::vector<RawVideoDevice> devices = platform::usb::sysfsVideoDevices(sys.root(), sys.dev());
  ASSERT_EQ(devices.size(), 3u);  // the metadata node is not a capture node
  EXPECT_EQ(devices[0].productName, "HD Webcam C270");
  EXPECT_EQ(devices[0].nodeName, "UVC Camera (046d:0825)");
  EXPECT_EQ(devices[0].source, sys.dev() + "/video0");
  // The parts come from the tree: the ids from the device folder, mi_00 from bInterfaceNumber and
  // 1-2 from the folder's name.
  EXPECT_EQ(
      devices[0].devicePath,
      "\\\\?\\usb#vid_046d&pid_0825&mi_00#1-2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
  EXPECT_EQ(devices[1].productName, "");
  EXPECT_TRUE(hasKestrumId(devices[1].devicePath));
  // The order is by number. Sorted as text, video10 would stand before video2.
  EXPECT_EQ(devices[2].nodeName, "Platform camera");
  EXPECT_EQ(devices[2].devicePath, "");  // no USB ids
}

TEST(UsbSysfs, MissingSysfsIsAnEmptyList) {
  EXPECT_TRUE(platform::usb::sysfsVideoDevices("/nonexistent-sysfs", "/dev").empty());
}

class ListSource : public platform::usb::VideoDeviceSource {
 public:
  std::vector<RawVideoDevice> list;
  std::vector<RawVideoDevice> devices() override { return list; }
};

TEST(UsbEnumerators, NumberingSkipsDevicesWithoutNameOrPath) {
  ListSource source;
  // The fields are product name, node name, device path, source and the virtual flag.
  source.list = {
      {"", "", "\\\\?\\usb#vid_0001&pid_0001#a", "/dev/video0", false},           // no name at all
      {"", "Node name", "\\\\?\\usb#vid_0002&pid_0002#b", "/dev/video2", false},  // no product
      {"No path", "No path", "", "/dev/video4", false},
      {"Cam", "Cam node", "\\\\?\\usb#vid_0003&pid_0003#c", "/dev/video6", false},
  };
  // This enumerator falls back to the node name when the product is empty. Skipped devices take no
  // number, so list positions 1 and 3 become 0 and 1.
  platform::usb::DeviceMap ds = platform::usb::DeviceEnumerator(&source).getVideoDevicesMap();
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].deviceName, "Node name");
  EXPECT_EQ(ds[0].id, 0);
  EXPECT_EQ(ds[1].deviceName, "Cam");
  EXPECT_EQ(ds[1].id, 1);

  // The other enumerator takes the product name only, so "Node name" drops out and "Cam" gets
  // number 0.
  platform::usb::DeviceMap mf = platform::usb::msmf::DeviceEnumerator(&source).getVideoDevicesMap();
  ASSERT_EQ(mf.size(), 1u);
  EXPECT_EQ(mf[0].deviceName, "Cam");
  EXPECT_EQ(mf[0].devicePath, "\\\\?\\usb#vid_0003&pid_0003#c");

  // The capture opens the device the same index names.
  platform::usb::setVideoDeviceSource(&source);
  // The same index means different devices under the two backends, so the lookup must number them
  // just as the matching enumerator does.
  EXPECT_EQ(platform::usb::deviceForIndex(700, 0).source, "/dev/video2");
  EXPECT_EQ(platform::usb::deviceForIndex(1400, 0).source, "/dev/video6");
  // Index 1 exists under 700 but is past the end here; the answer is a device with an empty
  // source.
  EXPECT_EQ(platform::usb::deviceForIndex(1400, 1).source, "");
  EXPECT_EQ(platform::usb::deviceForIndex(1400, -1).source, "");
  // The source is a local object, so it must be unregistered before the test ends.
  platform::usb::setVideoDeviceSource(nullptr);
}

TEST(UsbEnumerators, VirtualCamerasFromTheEnvironmentText) {
  // Entries are separated by semicolons and need text on both sides of the equals sign. The empty
  // entry, "bad", "=x" and "y=" are dropped, which leaves two.
  auto devices = platform::usb::parseVirtualCameras("Demo=frames/%03d.png;;bad;=x;y=;Two=a.avi");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].productName, "Demo");
  EXPECT_EQ(devices[0].source, "frames/%03d.png");
  EXPECT_TRUE(devices[0].isVirtual);
  // The enumerators skip devices without a path, so a virtual camera needs one to be listed.
  EXPECT_FALSE(devices[0].devicePath.empty());
  EXPECT_EQ(devices[1].productName, "Two");
  EXPECT_NE(devices[0].devicePath, devices[1].devicePath);
}

TEST(UsbEnumerators, SystemListAppendsVirtualCameras) {
  setenv("VELK_VIRTUAL_CAMERAS", "Virtual One=one.avi", 1);
  auto devices = platform::usb::systemVideoDevices().devices();
  ASSERT_FALSE(devices.empty());
  // The machine may have real cameras, which come first, so only the last entry is certain.
  EXPECT_EQ(devices.back().productName, "Virtual One");
  platform::usb::DeviceMap mf = platform::usb::msmf::DeviceEnumerator().getVideoDevicesMap();
  ASSERT_FALSE(mf.empty());
  EXPECT_EQ(mf.rbegin()->second.deviceName, "Virtual One");
}

struct KestrumPath {
  const char* path;
  bool carries;
};

// GoogleTest finds this by the namespace of the type and uses it to show a parameter. It prints
// the flag and the path length.
void PrintTo(const KestrumPath& c, std::ostream* os) {
  *os << (c.carries ? "carries " : "none ") << std::string(c.path).size();
}

class KestrumPathTable : public ::testing::TestWithParam<KestrumPath> {};

TEST_P(KestrumPathTable, IdsAtTheirPositions) {
  EXPECT_EQ(hasKestrumId(GetParam().path), GetParam().carries) << GetParam().path;
}

// The ids are read at fixed places: vendor at characters 12 to 15, product at 21 to 24, so 25
// characters are the least. The hid path passes because it is as long as usb, while a doubled #
// shifts the ids by one and fails. Vendor and product count as a pair, so mixing the two accepted
// pairs fails.
INSTANTIATE_TEST_SUITE_P(
    Paths, KestrumPathTable,
    ::testing::Values(KestrumPath{"\\\\?\\usb#vid_eb1a&pid_299f&mi_00#6&1#{guid}", true},
                      KestrumPath{"\\\\?\\usb#vid_0c45&pid_6300&mi_00#6&1#{guid}", true},
                      KestrumPath{"\\\\?\\usb#vid_eb1a&pid_299f", true},  // exactly long enough
                      KestrumPath{"\\\\?\\usb#vid_eb1a&pid_299", false},  // one short
                      KestrumPath{"\\\\?\\usb#vid_eb1a", false}, KestrumPath{"", false},
                      KestrumPath{"\\\\?\\usb#vid_eb1a&pid_6300&mi_00#6&1#{guid}", false},
                      KestrumPath{"\\\\?\\usb#vid_0c45&pid_299f&mi_00#6&1#{guid}", false},
                      KestrumPath{"\\\\?\\usb#vid_046d&pid_0825&mi_00#6&1#{guid}", false},
                      KestrumPath{"\\\\?\\hid#vid_eb1a&pid_299f&mi_00#6&1#{guid}", true},
                      KestrumPath{"\\\\?\\usb##vid_eb1a&pid_299f&mi_00", false}));

const char* kScanner = "\\\\?\\usb#vid_eb1a&pid_299f&mi_00#6&1#{guid}";

TEST_F(CameraTest, BackendSelectsTheEnumerator) {
  directShow.add("DS cam");
  mediaFoundation.add("MF cam");
  struct {
    int32_t api;
    const char* name;
  } cases[] = {{700, "DS cam"}, {1400, "MF cam"}, {1401, "MF cam"}, {0, "MF cam"}};
  // Only 700 selects DirectShow; the other values, 0 included, end up at Media Foundation.
  for (const auto& c : cases) {
    USBCameraAPI = c.api;
    EXPECT_EQ(LoadListCamUSB(), 1);
    // Each pass expects a single name, so loading replaces the earlier list instead of adding to
    // it.
    EXPECT_EQ(CameraNameUSB, std::vector<std::string>{c.name}) << c.api;
  }
}

TEST_F(CameraTest, UsbListPrintsItsCount) {
  mediaFoundation.add("A");
  mediaFoundation.add("B");
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadListCamUSB(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Detected USB systems:  2\n");
  EXPECT_EQ(CameraIdUSB, (std::vector<int32_t>{0, 1}));
}

TEST_F(CameraTest, KestrumModeKeepsOnlyNamedScannerDevices) {
  Kestrum = true;
  mediaFoundation.add("Webcam");
  mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_046d&pid_0825#x");  // right name, wrong ids
  mediaFoundation.add("Scanner", kScanner);                          // right ids, wrong name
  mediaFoundation.add("Kestrum", kScanner);
  EXPECT_EQ(LoadListCamUSB(), 1);
  // The id stays the enumerator's number, 3, and not the place in the filtered list, so it still
  // names the right device when the camera is opened.
  EXPECT_EQ(CameraIdUSB, std::vector<int32_t>{3});
}

TEST_F(CameraTest, CheckKestrumIdMovesToTheScannerDevice) {
  mediaFoundation.add("Webcam");
  mediaFoundation.add("Other");
  mediaFoundation.add("Kestrum", kScanner);
  cameraSetting.cameraIndex = 0;
  // The new index is stored in the global record, and the result says whether a scanner was found.
  EXPECT_TRUE(CheckKestrumID(cameraSetting.cameraIndex));
  EXPECT_EQ(cameraSetting.cameraIndex, 2);
  EXPECT_TRUE(CheckKestrumID(cameraSetting.cameraIndex));  // already on it
  EXPECT_EQ(cameraSetting.cameraIndex, 2);

  mediaFoundation.devices.erase(2);
  cameraSetting.cameraIndex = 0;
  EXPECT_FALSE(CheckKestrumID(cameraSetting.cameraIndex));
  // Without a scanner the chosen index is left as it was.
  EXPECT_EQ(cameraSetting.cameraIndex, 0);
}

TEST_F(CameraTest, CheckKestrumIdTakesTheLastOfSeveralScanners) {
  mediaFoundation.add("Kestrum", kScanner);
  mediaFoundation.add("Webcam");
  mediaFoundation.add("Kestrum", kScanner);
  cameraSetting.cameraIndex = 1;
  // Devices 0 and 2 both match, and the search ends on the later one. The argument is a plain
  // number here, so the result can only appear in the record.
  EXPECT_TRUE(CheckKestrumID(1));
  EXPECT_EQ(cameraSetting.cameraIndex, 2);
}

}  // namespace
}  // namespace velk::test
