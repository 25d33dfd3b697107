// The USB camera settings dialog and the scanner device's exposure slider over the scripted
// capture, driven through their widgets offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTest>
#include <array>
#include <filesystem>
#include <opencv2/videoio.hpp>

#include "camera/camera_fixture.h"
#include "forms_fixture.h"
#include "ui/camera/usb_camera_dialogs.h"
#include "ui/qt/qt_dialogs.h"

namespace velk::test {
namespace {

namespace forms = platform::forms;
using ui::camera::FastSettingDataCameraUSB;
using ui::camera::SettingDataCameraUSB;

// The dialogs work on global settings, so the fixture gives each test the same camera state and
// puts back the probe flags, the pixel format and the search settings afterwards.
class UsbSettingsTest : public QtDialogTest {
 protected:
  UsbSettingsTest() : QtDialogTest(9) {}
  void SetUp() override {
    QtDialogTest::SetUp();
    // The order here must match the indexes that TearDown reads.
    saved_ = {SettingUSB_Exposit, SettingUSB_AutoExposit, SettingUSB_Gain, SettingUSB_Focus,
              SettingUSB_AutoFocus};
    savedFormat_ = PixelFormatCam;
    savedSearch_ = searchSetting;
    // The flags say which properties the camera accepted. All are on by default so that the
    // controls start enabled.
    SettingUSB_Exposit = SettingUSB_AutoExposit = SettingUSB_Gain = SettingUSB_Focus =
        SettingUSB_AutoFocus = true;
    CamSeting& c = cameraSetting;
    c.cameraType = CameraType::USB;
    c.cameraIndex = 2;
    c.opened = true;
    c.streaming = true;
    // The fraction shows how loading converts the value: the whole-number controls show -5, not
    // -6.
    c.Exposition = -5.7;
    c.USBAutoExposure = false;
    c.Gain = 4;
    c.USBAutofocus = false;
    // The stored focus is ten times the value on the controls, so 270 is shown as 27.
    c.USBfocusposition = 270;
    c.FrameRateOut = 30;
    c.WidthFrame = 640;
    c.HeightFrame = 480;
    CurrentCameraNameUSB = "Cam A";
    PixelFormatCam = "BGR8";
    searchSetting.QualityFrame = 10;
    ResolutionCam = {"640x480", "1280x720"};
    usb->acceptedSizes = {{640, 480}, {1280, 720}};
    // The capture is opened directly, as if the camera were already running. The record of
    // openings is then cleared, so that tests count just those the dialog makes.
    usb->open(2, 1400, {});
    usb->opens_.clear();
  }
  void TearDown() override {
    SettingUSB_Exposit = saved_[0];
    SettingUSB_AutoExposit = saved_[1];
    SettingUSB_Gain = saved_[2];
    SettingUSB_Focus = saved_[3];
    SettingUSB_AutoFocus = saved_[4];
    PixelFormatCam = savedFormat_;
    searchSetting = savedSearch_;
    QtDialogTest::TearDown();
  }

