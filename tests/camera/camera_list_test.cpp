// The camera-list rebuild and choice, the lifecycle answers and the open-flag history.
#include <atomic>
#include <opencv2/core.hpp>
#include <thread>

#include "camera_fixture.h"

namespace velk::test {
namespace {

// Runs the camera-list rebuild, the start, stop, exit and reconnect calls, and the open-flag
// history against the fixture's fake devices and fake dialog. A ReloadCase row fills the fakes and
// the remembered-camera file, makes one ReloadListCam call, and compares the answer, the chosen
// camera and the number of dialogs. The single tests then look at files written, driver calls
// logged and text printed. Everything goes through globals such as cameraSetting, so a test sets
// the state it depends on first, and later steps within one test often build on what earlier steps
// left there.
struct ReloadCase {
  const char* what;
  const char* lastCamera;  // null: no "LastCamera.yml"
  std::vector<std::string> usbNames;
  std::vector<FakeCamera> gigeCameras;
  std::vector<FakeCamera> cxpCameras;
  // These two flags are the arguments of ReloadListCam, in this order. The first asks for the
  // dialog at once; with the second, the dialog comes up when no remembered camera was found but
  // some camera is listed.
  bool openDialog;
  bool openIfAny;
  ui::DialogResult answer;
  // Position in the combined list that the dialog shows, counted from 0 across all kinds. Rows
  // whose dialog is cancelled or not shown hold -1.
  int choose;
  ReturnCode expected;
  CameraType type;
  // Index within the camera's own kind, not within the combined list. A value of -1 means no
  // camera may be chosen, and then the type of the row is not compared.
  int32_t index;
  int dialogsShown;
};

// GoogleTest finds this overload by argument lookup and prints the row's label in a failure, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.what; }

class ReloadListCamTable : public CameraTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadListCamTable, AnswersAndChoosesAsExpected) {
  const ReloadCase& c = GetParam();
  // The stored interface is "USB" in all rows, even those that expect a GigE or CoaXPress camera.
  // Those rows therefore show that the name alone decides the match and that a different stored
  // interface does not prevent it.
  if (c.lastCamera) writeLastCamera(c.lastCamera, "USB");
  for (const auto& n : c.usbNames) mediaFoundation.add(n);
  gige.cameras = c.gigeCameras;
  cxp.cameras = c.cxpCameras;
  dialogs.answer = c.answer;
  dialogs.choose = c.choose;
  // Replaces any type left from before, so the type check below cannot pass on an old value and
  // needs ReloadListCam to have set it.
  cameraSetting.cameraType = static_cast<CameraType>(7);

