// The camera choice and naming dialogs over faked cameras of every kind, driven offscreen.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <opencv2/core.hpp>
#include <set>
#include <stdexcept>

#include "camera/camera_fixture.h"
#include "camera/gige/gige_fixture.h"
#include "camera/property_driver.h"
#include "forms_fixture.h"
#include "ui/camera/camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

using ui::camera::CamChoise;

// GigE and CoaXPress cameras with their full descriptions.
class DescribedDriver : public FakeKindDriver {
 public:
  std::set<int> invalidNetwork;
  int throwsAt = -1;
  std::string getString(int32_t i, CameraProperty p) override {
    if (i == throwsAt && p == CameraProperty::DeviceUserID)
      throw std::runtime_error("listing failed");
    if (i < 0 || static_cast<size_t>(i) >= cameras.size()) return std::string(1, '\xFF');
    switch (p) {
      case CameraProperty::VendorName:
        return "Acme";
      case CameraProperty::ModelName:
        return "M" + std::to_string(i);
      case CameraProperty::SerialNumber:
        return "S" + std::to_string(i);
      case CameraProperty::IPConfigurationValid:
        return invalidNetwork.count(i) ? "NA" : "Valid";
      default:
        return FakeKindDriver::getString(i, p);
    }
  }
};

// The name setter of both kinds: records, answers, and renames the fake camera.
DescribedDriver* namedGigE = nullptr;
DescribedDriver* namedCxp = nullptr;
std::vector<std::string> nameWrites;
int32_t nameAnswer = 0;

int32_t writeName(DescribedDriver* d, int32_t i, CameraProperty p, const std::string& v) {
  nameWrites.push_back(std::to_string(i) + " " + std::to_string(static_cast<int>(p)) + " " + v);
  if (nameAnswer == 0 && i >= 0 && static_cast<size_t>(i) < d->cameras.size())
    d->cameras[static_cast<size_t>(i)].name = v;
  return nameAnswer;
}
int32_t writeGigEName(int32_t i, CameraProperty p, std::string v) {
  return writeName(namedGigE, i, p, v);
}
int32_t writeCxpName(int32_t i, CameraProperty p, std::string v) {
  return writeName(namedCxp, i, p, v);
}

class ChoiceTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    offscreenApplication();
    camera::setKindDriver(CameraType::GigE, &gigeRows);
    camera::setKindDriver(CameraType::CoaXPress, &cxpRows);
    namedGigE = &gigeRows;
    namedCxp = &cxpRows;
    nameWrites.clear();
    nameAnswer = 0;
    gigeTable = *camera::propertyDriver(static_cast<int32_t>(CameraType::GigE));
    gigeTable.setString = writeGigEName;
    cxpTable = *camera::propertyDriver(static_cast<int32_t>(CameraType::CoaXPress));
    cxpTable.setString = writeCxpName;
    camera::setPropertyDriver(CameraType::GigE, &gigeTable);
    camera::setPropertyDriver(CameraType::CoaXPress, &cxpTable);
    ui::setDialogService(ui::qt::qtDialogService());
    savedLanguage = LocalID.load();
    LocalID = 25;
    ChoosenCamera = "nothing chosen";
    ReloadAnswer = 0;
  }
  void TearDown() override {
    camera::setPropertyDriver(CameraType::GigE, nullptr);
    camera::setPropertyDriver(CameraType::CoaXPress, nullptr);
    LocalID = savedLanguage;
    CameraTest::TearDown();
  }

  // Three kinds: GigE G0 (valid), G1; USB "Cam A"; CoaXPress C0.
  void threeKinds() {
    gigeRows.cameras = {{"G0", "", "10.0.0.7"}, {"G1", "", "10.0.0.8"}};
    mediaFoundation.add("Cam A");
    cxpRows.cameras = {{"C0", ""}};
  }
  // Lists the cameras as ReloadListCam does before it shows the dialog.
  void listCameras() { rebuildCameraLists(false); }

  static QListWidget* list(QWidget* w) { return w->findChild<QListWidget*>("Spisok"); }
  static std::vector<std::string> rows(QWidget* w) {
    std::vector<std::string> texts;
    for (int i = 0; i < list(w)->count(); ++i)
      texts.push_back(list(w)->item(i)->text().toStdString());
    return texts;
  }
  static void press(QWidget* w, const char* button) {
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
  }
  static bool enabled(QWidget* w, const char* name) {
    if (auto* b = w->findChild<QPushButton*>(name)) return b->isEnabled();
    return w->findChild<QAction*>(name)->isEnabled();
  }
  static void trigger(QWidget* w, const char* item) { w->findChild<QAction*>(item)->trigger(); }
  static QPoint rowAt(QWidget* w, int row) {
    return list(w)->visualItemRect(list(w)->item(row)).center();
  }
  static void clickRow(QWidget* w, int row) {
    QTest::mouseClick(list(w)->viewport(), Qt::LeftButton, {}, rowAt(w, row));
  }
  static void doubleClickRow(QWidget* w, int row) {
    QTest::mouseDClick(list(w)->viewport(), Qt::LeftButton, {}, rowAt(w, row));
  }
  // The three enabling states: Apply, rename, properties.
  static std::string enabling(QWidget* w) {
    return std::string(enabled(w, "button1") ? "A" : "-") +
           (enabled(w, "переименоватьToolStripMenuItem") ? "R" : "-") +
           (enabled(w, "свойстваToolStripMenuItem") ? "P" : "-");
  }

  // Runs the choice dialog modal; `driver` has the steps queued first.
  void runChoice(CamChoise& dialog, ModalDriver& driver) {
    dialog.showModal();
    EXPECT_TRUE(driver.done()) << "steps left when the dialog closed";
  }

  DescribedDriver gigeRows, cxpRows;
  camera::PropertyDriver gigeTable{}, cxpTable{};
  int32_t savedLanguage = 0;
};

