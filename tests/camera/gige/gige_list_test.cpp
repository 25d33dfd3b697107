// The GigE camera list: slots, network lists, failures and the string getter's object codes.
#include "camera/gige/gige_fixture.h"

namespace velk::test {
namespace {

using genicam::AccessPermission;

// The set holds 22 cameras: one USB3 and 21 GigE. Twenty slots exist, so the last GigE camera,
// cam20, has to be left out without an error.
TEST_F(GigETest, ListTakesTwentyGigECamerasSkipsOthersAndKeepsNetworkListsParallel) {
  // This camera takes device 0 of the set, so GigE camera "cam" + i is device i + 1 while its list
  // slot is i.
  set.add().type = genicam::InterfaceType::Usb3;
  for (int i = 0; i < 21; ++i) {
    MemoryDevice& d = set.add("cam" + std::to_string(i));
    // Each camera gets an interface address of its own, so an entry stored at the wrong index
    // shows up in the comparisons.
    d.ifIp = "10.0." + std::to_string(i) + ".1";
    d.ifMask = "255.255.0.0";
  }
  // Devices 2 and 3 are cam1 and cam2, that is slots 1 and 2.
  set.device(2).hasView = false;
  set.device(3).hasInterface = false;

  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadListGigECam(), 20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Detected GigE systems:  20\n");

  ASSERT_EQ(InterfaceIPAdress.size(), 20u);
  // The lists are read with the slot number as index, so each must have one entry for each listed
  // camera, including those without an interface.
  for (auto* list : {&iInteripAdress, &iInterfaceSubnetMask, &iInterfaceSubnet})
    EXPECT_EQ(list->size(), 20u);
  EXPECT_EQ(InterfaceSubnetMask.size(), 20u);
  // The USB3 camera is not listed: slot 0 is the first GigE one.
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::DeviceUserID), "cam0");
  EXPECT_EQ(InterfaceIPAdress[0], "10.0.0.1");
  EXPECT_EQ(iInteripAdress[0], 0x0A000001);
  EXPECT_EQ(iInterfaceSubnetMask[0], 0xFFFF0000);
  EXPECT_EQ(iInterfaceSubnet[0], 0x0A000000);
  // A missing view does not matter to the list; a missing interface gives "" and 0.
  EXPECT_EQ(InterfaceIPAdress[1], "10.0.1.1");
  // The camera without an interface still takes up an entry. Skipping it would shift the addresses
  // of all later slots by one.
  EXPECT_EQ(InterfaceIPAdress[2], "");
  EXPECT_EQ(iInteripAdress[2], 0);
  EXPECT_EQ(iInterfaceSubnet[2], 0);
  EXPECT_EQ(GetGigECameraSettingString(19, CameraProperty::DeviceUserID), "cam19");
  // Views and interfaces of the listing all went back; the unlisted cameras too.
  EXPECT_EQ(set.live(Live::View), 0);
  EXPECT_EQ(set.live(Live::Interface), 0);
  // Twenty live cameras are the ones held by the slots; the USB3 camera and cam20 are no longer
  // held.
  EXPECT_EQ(set.live(Live::Camera), 20);
}

