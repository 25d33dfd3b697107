// The camera choice and naming dialogs over the real GigE and CoaXPress drivers (in-memory
// camera set, simulated grabber) and the fake USB enumerator, driven offscreen.
// clang-format off
// First: it includes the simulator's control before Qt.
#include "choice_fixture.h"
// clang-format on

#include <QLineEdit>
#include <QMessageBox>
#include <clocale>
#include <stdexcept>

#include "camera/property_driver.h"

namespace velk::test {
namespace {

using ui::camera::CamChoise;

// The row text expected for the simulated CoaXPress camera, which is listed after the GigE and USB
// rows.
constexpr const char* kCxpRow = "C0  (Velk Sim SimCam 1280 ID:SIM-0001)";

// Moves on by one character after a match, so overlapping matches count as well: "aa" is found
// three times in "aaaa". The tests use it to show that a message was printed exactly once.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// GigE camera 1 is both held and badly addressed, so its row has to carry both marks, the busy one
// first. The dialog is built anew for each language over the same lists.
TEST_F(ChoiceTest, RowTextsInBothLanguagesWithTheirMarks) {
  threeKinds();
  gigeSet.device(1).heldBy = platform::genicam::AccessPermission::Exclusive;
  gigeSet.device(1).ipState = "NA";
  listCameras();
  // The expected texts are English for 9 and Russian for 25.
  for (int language : {25, 9}) {
    LocalID = language;
    std::vector<std::string> shown;
    std::string title;
    ModalDriver driver;
    driver.on("CamChoise", [&](QWidget* w) {
      shown = rows(w);
      title = w->windowTitle().toStdString();
      press(w, "button2");
    });
    CamChoise dialog;
    runChoice(dialog, driver);
    std::vector<std::string> expected = {
        "G0  (Memory MemCam ID:S0)",
        language == 9 ? "G1  (Memory MemCam ID:S1) - Camera is busy! - Wrong network settings"
                      : "G1  (Memory MemCam ID:S1) - Камера занята! - Неверные настройки сети",
        "Cam A ID: 0 Type: USB Camera", kCxpRow};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(title, language == 9 ? "Camera choice" : "Выбор камеры");
  }
  // The flags go by GigE index and still hold what the last fill found: camera 0 was left as it
  // was, while camera 1 fails both checks.
  EXPECT_TRUE(ui::camera::isCameraReady[0]);
  EXPECT_TRUE(ui::camera::isCameraIpValid[0]);
  EXPECT_FALSE(ui::camera::isCameraReady[1]);
  EXPECT_FALSE(ui::camera::isCameraIpValid[1]);
}

// One remembered camera name with the selection, the enabled controls and the current camera that
// opening the dialog must produce from it.
struct Preselection {
  const char* what;
  const char* remembered;
  int selected;
  // One character for each control in this order, a dash where it is disabled: "AR-" allows Apply
  // and rename but not properties.
  std::string enabling;  // Apply, rename, properties
  CameraType type;
  // Counted within the kind and not by row: with four GigE rows above it, row 4 is USB camera 0.
  int32_t index;
};

// GoogleTest calls this to describe the parameter, so a failure names its case in words instead of
// dumping the bytes of the struct.
void PrintTo(const Preselection& c, std::ostream* os) { *os << c.what; }

class PreselectionTable : public ChoiceTest, public ::testing::WithParamInterface<Preselection> {};

TEST_P(PreselectionTable, SelectsTheRememberedRowAndEnablesByKind) {
  const Preselection& c = GetParam();
  threeKinds();
  // The two additional GigE cameras take rows 2 and 3, which moves the USB camera to row 4 and the
  // CoaXPress camera to row 5.
  gigeCamera("Busy").heldBy = platform::genicam::AccessPermission::Exclusive;
  gigeCamera("Lost").ipState = "NA";
  listCameras();
  ChoosenCamera = c.remembered;
  // Set to a marker beforehand, so that the type compared below is the one the preselection wrote.
  cameraSetting.cameraType = static_cast<CameraType>(7);
  // Neither a row nor the -1 for no selection, so a dialog step that did not run cannot pass for a
  // result.
  int selected = -2;
  std::string states;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    // Asks for the selection and not the current row, since a Qt list can have a current row while
    // nothing is selected.
    QList<QListWidgetItem*> picked = list(w)->selectedItems();
    selected = picked.empty() ? -1 : list(w)->row(picked.front());
    states = enabling(w);
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(states, c.enabling);
  EXPECT_EQ(cameraSetting.cameraIndex, c.index);
  // Without a selected row just the index is compared, which must be -1; the type in that case's
  // table row is a filler.
  if (c.selected >= 0) {
    EXPECT_EQ(cameraSetting.cameraType, c.type);
  }
  EXPECT_EQ(ReloadAnswer, 2) << "closing answers cancelled";
  EXPECT_EQ(log, Log{}) << "filling the list opens no camera";
}

// A busy camera is still selected and keeps its index 2, with all three controls off. Wrong
// network settings leave properties enabled but give index -1, although the row itself is
// selected.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PreselectionTable,
    ::testing::Values(Preselection{"no listed name", "Nobody", -1, "---", CameraType::USB, -1},
                      Preselection{"GigE", "G1", 1, "ARP", CameraType::GigE, 1},
                      Preselection{"busy GigE", "Busy", 2, "---", CameraType::GigE, 2},
                      Preselection{"GigE with wrong network settings", "Lost", 3, "--P",
                                   CameraType::GigE, -1},
                      Preselection{"USB", "Cam A", 4, "A--", CameraType::USB, 0},
                      Preselection{"CoaXPress", "C0", 5, "AR-", CameraType::CoaXPress, 0}));

TEST_F(ChoiceTest, TheLastRowOfTheRememberedNameIsChosen) {
  threeKinds();
  // This USB camera shares its name with the CoaXPress one. The rows are G0, G1, Cam A, C0 over
  // USB and C0 over CoaXPress, so the later match is row 4.
  mediaFoundation.add("C0");
  listCameras();
  ChoosenCamera = "C0";
  int selected = -2;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    selected = list(w)->currentRow();
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(cameraSetting.cameraType, CameraType::CoaXPress);
}

TEST_F(ChoiceTest, ARowClickEnablesByKindAndChangesNoSetting) {
  threeKinds();
  gigeSet.device(1).heldBy = platform::genicam::AccessPermission::Exclusive;
  listCameras();
  std::vector<std::string> states;
  ModalDriver driver;
  // Each step first records what the previous click left, so states[0] is the dialog before a
  // click and states[row + 1] belongs to that row. The row is captured by value because the steps
  // run after this loop has ended.
  for (int row = 0; row < 4; ++row)
    driver.on("CamChoise", [&, row](QWidget* w) {
      states.push_back(enabling(w));
      clickRow(w, row);
    });
  driver.on("CamChoise", [&](QWidget* w) {
    states.push_back(enabling(w));
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(states, (std::vector<std::string>{"---", "ARP", "---", "A--", "AR-"}));
  // Still the value for no camera: clicking through the rows changes the controls and leaves the
  // choice itself to Apply.
  EXPECT_EQ(cameraSetting.cameraIndex, -1);
  EXPECT_EQ(log, Log{});
}

// One way of choosing a row, with the settings, the remembered names and the camera calls that
// must follow from it.
struct ApplyCase {
  const char* what;
  int row;
  bool doubleClick;
  CameraType type;
  int32_t index;
  const char* name;
  // Stored beside the name. GigE cameras have an id made with an address here, the other two kinds
  // just the name of the kind.
  const char* interface;
  Log calls;  // after the reload's own stop and lists
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.what; }

class ApplyTable : public ChoiceTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTable, WritesTheFileThenStopsAndInitialisesTheChosenCamera) {
  const ApplyCase& c = GetParam();
  threeKinds();
  ChoosenCamera = "nothing chosen";
  ModalDriver driver;
  // A double click chooses and applies in one go. A single click leaves the dialog open, so a
  // second step has to press button1.
  if (c.doubleClick) {
    driver.on("CamChoise", [&](QWidget* w) { doubleClickRow(w, c.row); });
  } else {
    driver.on("CamChoise", [&](QWidget* w) { clickRow(w, c.row); })
        .on("CamChoise", [&](QWidget* w) { press(w, "button1"); });
  }
  // Starts as a value the test does not expect, so an answer that was not assigned fails the
  // comparison.
  ReturnCode answer = ReturnCode::Error;
  quietly([&] { answer = ReloadListCam(true, false); });
  EXPECT_EQ(answer, ReturnCode::CameraChosenByUser);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(ReloadAnswer, 1);
  EXPECT_EQ(cameraSetting.cameraType, c.type);
  EXPECT_EQ(cameraSetting.cameraIndex, c.index);
  EXPECT_EQ(ChoosenCamera, c.name);
  EXPECT_EQ(ChoosenInterface, c.interface);
  if (c.type == CameraType::USB) {
    EXPECT_EQ(CurrentCameraNameUSB, c.name);
  }
  // The reload's stop and lists, then the file (its two keys in order), StopCam and the
  // initialisation of the chosen camera.
  Log expected = {"gige stop -1", "gige list", "cxp list",
                  std::string("LastCamera.yml ") + c.name + " " + c.interface};
  // The case's own calls come last. This fixes the order as well: the file has to be written
  // before the old stream is stopped and the new camera is opened.
  expected.insert(expected.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(log, expected);
  std::string file = data.read("LastCamera.yml");
  ASSERT_NE(file.find("Camera Name"), std::string::npos) << file;
  EXPECT_LT(file.find("Camera Name"), file.find("Interface")) << file;
}

// The stop already carries the new index: choosing row 1 logs "gige stop 1". GigE and CoaXPress
// cameras are opened, given their settings and closed again, while a USB camera logs a single
// open.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ApplyTable,
    ::testing::Values(ApplyCase{"GigE",
                                1,
                                false,
                                CameraType::GigE,
                                1,
                                "G1",
                                "id_10.0.0.8",
                                {"gige stop 1", "gige open 1", "gige apply 1", "gige close 1"}},
                      ApplyCase{"GigE by double click",
                                0,
                                true,
                                CameraType::GigE,
                                0,
                                "G0",
                                "id_10.0.0.7",
                                {"gige stop 0", "gige open 0", "gige apply 0", "gige close 0"}},
                      ApplyCase{
                          "USB", 2, false, CameraType::USB, 0, "Cam A", "USB", {"usb open 0"}},
                      ApplyCase{"CoaXPress",
                                3,
                                false,
                                CameraType::CoaXPress,
                                0,
                                "C0",
                                "CoaXPress",
                                {"cxp stop 0", "cxp open 0", "cxp apply 0", "cxp close 0"}}));

TEST_F(ChoiceTest, CancelReinitialisesThePreviousCameraAndCloseAnswersCancelled) {
  threeKinds();
  listCameras();
  ModalDriver driver;
  // The current camera is set inside the step because filling the list overwrites cameraIndex,
  // with -1 when the remembered name matches no row.
  driver.on("CamChoise", [&](QWidget* w) {
    // The camera current before the dialog.
    cameraSetting.cameraType = CameraType::GigE;
    cameraSetting.cameraIndex = 1;
    press(w, "button2");
  });
  CamChoise dialog;
  quietly([&] { runChoice(dialog, driver); });
  EXPECT_EQ(ReloadAnswer, 2);
  // Cancel opens the earlier camera again and applies its settings; no stop and no new listing is
  // logged.
  EXPECT_EQ(log, (Log{"gige open 1", "gige apply 1", "gige close 1"}));
  EXPECT_FALSE(platform::fileExists(data.file("LastCamera.yml")));

  // Closed without either button: cancelled, and no camera initialised.
  ModalDriver closing;
  closing.on("CamChoise", [](QWidget* w) { w->close(); });
  // Drops the calls of the first dialog, so that the next comparison covers the second one alone.
  log.clear();
  ReturnCode answer = ReturnCode::Error;
  quietly([&] { answer = ReloadListCam(true, false); });
  EXPECT_EQ(answer, ReturnCode::ChoiceCancelled);
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(log, (Log{"gige stop -1", "gige list", "cxp list"}));
  EXPECT_FALSE(platform::fileExists(data.file("LastCamera.yml")));
}

TEST_F(ChoiceTest, CameraMissedLeavesTheDialogOpenAndNothingChosen) {
  threeKinds();
  ModalDriver driver;
  bool stillOpen = false;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, 0); })
      .on("CamChoise",
          [&](QWidget* w) {
            gigeSet.device(0).ipState = "NA";  // turned invalid since the fill
            press(w, "button1");
          })
      .on("CamChoise", [&](QWidget* w) {
        // That this step runs at all shows that the failed Apply did not close the dialog. button2
        // then ends it, which gives the cancelled answer below.
        stillOpen = true;
        log.clear();
        press(w, "button2");
      });
  ReturnCode answer = ReturnCode::Error;
  std::string out = quietly([&] { answer = ReloadListCam(true, false); });
  EXPECT_EQ(answer, ReturnCode::ChoiceCancelled);
  EXPECT_EQ(count(out, "Camera missed\n"), 1u) << out;
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(ChoosenCamera, "");  // as the reload read it: no file
  EXPECT_EQ(cameraSetting.cameraIndex, -1);
  EXPECT_FALSE(platform::fileExists(data.file("LastCamera.yml")));
}