TEST_F(ChoiceTest, RowTextsInBothLanguagesWithTheirMarks) {
  threeKinds();
  gigeRows.cameras[1].access = "NA";
  gigeRows.invalidNetwork = {1};
  listCameras();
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
        "G0  (Acme M0 ID:S0)",
        language == 9 ? "G1  (Acme M1 ID:S1) - Camera is busy! - Wrong network settings"
                      : "G1  (Acme M1 ID:S1) - Камера занята! - Неверные настройки сети",
        "Cam A ID: 0 Type: USB Camera", "C0  (Acme M0 ID:S0)"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(title, language == 9 ? "Camera choice" : "Выбор камеры");
  }
  EXPECT_TRUE(ui::camera::isCameraReady[0]);
  EXPECT_FALSE(ui::camera::isCameraReady[1]);
  EXPECT_FALSE(ui::camera::isCameraIpValid[1]);
}

struct Preselection {
  const char* what;
  const char* remembered;
  int selected;
  std::string enabling;  // Apply, rename, properties
  CameraType type;
  int32_t index;
};

void PrintTo(const Preselection& c, std::ostream* os) { *os << c.what; }

class PreselectionTable : public ChoiceTest, public ::testing::WithParamInterface<Preselection> {};

TEST_P(PreselectionTable, SelectsTheRememberedRowAndEnablesByKind) {
  const Preselection& c = GetParam();
  threeKinds();
  gigeRows.cameras.push_back({"Busy", "NA"});
  gigeRows.cameras.push_back({"Lost", ""});
  gigeRows.invalidNetwork = {3};
  listCameras();
  ChoosenCamera = c.remembered;
  cameraSetting.cameraType = static_cast<CameraType>(7);
  int selected = -2;
  std::string states;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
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
  if (c.selected >= 0) {
    EXPECT_EQ(cameraSetting.cameraType, c.type);
  }
  EXPECT_EQ(ReloadAnswer, 2) << "closing answers cancelled";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreselectionTable,
    ::testing::Values(Preselection{"no listed name", "Nobody", -1, "---", CameraType::USB, -1},
                      Preselection{"GigE", "G1", 1, "ARP", CameraType::GigE, 1},
                      Preselection{"busy GigE", "Busy", 2, "---", CameraType::GigE, 2},
                      Preselection{"GigE with wrong network settings", "Lost", 3, "--P",
                                   CameraType::GigE, -1},
                      Preselection{"USB", "Cam A", 4, "A--", CameraType::USB, 0},
                      Preselection{"CoaXPress", "C0", 5, "AR-", CameraType::CoaXPress, 0}));