TEST_F(GigETest, ListFailuresPrintTheirLineAndAnswerMinusOne) {
  struct Case {
    const char* step;
    Fault fault;
    const char* line;
    // True when the failure hits while the old list is being released; then the total becomes -1.
    // Failures in the later steps leave the total as it was.
    bool totalFailed;
  } cases[] = {
      {"system", Fault::Fail, "Mars: LoadListCam 1\n", false},
      {"discovery", Fault::Fail, "Mars: LoadListCam 2\n", false},
      {"discovery", Fault::ThrowStd, "injected failure: discovery:\n", false},
      {"discovery", Fault::ThrowOther, "Mars: LoadListCam 3\n", false},
      {"release", Fault::ThrowStd, "injected failure: release:mem-1\n", true},
      {"release", Fault::ThrowOther, "Mars: LoadListCam 0\n", true},
  };
  set.add();
  set.add();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.line);
    set.clearFaults();
    // A good listing comes first in each round. It fills the slots again, without which the
    // release cases would have no camera to release, and it needs the previous round's fault
    // cleared.
    ASSERT_EQ(quietList(), 2);
    // 7 is neither the real count of 2 nor the failure value -1, so a total that was left alone
    // can be told from one that was written.
    cameraSetting.camerasTotal = 7;
    set.inject(c.step, c.fault);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadListGigECam(), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(cameraSetting.camerasTotal, c.totalFailed ? -1 : 7);
    // Even a failed reset empties every slot and the network lists.
    if (c.totalFailed) {
      // The injected line names the first camera, and this is the second slot: the emptying has to
      // carry on past a release that throws.
      EXPECT_EQ(MyCameraList[1], nullptr);
      EXPECT_TRUE(InterfaceIPAdress.empty());
    }
  }
}

TEST_F(GigETest, StringGetterObjectCodes) {
  MemoryDevice& d = set.add();
  d.model = "LEO 2000";
  d.vendor = "Velk";
  d.ip = "192.168.10.20";
  d.mask = "255.255.255.0";
  // This state is what the getter answers as IPConfigurationValid for slot 0; the second camera
  // keeps the default and answers "Valid".
  d.ipState = "NA";
  MemoryDevice& held = set.add("held");
  held.heldBy = AccessPermission::Exclusive;
  MemoryDevice& bare = set.add("bare");
  // With neither a view nor an interface, the address texts of this camera come back empty rather
  // than as an error character.
  bare.hasView = false;
  bare.hasInterface = false;
  ASSERT_EQ(quietList(), 3);

  struct Row {
    int32_t index;
    CameraProperty code;
    std::string text;
  } rows[] = {
      {0, CameraProperty::DeviceUserID, "LEO 2000"},  // no user name: the model
      {1, CameraProperty::DeviceUserID, "held"},
      {0, CameraProperty::IPAddress, "192.168.10.20"},
      {0, CameraProperty::SubnetMask, "255.255.255.0"},
      {0, CameraProperty::AccessStatus, ""},
      {1, CameraProperty::AccessStatus, "NA"},
      {0, CameraProperty::InterfaceAddress, "192.168.10.1"},
      {0, CameraProperty::VendorName, "Velk"},
      {0, CameraProperty::ModelName, "LEO 2000"},
      {0, CameraProperty::SerialNumber, d.serial},
      {0, CameraProperty::MacAddress, "aa:bb:cc:dd:ee:ff"},
      {0, CameraProperty::IPConfigurationValid, "NA"},
      {1, CameraProperty::IPConfigurationValid, "Valid"},
      {2, CameraProperty::IPAddress, ""},
      {2, CameraProperty::InterfaceAddress, ""},
      {2, CameraProperty::AccessStatus, ""},
      {3, CameraProperty::DeviceUserID, ""},
      {-1, CameraProperty::DeviceUserID, ""},
      {20, CameraProperty::VendorName, ""},
      // A feature the camera lacks.
      {0, CameraProperty::PixelFormat, std::string(1, '\xFD')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.index) + " code " + std::to_string(static_cast<int>(r.code)));
    // Index 3 is an empty slot and -1 and 20 lie outside the list; all three answer "". A feature
    // that is missing answers one character instead, the low byte of the error code: -3 is 0xFD.
    EXPECT_EQ(GetGigECameraSettingString(r.index, r.code), r.text);
  }
  EXPECT_EQ(set.live(Live::View), 0);
  EXPECT_EQ(set.live(Live::Interface), 0);

  set.inject("createGigECamera", Fault::ThrowStd);
  testing::internal::CaptureStdout();
  // An exception becomes -1 in the same one-character form, 0xFF. The output is captured because
  // the failure is also printed.
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::IPAddress), std::string(1, '\xFF'));
  testing::internal::GetCapturedStdout();
}

