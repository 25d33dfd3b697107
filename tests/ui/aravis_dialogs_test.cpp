// The GigE network and settings dialogs over Aravis with the simulated camera on 127.0.0.1:
// "Set" writes the persistent address, a forced address the camera does not take is reported,
// and the settings dialog offers what the simulated camera has.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "api/velk_camera.h"
#include "camera/aravis/aravis_fixture.h"
#include "camera/camera.h"
#include "camera/gige/gige.h"
#include "core/core.h"
#include "forms_fixture.h"
#include "platform/genicam/gvcp.h"
#include "support/temp_folder.h"
#include "ui/camera/gige_network_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

using P = CameraProperty;
using ui::camera::CamChoise;
using ui::camera::CamChoiseFeatures;

// The Aravis suite's fixture, plus the Qt service and the choice dialog over the fake.
class AravisDialogTest : public AravisTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.running()) << fake.error();
    AravisTest::SetUp();
    offscreenApplication();
    cameraSetting.streaming = false;
    LocalID = 9;
    ui::setDialogService(ui::qt::qtDialogService());
    ChoosenCamera = "";
    testing::internal::CaptureStdout();
    rebuildCameraLists(false);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    QApplication::processEvents();
    QApplication::processEvents();
    ui::setDialogService(nullptr);
    testing::internal::CaptureStdout();
    AravisTest::TearDown();
    testing::internal::GetCapturedStdout();
  }
  // The list index of the fake as the dialogs list it; -1 when it is not listed.
  int32_t fakeIndex() {
    for (int32_t i = 0; i < cameraSetting.camerasGigE; ++i)
      if (GetGigECameraSettingString(i, P::SerialNumber) == fake.serial()) return i;
    return -1;
  }
  // The choice shown with the fake's row selected.
  void chooseFake() {
    choice = std::make_unique<CamChoise>();
    testing::internal::CaptureStdout();
    choice->showModeless();
    testing::internal::GetCapturedStdout();
    const int32_t index = fakeIndex();
    ASSERT_GE(index, 0);
    choice->Spisok.setSelectedIndex(index);  // GigE rows come first, in list order
  }

  FakeGvCamera fake;
  std::unique_ptr<CamChoise> choice;
};

TEST_F(AravisDialogTest, SetWritesThePersistentAddress) {
  ASSERT_NO_FATAL_FAILURE(chooseFake());
  testing::internal::CaptureStdout();
  ui::qt::openOwnedDialog("CamChoiseFeatures", choice.get());
  testing::internal::GetCapturedStdout();
  QWidget* w = choice->dialog()->findChild<QWidget*>("CamChoiseFeatures");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->findChild<QWidget*>("button1")->isEnabled());
  auto* persistent = w->findChild<QCheckBox*>("checkBox3");
  if (!persistent->isChecked()) QTest::mouseClick(persistent, Qt::LeftButton);
  const char* octets[] = {"10", "1", "2", "33", "255", "255", "255", "0"};
  for (int i = 0; i < 8; ++i) {
    auto* box = w->findChild<QLineEdit*>(("textBox" + std::to_string(i + 1)).c_str());
    ASSERT_TRUE(box->isEnabled()) << i;
    box->selectAll();
    QTest::keyClicks(box, octets[i]);
  }
  ModalDriver driver;
  std::string caption;
  driver.on("MessageBox", [&](QWidget* box) {
    caption = box->windowTitle().toStdString();
    static_cast<QMessageBox*>(box)->accept();
  });
  testing::internal::CaptureStdout();
  QTest::mouseClick(w->findChild<QWidget*>("button1"), Qt::LeftButton);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(caption, "Changes accepted");
  const int32_t index = fakeIndex();
  ASSERT_GE(index, 0);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentIPAddress),
            (((10LL * 256 + 1) * 256 + 2) * 256) + 33);
  EXPECT_EQ(GetGigECameraSettingLongLong(index, P::GevPersistentSubnetMask), 0xFFFFFF00LL);
  QApplication::processEvents();
  EXPECT_EQ(choice->dialog()->findChild<QWidget*>("CamChoiseFeatures"), nullptr);
}

// The simulated camera does not answer the forced-IP command: the dialog says so and stays.
TEST_F(AravisDialogTest, AForcedAddressTheCameraDoesNotTakeIsReported) {
  ASSERT_NO_FATAL_FAILURE(chooseFake());
  auto made = std::make_unique<CamChoiseFeatures>(*choice);
  CamChoiseFeatures* network = made.get();
  made->setOwner(choice.get());
  testing::internal::CaptureStdout();
  platform::forms::showKept(std::move(made));
  testing::internal::GetCapturedStdout();
  // Loopback has no broadcast: the command goes to the camera's own control port.
  platform::genicam::aravis::setForceIpDestination(0x7F000001, 3956);
  ModalDriver driver;
  std::string caption;
  driver.on("MessageBox", [&](QWidget* box) {
    caption = box->windowTitle().toStdString();
    static_cast<QMessageBox*>(box)->accept();
  });
  testing::internal::CaptureStdout();
  network->ForceIPUsual();
  network->ForceIPNow();
  std::string out = testing::internal::GetCapturedStdout();
  platform::genicam::aravis::setForceIpDestination(0, 0);
  EXPECT_NE(out.find("          Start of Force IP ... \n"
                     "Force IP: the camera did not answer\n"
                     "          End of Force IP\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(caption, "Error");
  EXPECT_TRUE(network->isOpen());
  EXPECT_TRUE(network->button2.enabled());
  // The camera kept its address.
  const int32_t index = fakeIndex();
  ASSERT_GE(index, 0);
  EXPECT_EQ(GetGigECameraSettingString(index, P::IPAddress), "127.0.0.1");
}

TEST_F(AravisDialogTest, SettingOffersTheSizeButNotExposureOrGain) {
  const int32_t index = fakeIndex();
  ASSERT_GE(index, 0);
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = index;
  testing::internal::CaptureStdout();
  ASSERT_EQ(OpenGigECamera(index), 0);
  cameraSetting.opened = true;
  EXPECT_EQ(Setting(), ReturnCode::Ok);
  testing::internal::GetCapturedStdout();
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "SettingDataCamera" && w->isVisible()) window = w;
  ASSERT_NE(window, nullptr);
  auto on = [window](const char* name) { return window->findChild<QWidget*>(name)->isEnabled(); };
  EXPECT_TRUE(on("numericUpDown3") && on("trackBar3"));
  EXPECT_TRUE(on("numericUpDown4") && on("trackBar4"));
  EXPECT_FALSE(on("numericUpDown1") || on("trackBar2"));
  EXPECT_FALSE(on("numericUpDown2") || on("trackBar1"));
  EXPECT_TRUE(window->findChild<QWidget*>("AutoE")->isHidden());
  testing::internal::CaptureStdout();
  window->close();
  QApplication::processEvents();
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace velk::test