TEST_F(ChoiceTest, ARowClickEnablesByKindAndChangesNoSetting) {
  threeKinds();
  gigeRows.cameras[1].access = "NA";
  listCameras();
  std::vector<std::string> states;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            states.push_back(enabling(w));
            clickRow(w, 0);
          })
      .on("CamChoise",
          [&](QWidget* w) {
            states.push_back(enabling(w));
            clickRow(w, 1);
          })
      .on("CamChoise",
          [&](QWidget* w) {
            states.push_back(enabling(w));
            clickRow(w, 2);
          })
      .on("CamChoise",
          [&](QWidget* w) {
            states.push_back(enabling(w));
            clickRow(w, 3);
          })
      .on("CamChoise", [&](QWidget* w) {
        states.push_back(enabling(w));
        w->close();
      });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(states, (std::vector<std::string>{"---", "ARP", "---", "A--", "AR-"}));
  EXPECT_EQ(cameraSetting.cameraIndex, -1);
}

struct ApplyCase {
  const char* what;
  int row;
  CameraType type;
  int32_t index;
  const char* name;
  const char* interface;
  bool kestrum;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.what; }

class ApplyTable : public ChoiceTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTable, MakesTheRowCurrentAndRemembersIt) {
  const ApplyCase& c = GetParam();
  threeKinds();
  ChoosenCamera = "nothing chosen";
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, c.row); }).on("CamChoise", [&](QWidget* w) {
    press(w, "button1");
  });
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::CameraChosenByUser) << c.what;
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(cameraSetting.cameraType, c.type);
  EXPECT_EQ(cameraSetting.cameraIndex, c.index);
  EXPECT_EQ(ChoosenCamera, c.name);
  EXPECT_EQ(ChoosenInterface, c.interface);
  // Keys in their order.
  EXPECT_LT(data.read("LastCamera.yml").find("Camera Name"),
            data.read("LastCamera.yml").find("Interface"));
  cv::FileStorage file(data.file("LastCamera.yml"), cv::FileStorage::READ);
  EXPECT_EQ(file["Camera Name"].string(), c.name);
  EXPECT_EQ(file["Interface"].string(), c.interface);
  if (c.type == CameraType::USB) {
    EXPECT_EQ(CurrentCameraNameUSB, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApplyTable,
    ::testing::Values(ApplyCase{"GigE", 1, CameraType::GigE, 1, "G1", "id_10.0.0.8", false},
                      ApplyCase{"USB", 2, CameraType::USB, 0, "Cam A", "USB", false},
                      ApplyCase{"CoaXPress", 3, CameraType::CoaXPress, 0, "C0", "CoaXPress",
                                false}));

TEST_F(ChoiceTest, ApplyStopsThenInitialisesTheChosenCamera) {
  threeKinds();
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { doubleClickRow(w, 0); });
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::CameraChosenByUser);
  // The stop of the reload's start, then the apply's StopCam and initialisation of camera 0.
  std::vector<std::string> calls(gigeRows.calls.begin(), gigeRows.calls.end());
  ASSERT_GE(calls.size(), 3u);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open 0"), calls.end());
  EXPECT_EQ(cameraSetting.cameraIndex, 0);
}

TEST_F(ChoiceTest, CancelReinitialisesThePreviousCameraAndCloseAnswersCancelled) {
  threeKinds();
  listCameras();
  cameraSetting.cameraType = CameraType::GigE;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    cameraSetting.cameraIndex = 1;  // the camera current before the dialog
    press(w, "button2");
  });
  ReloadAnswer = 0;
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(ReloadAnswer, 2);
  EXPECT_NE(std::find(gigeRows.calls.begin(), gigeRows.calls.end(), "open 1"),
            gigeRows.calls.end());
  EXPECT_FALSE(data.read("LastCamera.yml").size() > 0);

  ModalDriver closing;
  closing.on("CamChoise", [](QWidget* w) { w->close(); });
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::ChoiceCancelled);
}