TEST_F(GigETest, AccessStatusOfACameraThisProcessHoldsIsFree) {
  set.add("mine");
  ASSERT_EQ(quietList(), 1);
  // The camera is marked as held only after the listing and then opened by this process, so the
  // status has to tell its own connection from a foreign one.
  set.device(0).heldBy = AccessPermission::Open;
  ASSERT_EQ(OpenGigECamera(0), 0);
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::AccessStatus), "");
  // Discovery hands the connected camera back, so a new list still reaches it.
  std::shared_ptr<genicam::Camera> before = MyCameraList[0];
  ASSERT_EQ(quietList(), 1);
  // The copy in before keeps the object alive during the new listing, so equal pointers mean the
  // same camera and not a new one at a reused address.
  EXPECT_EQ(MyCameraList[0], before);
  EXPECT_TRUE(MyCameraList[0]->isConnected());
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::AccessStatus), "");
}

TEST_F(GigETest, TextFeaturesReadThroughTheirNodes) {
  MemoryDevice& d = set.add();
  MemoryFeature pixel{MemoryFeature::Kind::Enum};
  pixel.entries = {{"Mono8", 1}, {"BayerRG8", 2}};
  // The getter answers the entry's name, not its number 2.
  pixel.text = "BayerRG8";
  d.features["PixelFormat"] = pixel;
  MemoryFeature ip{MemoryFeature::Kind::String};
  ip.text = "192.168.100.200";  // longer than the read's buffer
  d.features["GevPersistentIPAddress"] = ip;
  MemoryFeature mask{MemoryFeature::Kind::String};
  mask.text = "255.0.0.0";
  // The node exists with the right kind but is not available, so the read answers -2 as the
  // character 0xFE even on an open camera.
  mask.available = false;
  d.features["GevPersistentSubnetMask"] = mask;
  ASSERT_EQ(quietList(), 1);
  // Nodes of a camera that is not connected are not available.
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::PixelFormat), std::string(1, '\xFE'));
  ASSERT_EQ(OpenGigECamera(0), 0);
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::PixelFormat), "BayerRG8");
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::GevPersistentIPAddress),
            "192.168.100.200");
  EXPECT_EQ(GetGigECameraSettingString(0, CameraProperty::GevPersistentSubnetMask),
            std::string(1, '\xFE'));
  // The failed reads above must give their nodes back just as the good ones do.
  EXPECT_EQ(set.live(Live::Node), 0);
}

TEST(GigENetworkTexts, ConversionExamples) {
  // 169 * 2^24 + 254 * 2^16 + 110 * 2^8 + 55 = 2852023863; the first part is the most significant.
  EXPECT_EQ(IP_string_to_uint("169.254.110.55"), 2852023863u);
  EXPECT_EQ(IP_string_to_uint(""), 0u);
  EXPECT_EQ(IP_string_to_uint("255.255.0.0"), 4294901760u);
  EXPECT_EQ(IP_string_to_uint("10.2x.3"), (10u * 256 + 2) * 256 + 3);  // leading digits only
  EXPECT_EQ(IP_string_to_uint("1.2.3.4.5"), (((1u * 256 + 2) * 256 + 3) * 256 + 4) * 256 + 5);
  EXPECT_EQ(IP_uint_to_String(4294901760), "255.255.0.0");
  EXPECT_EQ(IP_uint_to_String(2852023863), "169.254.110.55");
  EXPECT_EQ(IP_uint_to_String(0), "0.0.0.0");
  EXPECT_EQ(Mac_string_to_uint("00:11:22:33:44:55"), 0x001122334455u);
  EXPECT_EQ(Mac_string_to_uint("aa:BB:cc:dd:ee:ff"), 0xaabbccddeeffu);
  // Anything but six groups gives all ones, which no 48-bit address can equal. Read as a signed
  // 64-bit number it is -1.
  EXPECT_EQ(Mac_string_to_uint("00:11:22:33:44"), ~uint64_t{0});
  EXPECT_EQ(Mac_string_to_uint(""), ~uint64_t{0});
}

}  // namespace
}  // namespace velk::test