// The reasons for which a GigE row cannot be chosen: the camera is held by another, its network
// state is bad, or both.
struct BusyCase {
  const char* what;
  bool held;
  const char* ipState;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.what; }

class BusyTable : public ChoiceTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyTable, ADoubleClickShowsTheBoxAndChoosesNothing) {
  const BusyCase& c = GetParam();
  threeKinds();
  if (c.held) gigeSet.device(1).heldBy = platform::genicam::AccessPermission::Exclusive;
  gigeSet.device(1).ipState = c.ipState;
  std::string caption, text;
  bool stillOpen = false;
  Log afterBox;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            // Forgets the reload's stop and lists, so that the log holds just what the double
            // click causes.
            log.clear();
            doubleClickRow(w, 1);
          })
      .on("MessageBox",
          [&](QWidget* box) {
            caption = box->windowTitle().toStdString();
            text = static_cast<QMessageBox*>(box)->text().toStdString();
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
          })
      .on("CamChoise", [&](QWidget* w) {
        stillOpen = true;
        // Copied before the dialog is closed, to keep calls made on closing out of the comparison.
        afterBox = log;
        w->close();
      });
  ReturnCode answer = ReturnCode::Error;
  quietly([&] { answer = ReloadListCam(true, false); });
  EXPECT_EQ(answer, ReturnCode::ChoiceCancelled);
  EXPECT_EQ(caption, "Error");
  // The text is the same in all three cases, also when the network settings alone are wrong.
  EXPECT_EQ(text, "Connection failed. Camera is already busy");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(afterBox, Log{}) << "no camera stopped or initialised";
  EXPECT_EQ(ChoosenCamera, "");
  EXPECT_FALSE(platform::fileExists(data.file("LastCamera.yml")));
}