  EXPECT_EQ(ReloadListCam(c.openDialog, c.openIfAny), c.expected) << c.what;
  EXPECT_EQ(cameraSetting.cameraIndex, c.index) << c.what;
  // Rows without an expected camera still carry kUsb because the struct needs a value there;
  // comparing it would test nothing.
  if (c.index >= 0) {
    EXPECT_EQ(cameraSetting.cameraType, c.type) << c.what;
  }
  // The count matters apart from the answer: "no file, open if any" expects Ok with index -1, and
  // only the one dialog shown tells it from a silent success. The cast avoids comparing a signed
  // with an unsigned number.
  EXPECT_EQ(static_cast<int>(dialogs.shown.size()), c.dialogsShown) << c.what;
}

// Short names that keep the rows below readable. The rows are filled by position, so a new or
// moved field in ReloadCase means changing all of them.
const auto kApplied = ui::DialogResult::Applied;
const auto kCancelled = ui::DialogResult::Cancelled;
const auto kUsb = CameraType::USB;
const auto kGigE = CameraType::GigE;
const auto kCxp = CameraType::CoaXPress;

// The rows fix which camera wins. A name on both a GigE and a USB camera gives the GigE one,
// unless its second field is "NA", which marks it as held; then USB index 0 is taken. Of two equal
// USB names the first wins, index 0, but of equal CoaXPress names the last, index 2 of 0 to 2. In
// "dialog applied" the list is G1, Cam A, Cam B, so choice 2 minus one GigE camera gives USB index
// 1. A cancelled dialog answers ChoiceCancelled only where the dialog was asked for directly.
INSTANTIATE_TEST_SUITE_P(Scenarios, ReloadListCamTable,
                         ::testing::Values(ReloadCase{"no file, one USB camera",
                                                      nullptr,
                                                      {"Cam A"},
                                                      {},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::LastCameraNotFound,
                                                      kUsb,
                                                      -1,
                                                      0},
                                           ReloadCase{"no file, open if any",
                                                      nullptr,
                                                      {"Cam A"},
                                                      {},
                                                      {},
                                                      false,
                                                      true,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kUsb,
                                                      -1,
                                                      1},
                                           ReloadCase{"remembered USB camera",
                                                      "Cam B",
                                                      {"Cam A", "Cam B"},
                                                      {},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kUsb,
                                                      1,
                                                      0},
                                           ReloadCase{"remembered camera missing",
                                                      "Cam Z",
                                                      {"Cam A"},
                                                      {{"G1", ""}},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::LastCameraNotFound,
                                                      kUsb,
                                                      -1,
                                                      0},
                                           ReloadCase{"no camera at all",
                                                      "Cam A",
                                                      {},
                                                      {},
                                                      {},
                                                      false,
                                                      true,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::NoCameraFound,
                                                      kUsb,
                                                      -1,
                                                      0},
                                           ReloadCase{"GigE before USB",
                                                      "Same",
                                                      {"Same"},
                                                      {{"Other", ""}, {"Same", ""}},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kGigE,
                                                      1,
                                                      0},
                                           ReloadCase{"held GigE camera skipped",
                                                      "Same",
                                                      {"Same"},
                                                      {{"Same", "NA"}},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kUsb,
                                                      0,
                                                      0},
                                           ReloadCase{"first of two USB cameras of one name",
                                                      "Same",
                                                      {"Same", "Same"},
                                                      {},
                                                      {},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kUsb,
                                                      0,
                                                      0},
                                           ReloadCase{"last of two CoaXPress cameras of one name",
                                                      "Cx",
                                                      {},
                                                      {},
                                                      {{"Cx", ""}, {"Other", ""}, {"Cx", ""}},
                                                      false,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::Ok,
                                                      kCxp,
                                                      2,
                                                      0},
                                           ReloadCase{"dialog applied",
                                                      nullptr,
                                                      {"Cam A", "Cam B"},
                                                      {{"G1", ""}},
                                                      {},
                                                      true,
                                                      false,
                                                      kApplied,
                                                      2,
                                                      ReturnCode::CameraChosenByUser,
                                                      kUsb,
                                                      1,
                                                      1},
                                           ReloadCase{"dialog cancelled",
                                                      "Cam A",
                                                      {"Cam A"},
                                                      {},
                                                      {},
                                                      true,
                                                      false,
                                                      kCancelled,
                                                      -1,
                                                      ReturnCode::ChoiceCancelled,
                                                      kUsb,
                                                      -1,
                                                      1}));

TEST_F(CameraTest, ListErrorsAnswerCameraListError) {
  mediaFoundation.add("Cam A");
  // A negative count from the GigE driver fails the whole rebuild, although a USB camera is
  // present and the second flag would otherwise bring up the dialog.
  gige.listAnswer = -1;
  // GoogleTest allows one capture at a time, so the text has to be fetched before another capture
  // may begin.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReloadListCam(false, true), ReturnCode::CameraListError);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ReloadListCam() Error"),
            std::string::npos);
  EXPECT_TRUE(dialogs.shown.empty());