TEST_F(ChoiceTest, CameraMissedLeavesTheDialogOpenAndNothingChosen) {
  threeKinds();
  ModalDriver driver;
  std::string out;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, 0); })
      .on("CamChoise",
          [&](QWidget* w) {
            gigeRows.invalidNetwork = {0};
            testing::internal::CaptureStdout();
            press(w, "button1");
            out = testing::internal::GetCapturedStdout();
          })
      .on("CamChoise", [&](QWidget* w) { press(w, "button2"); });
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::ChoiceCancelled);
  EXPECT_NE(out.find("Camera missed\n"), std::string::npos) << out;
  EXPECT_EQ(data.read("LastCamera.yml"), "");
}

TEST_F(ChoiceTest, BusyRowByDoubleClickShowsTheBoxAndChoosesNothing) {
  threeKinds();
  gigeRows.cameras[1].access = "NA";
  std::string caption, text;
  bool stillOpen = false;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { doubleClickRow(w, 1); })
      .on("MessageBox",
          [&](QWidget* box) {
            caption = box->windowTitle().toStdString();
            text = static_cast<QMessageBox*>(box)->text().toStdString();
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
          })
      .on("CamChoise", [&](QWidget* w) {
        stillOpen = true;
        press(w, "button2");
      });
  EXPECT_EQ(ReloadListCam(true, false), ReturnCode::ChoiceCancelled);
  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(text, "Connection failed. Camera is already busy");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(data.read("LastCamera.yml"), "");
}

TEST_F(ChoiceTest, ARowLeftOutShiftsNoLaterRowOntoAnotherCamera) {
  threeKinds();
  gigeRows.throwsAt = 0;
  listCameras();
  std::vector<std::string> shown;
  std::string out;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            shown = rows(w);
            clickRow(w, 0);
          })
      .on("CamChoise", [&](QWidget* w) { press(w, "button1"); });
  testing::internal::CaptureStdout();
  CamChoise dialog;
  runChoice(dialog, driver);
  out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "G1  (Acme M1 ID:S1)");
  EXPECT_NE(out.find("listing failed\n"), std::string::npos);
  EXPECT_EQ(cameraSetting.cameraType, CameraType::GigE);
  EXPECT_EQ(cameraSetting.cameraIndex, 1);
  EXPECT_EQ(ChoosenCamera, "G1");
}