INSTANTIATE_TEST_SUITE_P(Rows, BusyTable,
                         ::testing::Values(BusyCase{"busy", true, "Valid"},
                                           BusyCase{"wrong network settings", false, "NA"},
                                           BusyCase{"both", true, "NA"}));

// The grabber library throws from its camera information call, `failures` times.
int failures = 0;
// Installed as the simulator's hook on the information call. It counts down as it throws, so
// failures = 1 breaks the next call and lets the following ones through.
void throwingInfo(void*) {
  if (failures <= 0) return;
  --failures;
  throw std::runtime_error("listing failed");
}

TEST_F(ChoiceTest, ARowLeftOutShiftsNoLaterRowOntoAnotherCamera) {
  threeKinds();
  // A second CoaXPress camera, index 1 of its kind, to stand behind the one that will be missing
  // from the list.
  sim.add_camera(0, 17, "C1", "SimCam 640", "Velk Sim", "SIM-0002");
  listCameras();
  ASSERT_EQ(cameraSetting.camerasCXP, 2);
  // The first CoaXPress camera fails to list; the second keeps its own index.
  failures = 1;
  // Hooked after listCameras, so that both CoaXPress cameras are counted and the failure falls
  // into the filling of the dialog.
  sim.set_call_hook("KYFG_CameraInfo", throwingInfo, nullptr);
  std::vector<std::string> shown;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            shown = rows(w);
            // With C0 left out, C1 moves up to row 3. Working the index out from the row would
            // give 3 - 3 = 0, the camera that is missing, whereas the row has to keep index 1.
            clickRow(w, 3);
          })
      .on("CamChoise", [&](QWidget* w) {
        log.clear();
        press(w, "button1");
      });
  CamChoise dialog;
  std::string out = quietly([&] { runChoice(dialog, driver); });
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3], "C1  (Velk Sim SimCam 640 ID:SIM-0002)");
  EXPECT_EQ(count(out, "listing failed\n"), 1u) << out;
  EXPECT_EQ(cameraSetting.cameraType, CameraType::CoaXPress);
  EXPECT_EQ(cameraSetting.cameraIndex, 1);
  EXPECT_EQ(ChoosenCamera, "C1");
  EXPECT_EQ(log, (Log{"LastCamera.yml C1 CoaXPress", "cxp stop 1", "cxp open 1", "cxp apply 1",
                      "cxp close 1"}));
}

