// The grabbers' start and stop over the simulator's call log.
#include "cxp_fixture.h"

namespace velk::test {
namespace {

// Drives InitFrameGrabber and DeInitFrameGrabber and checks what they return, print and call,
// along with the global tables InterfaceCXP and handle that they leave behind. A case first shapes
// the simulated devices and their failures, then calls start(), because the device scan happens
// inside the start. The library calls and the sleeps share one ordered log, so a case can check
// that the wait comes after the last grabber is configured. The stop is tested on grabbers that
// the same case has started.
class GrabberTest : public CxpTest {
 protected:
  // The captured text replaces what the caller's string held, so one string can serve several
  // starts; with null the output is dropped.
  int32_t start(std::string* printed = nullptr) {
    int32_t result = 0;
    std::string out = quietly([&] { result = InitFrameGrabber(); });
    if (printed) *printed = out;
    return result;
  }
};

// The configuration of one opened grabber through its handle.
Calls configured(const std::string& h) {
  // The order matters, because these entries are compared one by one with the log.
  // CameraDiscoveryDelay is expected as 2500, so a test using this list sets
  // CXP_Camera_start_delay to 2500 before the start.
  return {"KYFG_SetGrabberValueEnum " + h + " PoCXP0 1",
          "KYFG_SetGrabberValueEnum " + h + " PoCXP1 1",
          "KYFG_SetGrabberValueInt " + h + " CameraDiscoveryDelay 2500",
          "KYFG_SetGrabberValueFloat " + h + " DeviceLinkCommandTimeout 10000",
          "KYFG_GetGrabberValueInt " + h + " FW_Dma_Capable_QueuedBuffers_Imp"};
}

// Keeps the parts in the order given, so a grabber's configuration can be placed between its open
// call and the final sleep.
Calls joined(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(GrabberTest, StartTranscript) {
  // Differs from the fixture's 4000, which ties the expected CameraDiscoveryDelay to this setting.
  // The closing sleep is 5000 with either value.
  CXP_Camera_start_delay = 2500;
  std::string printed;
  EXPECT_EQ(start(&printed), 1);
  EXPECT_EQ(printed, "Init Frame Grabbers: \n - Velk simulated grabber ID: 0 - Ok\n");
  // Device 0 is queried twice: once in a first pass over the devices and again just before it is
  // opened.
  EXPECT_EQ(calls(), joined({{"KYFGLib_Initialize 2", "KY_DeviceScan", "KY_DeviceInfo 0 4",
                              "KY_DeviceInfo 0 4", "KYFG_Open 0"},
                             configured("100"),
                             {"sleep 5000"}}));
  ASSERT_EQ(InterfaceCXP.size(), 1u);
  EXPECT_EQ(InterfaceCXP[0].name, "Velk simulated grabber");
  EXPECT_EQ(InterfaceCXP[0].id, 0);
  EXPECT_EQ(handle[0], 100u);
  EXPECT_TRUE(cs_FrameTemp.isCreated());
  EXPECT_EQ(kyInit.version, 2u);
  // The OR is zero only if all three reserved fields are zero.
  EXPECT_EQ(kyInit.reserved1 | kyInit.reserved2 | kyInit.reserved3, 0u);

  // A repeated start (PathToSave) while the grabber is open calls nothing.
  sim.clear_log();
  EXPECT_EQ(start(&printed), 1);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(calls().empty());
}

TEST_F(GrabberTest, UnlistedDeviceLeavesItsSlotEmpty) {
  CXP_Camera_start_delay = 2500;
  sim.clear_devices();
  sim.add_device("hidden", kSimDeviceNotListed);
  sim.add_device("second", 0);
  std::string printed;
  // The answer counts opened grabbers, not scanned devices: two are present and one is opened.
  EXPECT_EQ(start(&printed), 1);
  EXPECT_EQ(printed, "Init Frame Grabbers: \n - second ID: 1 - Ok\n");
  EXPECT_EQ(calls(), joined({{"KYFGLib_Initialize 2", "KY_DeviceScan", "KY_DeviceInfo 0 4",
                              "KY_DeviceInfo 1 4", "KY_DeviceInfo 1 4", "KYFG_Open 1"},
                             configured("101"),
                             {"sleep 5000"}}));
  // Handles are stored by device number, so the opened device 1 goes to slot 1 and does not move
  // up into slot 0.
  EXPECT_EQ(handle[0], grabber::kNoHandle);
  EXPECT_EQ(handle[1], 101u);
}

struct DropCase {
  const char* name;
  uint32_t flags;       // of the first device
  const char* failing;  // entry point made to fail
  // Counted from 1 over all calls of that entry point, whichever device they concern. With two
  // devices the info queries run 0, 1, 0, 1, so 3 hits device 0 again.
  int32_t nth;
  const char* message;
};
// Lets the test framework show the case by its name when it prints the parameter.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DroppedDevice : public GrabberTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedDevice, NextDeviceIsStillExamined) {
  const DropCase& c = GetParam();
  sim.clear_devices();
  sim.add_device("first", c.flags);
  sim.add_device("second", 0);
  // A null entry point means that the device flags alone cause the drop.
  if (c.failing) sim.fail(c.failing, c.nth, kSimStatusFailure);
  std::string printed;
  EXPECT_EQ(start(&printed), 1);
  EXPECT_EQ(printed, std::string("Init Frame Grabbers: \n - first ID: 0") + c.message +
                         " - second ID: 1 - Ok\n");
  // The dropped device leaves no entry, so position 0 holds device 1: a position in InterfaceCXP
  // is not a device number.
  ASSERT_EQ(InterfaceCXP.size(), 1u);
  EXPECT_EQ(InterfaceCXP[0].id, 1);
  // One usable grabber is enough for the wait to take place.
  EXPECT_EQ(calls().back(), "sleep 5000");
}

INSTANTIATE_TEST_SUITE_P(Devices, DroppedDevice,
                         ::testing::Values(DropCase{"NotAGrabber", kSimDeviceNotGrabber, nullptr, 0,
                                                    " - isFrameGrabber Error \n"},
                                           // The third query is the first device's second one.
                                           DropCase{"InfoFailsOnSecondQuery", 0, "KY_DeviceInfo", 3,
                                                    " - DeviceInfo Error \n"},
                                           DropCase{"OpenFails", 0, "KYFG_Open", 1,
                                                    " - Connect Error \n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GrabberTest, NoDeviceAnswersZeroWithoutWaiting) {
  sim.clear_devices();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(calls(), (Calls{"KYFGLib_Initialize 2", "KY_DeviceScan"}));
  // Finding no device is not treated like a library that fails to load: the driver stays enabled.
  EXPECT_TRUE(CXP_Camera_enabled);
}

TEST_F(GrabberTest, OnlyDeviceDroppedAnswersZeroWithoutWaiting) {
  sim.clear_devices();
  sim.add_device("camera link", kSimDeviceNotGrabber);
  EXPECT_EQ(start(), 0);
  EXPECT_NE(calls().back(), "sleep 5000");
}

TEST_F(GrabberTest, GrabberWithoutQueuedBuffersIsStillUsed) {
  // The start reads this value last in the configuration; zero adds a printed line but does not
  // drop the grabber.
  sim.set_grabber_int(0, "FW_Dma_Capable_QueuedBuffers_Imp", 0);
  std::string printed;
  EXPECT_EQ(start(&printed), 1);
  EXPECT_EQ(printed,
            "Init Frame Grabbers: \n - Velk simulated grabber ID: 0 - Ok\n"
            "grabber does not support queued buffers\n");
  EXPECT_EQ(handle[0], 100u);
}

TEST_F(GrabberTest, DevicesBeyondTheFourSlotsAreNotOpened) {
  sim.clear_devices();
  for (const char* name : {"g0", "g1", "g2", "g3", "g4", "g5"}) sim.add_device(name, 0);
  std::string printed;
  // Six devices are present, but the answer covers the four that got a slot.
  EXPECT_EQ(start(&printed), 4);
  EXPECT_TRUE(has(printed, " - g4 ID: 4 - No grabber slot for this device number \n"));
  EXPECT_TRUE(has(printed, " - g5 ID: 5 - No grabber slot for this device number \n"));
  for (const std::string& call : calls()) {
    EXPECT_NE(call, "KYFG_Open 4");
    EXPECT_NE(call, "KYFG_Open 5");
  }
}

TEST_F(GrabberTest, StopPowersOffThenClosesEveryGrabber) {
  sim.clear_devices();
  sim.add_device("g0", 0);
  sim.add_device("g1", 0);
  ASSERT_EQ(start(), 2);
  sim.clear_log();
  // Makes the first close fail, to show that the second grabber is still powered off and closed
  // while the overall answer becomes -1.
  sim.fail("KYFG_Close", 1, kSimStatusFailure);
  int32_t result = 0;
  EXPECT_EQ(quietly([&] { result = DeInitFrameGrabber(); }), "wasn't able to close grabber\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(calls(),
            (Calls{"KYFG_SetGrabberValueEnum 100 PoCXP0 0", "KYFG_SetGrabberValueEnum 100 PoCXP1 0",
                   "KYFG_Close 100", "KYFG_SetGrabberValueEnum 101 PoCXP0 0",
                   "KYFG_SetGrabberValueEnum 101 PoCXP1 0", "KYFG_Close 101"}));
  EXPECT_FALSE(cs_FrameTemp.isCreated());
  // The tables keep their entries.
  EXPECT_EQ(InterfaceCXP.size(), 2u);
  // The old handle stays in the table after the stop, so a filled slot does not prove that a
  // grabber is open.
  EXPECT_EQ(handle[1], 101u);

  // Stopped, the grabbers are started anew.
  sim.clear_log();
  EXPECT_EQ(start(), 2);
  // The library is initialized again, unlike a repeated start with open grabbers, which makes no
  // calls.
  EXPECT_EQ(calls().front(), "KYFGLib_Initialize 2");
}

TEST(GrabberRecords, TextsStopAtTheRecordsEnd) {
  // Filling the record with letters leaves no terminating zero, so the length of the text has to
  // come from the space left in the record.
  grabber::_camera_info info;
  std::memset(&info, 'A', sizeof(info));
  EXPECT_EQ(grabber::recordText(info, info.userName), std::string(67, 'A'));
  // A zero at index 3 ends the text after three characters, before the record's limit applies.
  info.serialNumber[3] = '\0';
  EXPECT_EQ(grabber::recordText(info, info.serialNumber), "AAA");
  grabber::_KY_DEVICE_INFO device;
  std::memset(&device, 'B', sizeof(device));
  EXPECT_EQ(grabber::recordText(device, device.displayName).size(), 282u);
}

}  // namespace
}  // namespace velk::test