  // The driver's answer is used as the count as it stands; no GigE camera is added to the fake.
  // The total with the USB camera is what gets tested, not the GigE count alone.
  gige.listAnswer = 254;  // with the USB camera: 255
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::CameraListError);
  // 253 plus the USB camera makes 254, one below the total that is refused. The call then gets as
  // far as looking for the remembered camera, and no file was written for it.
  gige.listAnswer = 253;
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::LastCameraNotFound);
}

TEST_F(CameraTest, DisabledKindsAreNotListed) {
  GigE_Camera_enabled = false;
  CXP_Camera_enabled = false;
  // Both fakes do hold a camera, so the zero counts below can only come from the switched-off
  // flags and not from empty lists.
  gige.cameras = {{"G1", ""}};
  cxp.cameras = {{"C1", ""}};
  mediaFoundation.add("Cam A");
  // The answer is ignored here because no camera is remembered; only the counts are of interest.
  ReloadListCam(false, false);
  EXPECT_EQ(cameraSetting.camerasGigE, 0);
  EXPECT_EQ(cameraSetting.camerasCXP, 0);
  EXPECT_EQ(cameraSetting.camerasTotal, 1);
  // A zero count could also mean that the driver was asked and its cameras dropped. The call log
  // rules that out for GigE: no "list" call was made.
  EXPECT_TRUE(std::find(gige.calls.begin(), gige.calls.end(), "list") == gige.calls.end());
}

TEST_F(CameraTest, FailedInitialisationAnswersError) {
  writeLastCamera("Cam A", "USB");
  mediaFoundation.add("Cam A");
  // The name matches a listed camera, but its capture will not open. Finding the camera is not
  // enough for Ok; it must also initialise.
  usb->opens = false;
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::Error);
}

TEST_F(CameraTest, EmptyInterfaceIsRewrittenAfterAGigEMatch) {
  // An empty interface, next to a name that matches. The match still succeeds, and the call fills
  // in the missing interface in the file.
  writeLastCamera("G1", "");
  gige.cameras = {{"G1", "", "10.0.0.7"}};
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::Ok);
  cv::FileStorage file(data.file("LastCamera.yml"), cv::FileStorage::READ);
  EXPECT_EQ(file["Camera Name"].string(), "G1");
  // For a GigE camera the stored interface is "id_" followed by the camera's address, the third
  // field of the fake.
  EXPECT_EQ(file["Interface"].string(), "id_10.0.0.7");
}

TEST_F(CameraTest, AppliedChoiceWritesLastCameraAndPreselectsTheRemembered) {
  // Remembered only to test the preselection: with the dialog asked for, the remembered camera is
  // marked in the list but not taken by itself.
  writeLastCamera("Cam B", "USB");
  gige.cameras = {{"G1", "", "10.0.0.7"}};
  mediaFoundation.add("Cam A");
  mediaFoundation.add("Cam B");
  cxp.cameras = {{"C1", ""}};
  dialogs.answer = ui::DialogResult::Applied;
  dialogs.choose = 0;
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::CameraChosenByUser);
  // The dialog gets one flat list in the order GigE, USB, CoaXPress. This order is the basis for
  // turning a position back into a kind and an index, so a change here moves the choices too.
  EXPECT_EQ(dialogs.entries, (std::vector<std::string>{"G1", "Cam A", "Cam B", "C1"}));
  // Cam B stands behind G1 and Cam A, hence position 2 counted from 0.
  EXPECT_EQ(dialogs.preselected, 2);
  EXPECT_EQ(ChoosenCamera, "G1");
  EXPECT_EQ(cameraSetting.cameraType, CameraType::GigE);
  cv::FileStorage file(data.file("LastCamera.yml"), cv::FileStorage::READ);
  EXPECT_EQ(file["Camera Name"].string(), "G1");
  EXPECT_EQ(file["Interface"].string(), "id_10.0.0.7");

  // Position 3 lies behind one GigE and two USB cameras: 3 - 1 - 2 = 0, the first CoaXPress
  // camera.
  dialogs.choose = 3;
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::CameraChosenByUser);
  EXPECT_EQ(cameraSetting.cameraType, CameraType::CoaXPress);
  EXPECT_EQ(cameraSetting.cameraIndex, 0);
  // A new storage object is needed, since the first one parsed the file before the second choice
  // rewrote it.
  cv::FileStorage again(data.file("LastCamera.yml"), cv::FileStorage::READ);
  EXPECT_EQ(again["Interface"].string(), "CoaXPress");
}