TEST_F(ChoiceTest, TheRealDialogListsTheCamerasOnce) {
  threeKinds();
  ModalDriver driver;
  std::vector<std::string> shown;
  driver.on("CamChoise", [&](QWidget* w) {
    shown = rows(w);
    w->close();
  });
  // Once the reload has counted the CoaXPress camera, describing it always throws: the fill
  // leaves it out and says so, and nothing lists the cameras a second time.
  sim.set_call_hook(
      "KYFG_CameraInfo",
      [](void*) {
        if (cameraSetting.camerasCXP > 0) throwingInfo(nullptr);
      },
      nullptr);
  // Far more than one listing uses up. A second fill would therefore fail again and print its
  // message again, which the count of one rules out.
  failures = 1000;
  ReturnCode answer = ReturnCode::Error;
  std::string out = quietly([&] { answer = ReloadListCam(true, false); });
  EXPECT_EQ(answer, ReturnCode::ChoiceCancelled);
  // The reload's count stands although the camera has no row: the three rows shown are the two
  // GigE cameras and the USB one.
  EXPECT_EQ(cameraSetting.camerasCXP, 1);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(count(out, "listing failed\n"), 1u) << out;
  // The counter is global and outlives the test, so what is left of the thousand must not reach a
  // later one.
  failures = 0;
}