  // The cast is unchecked: the caller must name the Qt class that really stands behind the
  // control. Reading the widget itself shows what the user sees, not what the wrapper holds.
  template <class W = QWidget>
  static W* widget(forms::Control& c) {
    return static_cast<W*>(c.widget());
  }
  static double shown(forms::NumericUpDown& box) { return widget<QDoubleSpinBox>(box)->value(); }
  static int shown(forms::TrackBar& bar) { return widget<QSlider>(bar)->value(); }
  static void type(forms::NumericUpDown& box, const char* text) {
    auto* spin = widget<QDoubleSpinBox>(box);
    // The C locale makes the point the decimal sign; under a locale with a decimal comma "-7.25"
    // would be read differently.
    spin->setLocale(QLocale::c());
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    // Selecting the old text makes the typed text replace it, and Return then commits the value as
    // a user would.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  static void click(forms::CheckBox& box) { QTest::mouseClick(box.widget(), Qt::LeftButton); }

  std::array<bool, 5> saved_{};
  std::string savedFormat_;
  SearchParam savedSearch_;
};

TEST_F(UsbSettingsTest, LoadShowsTheCameraOverTheProbeFlagsWithoutWriting) {
  // One load, with the backend, what the capture reports, and what the controls should then show.
  struct Case {
    const char* what;
    int api;
    double cameraExposure;  // what the capture reports (DirectShow reads it)
    int exposure, focus;
    bool directShowCaption;
  };
  // 1400 is OpenCV's Media Foundation backend and 700 its DirectShow one. Under the first the
  // controls take the stored -5.7 and 270; under the second they take the camera's own exposure
  // and its focus 350, shown as 35. A reading of -13 is expected to appear as -3.
  for (const Case& k : {Case{"Media Foundation: the stored values", 1400, -9, -5, 27, false},
                        Case{"DirectShow reading -6", 700, -6, -6, 35, true},
                        Case{"DirectShow reading -13", 700, -13, -3, 35, true}}) {
    SCOPED_TRACE(k.what);
    USBCameraAPI = k.api;
    usb->values[cv::CAP_PROP_EXPOSURE] = k.cameraExposure;
    usb->values[cv::CAP_PROP_FOCUS] = 350;
    // Set again for each case, so that a case does not depend on what the earlier one left.
    cameraSetting.USBfocusposition = 270;
    // Cleared just before the form is built, so that the check for no writes covers the whole
    // load. Filling a control raises its change event, and that must not send the value back to
    // the camera.
    usb->writes.clear();
    SettingDataCameraUSB form;
    form.showModeless();
    EXPECT_EQ(shown(form.numericUpDown1), k.exposure);
    EXPECT_EQ(shown(form.trackBar2), k.exposure);
    EXPECT_EQ(shown(form.numericUpDown2), 4);
    EXPECT_EQ(shown(form.trackBar1), 4);
    EXPECT_EQ(shown(form.numericUpDown8), k.focus);
    EXPECT_EQ(shown(form.trackBar9), k.focus);
    EXPECT_EQ(shown(form.numericUpDown5), 30);
    EXPECT_EQ(form.label4.visible(), k.directShowCaption);
    EXPECT_EQ(widget<QComboBox>(form.comboBox1)->currentText().toStdString(), "640x480");
    EXPECT_TRUE(form.comboBox1.enabled());
    EXPECT_EQ(widget<QComboBox>(form.comboBox4)->currentText().toStdString(), "10 - Excellent");
    EXPECT_TRUE(form.radioButton1.checked());
    EXPECT_TRUE(form.numericUpDown1.enabled() && form.trackBar9.enabled());
    EXPECT_TRUE(form.loadTimeEnd);
    EXPECT_TRUE(usb->writes.empty()) << usb->writes.size() << " writes";
    form.close();
  }
}

TEST_F(UsbSettingsTest, LoadDisablesWhatTheCameraDidNotAccept) {
  SettingUSB_Exposit = SettingUSB_AutoExposit = SettingUSB_Gain = SettingUSB_Focus =
      SettingUSB_AutoFocus = false;
  // With a single resolution there is nothing to choose, so the list is disabled too.
  ResolutionCam = {"640x480"};
  cameraSetting.Exposition = -4;
  PixelFormatCam = "Mono8";
  searchSetting.QualityFrame = 7;
  SettingDataCameraUSB form;
  form.showModeless();
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &form.numericUpDown1, &form.trackBar2, &form.checkBox2, &form.numericUpDown2,
           &form.trackBar1, &form.numericUpDown8, &form.trackBar9, &form.checkBox1,
           &form.comboBox1})
    EXPECT_FALSE(c->enabled()) << c->name();
  // Still showing the stored values.
  EXPECT_EQ(shown(form.numericUpDown1), -4);
  EXPECT_EQ(shown(form.numericUpDown2), 4);
  EXPECT_EQ(shown(form.numericUpDown8), 27);
  EXPECT_TRUE(form.radioButton2.checked());
  // Quality 7 is listed as a bare number, while 10 carries a word after it.
  EXPECT_EQ(widget<QComboBox>(form.comboBox4)->currentText().toStdString(), "7");
  EXPECT_TRUE(usb->writes.empty());
  form.close();
}

TEST_F(UsbSettingsTest, AutomaticModesTickedDisableTheirControls) {
  // The probe flags are still on here, so the controls are disabled by the ticked automatic modes
  // alone.
  cameraSetting.USBAutoExposure = true;
  cameraSetting.USBAutofocus = true;
  SettingDataCameraUSB form;
  form.showModeless();
  EXPECT_TRUE(form.checkBox2.checked());
  EXPECT_FALSE(form.numericUpDown1.enabled() || form.trackBar2.enabled());
  EXPECT_TRUE(form.checkBox1.checked());
  EXPECT_FALSE(form.numericUpDown8.enabled() || form.trackBar9.enabled());
  EXPECT_TRUE(usb->writes.empty());
  form.close();
}

TEST_F(UsbSettingsTest, ValuesGoToTheCaptureAtOnce) {
  SettingDataCameraUSB form;
  form.showModeless();
  testing::internal::CaptureStdout();
  type(form.numericUpDown2, "4.6");
  // The gain goes out as a whole number, so 4.6 becomes 5 in the capture, in the settings and on
  // the slider alike.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_GAIN), std::vector<double>{5});
  EXPECT_EQ(cameraSetting.Gain, 5);
  EXPECT_EQ(shown(form.trackBar1), 5);

  type(form.numericUpDown8, "35");
  // The box counts in tenths of the camera's focus, so 35 is written as 350.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_FOCUS), std::vector<double>{350});
  EXPECT_EQ(cameraSetting.USBfocusposition, 350);

  type(form.numericUpDown1, "-7.25");
  // Exposure keeps its fraction on the way to the camera; the slider holds whole steps and shows
  // -7.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_EXPOSURE), std::vector<double>{-7.25});
  EXPECT_EQ(shown(form.trackBar2), -7);

  // A slider moves its box, and the box writes.
  QTest::keyClick(form.trackBar1.widget(), Qt::Key_Right);
  EXPECT_EQ(shown(form.numericUpDown2), 6);
  // One key step gives one write of 6. Slider and box update each other, and a second write here
  // would mean that the change had gone round again.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_GAIN), (std::vector<double>{5, 6}));

  // The output rate stays in the library.
  size_t before = usb->writes.size();
  type(form.numericUpDown5, "40");
  EXPECT_EQ(cameraSetting.FrameRateOut, 40);
  EXPECT_EQ(shown(form.trackBar5), 40);
  // The rate is a setting of the library, so changing it must not touch the capture.
  EXPECT_EQ(usb->writes.size(), before);
  std::string out = testing::internal::GetCapturedStdout();
  // Searched for and not compared whole, because the other changes made above may print as well.
  EXPECT_NE(out.find("set Gain: 5\nGain: 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("set Exposure: -7.25\nExposure: -7.25\n"), std::string::npos) << out;
  form.close();
}

TEST_F(UsbSettingsTest, AutomaticModesSwitchOnTheCapture) {
  cameraSetting.Exposition = -6;
  SettingDataCameraUSB form;
  form.showModeless();
  testing::internal::CaptureStdout();
  // The first click ticks the box and the second unticks it, so both directions are tested.
  click(form.checkBox2);
  EXPECT_TRUE(cameraSetting.USBAutoExposure);
  EXPECT_FALSE(form.numericUpDown1.enabled());
  click(form.checkBox2);
  EXPECT_FALSE(cameraSetting.USBAutoExposure);
  EXPECT_TRUE(form.numericUpDown1.enabled());
  click(form.checkBox1);
  EXPECT_FALSE(form.numericUpDown8.enabled());
  click(form.checkBox1);
  EXPECT_TRUE(form.numericUpDown8.enabled());
  // The whole list is compared, so order and extra writes count. Ticking exposure sends 3,
  // unticking sends 0.25 and then the stored -6, because the manual value has to be set again once
  // the automatic mode is off. Focus does the same with 1, 0 and 270.
  std::vector<std::pair<int, double>> want = {
      {cv::CAP_PROP_AUTO_EXPOSURE, 3.0}, {cv::CAP_PROP_AUTO_EXPOSURE, 0.25},
      {cv::CAP_PROP_EXPOSURE, -6},       {cv::CAP_PROP_AUTOFOCUS, 1},
      {cv::CAP_PROP_AUTOFOCUS, 0},       {cv::CAP_PROP_FOCUS, 270}};
  EXPECT_EQ(usb->writes, want);
  std::string out = testing::internal::GetCapturedStdout();
  // The manual values written back print nothing, and the autofocus lines carry the label AutoFPS.
  EXPECT_EQ(out, "AutoExposition: 3\nAutoExposition: 0.25\nAutoFPS: 1\nAutoFPS: 0\n");
  form.close();
}

TEST_F(UsbSettingsTest, CaptionPixelFormatAndQuality) {
  // The caption is visible under DirectShow, as the load test shows, and the driver's own settings
  // window that CAP_PROP_SETTINGS asks for belongs to that backend.
  USBCameraAPI = 700;
  SettingDataCameraUSB form;
  form.showModeless();
  QTest::mouseDClick(form.label4.widget(), Qt::LeftButton);
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_SETTINGS), std::vector<double>{1.0});
  QTest::mouseClick(form.radioButton2.widget(), Qt::LeftButton);
  EXPECT_EQ(PixelFormatCam, "Mono8");
  EXPECT_FALSE(form.radioButton1.checked());
  QTest::mouseClick(form.radioButton1.widget(), Qt::LeftButton);
  EXPECT_EQ(PixelFormatCam, "BGR8");
  auto* quality = widget<QComboBox>(form.comboBox4);
  quality->setCurrentIndex(5);
  // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it by
  // hand.
  emit quality->activated(5);
  EXPECT_EQ(searchSetting.QualityFrame, 5);
  // Quality 5 halves the 640 x 480 frame to 320 x 240.
  EXPECT_EQ(searchSetting.SizeQFrame, cv::Size(320, 240));
  form.close();
}

TEST_F(UsbSettingsTest, ResolutionChangeReopensTheCaptureAtTheNewSize) {
  for (bool scanner : {false, true}) {
    SCOPED_TRACE(scanner ? "scanner device mode" : "plain");
    Kestrum = scanner;
    // In the scanner mode the check moves the index to the scanner device.
    mediaFoundation.devices.clear();
    mediaFoundation.add("Other");
    mediaFoundation.add("Kestrum", "\\\\?\\usb#vid_eb1a&pid_299f#x");
    // Index 0 is the other device, so a move to index 1 shows that the scanner was looked up. In
    // plain mode the index must stay 0.
    cameraSetting.cameraIndex = 0;
    cameraSetting.WidthFrame = 640;
    cameraSetting.HeightFrame = 480;
    usb->size = {640, 480};
    // The scripted capture outlives the form, so its counters are reset for each round.
    usb->releases = 0;
    usb->writes.clear();
    SettingDataCameraUSB form;
    form.showModeless();
    testing::internal::CaptureStdout();
    auto* box = widget<QComboBox>(form.comboBox1);
    box->setCurrentIndex(1);
    emit box->activated(1);
    std::string out = testing::internal::GetCapturedStdout();
    // The old capture is released once and opened once, and streaming is on again afterwards. The
    // settings take the new size as well.
    EXPECT_EQ(usb->releases, 1);
    ASSERT_EQ(usb->opens_.size(), 1u);
    EXPECT_EQ(usb->opens_[0].index, scanner ? 1 : 0);
    EXPECT_EQ(usb->opens_[0].api, 1400);
    EXPECT_EQ(usb->size, std::make_pair(1280, 720));
    EXPECT_EQ(cameraSetting.WidthFrame, 1280);
    EXPECT_EQ(cameraSetting.HeightFrame, 720);
    EXPECT_TRUE(cameraSetting.streaming);
    EXPECT_EQ(out, "Resolution: 1280 x 720\n");
    form.close();
    usb->opens_.clear();
  }
  // The mode is a global that the fixture does not restore, so it is switched off here for the
  // tests that follow.
  Kestrum = false;
}

TEST_F(UsbSettingsTest, MalformedResolutionIsRefusedBeforeAnythingStops) {
  // The first entry is valid and is skipped by the loop. The others lack a height or a width, are
  // negative or zero, use a wrong separator or ask for an enormous width.
  ResolutionCam = {"640x480", "12x", "x480", "-640x480", "0x480", "640*480", "99999999x1"};
  for (int entry = 1; entry < static_cast<int>(ResolutionCam.size()); ++entry) {
    SCOPED_TRACE(ResolutionCam[static_cast<size_t>(entry)]);
    SettingDataCameraUSB form;
    form.showModeless();
    testing::internal::CaptureStdout();
    auto* box = widget<QComboBox>(form.comboBox1);
    box->setCurrentIndex(entry);
    emit box->activated(entry);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Resolution not valid: " + ResolutionCam[static_cast<size_t>(entry)] + "\n");
    // The text is checked before the capture is touched: nothing is released or opened, so a bad
    // entry costs the user no picture.
    EXPECT_EQ(usb->releases, 0);
    EXPECT_TRUE(usb->opens_.empty());
    EXPECT_TRUE(cameraSetting.streaming);
    EXPECT_EQ(cameraSetting.WidthFrame, 640);
    form.close();
  }
}

TEST_F(UsbSettingsTest, ClosingSavesTheSettingsFile) {
  SettingDataCameraUSB form;
  form.showModeless();
  type(form.numericUpDown2, "7");
  form.close();
  // The file name is built from the camera name that SetUp chose, and opening it for reading
  // proves that closing the form wrote it.
  cv::FileStorage saved(settingsFilePath("Cam A", ""), cv::FileStorage::READ);
  ASSERT_TRUE(saved.isOpened());
}

TEST_F(UsbSettingsTest, SettingOpensTheDialogOfTheMode) {
  // The plain dialog, modeless.
  Setting();
  QApplication::processEvents();
  bool plain = false;
  // Setting() hands back no form, so the dialog is looked for among the top-level windows by its
  // object name and closed there.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "SettingDataCameraUSB" && w->isVisible()) {
      plain = true;
      w->close();
    }
  EXPECT_TRUE(plain);
  // The scanner device's slider, modal: -4 writes -4 and closing saves.
  Kestrum = true;
  cameraSetting.Exposition = -6;
  ModalDriver driver;
  bool seen = false;
  // The modal dialog blocks Setting() until it closes, so the handler is registered first and must
  // close the window itself.
  driver.on("FastSettingDataCameraUSB", [&](QWidget* w) {
    auto* slider = w->findChild<QSlider*>("trackBar2");
    seen = slider && slider->value() == -6;
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    w->close();
  });
  Setting();
  Kestrum = false;
  EXPECT_TRUE(seen);
  EXPECT_TRUE(driver.done());
  // Two steps to the right from -6 give -5 and -4, each written as it happens; showing the dialog
  // adds no write of its own.
  EXPECT_EQ(usb->writesOf(cv::CAP_PROP_EXPOSURE), (std::vector<double>{-5, -4}));
  EXPECT_EQ(cameraSetting.Exposition, -4);
  EXPECT_TRUE(std::filesystem::exists(settingsFilePath("Cam A", "")));
}

TEST_F(UsbSettingsTest, FastDialogIgnoresAStoredValueOutsideItsRange) {
  // Far outside the slider's range of -8 to -4. The slider keeps a position within its range, and
  // the stored value must survive: writing the slider's position back would replace a setting the
  // user never changed.
  cameraSetting.Exposition = 20000;
  FastSettingDataCameraUSB form;
  form.showModeless();
  EXPECT_TRUE(form.trackBar2.enabled());
  EXPECT_TRUE(form.loadTimeEnd);
  EXPECT_TRUE(usb->writes.empty());
  EXPECT_EQ(cameraSetting.Exposition, 20000);
  EXPECT_GE(form.trackBar2.value(), -8);
  EXPECT_LE(form.trackBar2.value(), -4);
  form.close();
}

}  // namespace
}  // namespace velk::test