TEST_F(CameraTest, HeadlessChoiceSaysSoAndCancels) {
  // Without a dialog service the request counts as a cancelled choice. The answer is the same as
  // when a user cancels, so the printed line is what tells the two apart.
  ui::setDialogService(nullptr);
  mediaFoundation.add("Cam A");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::ChoiceCancelled);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No dialog is available on this host: CamChoise"), std::string::npos);
}

TEST_F(CameraTest, UnreadableLastCameraIsNoCamera) {
  // Text that OpenCV cannot parse as a storage file. The failure must stay inside ReloadListCam
  // and give the same answer as a missing file.
  data.write("LastCamera.yml", "not: [yaml");
  mediaFoundation.add("Cam A");
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::LastCameraNotFound);
}

TEST_F(CameraTest, KestrumModeListsOnlyTheScannerDevice) {
  Kestrum = true;
  // A GigE camera of the same name, which would win over USB in the normal mode. Here it must not
  // be counted at all.
  gige.cameras = {{"Kestrum", ""}};
  mediaFoundation.add("Webcam");
  mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_0c45&pid_6300&mi_00#x");
  writeLastCamera("Kestrum", "USB");
  EXPECT_EQ(ReloadListCam(false, false), ReturnCode::Ok);
  EXPECT_EQ(CameraNameUSB, std::vector<std::string>{"Kestrum"});
  // Webcam is device 0 and is left out, so the only listed name belongs to device 1. This list
  // keeps the device number that the position in the name list no longer gives.
  EXPECT_EQ(CameraIdUSB, std::vector<int32_t>{1});
  EXPECT_EQ(cameraSetting.camerasGigE, 0);
  EXPECT_EQ(cameraSetting.cameraType, CameraType::USB);
  // In this mode the index is the device number 1, although the camera is at position 0 of the
  // filtered names. The capture must be opened with that same number, or it would reach the
  // webcam.
  EXPECT_EQ(cameraSetting.cameraIndex, 1);
  EXPECT_EQ(usb->opens_.back().index, 1);
  EXPECT_EQ(ResolutionCam, std::vector<std::string>{"1280x720"});
}

// Lifecycle answers.

TEST_F(CameraTest, StartCamBeforeAnyChoiceAnswersNotConnected) {
  // A non-zero count makes it visible that a refused start leaves the counter alone; a successful
  // start sets it to 0.
  cameraSetting.missedFrames = 3;
  EXPECT_EQ(StartCam(), ReturnCode::CameraNotConnected);
  EXPECT_EQ(cameraSetting.missedFrames, 3);
}