TEST_F(ChoiceTest, PropertiesOpenTheNetworkDialogOwnedByTheChoice) {
  threeKinds();
  listCameras();
  std::string out;
  QWidget* opened = nullptr;
  QWidget* choice = nullptr;
  ModalDriver driver;
  // Two steps, because the properties item is disabled until a row is selected.
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, 0); }).on("CamChoise", [&](QWidget* w) {
    choice = w;
    testing::internal::CaptureStdout();
    trigger(w, "свойстваToolStripMenuItem");
    out = testing::internal::GetCapturedStdout();
    // The network dialog does not block: the trigger has returned and the window is still showing,
    // so it can be looked up among the application's top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "CamChoiseFeatures" && top->isVisible()) opened = top;
    if (opened) opened->close();
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->parentWidget(), choice);
  EXPECT_EQ(out.find("No dialog is available"), std::string::npos) << out;
}

TEST_F(ChoiceTest, UserNameRHoldsANamePerRow) {
  // The USB names take places 0 to 24. The simulated CoaXPress camera is there without being added
  // and takes place 25.
  for (int i = 0; i < 25; ++i) mediaFoundation.add("Cam " + std::to_string(i));
  listCameras();
  ModalDriver driver;
  driver.on("CamChoise", [](QWidget* w) { w->close(); });
  CamChoise dialog;
  runChoice(dialog, driver);
  ASSERT_EQ(dialog.UserNameR.size(), 26u);  // the CoaXPress camera too
  EXPECT_EQ(dialog.UserNameR[24], "Cam 24");
  EXPECT_EQ(dialog.UserNameR[25], "C0");
}

TEST_F(ChoiceTest, RefreshRebuildsTheListsAndCountsAFailedKindZero) {
  threeKinds();
  listCameras();
  std::vector<std::string> after;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    // Both changes happen while the dialog is open, after its first fill, so the new rows can come
    // from the refresh alone.
    mediaFoundation.add("Cam B");
    gigeSet.inject("discovery", Fault::Fail);
    trigger(w, "обновитьToolStripMenuItem");
    after = rows(w);
    w->close();
  });
  CamChoise dialog;
  quietly([&] { runChoice(dialog, driver); });
  EXPECT_EQ(log, (Log{"gige list", "cxp list"}));
  EXPECT_EQ(cameraSetting.camerasGigE, 0);
  EXPECT_EQ(cameraSetting.camerasUSB, 2);
  EXPECT_EQ(cameraSetting.camerasCXP, 1);
  // The total is built from the new counts, 0 + 2 + 1, and no longer includes the two GigE cameras
  // listed before.
  EXPECT_EQ(cameraSetting.camerasTotal, 3);
  EXPECT_EQ(after, (std::vector<std::string>{"Cam A ID: 0 Type: USB Camera",
                                             "Cam B ID: 1 Type: USB Camera", kCxpRow}));
  // The failing discovery itself answers a failure, which the refresh counts 0.
  gigeSet.clearFaults();
  gigeSet.inject("discovery", Fault::Fail);
  int32_t answer = 0;
  quietly([&] { answer = LoadListGigECam(); });
  EXPECT_LT(answer, 0);
}

TEST_F(ChoiceTest, RefreshListsOnlyTheKindsSwitchedOn) {
  threeKinds();
  listCameras();
  // Switched off after the first listing had counted both kinds, so the refresh has to drop what
  // was there and not merely skip a search.
  GigE_Camera_enabled = false;
  CXP_Camera_enabled = false;
  std::vector<std::string> after;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    trigger(w, "обновитьСписокКамерToolStripMenuItem");
    after = rows(w);
    w->close();
  });
  CamChoise dialog;
  quietly([&] { runChoice(dialog, driver); });
  EXPECT_EQ(log, Log{});
  EXPECT_EQ(after, (std::vector<std::string>{"Cam A ID: 0 Type: USB Camera"}));
  EXPECT_EQ(cameraSetting.camerasTotal, 1);
}