TEST_F(ChoiceTest, PropertiesOpenTheNetworkDialogOwnedByTheChoice) {
  threeKinds();
  listCameras();
  std::string out;
  bool owned = false;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, 0); }).on("CamChoise", [&](QWidget* w) {
    testing::internal::CaptureStdout();
    trigger(w, "свойстваToolStripMenuItem");
    out = testing::internal::GetCapturedStdout();
    QWidget* network = w->findChild<QWidget*>("CamChoiseFeatures");
    owned = network && network->isVisible();
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_TRUE(owned);
  EXPECT_EQ(out.find("No dialog is available"), std::string::npos) << out;
}

TEST_F(ChoiceTest, UserNameRHoldsANamePerRow) {
  for (int i = 0; i < 25; ++i) mediaFoundation.add("Cam " + std::to_string(i));
  listCameras();
  ModalDriver driver;
  driver.on("CamChoise", [](QWidget* w) { w->close(); });
  CamChoise dialog;
  runChoice(dialog, driver);
  ASSERT_EQ(dialog.UserNameR.size(), 25u);
  EXPECT_EQ(dialog.UserNameR[24], "Cam 24");
}

TEST_F(ChoiceTest, RefreshRebuildsTheListsAndCountsAFailedKindZero) {
  threeKinds();
  listCameras();
  std::vector<std::string> after;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    mediaFoundation.add("Cam B");
    gigeRows.listAnswer = -1;
    trigger(w, "обновитьToolStripMenuItem");
    after = rows(w);
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(cameraSetting.camerasGigE, 0);
  EXPECT_EQ(cameraSetting.camerasUSB, 2);
  EXPECT_EQ(cameraSetting.camerasTotal, 3);
  EXPECT_EQ(after,
            (std::vector<std::string>{"Cam A ID: 0 Type: USB Camera",
                                      "Cam B ID: 1 Type: USB Camera", "C0  (Acme M0 ID:S0)"}));
}

TEST_F(ChoiceTest, RefreshInTheScannerModeListsUsbOnlyAndApplyStarts) {
  Kestrum = true;
  mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_0c45&pid_6300&mi_00#x");
  gigeRows.cameras = {{"G0", ""}};
  listCameras();
  cameraSetting.camerasGigE = 0;
  ModalDriver driver;
  driver
      .on("CamChoise",
          [&](QWidget* w) {
            trigger(w, "обновитьСписокКамерToolStripMenuItem");
            EXPECT_EQ(rows(w).size(), 1u);
            clickRow(w, 0);
          })
      .on("CamChoise", [&](QWidget* w) { press(w, "button1"); });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(cameraSetting.camerasTotal, 1);
  EXPECT_EQ(ReloadAnswer, 1);
  EXPECT_TRUE(cameraSetting.streaming);
  Kestrum = false;
}

// --- Naming ------------------------------------------------------------------------------

struct RenameCase {
  const char* what;
  int row;  // 0 GigE G0, 3 CoaXPress C0
  std::string typed;
  int32_t answer;      // of the name setter
  std::string write;   // the setter's record, empty for none
  const char* chosen;  // ChoosenCamera after
  const char* box;     // the box's text after the apply, null when the dialog closed
  const char* printed;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.what; }

class RenameTable : public ChoiceTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTable, WritesOrRefusesTheName) {
  const RenameCase& c = GetParam();
  threeKinds();
  listCameras();
  nameAnswer = c.answer;
  std::string locale = std::setlocale(LC_ALL, nullptr);
  std::string boxText, loaded, out;
  bool renameOpen = false;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) { clickRow(w, c.row); })
      .on("CamChoise", [&](QWidget* w) { trigger(w, "переименоватьToolStripMenuItem"); })
      .then([&] {
        QWidget* naming = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == "CamChoiseRename" && top->isVisible()) naming = top;
        if (!naming) return false;
        auto* box = naming->findChild<QLineEdit*>("textBox1");
        loaded = box->text().toStdString();
        // What the user types replaces the loaded name.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        box->insert(QString::fromStdString(c.typed));  // an edit, as typing is
        testing::internal::CaptureStdout();
        QTest::mouseClick(naming->findChild<QPushButton*>("button1"), Qt::LeftButton);
        out = testing::internal::GetCapturedStdout();
        boxText = box->text().toStdString();
        renameOpen = naming->isVisible();
        return true;
      })
      .on("CamChoise", [&](QWidget* w) { w->close(); });
  CamChoise dialog;
  runChoice(dialog, driver);
  EXPECT_EQ(loaded, c.row == 0 ? "G0" : "C0");
  EXPECT_EQ(nameWrites,
            c.write.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.write});
  EXPECT_EQ(ChoosenCamera, c.chosen);
  EXPECT_EQ(renameOpen, c.box != nullptr);
  if (c.box) {
    EXPECT_EQ(boxText, c.box);
  }
  if (c.printed) {
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RenameTable,
    ::testing::Values(
        RenameCase{"15 bytes are written", 0, "Line-Camera-015", 0, "0 21 Line-Camera-015",
                   "Line-Camera-015", nullptr, nullptr},
        RenameCase{"a CoaXPress row is named through its own kind", 3, "Frame", 0, "0 21 Frame",
                   "Frame", nullptr, nullptr},
        RenameCase{"16 bytes are refused", 0, "Камера1234", 0, "", "nothing chosen", "G0",
                   "Error: newDeviceUserID string length (16) is longer than MaxStringthLength "
                   "(15)\n"},
        RenameCase{"the box takes 15 characters", 0, "Line-Camera-0016", 0, "0 21 Line-Camera-001",
                   "Line-Camera-001", nullptr, nullptr},
        RenameCase{"an empty name puts the old one back", 0, "", 0, "", "nothing chosen", "G0",
                   nullptr},
        RenameCase{"a name the camera refuses leaves the dialog open", 3, "Frame", 1, "0 21 Frame",
                   "nothing chosen", "Frame", nullptr}));