// Goes through the USB start in order: the capture must already be open, one frame must be
// readable, and only then is the streaming flag set.
TEST_F(CameraTest, StartCamUsbAnswers) {
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.cameraIndex = 0;
  cameraSetting.streaming = false;
  EXPECT_EQ(StartCam(), ReturnCode::CameraNotConnected);  // capture not open

  usb->open(0, 1400, {});
  // Makes one read fail. The start reads a frame as a trial, so an open capture that delivers
  // nothing still answers CameraNotConnected; the next start gets its frame.
  usb->failingReads = 1;
  EXPECT_EQ(StartCam(), ReturnCode::CameraNotConnected);
  EXPECT_FALSE(cameraSetting.streaming);

  cameraSetting.missedFrames = 4;
  searchSetting.QualityFrame = 5;
  // Odd sizes on purpose: with quality 5 the result must be 320 x 240, so the halves 320.5 and
  // 240.5 lose their fraction.
  cameraSetting.WidthFrame = 641;
  cameraSetting.HeightFrame = 481;
  // With autofocus off the start has to send the stored focus position to the capture, exactly
  // once, as the one-element list below checks.
  cameraSetting.USBAutofocus = false;
  cameraSetting.USBfocusposition = 42;
  EXPECT_EQ(StartCam(), ReturnCode::Ok);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_EQ(cameraSetting.missedFrames, 0);
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FOCUS), std::vector<double>{42});
  EXPECT_EQ(searchSetting.SizeQFrame, cv::Size(320, 240));

  int reads = usb->reads;
  EXPECT_EQ(StartCam(), ReturnCode::Ok);  // already streaming: no read
  EXPECT_EQ(usb->reads, reads);

  usb->readThrows = true;
  // Has to be cleared first: a start that finds the flag set returns Ok without reading, and the
  // throwing read would not be reached.
  cameraSetting.streaming = false;
  EXPECT_EQ(StartCam(), ReturnCode::CameraNotConnected);
}

TEST_F(CameraTest, StartCamGigEAnswersTheDriverAndReportsExceptions) {
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 0;
  // The driver's own code must come through unchanged. An exception from the driver is caught and
  // becomes Error, even though the answer set here is still in place.
  gige.startAnswer = ReturnCode::CameraAccessDenied;
  EXPECT_EQ(StartCam(), ReturnCode::CameraAccessDenied);
  gige.startThrows = true;
  EXPECT_EQ(StartCam(), ReturnCode::Error);

  cameraSetting.cameraType = CameraType::CoaXPress;
  cxp.startAnswer = ReturnCode::CameraAlreadyStarted;
  EXPECT_EQ(StartCam(), ReturnCode::CameraAlreadyStarted);

  // A value without a driver is no error for a start: nothing is started and the answer is Ok.
  // StopCam treats such a value differently.
  cameraSetting.cameraType = static_cast<CameraType>(9);
  EXPECT_EQ(StartCam(), ReturnCode::Ok);
}

TEST_F(CameraTest, StopCamAnswers) {
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.streaming = false;
  EXPECT_EQ(StopCam(), ReturnCode::CameraNotStarted);
  cameraSetting.streaming = true;
  usb->open(0, 1400, {});
  EXPECT_EQ(StopCam(), ReturnCode::Ok);
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_TRUE(usb->isOpened());  // the capture stays open

  cameraSetting.cameraType = CameraType::GigE;
  // The streaming flag is still false from the USB stop above. The driver is asked all the same,
  // and the log entry shows that it got the camera index.
  cameraSetting.cameraIndex = 2;
  gige.stopAnswer = ReturnCode::Error;
  EXPECT_EQ(StopCam(), ReturnCode::Error);  // the driver's answer replaces 8
  EXPECT_EQ(gige.calls.back(), "stop 2");

  cameraSetting.cameraType = static_cast<CameraType>(5);
  cameraSetting.streaming = false;
  EXPECT_EQ(StopCam(), ReturnCode::CameraNotStarted);
}

TEST_F(CameraTest, ExitCamAnswers) {
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.opened = true;
  cameraSetting.streaming = true;
  usb->open(0, 1400, {});
  EXPECT_EQ(ExitCam(), ReturnCode::Ok);
  EXPECT_FALSE(usb->isOpened());
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_FALSE(cameraSetting.streaming);

  // An exception while releasing the capture must not reach the host; it is turned into
  // ExitFailed.
  usb->releaseThrows = true;
  EXPECT_EQ(ExitCam(), ReturnCode::ExitFailed);

  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 1;
  EXPECT_EQ(ExitCam(), ReturnCode::Ok);
  EXPECT_EQ(gige.calls.back(), "exit 1");
  cameraSetting.cameraType = static_cast<CameraType>(3);
  EXPECT_EQ(ExitCam(), ReturnCode::Ok);
}