TEST_F(ChoiceTest, RefreshInTheScannerModeListsUsbOnlyAndApplyStarts) {
  Kestrum = true;
  mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_0c45&pid_6300&mi_00#x");
  gigeCamera("G0");
  listCameras();
  // The counts left by the listing are cleared by hand, so that the total of 1 below cannot
  // include them.
  cameraSetting.camerasGigE = 0;
  cameraSetting.camerasCXP = 0;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            trigger(w, "обновитьСписокКамерToolStripMenuItem");
            EXPECT_EQ(rows(w), (std::vector<std::string>{"Kestrum ID: 0 Type: USB Camera"}));
            clickRow(w, 0);
          })
      .on("CamChoise", [&](QWidget* w) { press(w, "button1"); });
  CamChoise dialog;
  quietly([&] { runChoice(dialog, driver); });
  EXPECT_EQ(cameraSetting.camerasTotal, 1);
  EXPECT_EQ(ReloadAnswer, 1);
  // In this mode Apply goes on to start the camera, which accounts for the read after the open.
  // Outside it, choosing a USB camera ends with the open.
  EXPECT_TRUE(cameraSetting.streaming);
  // No GigE or CoaXPress list; the file, the initialisation, then the start's first frame.
  EXPECT_EQ(log, (Log{"LastCamera.yml Kestrum USB", "usb open 0", "usb read"}));
  // The mode is a global switch and is put back for the tests that follow.
  Kestrum = false;
}

// --- Naming ------------------------------------------------------------------------------

struct RenameCase {
  const char* what;
  int row;  // 0 GigE G0, 3 CoaXPress C0
  // What is put into the box, before the box's own limit of 15 characters cuts it.
  std::string typed;
  bool refuse;         // the camera refuses the write
  std::string write;   // the name write that reached the camera, empty for none
  Log calls;           // the camera calls of the apply and the refresh after it
  const char* chosen;  // ChoosenCamera after
  const char* box;     // the box's text after the apply, null when the dialog closed
  // Text that the output of the apply must contain; null leaves the output unchecked.
  const char* printed;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.what; }

class RenameTable : public ChoiceTest, public ::testing::WithParamInterface<RenameCase> {
 protected:
  // Name writes that reached a camera: GigE feature writes, CoaXPress string writes.
  Log nameWrites() const {
    // GigE writes come first, then CoaXPress ones. The prefix "DeviceUserID=" is 13 characters
    // long, so what follows it is the name. A CoaXPress call ends with the name after its last
    // blank, which is why the names in the table contain no blanks.
    Log out;
    for (const std::string& w : gigeSet.writes())
      if (w.rfind("DeviceUserID=", 0) == 0) out.push_back("gige " + w.substr(13));
    for (const std::string& call : cxpCalls("KYFG_SetCameraValueString"))
      out.push_back("cxp " + call.substr(call.rfind(' ') + 1));
    return out;
  }
};