TEST_F(ChoiceTest, NamesCountUtf8Bytes) {
  gigeRows.cameras = {{"G0", ""}};
  listCameras();
  CameraChoiceEntry row = cameraChoiceEntries()[0];
  testing::internal::CaptureStdout();
  // Six Cyrillic letters are 12 bytes.
  EXPECT_EQ(renameChoiceCamera(row, "Камера123"), CameraRename::Written);
  EXPECT_EQ(renameChoiceCamera(row, "Камера1234"), CameraRename::TooLong);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("string length (16)"), std::string::npos) << out;
}

TEST_F(ChoiceTest, TheSettingsFileMovesWithTheNameWhenTheNewOneIsFree) {
  cxpRows.cameras = {{"C0", ""}, {"C1", ""}, {std::string(1, '\xFF'), ""}};
  listCameras();
  std::vector<CameraChoiceEntry> entries = cameraChoiceEntries();
  data.write("C0_setting.yml", "old C0");
  data.write("C1_setting.yml", "old C1");
  data.write("Taken_setting.yml", "taken");

  EXPECT_EQ(renameChoiceCamera(entries[0], "Moved"), CameraRename::Written);
  EXPECT_EQ(data.read("Moved_setting.yml"), "old C0");
  EXPECT_FALSE(platform::fileExists(data.file("C0_setting.yml")));

  EXPECT_EQ(renameChoiceCamera(entries[1], "Taken"), CameraRename::Written);
  EXPECT_EQ(data.read("Taken_setting.yml"), "taken");
  EXPECT_EQ(data.read("C1_setting.yml"), "old C1");

  // A camera that answered the failure byte for its old name moves no file.
  data.write("\xFF_setting.yml", "odd");
  EXPECT_EQ(renameChoiceCamera(entries[2], "Fresh"), CameraRename::Written);
  EXPECT_FALSE(platform::fileExists(data.file("Fresh_setting.yml")));

  // A name with a path separator moves nothing either.
  EXPECT_EQ(renameChoiceCamera(entries[0], "up/Moved"), CameraRename::Written);
  EXPECT_EQ(data.read("Moved_setting.yml"), "old C0");

  // USB cameras get no new name.
  CameraChoiceEntry usbRow;
  usbRow.type = CameraType::USB;
  usbRow.index = 0;
  usbRow.name = "Cam";
  EXPECT_EQ(renameChoiceCamera(usbRow, "Other"), CameraRename::Refused);
}

// The rows and a rename through the GigE driver itself, over the in-memory camera set.
TEST_F(ChoiceTest, RowsAndNamesOverTheInMemoryGigESet) {
  MemoryCameraSet set;
  MemoryDevice& free = set.add("Line A");
  free.features["DeviceUserID"] = MemoryFeature{MemoryFeature::Kind::String};
  free.features["DeviceUserID"].text = "Line A";
  set.add("Line B").heldBy = platform::genicam::AccessPermission::Exclusive;
  set.add("Line C").ipState = "NA";
  camera::setKindDriver(CameraType::GigE, nullptr);
  camera::setPropertyDriver(CameraType::GigE, nullptr);
  LocalID = 9;
  testing::internal::CaptureStdout();
  listCameras();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(cameraSetting.camerasGigE, 3);
  std::vector<std::string> shown;
  ModalDriver driver;
  driver.on("CamChoise", [&](QWidget* w) {
    shown = rows(w);
    w->close();
  });
  CamChoise dialog;
  runChoice(dialog, driver);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].rfind("Line A  (Memory MemCam ID:", 0), 0u) << shown[0];
  EXPECT_NE(shown[1].find(") - Camera is busy!"), std::string::npos) << shown[1];
  EXPECT_NE(shown[2].find(") - Wrong network settings"), std::string::npos) << shown[2];

  EXPECT_EQ(renameChoiceCamera(cameraChoiceEntries()[0], "Line Z"), CameraRename::Written);
  std::vector<std::string> writes = set.writes();
  EXPECT_NE(std::find(writes.begin(), writes.end(), "DeviceUserID=Line Z"), writes.end());
  EXPECT_EQ(ChoosenCamera, "Line Z");
  resetGigEDriver();
}

}  // namespace
}  // namespace velk::test