TEST_F(CameraTest, ExitCamWaitsForARunningFramePass) {
  cameraSetting.cameraType = CameraType::USB;
  usb->open(0, 1400, {});
  // Atomic because the host thread writes it while this thread polls it.
  std::atomic<bool> exited{false};
  // Declared outside the block so that it can be joined after the lock is gone. Joining inside
  // would deadlock, as ExitCam waits for that lock.
  std::thread host;
  {
    // Taken before the thread starts; otherwise ExitCam could get through before the simulated
    // frame pass begins.
    platform::ScopedLock pass(All_Pello);
    host = std::thread([&] {
      ExitCam();
      exited = true;
    });
    // Gives ExitCam about 100 ms (50 times 2 ms) to return wrongly, and stops early if it does.
    for (int i = 0; i < 50 && !exited; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is not joined,
    // which ends the process.
    EXPECT_FALSE(exited);
    EXPECT_TRUE(usb->isOpened());
  }
  host.join();
  EXPECT_TRUE(exited);
  EXPECT_FALSE(usb->isOpened());
}

TEST_F(CameraTest, ReconnectRelistsReopensAndRestarts) {
  mediaFoundation.add("Cam A");
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.cameraIndex = 0;
  // Set as if the stream had been running when the camera was lost. The test never opens the
  // capture itself, so an open one at the end is the work of ReconnectCam.
  cameraSetting.streaming = true;
  testing::internal::CaptureStdout();
  ReconnectCam(false);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Reconnect to camera \n"), std::string::npos);
  EXPECT_NE(out.find("Start Camera\n"), std::string::npos);
  EXPECT_EQ(cameraSetting.camerasUSB, 1);
  EXPECT_TRUE(usb->isOpened());
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_TRUE(cameraSetting.streaming);
}

TEST_F(CameraTest, IsCameraKeepsFiveCallsOfHistory) {
  // The history is global and may hold entries of earlier calls, which would shift the count
  // below.
  for (int32_t& v : CheckConnect) v = 0;
  cameraSetting.opened = true;
  EXPECT_TRUE(isCamera(1));
  cameraSetting.opened = false;
  // One call with the camera open and four with it closed fill the five places, and the single
  // open entry keeps the answer true. The next closed call pushes it out, and the answer turns
  // false.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(isCamera(1)) << i;
  EXPECT_FALSE(isCamera(1));

  cameraSetting.opened = true;
  EXPECT_FALSE(isCamera(0));
  EXPECT_FALSE(isCamera(3));
  // The camera is open again, so a recorded call would have put a non-zero entry here. Questions
  // other than 1 must not touch the history.
  EXPECT_EQ(CheckConnect[0], 0);  // history unchanged
  cameraSetting.streaming = true;
  // Question 2 follows the streaming flag and answers at once, without the delay of the history.
  EXPECT_TRUE(isCamera(2));
}

TEST_F(CameraTest, CameraResetsDefaults) {
  // Values that differ from the defaults, so the checks after Camera() show a real reset.
  cameraSetting.WidthFrame = 5;
  cameraSetting.opened = true;
  cameraSetting.Exposition = 3;
  calibration.N_Frame = 3;
  calibrationPerspective.GridSize = 9;
  calibrationPerspective.PointC = {1, 2};
  Camera();
  EXPECT_EQ(cameraSetting.WidthFrame, 1280);
  EXPECT_EQ(cameraSetting.HeightFrame, 1024);
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_EQ(cameraSetting.Exposition, 20000.0);
  EXPECT_EQ(calibration.N_Frame, 15);
  EXPECT_EQ(calibration.Nunber_X, 9);
  EXPECT_EQ(calibrationPerspective.GridSize, 5);
  EXPECT_EQ(calibrationPerspective.PointC, cv::Point2d(100, 500));
  // The save path also goes back to the relative default folder, so a host that uses its own
  // folder has to set it after this call.
  EXPECT_EQ(PathToSaveFiles, "Data/");
}

}  // namespace
}  // namespace velk::test