TEST_P(RenameTable, WritesOrRefusesTheName) {
  const RenameCase& c = GetParam();
  threeKinds();
  listCameras();
  // Both kinds are made to refuse, whichever row is used, and this comes after the listing, so the
  // dialog opens with its normal rows.
  if (c.refuse) {
    gigeSet.device(0).features["DeviceUserID"].writable = false;
    sim.refuse_writes(kCxpCamera, "DeviceUserID", 1);
  }
  // The CoaXPress name writes are read back from the simulator's log, which must not hold calls
  // from before the dialog.
  sim.clear_log();
  // A null second argument queries the locale without changing it. The result is copied because a
  // later call may overwrite the returned buffer.
  std::string locale = std::setlocale(LC_ALL, nullptr);
  std::string boxText, loaded, out;
  std::vector<std::string> after;
  bool renameOpen = false;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, c.row); })
      .on("CamChoise", [&](QWidget* w) { trigger(w, "переименоватьToolStripMenuItem"); })
      .then([&] {
        // The naming dialog is a window of its own over the choice, so it is searched for by
        // object name among the visible top-level widgets.
        QWidget* naming = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == "CamChoiseRename" && top->isVisible()) naming = top;
        if (!naming) return false;
        auto* box = naming->findChild<QLineEdit*>("textBox1");
        loaded = box->text().toStdString();
        // What the user types replaces the loaded name.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        // insert() respects the box's length limit: of the 16 characters in "Line-Camera-0016" the
        // first 15 arrive, so the camera is given "Line-Camera-001".
        box->insert(QString::fromStdString(c.typed));  // an edit, as typing is
        testing::internal::CaptureStdout();
        QTest::mouseClick(naming->findChild<QPushButton*>("button1"), Qt::LeftButton);
        out = testing::internal::GetCapturedStdout();
        // Read while the dialog object still exists, whether the apply closed it or not: a
        // rejected name must have been replaced by the old one here, a refused one kept.
        boxText = box->text().toStdString();
        renameOpen = naming->isVisible();
        if (renameOpen) naming->close();
        return true;
      })
      .on("CamChoise", [&](QWidget* w) {
        after = rows(w);
        w->close();
      });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(loaded, c.row == 0 ? "G0" : "C0");
  EXPECT_EQ(nameWrites(), c.write.empty() ? Log{} : Log{c.write});
  EXPECT_EQ(log, c.calls);
  EXPECT_EQ(ChoosenCamera, c.chosen);
  // The table's box text doubles as the expected state: null means that the apply closed the
  // naming dialog.
  EXPECT_EQ(renameOpen, c.box != nullptr);
  if (c.box) {
    EXPECT_EQ(boxText, c.box);
  }
  if (c.printed) {
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
  // The CoaXPress camera is listed again under its new name.
  if (!c.box && c.row == 3) {
    ASSERT_EQ(after.size(), 4u);
    // rfind with position 0 tests for a prefix, here the new name and the opening of the
    // description behind it.
    EXPECT_EQ(after[3].rfind(c.typed + "  (", 0), 0u) << after[3];
  }
  // Naming a camera must leave the locale of the process as it found it.
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

// A written name costs one open and close, then the lists are rebuilt. A refused write logs the
// open and close without the lists.
const Log kGigERenamed = {"gige open 0", "gige close 0", "gige list", "cxp list"};
const Log kCxpRenamed = {"cxp open 0", "cxp close 0", "gige list", "cxp list"};

// "Камера1234" has 10 characters, so the box takes it, but 16 bytes, so it is refused before a
// camera is opened. With a refusing camera, the CoaXPress write still reaches the simulator and is
// logged, while the GigE write is stopped earlier. "nothing chosen" stands for a ChoosenCamera
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameTable,
    ::testing::Values(
        RenameCase{"15 bytes are written", 0, "Line-Camera-015", false, "gige Line-Camera-015",
                   kGigERenamed, "Line-Camera-015", nullptr, nullptr},
        RenameCase{"a CoaXPress row is named through its own kind", 3, "Frame", false, "cxp Frame",
                   kCxpRenamed, "Frame", nullptr, nullptr},
        RenameCase{"16 bytes are refused",
                   0,
                   "Камера1234",
                   false,
                   "",
                   {},
                   "nothing chosen",
                   "G0",
                   "Error: newDeviceUserID string length (16) is longer than MaxStringthLength "
                   "(15)\n"},
        RenameCase{"the box takes 15 characters", 0, "Line-Camera-0016", false,
                   "gige Line-Camera-001", kGigERenamed, "Line-Camera-001", nullptr, nullptr},
        RenameCase{"an empty name puts the old one back",
                   0,
                   "",
                   false,
                   "",
                   {},
                   "nothing chosen",
                   "G0",
                   nullptr},
        RenameCase{"a name the GigE camera refuses leaves the dialog open",
                   0,
                   "Frame",
                   true,
                   "",
                   {"gige open 0", "gige close 0"},
                   "nothing chosen",
                   "Frame",
                   nullptr},
        RenameCase{"a name the CoaXPress camera refuses leaves the dialog open",
                   3,
                   "Frame",
                   true,
                   "cxp Frame",
                   {"cxp open 0", "cxp close 0"},
                   "nothing chosen",
                   "Frame",
                   nullptr}));

TEST_F(ChoiceTest, RenamingACoaXPressRowWhileAGigECameraIsCurrent) {
  threeKinds();
  listCameras();
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 1;
  // Row 3 is the CoaXPress camera, after two GigE rows and one USB row.
  CameraChoiceEntry row = cameraChoiceEntries()[3];
  sim.clear_log();
  EXPECT_EQ(quietly([&] { EXPECT_EQ(renameChoiceCamera(row, "Frame"), CameraRename::Written); }),
            "");
  EXPECT_EQ(cxpCalls("KYFG_SetCameraValueString"),
            (Log{"KYFG_SetCameraValueString 16 DeviceUserID Frame"}));
  // The write follows the kind of the row and not the current camera: no GigE feature was written,
  // and the current type and index are as before.
  EXPECT_EQ(gigeSet.writes(), Log{});
  EXPECT_EQ(cameraSetting.cameraType, CameraType::GigE);
  EXPECT_EQ(cameraSetting.cameraIndex, 1);
}

