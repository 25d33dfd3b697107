// The acquisition settings dialog over the in-memory GigE set and the simulated CoaXPress
// grabber: a case per load block, the writes of the load, the handlers' edge cases and the
// closing.

// clang-format off
// Before any Qt header: Qt's "emit" keyword would rewrite the simulator's control call.
#include "support/cxp_simulator.h"
// clang-format on

#include "ui/camera/setting_data_camera.h"

#include <QDoubleSpinBox>
#include <QTest>

#include "api/velk_camera.h"
#include "camera/coaxpress/cxp_driver.h"
#include "gige_dialogs_fixture.h"

namespace velk::test {
namespace {

using ui::camera::SettingDataCamera;
namespace forms = platform::forms;

// Compares three views of a camera setting: the dialog's control, the shared record and the log of
// driver writes. SetUp fills the record, a test adjusts the camera or the record, and load() opens
// the camera, clears the log and shows the dialog. Tests of the handlers clear the log again
// before they act, so that it holds the writes of one action. The table runs one load per case,
// and the CoaXPress fixture swaps the camera after the common set-up.
class SettingsDialogTest : public GigEDialogTest {
 protected:
  void SetUp() override {
    GigEDialogTest::SetUp();
    cameraSetting.cameraType = CameraType::GigE;
    cameraSetting.cameraIndex = 0;
    cameraSetting.AutoExposition = false;
    cameraSetting.BalanceWhiteMode = 0;
    cameraSetting.TypeSmoth = 1;
    cameraSetting.CoaxMount = false;
    // The camera offers 640 x 480, so a record that reads 640 after the load shows that the
    // camera's size replaced this one.
    cameraSetting.WidthFrame = 1280;
    cameraSetting.HeightFrame = 1024;
    // Three different values, none of them the 1.5 the load writes, so a ratio written back from
    // this record would show in the log.
    cameraSetting.BalanceWhiteRed = 1.1;
    cameraSetting.BalanceWhiteGreen = 1.2;
    cameraSetting.BalanceWhiteBlue = 1.3;
    searchSetting.QualityFrame = 10;
    varColor = -1;
  }
  // Opens the camera as Setting does and loads the dialog; the log then holds the load's writes.
  std::unique_ptr<SettingDataCamera> load() {
    // GoogleTest allows one stdout capture at a time, so a test must not call load() while it is
    // capturing itself.
    testing::internal::CaptureStdout();
    OpenGigECamera(0);
    dialogLog().clear();
    auto dialog = std::make_unique<SettingDataCamera>();
    dialog->showModeless();
    loadOutput = testing::internal::GetCapturedStdout();
    return dialog;
  }
  static QLineEdit* editOf(forms::NumericUpDown& box) {
    return box.widget()->findChild<QLineEdit*>();
  }
  static void type(forms::NumericUpDown& box, const char* text) {
    QLineEdit* edit = editOf(box);
    // Selecting everything makes the first key replace the old text; otherwise the digits would be
    // inserted into it.
    edit->selectAll();
    // The digits arrive one by one, so "1003" passes through 1, 10 and 100 before Return commits
    // it.
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  std::string loadOutput;
};

// One row of the load table: camera alters the device, record alters the shared settings, and
// check inspects the loaded dialog. The first two may be null; check is called unconditionally and
// must be set.
struct LoadCase {
  const char* what;
  std::function<void(MemoryDevice&)> camera;
  std::function<void()> record;
  std::function<void(SettingDataCamera&)> check;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class LoadTable : public SettingsDialogTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ShowsWhatTheCameraOffers) {
  MemoryDevice& d = oneCamera();
  // Both hooks run before load(), because the dialog takes over the camera's and the record's
  // state while it loads.
  if (GetParam().camera) GetParam().camera(d);
  if (GetParam().record) GetParam().record();
  auto dialog = load();
  // The loading flag has to be cleared again by the time the dialog is shown.
  EXPECT_FALSE(dialog->loadtime);
  GetParam().check(*dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LoadTable,
    ::testing::Values(
        LoadCase{"frame size: ranges, values and the record", nullptr, nullptr,
                 [](SettingDataCamera& s) {
                   // Box and slider take the camera's limits and step. These replace the dialog's
                   // defaults of 4 to 1280 in steps of 2, which remain when the range cannot be
                   // read.
                   EXPECT_EQ(s.numericUpDown3.minimum(), 64);
                   EXPECT_EQ(s.numericUpDown3.maximum(), 1920);
                   EXPECT_EQ(s.numericUpDown3.increment(), 16);
                   EXPECT_EQ(s.trackBar3.maximum(), 1920);
                   EXPECT_EQ(s.numericUpDown3.value(), 640);
                   EXPECT_EQ(s.trackBar3.value(), 640);
                   EXPECT_EQ(s.numericUpDown4.minimum(), 2);
                   EXPECT_EQ(s.numericUpDown4.value(), 480);
                   EXPECT_EQ(cameraSetting.WidthFrame, 640);
                   EXPECT_EQ(cameraSetting.HeightFrame, 480);
                   EXPECT_TRUE(s.numericUpDown3.enabled() && s.trackBar4.enabled());
                 }},
        LoadCase{"frame size: a refused width disables the width alone",
                 [](MemoryDevice& d) { d.features["Width"].writable = false; }, nullptr,
                 [](SettingDataCamera& s) {
                   EXPECT_FALSE(s.numericUpDown3.enabled() || s.trackBar3.enabled());
                   EXPECT_TRUE(s.numericUpDown4.enabled() && s.trackBar4.enabled());
                 }},
        LoadCase{"gain: limits rounded down to two decimals, slider a hundredfold",
                 [](MemoryDevice& d) { d.features["Gain"] = floatFeature(7, 0.019, 24.567); },
                 nullptr,
                 [](SettingDataCamera& s) {
                   // Cut, not rounded: 0.019 becomes 0.01 and 24.567 becomes 24.56, where rounding
                   // would give 0.02 and 24.57. The slider holds whole hundredths, so these limits
                   // are positions 1 and 2456, and a gain of 7 is position 700.
                   EXPECT_DOUBLE_EQ(s.numericUpDown2.minimum(), 0.01);
                   EXPECT_DOUBLE_EQ(s.numericUpDown2.maximum(), 24.56);
                   EXPECT_EQ(s.trackBar1.minimum(), 1);
                   EXPECT_EQ(s.trackBar1.maximum(), 2456);
                   EXPECT_DOUBLE_EQ(s.numericUpDown2.value(), 7);
                   EXPECT_EQ(s.trackBar1.value(), 700);
                   EXPECT_DOUBLE_EQ(cameraSetting.Gain, 7);
                   EXPECT_TRUE(s.numericUpDown2.enabled());
                 }},
        LoadCase{"gain: a camera without gain disables it",
                 [](MemoryDevice& d) { d.features.erase("Gain"); }, nullptr,
                 [](SettingDataCamera& s) {
                   EXPECT_FALSE(s.numericUpDown2.enabled() || s.trackBar1.enabled());
                 }},
        LoadCase{"exposure: manual, with its range", nullptr, nullptr,
                 [](SettingDataCamera& s) {
                   EXPECT_TRUE(s.AutoE.visible());
                   EXPECT_FALSE(s.AutoE.checked());
                   EXPECT_EQ(s.numericUpDown1.minimum(), 10);
                   EXPECT_EQ(s.numericUpDown1.maximum(), 1e6);
                   EXPECT_EQ(s.numericUpDown1.value(), 5000);
                   EXPECT_EQ(s.trackBar2.value(), 5000);
                   EXPECT_EQ(cameraSetting.Exposition, 5000);
                   EXPECT_EQ(s.label2.text(), "Экспозиция");
                 }},
        LoadCase{"exposure: automatic shows the brightness target", nullptr,
                 [] { cameraSetting.AutoExposition = true; },
                 [](SettingDataCamera& s) {
                   // The same box and slider now edit the brightness target: the label changes,
                   // the upper limit is 255 instead of 1e6, and the 50 goes to
                   // AutoExpositionTarget rather than Exposition.
                   EXPECT_TRUE(s.AutoE.checked());
                   EXPECT_EQ(s.label2.text(), "Яркость");
                   EXPECT_EQ(s.numericUpDown1.maximum(), 255);
                   EXPECT_EQ(s.numericUpDown1.value(), 50);
                   EXPECT_EQ(cameraSetting.AutoExpositionTarget, 50);
                 }},
        LoadCase{"exposure: no automatic exposure hides \"Авто\"",
                 [](MemoryDevice& d) { d.features.erase("ExposureAuto"); },
                 [] { cameraSetting.AutoExposition = true; },
                 [](SettingDataCamera& s) {
                   // The record asked for automatic exposure, but this camera lacks the feature,
                   // so the load clears the flag and the controls go back to the exposure time.
                   EXPECT_FALSE(s.AutoE.visible());
                   EXPECT_FALSE(cameraSetting.AutoExposition);
                   EXPECT_EQ(s.label2.text(), "Экспозиция");
                 }},
        LoadCase{"frame rate: the model's cap limits 90 to 60",
                 [](MemoryDevice& d) {
                   d.model = "Mars1300-60gc";
                   d.features["AcquisitionFrameRate"] = floatFeature(90, 0.5, 120);
                 },
                 nullptr,
                 [](SettingDataCamera& s) {
                   // The upper limit is the smaller of the camera's 120 and the model's 60, so the
                   // camera's 90 is shown and stored as 60. The lower limit is 1 although the
                   // camera would go down to 0.5.
                   EXPECT_EQ(s.numericUpDown6.minimum(), 1);
                   EXPECT_EQ(s.numericUpDown6.maximum(), 60);
                   EXPECT_EQ(s.numericUpDown6.value(), 60);
                   EXPECT_TRUE(s.checkBox1.checked() && s.numericUpDown6.enabled());
                   EXPECT_EQ(cameraSetting.FrameRateCam, 60);
                 }},
        LoadCase{
            "frame rate: no limit clears the check box, the box shows the cap",
            [](MemoryDevice& d) { d.features["AcquisitionFrameRateEnable"] = boolFeature(false); },
            nullptr,
            [](SettingDataCamera& s) {
              // The record stores -1 for "no limit", while the disabled box keeps a real rate and
              // never shows the -1.
              EXPECT_FALSE(s.checkBox1.checked());
              EXPECT_FALSE(s.numericUpDown6.enabled());
              EXPECT_EQ(s.numericUpDown6.value(), 30);
              EXPECT_EQ(cameraSetting.FrameRateCam, -1);
            }},
        LoadCase{"balance: manual enables the ratios and the channel buttons", nullptr, nullptr,
                 [](SettingDataCamera& s) {
                   EXPECT_EQ(s.comboBox3.selectedIndex(), 0);
                   EXPECT_TRUE(s.comboBox3.enabled());
                   EXPECT_TRUE(s.numericUpDown8.enabled() && s.trackBar7.enabled());
                   // The channel buttons and the read-only ratio values take turns: manual mode
                   // shows the buttons, continuous mode the values.
                   EXPECT_FALSE(s.RedValue.visible() || s.BlueLabel.visible());
                   EXPECT_TRUE(s.WhiteButton.visible() && s.label11.visible());
                   EXPECT_FALSE(s.TimerRGB.enabled());
                   // A ratio of 8 is slider position 80, so these sliders count tenths, unlike the
                   // gain slider's hundredths. The box itself goes down to 0.01.
                   EXPECT_EQ(s.numericUpDown8.maximum(), 8);
                   EXPECT_EQ(s.trackBar9.maximum(), 80);
                   EXPECT_EQ(s.numericUpDown8.minimum(), 0.01);
                 }},
        LoadCase{"balance: continuous shows the values and starts the refresh", nullptr,
                 [] { cameraSetting.BalanceWhiteMode = 2; },
                 [](SettingDataCamera& s) {
                   EXPECT_EQ(s.comboBox3.selectedIndex(), 2);
                   // In continuous mode the camera changes the ratios by itself, so the inputs are
                   // off and a one-second timer refreshes the values shown.
                   EXPECT_FALSE(s.numericUpDown8.enabled() || s.trackBar9.enabled());
                   EXPECT_TRUE(s.RedValue.visible() && s.BlueValue.visible());
                   EXPECT_TRUE(s.TimerRGB.enabled());
                   EXPECT_EQ(s.TimerRGB.interval(), 1000);
                 }},
        LoadCase{"balance: a camera without it disables the mode and the ratios",
                 [](MemoryDevice& d) {
                   d.features.erase("BalanceWhiteAuto");
                   d.features.erase("BalanceRatio");
                   d.features.erase("BalanceRatioSelector");
                 },
                 [] { cameraSetting.BalanceWhiteMode = 2; },
                 [](SettingDataCamera& s) {
                   EXPECT_FALSE(s.comboBox3.enabled());
                   // The requested mode 2 falls back to 0, but unlike real manual mode this leaves
                   // the ratio inputs and channel buttons unavailable.
                   EXPECT_EQ(cameraSetting.BalanceWhiteMode, 0);
                   EXPECT_FALSE(s.numericUpDown8.enabled() || s.trackBar8.enabled());
                   EXPECT_FALSE(s.WhiteButton.visible());
                 }},
        LoadCase{"filter: the driver's -2 leaves it off and disabled", nullptr,
                 [] { cameraSetting.TypeSmoth = 2; },
                 [](SettingDataCamera& s) {
                   // The stored 2 does not survive: record and list both go to 0, so they agree
                   // even though the list is disabled.
                   EXPECT_EQ(cameraSetting.TypeSmoth, 0);
                   EXPECT_EQ(s.comboBox1.selectedIndex(), 0);
                   EXPECT_FALSE(s.comboBox1.enabled());
                 }},
        LoadCase{"pixel format: a Mono8 camera selects \"Mono\"", nullptr, nullptr,
                 [](SettingDataCamera& s) {
                   EXPECT_TRUE(s.radioButton2.checked());
                   EXPECT_FALSE(s.radioButton1.checked());
                   EXPECT_EQ(PixelFormatCam, "Mono8");
                   EXPECT_TRUE(s.radioButton1.enabled());
                 }},
        LoadCase{"pixel format: a refused write disables the choice",
                 [](MemoryDevice& d) { d.features["PixelFormat"].writable = false; }, nullptr,
                 [](SettingDataCamera& s) {
                   // Only writing is refused here; the format can still be read. Both buttons go
                   // off because neither choice could be applied.
                   EXPECT_FALSE(s.radioButton1.enabled() || s.radioButton2.enabled());
                 }},
        LoadCase{"quality, mount and channel from the records", nullptr,
                 [] {
                   searchSetting.QualityFrame = 7;
                   cameraSetting.CoaxMount = true;
                   varColor = 2;
                 },
                 [](SettingDataCamera& s) {
                   // Entry 3 is quality 7, that is seven tenths of the frame: 640 x 480 gives 448
                   // x 336. The set-up's 1280 x 1024 would give 896 x 716, so the camera's size
                   // must be in the record before this is computed.
                   EXPECT_EQ(s.comboBox4.selectedIndex(), 3);
                   EXPECT_EQ(searchSetting.SizeQFrame, cv::Size(448, 336));
                   EXPECT_EQ(s.Camera_mount.selectedIndex(), 1);
                   EXPECT_EQ(varColor.load(), 2);
                   // The flat button marks the selected channel; 2 in varColor belongs to the red
                   // one.
                   EXPECT_TRUE(s.RedButton.flat());
                   EXPECT_FALSE(s.WhiteButton.flat());
                 }}));

// Compares the whole list, so the order and the repeated pixel format write count as well as the
// values. Width and height go back as the camera reported them, and the gain, "setd 2", is not
// written at all. Any write added to the load or moved within it fails here.
TEST_F(SettingsDialogTest, TheLoadWritesOnlyWhatItMust) {
  oneCamera();
  auto dialog = load();
  // The ratios block 5 read are the stored ones the manual mode writes back.
  EXPECT_EQ(logged("set"),
            (std::vector<std::string>{"setd 3=640", "setd 4=480", "sets 29=Off", "setd 29=0",
                                      "setd 26=1.5", "setd 28=1.5", "setd 27=1.5", "setd 7=1",
                                      "sets 8=Mono8", "sets 8=Mono8"}));
}

TEST_F(SettingsDialogTest, RangesTheDriverDoesNotWriteKeepTheirDefaults) {
  MemoryDevice& d = oneCamera();
  set.inject("nodeMin:" + d.key + ":Width", Fault::Fail);
  set.inject("nodeMin:" + d.key + ":Height", Fault::Fail);
  auto dialog = load();
  // Only the minimum fails to read, yet the maximum and the step keep their defaults too: a range
  // is taken as a whole or not at all. The current value of 640 still arrives.
  EXPECT_EQ(dialog->numericUpDown3.minimum(), 4);
  EXPECT_EQ(dialog->numericUpDown3.maximum(), 1280);
  EXPECT_EQ(dialog->numericUpDown3.increment(), 2);
  EXPECT_EQ(dialog->trackBar4.minimum(), 4);
  EXPECT_EQ(dialog->numericUpDown3.value(), 640);
}

TEST_F(SettingsDialogTest, HandlersWriteTheCameraAtOnce) {
  MemoryDevice& d = oneCamera();
  // A step of 8 replaces the usual 16, under which 1003 would snap to 992 (64 + 58 * 16) and not
  // to 1000 (64 + 117 * 8).
  d.features["Width"] = intFeature(640, 64, 1920, 8);
  auto dialog = load();
  dialogLog().clear();
  // 1003 snaps to 1000 (1003 - 64 = 939, 939 mod 8 = 3); 1003 never reaches the camera.
  type(dialog->numericUpDown3, "1003");
  EXPECT_EQ(dialog->numericUpDown3.value(), 1000);
  EXPECT_EQ(dialog->trackBar3.value(), 1000);
  EXPECT_EQ(cameraSetting.WidthFrame, 1000);
  std::vector<std::string> widths = logged("setd 3=");
  // On an empty list the loop below would check nothing and pass.
  ASSERT_FALSE(widths.empty());
  for (const std::string& w : widths) EXPECT_EQ(w, "setd 3=1000");
  EXPECT_EQ(d.features["Width"].intValue, 1000);

  // Clearing the frame-rate limit.
  dialogLog().clear();
  QTest::mouseClick(dialog->checkBox1.widget(), Qt::LeftButton);
  EXPECT_EQ(dialogLog(), (std::vector<std::string>{"setd 5=-1", "setd 6=20"}));
  EXPECT_EQ(cameraSetting.FrameRateCam, -1.0);
  EXPECT_FALSE(dialog->numericUpDown6.enabled());

  // Gain from the slider's keys: the box follows, the camera gets the box's value.
  dialogLog().clear();
  dialog->trackBar1.widget()->setFocus();
  // One key press moves the slider by one position, a hundredth of gain: from 400 to 401, hence
  // 4.01 in the box.
  QTest::keyClick(dialog->trackBar1.widget(), Qt::Key_Right);
  // (The driver reads the camera's 3.6 as 4.)
  EXPECT_DOUBLE_EQ(dialog->numericUpDown2.value(), 4.01);
  // Exactly one write: slider and box update each other, and that must not send the gain a second
  // time.
  EXPECT_EQ(dialogLog(), (std::vector<std::string>{"setd 2=4.01"}));

  // The white balance mode: continuous starts the refresh, manual stops it.
  dialog->comboBox3.setSelectedIndex(2);
  EXPECT_TRUE(dialog->TimerRGB.enabled());
  d.features["BalanceRatio"].doubleValue = 1.678;
  // Calling the handler directly runs one refresh at once, without waiting a second for the timer.
  dialog->TimerRGB.Tick();
  EXPECT_EQ(dialog->RedValue.text(), "1.67");  // rounded down to two decimals
  EXPECT_FALSE(dialog->WhiteButton.visible() && dialog->numericUpDown8.enabled());
  dialog->comboBox3.setSelectedIndex(0);
  EXPECT_FALSE(dialog->TimerRGB.enabled());
  EXPECT_TRUE(dialog->WhiteButton.visible());

  // Quality "7" of a 1280 x 1024 frame.
  cameraSetting.WidthFrame = 1280;
  // The typed width left 1000 in the record, and the quality handler computes from the record, so
  // both sides are set before the pick.
  cameraSetting.HeightFrame = 1024;
  dialog->comboBox4.setSelectedIndex(3);
  EXPECT_EQ(searchSetting.QualityFrame, 7);
  // Seven tenths of 1280 is 896, and of 1024 it is 716.8, which is cut to 716.
  EXPECT_EQ(searchSetting.SizeQFrame, cv::Size(896, 716));

  // "RGB" clears "Mono" and writes the colour format.
  dialogLog().clear();
  QTest::mouseClick(dialog->radioButton1.widget(), Qt::LeftButton);
  // The click also clears the other button, which must not send its own format.
  EXPECT_EQ(dialogLog(), (std::vector<std::string>{"sets 8=BGR8"}));
  EXPECT_EQ(PixelFormatCam, "BGR8");
  EXPECT_FALSE(dialog->radioButton2.checked());
}

TEST_F(SettingsDialogTest, AutomaticExposureSwitchesTheControls) {
  oneCamera();
  auto dialog = load();
  dialogLog().clear();
  QTest::mouseClick(dialog->AutoE.widget(), Qt::LeftButton);
  EXPECT_TRUE(cameraSetting.AutoExposition);
  EXPECT_EQ(dialog->label2.text(), "Яркость");
  EXPECT_EQ(dialog->numericUpDown1.value(), 50);
  std::vector<std::string> log = dialogLog();
  // Stops the test before log[1] is read from a log that is too short.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "sets 1=Continuous");
  // With position 0, rfind is a prefix test: the target must be the second write, after the mode
  // switch, and its value is left open.
  EXPECT_EQ(log[1].rfind("setd 9=", 0), 0u);
  dialogLog().clear();
  QTest::mouseClick(dialog->AutoE.widget(), Qt::LeftButton);
  EXPECT_FALSE(cameraSetting.AutoExposition);
  EXPECT_EQ(dialog->label2.text(), "Экспозиция");
  EXPECT_EQ(dialogLog().front(), "sets 1=Off");
  // Box and slider served the brightness target in between; switching back shows the exposure time
  // again, not the 50.
  EXPECT_EQ(dialog->numericUpDown1.value(), 5000);
}

TEST_F(SettingsDialogTest, ClosingSavesAndClosesAGigECameraNotStreaming) {
  oneCamera();
  for (bool streaming : {false, true}) {
    cameraSetting.streaming = streaming;
    // The camera is opened again in each round, so the close of the first round does not affect
    // the second.
    auto dialog = load();
    dialogLog().clear();
    dialog->close();
    // An idle camera is released with the dialog. While streaming, the acquisition still needs it,
    // so closing must not reach the driver at all.
    EXPECT_EQ(dialogLog(),
              streaming ? std::vector<std::string>{} : std::vector<std::string>{"close 0"});
    EXPECT_FALSE(currentSettingsFilePath().empty());
  }
  cameraSetting.streaming = false;
}

TEST_F(SettingsDialogTest, SettingOpensItForTheCurrentCamera) {
  oneCamera();
  cameraSetting.opened = true;
  EXPECT_EQ(Setting(), ReturnCode::Ok);
  // Setting() returns while the window is still open, so the test finds it by name and closes it
  // itself.
  QWidget* window = topLevel("SettingDataCamera");
  ASSERT_NE(window, nullptr);
  window->close();
}

// The CoaXPress camera of the simulated grabber.
class CxpSettingsDialogTest : public SettingsDialogTest {
 protected:
  // The base set-up comes first because it selects a GigE camera, which the last lines replace.
  // The library path, the simulator and the driver state are prepared before InitFrameGrabber, and
  // the camera list is loaded before entry 0 is opened.
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_TRUE(sim.loaded());
    setenv("VELK_CXP_LIBRARY", cxpSimulatorPath(), 1);
    sim.reset();
    sim.set_manual_frames(1);
    coaxpress::resetDriverState();
    CXP_Camera_enabled = true;
    camera::setKindDriver(CameraType::CoaXPress, nullptr);
    testing::internal::CaptureStdout();
    InitFrameGrabber();
    listed = LoadListCXPCam();
    OpenCXPCamera(0);
    testing::internal::GetCapturedStdout();
    cameraSetting.cameraType = CameraType::CoaXPress;
    cameraSetting.cameraIndex = 0;
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    // The grabber is shut down before the simulator behind it is reset, and the base fixture goes
    // last.
    DeInitFrameGrabber();
    testing::internal::GetCapturedStdout();
    sim.reset();
    SettingsDialogTest::TearDown();
  }
  CxpSimulator sim;
  int32_t listed = 0;
};

TEST_F(CxpSettingsDialogTest, GainAndSizeTakeTheGrabbersRanges) {
  // Stops here if the grabber lists no camera or several, since the ranges below belong to the one
  // at index 0.
  ASSERT_EQ(listed, 1);
  testing::internal::CaptureStdout();
  auto dialog = std::make_unique<SettingDataCamera>();
  dialog->showModeless();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dialog->numericUpDown2.minimum(), 2500);
  EXPECT_EQ(dialog->numericUpDown2.maximum(), 5000);
  // The gain slider counts hundredths for this camera too: 2500 and 5000 become 250000 and 500000.
  EXPECT_EQ(dialog->trackBar1.minimum(), 250000);
  EXPECT_EQ(dialog->trackBar1.maximum(), 500000);
  EXPECT_EQ(dialog->numericUpDown3.minimum(), 128);
  EXPECT_EQ(dialog->numericUpDown3.increment(), 128);
  EXPECT_EQ(dialog->numericUpDown4.minimum(), 128);
  EXPECT_EQ(dialog->numericUpDown4.increment(), 128);
  EXPECT_FALSE(dialog->comboBox1.enabled());
  // Not GigE: closing leaves the camera open.
  dialogLog().clear();
  dialog->close();
  EXPECT_TRUE(dialogLog().empty());
}

}  // namespace
}  // namespace velk::test