TEST_F(ChoiceTest, NamesCountUtf8Bytes) {
  gigeCamera("G0");
  listCameras();
  CameraChoiceEntry row = cameraChoiceEntries()[0];
  testing::internal::CaptureStdout();
  // Six Cyrillic letters are 12 bytes.
  EXPECT_EQ(renameChoiceCamera(row, "Камера123"), CameraRename::Written);
  // Three digits bring the name to 15 bytes, the longest allowed; the fourth makes 16, although
  // that is just 10 characters.
  EXPECT_EQ(renameChoiceCamera(row, "Камера1234"), CameraRename::TooLong);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("string length (16)"), std::string::npos) << out;
  // The name that was too long did not reach the camera, so a single write is recorded.
  EXPECT_EQ(gigeSet.writes(), (Log{"DeviceUserID=Камера123"}));
}

TEST_F(ChoiceTest, TheSettingsFileMovesWithTheNameWhenTheNewOneIsFree) {
  sim.add_camera(0, 17, "C1", "SimCam 640", "Velk Sim", "SIM-0002");
  listCameras();
  std::vector<CameraChoiceEntry> entries = cameraChoiceEntries();
  ASSERT_EQ(entries.size(), 2u);
  // Settings files are found by camera name. Two belong to the listed cameras, and the third
  // already occupies a name that will be given later.
  data.write("C0_setting.yml", "old C0");
  data.write("C1_setting.yml", "old C1");
  data.write("Taken_setting.yml", "taken");

  EXPECT_EQ(renameChoiceCamera(entries[0], "Moved"), CameraRename::Written);
  EXPECT_EQ(data.read("Moved_setting.yml"), "old C0");
  EXPECT_FALSE(platform::fileExists(data.file("C0_setting.yml")));

  // The name is written all the same, but the move is skipped: both files keep their contents, so
  // the settings of another camera are not overwritten.
  EXPECT_EQ(renameChoiceCamera(entries[1], "Taken"), CameraRename::Written);
  EXPECT_EQ(data.read("Taken_setting.yml"), "taken");
  EXPECT_EQ(data.read("C1_setting.yml"), "old C1");

  // A name with a path separator moves nothing.
  EXPECT_EQ(renameChoiceCamera(entries[0], "up/Moved"), CameraRename::Written);
  EXPECT_EQ(data.read("Moved_setting.yml"), "old C0");

  // USB cameras get no new name.
  CameraChoiceEntry usbRow;
  // Filled in by hand, as the listing holds just the two CoaXPress cameras.
  usbRow.type = CameraType::USB;
  usbRow.index = 0;
  usbRow.name = "Cam";
  EXPECT_EQ(renameChoiceCamera(usbRow, "Other"), CameraRename::Refused);
}

// A driver whose old name is its failure answer (the real drivers refuse the write first).
TEST_F(ChoiceTest, AFailureAnswerForTheOldNameMovesNoFile) {
  FakeKindDriver failing;  // answers the failure byte for a camera it does not have
  camera::setKindDriver(CameraType::CoaXPress, &failing);
  // A copy of a registered driver with the write alone replaced by one that answers 0 for success.
  // The rename thus goes through although the old name could not be read.
  camera::PropertyDriver accepting = *camera::propertyDriver(2);
  accepting.setString = [](int32_t, CameraProperty, std::string) -> int32_t { return 0; };
  camera::setPropertyDriver(CameraType::CoaXPress, &accepting);
  // Named after the failure byte, so this is the file that would be moved if the failed answer
  // were taken for the camera's old name.
  data.write("\xFF_setting.yml", "odd");
  CameraChoiceEntry row;
  row.type = CameraType::CoaXPress;
  row.index = 0;
  EXPECT_EQ(renameChoiceCamera(row, "Fresh"), CameraRename::Written);
  EXPECT_FALSE(platform::fileExists(data.file("Fresh_setting.yml")));
  EXPECT_EQ(data.read("\xFF_setting.yml"), "odd");
  // Both registrations point at locals of this test and have to be replaced before those go out of
  // scope.
  camera::setPropertyDriver(CameraType::CoaXPress, nullptr);
  camera::setKindDriver(CameraType::CoaXPress, &cxpDriver);
}

}  // namespace
}  // namespace velk::test
